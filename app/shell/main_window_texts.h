#pragma once
// Numbers of the texts the main window loads (the table is
// resources/strings/app.tsv). Strings are loaded with uiText(), menu items and
// dialog controls with dialogText(dialog, control).
namespace lumetra::text {

// String table.
inline constexpr int kNotice = 105;                // "提示": the caption of every message
inline constexpr int kSaved = 141;                 // "保存成功"
inline constexpr int kAlreadyRunning = 142;        // "该软件已经运行了!"
inline constexpr int kLinkedUsb = 165;             // "通过USB连接"
inline constexpr int kTabTest = 167;               // "测试"
inline constexpr int kTabDeviceData = 168;         // "数据浏览"
inline constexpr int kTabStandards = 169;          // "标准库"
inline constexpr int kUploadModelMismatch = 192;   // "此文件由于机型不匹配,..."
inline constexpr int kCollectStandardFirst = 193;  // "请先标样采集!"
inline constexpr int kCannotSaveAs = 195;     // "列表框为空或没有采集标样，所以不能保存!"
inline constexpr int kNoPrinter = 196;        // "系统没有默认的打印机,..."
inline constexpr int kCalibrationDone = 197;  // "校准成功!"
inline constexpr int kCalibrationFailed = 198;  // "校准失败!"
inline constexpr int kNotLinked = 32799;        // "未连接"
inline constexpr int kLinkedBluetooth = 32800;  // "通过蓝牙连接"
inline constexpr int kNoBrowsingOverBluetooth = 32810;
inline constexpr int kNewStandardResultFirst =
    32826;                                       // + result - 1: memory full, name conflict, flash, success
inline constexpr int kUploadFileFilter = 32834;  // "多角度标样(*.vkg)|*.vkg|..."
inline constexpr int kHelpMissing = 32863;       // "... <%title%>"
inline constexpr int kBluetoothFound = 32864;
inline constexpr int kBluetoothNotFound = 32865;
inline constexpr int kReady = 32867;  // first part of the status bar
inline constexpr int kUploadFileUnreadable = 32869;
inline constexpr int kSettingsUnreadable = 32880;  // "无法读取设置文件 <%title%>。..."

// Dialogs and menus.
inline constexpr int kMainMenu = 133;       // menu 133: popups 1-5 and the command items
inline constexpr int kStandardsPage = 158;  // the standards library page's dialog
inline constexpr int kDownloadStandard =
    1111;  // its "下载标样" button, the new-standard dialog's caption there

}  // namespace lumetra::text
