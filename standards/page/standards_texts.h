#pragma once
// Numbers of the texts the standards page and the add-to-library service load
// (resources/strings/standards.tsv; 149-155 come with the test page's table).
namespace lumetra::text {

inline constexpr int kLibrarySaved = 146;       // "保存成功, 标准样已经添加进标准库中."
inline constexpr int kLibrarySaveFailed = 147;  // "保存标准样失败. <r>."
inline constexpr int kLibraryOpenFailed = 148;  // "初始化数据库失败!"
inline constexpr int kColumnName = 149;         // "名称"
inline constexpr int kColumnTime = 150;         // "测试时间"
inline constexpr int kColumn20 = 151;
inline constexpr int kColumn60 = 153;
inline constexpr int kColumn85 = 155;
inline constexpr int kColumnTolerance = 157;    // "容差"
inline constexpr int kColumnNumber = 159;       // "自动编号"
inline constexpr int kAskDeleteStandard = 176;  // "确定要删除 <r> 吗?"
inline constexpr int kNotice = 105;             // "提示"
inline constexpr int kStandbaseDialog = 143;
inline constexpr int kLibraryNotOpen = 33200;         // the library could not be opened
inline constexpr int kLibraryNoSideAngles = 33201;    // a 20°/85° search without those values
inline constexpr int kEditConflict = 33202;           // the edited row changed at another station
inline constexpr int kDeleteConflict = 33203;         // the row to delete changed at another station
inline constexpr int kLibraryConnectionLost = 33204;  // the library server went away

}  // namespace lumetra::text
