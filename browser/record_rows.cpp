/*
 * Builds the cell texts of the records list: one row for a standard and one per test record, each
 * value at one decimal place. A record's row adds its difference from the standard at each angle.
 * The standard's own difference cells stay "-". With the single-angle flag, only angle index 1
 * (the 60° pair of columns) is filled.
 */
#include "browser/record_rows.h"

#include "measure/local_time.h"
#include "ui/name_text.h"

namespace lumetra {

namespace {

QString tenths(float v) {
    return QString::asprintf("%1.1f", double(v));
}

QString timeText(std::uint32_t time) {
    return QString::fromStdString(gloss::formatLocalSeconds(time));
}

}  // namespace

RowTexts standardRowTexts(const gloss::StandardEntry& standard, bool singleAngle) {
    RowTexts row;
    row[kColumnName] = nameText(standard.name);
    row[kColumnTime] = timeText(standard.time);
    const gloss::Reading values = standard.reading();
    for (int a = 0; a < 3; ++a) {
        const bool shown = !singleAngle || a == 1;
        // Angle a maps to column kColumn20 + 2*a: 0 → 20°, 1 → 60°, 2 → 85°. Each difference sits
        // in the next column.
        row[std::size_t(kColumn20 + 2 * a)] = shown ? tenths(values.at(a)) : QStringLiteral("-");
        row[std::size_t(kColumnDiff20 + 2 * a)] = QStringLiteral("-");
    }
    row[kColumnTolerance] = tenths(standard.tolerance);
    return row;
}

RowTexts recordRowTexts(const gloss::RecordEntry& record, const gloss::StandardEntry& standard,
                        bool singleAngle) {
    // The tolerance cell is never set here, so a record row leaves it as an empty string.
    RowTexts row;
    row[kColumnName] = nameText(record.name);
    row[kColumnTime] = timeText(record.time);
    const gloss::Reading values = record.reading();
    const gloss::Reading reference = standard.reading();
    for (int a = 0; a < 3; ++a) {
        const auto value = std::size_t(kColumn20 + 2 * a);
        if (singleAngle && a != 1) {
            row[value] = row[value + 1] = QStringLiteral("-");
            continue;
        }
        const float v = values.at(a);
        row[value] = tenths(v);
        // Record minus standard, e.g. 55.2 - 53.0 gives "2.2", and a lower record gives a negative
        // text.
        row[value + 1] = tenths(v - reference.at(a));
    }
    return row;
}

QString standardListText(const gloss::StandardEntry& standard) {
    return QStringLiteral("  ") + nameText(standard.name);
}

}  // namespace lumetra
