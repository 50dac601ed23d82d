#pragma once
// Numbers of the texts the test page and its dialogs load (the table is
// resources/strings/measure.tsv). Strings are loaded with uiText(), dialog
// controls with dialogText(dialog, control); control 0 is a dialog's title.
namespace lumetra::text {

// String table.
inline constexpr int kCaptionNotice = 105;   // "提示"
inline constexpr int kModeNameFirst = 107;   // 107 + mode: "标样采集", "手动测试", "自动测试"
inline constexpr int kAskSaveChanges = 138;  // "是否要保存当前的测试数据<%title%> ?"
inline constexpr int kOpenFailed = 139;      // "打开文件失败!"
inline constexpr int kAxisTitle = 149;       // "名称"
inline constexpr int kSeries20 = 151;        // "20度"
inline constexpr int kSeries60 = 153;        // "60度"
inline constexpr int kSeries85 = 155;        // "85度"
inline constexpr int kStartRun = 171;        // "启动连续测试"
inline constexpr int kStopRunCount = 172;    // "停止连续测试(<r>)"
inline constexpr int kAskDelete = 173;       // "确定要删除选择的测试数据吗？"
inline constexpr int kFileFilter = 174;      // "...(*.xls)|*.xls|...(*.vkg)|*.vkg||"
inline constexpr int kAskOverwrite = 175;    // "<r>\r\n 文件已经存在, 是否覆盖?"
inline constexpr int kCannotDeleteStandard = 189;      // "标样不能删除！！"
inline constexpr int kWorkbookSummaryStandards = 162;  // "<r>条标准样"
inline constexpr int kWorkbookSummarySamples = 163;    // "<r>条测试样"
inline constexpr int kWorkbookModel = 184;             // "型号"
inline constexpr int kWorkbookRecordCount = 188;       // "记录数"
inline constexpr int kWorkbookModelMismatch = 191;     // "机器型号不匹配,不能打开该文件！"
inline constexpr int kModelMismatch = 192;  // "此文件由于机型不匹配,所以不能被打开和下载!"
inline constexpr int kCannotSave = 195;     // "列表框为空或没有采集标样，所以不能保存!"
inline constexpr int kRunStartCaption = 32801;  // "启动连续测试"
inline constexpr int kRunStopCaption = 32802;   // "停止连续测试<r>"
inline constexpr int kTestCaption = 32803;      // "测试"
inline constexpr int kStatistics20 = 32804;
inline constexpr int kStatistics60 = 32805;
inline constexpr int kStatistics85 = 32806;
inline constexpr int kIntervalTooShort = 32808;  // "间隔时间不能小于1秒."
inline constexpr int kNoToleranceReflectance = 32820;
inline constexpr int kToleranceGloss = 32824;
inline constexpr int kToleranceReflectance = 32825;
inline constexpr int kAddToLibraryCaption = 32836;  // "添加到标准库"
inline constexpr int kNoSuchFile = 32842;           // "没有此文件请重新选择!"
inline constexpr int kErrorCaption = 32817;         // "错误"
inline constexpr int kTemplateMissing = 32818;  // "没有找到EXCEL模板文件，请重新安装本程序！"

// Texts of our own (33100-33149).
inline constexpr int kHeadingTime = 33100;
inline constexpr int kHeading20 = 33101;
inline constexpr int kHeadingDiff20 = 33102;
inline constexpr int kHeading60 = 33103;
inline constexpr int kHeadingDiff60 = 33104;
inline constexpr int kHeading85 = 33105;
inline constexpr int kHeadingDiff85 = 33106;
inline constexpr int kRecordLimit = 33107;  // "测试记录超过ntemp条，请保存文件并开始新的测试"
inline constexpr int kSaveFailed = 33108;       // the file could not be written
inline constexpr int kLibraryLater = 33110;     // tool tip of the disabled add-to-library button
inline constexpr int kWarningCaption = 33111;   // "Warning"
inline constexpr int kOpenUnreadable = 33112;   // the chosen file could not be read
inline constexpr int kUnitGloss = 33113;        // "GU"
inline constexpr int kUnitReflectance = 33114;  // "REF"
inline constexpr int kSaveTooManyRows = 33115;  // more rows than the file layout holds
inline constexpr int kAskRestore = 33116;       // unsaved rows a crash left: restore them?
inline constexpr int kCrashGuardOff = 33140;    // the journal cannot be written: crash protection is off
inline constexpr int kCrashGuardOn = 33141;     // the journal is written again

// Dialogs and menus.
inline constexpr int kPageDialog = 132;
inline constexpr int kToolDialog = 134;
inline constexpr int kModeMenu = 136;
inline constexpr int kSettingsDialog = 142;
inline constexpr int kChoiceDialog = 166;

}  // namespace lumetra::text
