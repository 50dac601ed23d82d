#pragma once
// The condition a search of the standards library puts on the table: one
// field (the order of the page's combo box) and the text typed for it. Values
// are only ever bound, never written into the statement.
#include <QString>
#include <QVariantList>

namespace lumetra {

enum SearchColumn {
    kSearchName = 0,
    kSearchDate,
    kSearch20,
    kSearch60,
    kSearch85,
    kSearchTolerance,
    kSearchRemark
};

struct SearchCondition {
    bool formed = true;   // false: the search cannot be made (20°/85° without those values)
    QString sql;          // empty: every row
    QVariantList values;  // one per '?' in sql, in order
};

// sideAnglesShown: the instrument is a "TR-380", the only one whose library
// rows carry 20° and 85° values.
//
// Name, remark and date (as "yyyy-MM-dd hh:mm:ss") match when they contain the
// text, without regard to ASCII case. A number column matches the value read
// from the start of the text (none: 0): the angles within ±0.0005 of it, the
// tolerance exactly, both at the instrument's single precision. A text that
// begins with "<" or ">" on a number column asks for values below or above
// the number that follows.
SearchCondition searchCondition(int column, const QString& text, bool sideAnglesShown);

// The decimal number at the start of the text as atof reads it; 0 when none.
double leadingDecimal(const QString& text);

}  // namespace lumetra
