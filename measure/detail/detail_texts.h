#pragma once
// Numbers of the texts the detail dialog loads (the table is
// resources/strings/measure.tsv). Strings are loaded with uiText(), dialog
// controls with dialogText(dialog, control); control 0 is the dialog's title.
namespace lumetra::text {

inline constexpr int kStandardSample = 160;  // "标准样"
inline constexpr int kTestSample = 161;      // "测试样"
inline constexpr int kDetailDialog = 141;

}  // namespace lumetra::text
