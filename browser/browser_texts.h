#pragma once
// Numbers of the texts the device data page and its dialog load (the table is
// resources/strings/browser.tsv; the shared ones come from measure.tsv,
// standards.tsv and app.tsv). Strings are loaded with uiText(), dialog
// controls with dialogText(dialog, control); control 0 is a dialog's title.
namespace lumetra::text::browser {

// String table.
inline constexpr int kNotice = 105;      // "提示"
inline constexpr int kOpenFailed = 139;  // "打开文件失败!"
inline constexpr int kColumnName = 149;  // "名称"
inline constexpr int kColumnTime = 150;  // "测试时间"
inline constexpr int kColumn20 = 151;    // "20度"; 152 to 156: its difference, 60°, ..., 85° difference
inline constexpr int kColumnTolerance = 157;  // "容差"
inline constexpr int kFileFilter = 182;       // "光泽度仪测试文件(*.vkg)|*.vkg||"
inline constexpr int kModelMismatch = 192;  // "此文件由于机型不匹配,所以不能被打开和下载!"
inline constexpr int kInstrumentHeader = 32807;   // "仪器"
inline constexpr int kAddToLibrary = 32836;       // "添加到标准库"
inline constexpr int kAskDeleteStandard = 32837;  // "您确定要删除该标准样吗? ..."
inline constexpr int kNoSuchFile = 32842;         // "没有此文件请重新选择!"
inline constexpr int kOpenUnreadable = 33112;     // "无法读取文件<%title%>。"
inline constexpr int kReadingSlots = 33400;       // the read looks at slot <r0> of <r1>
inline constexpr int kReadingRecords = 33401;     // the read fetches part <r0> of <r1> of the standards

// Dialogs and menus.
inline constexpr int kPageDialog = 140;
inline constexpr int kMenu = 159;
inline constexpr int kEditDialog = 160;

}  // namespace lumetra::text::browser
