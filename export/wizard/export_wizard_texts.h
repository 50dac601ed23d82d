#pragma once
// Numbers of the texts the export wizard and its saving load
// (resources/strings/export_wizard.tsv). Controls without a number of their
// own (headings, labels) are numbered from kHeading on. A namespace of its
// own: other areas name some of the same texts.
namespace lumetra::wizard_text {

inline constexpr int kCaptionNotice = 105;         // "提示"
inline constexpr int kWizardCaption = 143;         // "Wizard"
inline constexpr int kBrowseCaption = 144;         // "浏览"
inline constexpr int kBrowsePrompt = 145;          // "请选择保存位置..."
inline constexpr int kSelectedCount = 164;         // "已选择 <r> 项"
inline constexpr int kAskOverwriteFile = 170;      // "文件 <r> 已经存在, 是否覆盖?"
inline constexpr int kStandardFileFilter = 32835;  // "多角度标样(*.vkg)|*.vkg||"
inline constexpr int kErrorCaption = 32817;        // "错误"
inline constexpr int kTemplateMissing = 32818;  // "没有找到EXCEL模板文件，请重新安装本程序！"
// The workbook layout's texts (export.tsv).
inline constexpr int kWorkbookSummaryStandards = 162;  // "<r>条标准样"
inline constexpr int kWorkbookSummarySamples = 163;    // "<r>条测试样"
inline constexpr int kWorkbookModel = 184;             // "型号"
inline constexpr int kWorkbookRecordCount = 188;       // "记录数"

// Our own.
inline constexpr int kButtonCancel = 33300;
inline constexpr int kButtonBack = 33301;
inline constexpr int kButtonNext = 33302;
inline constexpr int kButtonFinish = 33303;
inline constexpr int kCsvHeadings = 33304;         // the nine column titles, one a line
inline constexpr int kSavingProgress = 33305;      // "正在保存 <r0> / <r1> ..."
inline constexpr int kFilesNotSaved = 33306;       // "有 <r> 个文件没有保存:"
inline constexpr int kFolderNotMade = 33307;       // "无法创建文件夹: <r>"
inline constexpr int kFolderInTheWay = 33308;      // a folder stands where the file goes
inline constexpr int kCannotWriteFile = 33310;     // "无法写入文件: <r>"
inline constexpr int kSavingCancelled = 33311;     // "保存已取消, 还有 <r> 个文件没有保存."
inline constexpr int kStandardFileFailed = 33312;  // "标样文件 <%title%> 没有保存: <r>"
inline constexpr int kTooManyStandards = 33313;    // a standard file holds at most 255 standards
inline constexpr int kUnknownVersion = 33314;      // no file layout for the instrument version
inline constexpr int kWorkbookError = 33315;
inline constexpr int kTooManyRecords = 33316;  // "标样 <r0> 有 <r1> 条记录, 此文件格式最多保存 <r2> 条" // a
                                               // workbook failed without a reason of its own
inline constexpr int kFilesSavedBeforeCancel = 33340;  // "取消之前已保存 <r> 个文件:", then their paths

// Dialogs (pages) and their controls.
inline constexpr int kPage1Dialog = 144;
inline constexpr int kPage2Dialog = 145;
inline constexpr int kPage3Dialog = 146;
inline constexpr int kPage4Dialog = 147;
inline constexpr int kPage5Dialog = 162;
inline constexpr int kTitle = 0;  // a dialog's title: the page's caption
inline constexpr int kHeading = 100;
inline constexpr int kLabel1 = 101;
inline constexpr int kLabel2 = 102;
inline constexpr int kLabel3 = 103;

}  // namespace lumetra::wizard_text
