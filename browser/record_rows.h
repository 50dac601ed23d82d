#pragma once
// The texts of the records list's rows: the standard's own row (its values,
// "-" differences and its tolerance) and one row per test record with its
// differences against the standard, values and differences as "%1.1f". For a
// single-angle instrument the 20° and 85° cells are "-" in every row.
#include <QString>
#include <array>

#include "protocol/records.h"

namespace lumetra {

enum RecordColumn : int {
    kColumnName = 0,
    kColumnTime,
    kColumn20,
    kColumnDiff20,
    kColumn60,
    kColumnDiff60,
    kColumn85,
    kColumnDiff85,
    kColumnTolerance,
    kRecordColumnCount
};

using RowTexts = std::array<QString, kRecordColumnCount>;

RowTexts standardRowTexts(const gloss::StandardEntry& standard, bool singleAngle);
RowTexts recordRowTexts(const gloss::RecordEntry& record, const gloss::StandardEntry& standard,
                        bool singleAngle);

// "  %s": how a standard is listed in the standards list.
QString standardListText(const gloss::StandardEntry& standard);

}  // namespace lumetra
