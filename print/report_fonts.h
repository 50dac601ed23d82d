#pragma once
// The report's fonts. The layout names the Windows faces "黑体" (a bold sans
// serif) and "宋体" (a serif); on Linux the nearest installed faces are used,
// looked up through fontconfig's list of families (Noto Sans/Serif CJK SC
// where the fonts-noto-cjk package is installed), so the Chinese texts print
// on any desktop. Sizes are in report units (1/96 inch).
#include <QFont>
#include <QString>

namespace lumetra {

enum class ReportFontRole { Title, Text, Small, TableHead, FirstColumn, Cell };

QFont reportFont(ReportFontRole role);
// The installed family used for "黑体" (heiti = true) or "宋体".
QString reportFamily(bool heiti);
// The Latin face set before it for letters and digits.
QString latinFamily(bool heiti);

}  // namespace lumetra
