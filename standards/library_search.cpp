/*
 * Turns one search field and the text typed for it into an SQL condition whose values are all
 * bound. Name, remark and date use a LIKE pattern that matches anywhere in the field. Number
 * columns compare below or above a value, match the tolerance exactly, or take a rounded window
 * around an angle. Empty text yields an empty condition, which selects every row.
 */
#include "standards/library_search.h"

#include <cmath>

#include "protocol/decimal_text.h"

namespace lumetra {

namespace {

// The window of an angle search, as the instrument's software rounds it:
// single precision, then six decimal places.
double roundedBound(float value) {
    // For example, 60 − 0.0005 as a float formats as "59.999500" and reads back as 59.9995.
    return QString::number(double(value), 'f', 6).toDouble();
}

QString likePattern(const QString& text) {
    // The text is not escaped, so any '%' or '_' typed in it acts as a wildcard.
    return QLatin1Char('%') + text + QLatin1Char('%');
}

// Returns nullptr for the text columns and for any value outside the enum.
const char* numberColumn(int column) {
    switch (column) {
        case kSearch20:
            return "Gloss_A20";
        case kSearch60:
            return "Gloss_A60";
        case kSearch85:
            return "Gloss_A85";
        case kSearchTolerance:
            return "Gloss_Diff";
        default:
            return nullptr;
    }
}

}  // namespace

double leadingDecimal(const QString& text) {
    return gloss::leadingDecimal(text.toStdString());
}

SearchCondition searchCondition(int column, const QString& text, bool sideAnglesShown) {
    SearchCondition c;
    if (text.isEmpty())
        return c;
    switch (column) {
        case kSearchName:
            c.sql = QStringLiteral("LOWER(Gloss_Name) LIKE LOWER(?)");
            c.values << likePattern(text);
            return c;
        case kSearchRemark:
            c.sql = QStringLiteral("LOWER(Gloss_Remark) LIKE LOWER(?)");
            c.values << likePattern(text);
            return c;
        case kSearchDate:
            // The date is cast to text so that LIKE can match parts of "yyyy-MM-dd hh:mm:ss".
            c.sql = QStringLiteral("CAST(Gloss_Date AS VARCHAR(19)) LIKE ?");
            c.values << likePattern(text);
            return c;
        default:
            break;
    }
    const char* name = numberColumn(column);
    // A column that is not a number column also ends here, not formed.
    if (name == nullptr || ((column == kSearch20 || column == kSearch85) && !sideAnglesShown)) {
        c.formed = false;
        return c;
    }
    const QString field = QLatin1String(name);
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'<') || trimmed.startsWith(u'>')) {
        // "<12.5" on the 60° column gives "Gloss_A60 < ?", bound to 12.5 at float precision.
        const float v = float(leadingDecimal(trimmed.mid(1)));
        c.sql = field + (trimmed.startsWith(u'<') ? QStringLiteral(" < ?") : QStringLiteral(" > ?"));
        c.values << double(v);
        return c;
    }
    const float v = float(leadingDecimal(text));
    if (column == kSearchTolerance) {
        c.sql = field + QStringLiteral(" = ?");
        c.values << double(v);
        return c;
    }
    c.sql = field + QStringLiteral(" BETWEEN ? AND ?");
    // Text "60" gives "Gloss_A60 BETWEEN ? AND ?" bound to 59.9995 and 60.0005.
    c.values << roundedBound(float(double(v) - 0.0005)) << roundedBound(float(double(v) + 0.0005));
    return c;
}

}  // namespace lumetra
