#pragma once
// The texts of the records list's rows: the standard's own row (its values,
// "-" differences and its tolerance) and one row per test record with its
// differences against the standard, values and differences as "%1.1f". For a
// single-angle instrument the 20° and 85° cells are "-" in every row.
#include <QString>
#include <array>
#include <cstdint>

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

// entry: a StandardEntry (28 or 32 bytes); record: a RecordEntry.
RowTexts standardRowTexts(const std::uint8_t* entry, bool singleAngle);
RowTexts recordRowTexts(const std::uint8_t* record, const std::uint8_t* standardEntry, bool singleAngle);

// "  %s": how a standard is listed in the standards list.
QString standardListText(const std::uint8_t* entry);

}  // namespace lumetra
