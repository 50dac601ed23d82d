#include "record_rows.h"

#include "measure/local_time.h"
#include "name_text.h"
#include "protocol/bytes.h"
#include "protocol/records.h"

namespace lumetra {

namespace {

constexpr int kNameAt = 1;
constexpr int kValueAt[3] = {8, 12, 16};
constexpr int kToleranceAt = 20;
constexpr int kStandardTimeAt = 24;
constexpr int kRecordTimeAt = 20;

QString tenths(float v) {
    return QString::asprintf("%1.1f", double(v));
}

QString nameOf(const std::uint8_t* entry) {
    return nameText(gloss::decodeName(entry + kNameAt));
}

QString timeOf(const std::uint8_t* entry, int at) {
    return QString::fromStdString(gloss::formatLocalSeconds(gloss::readU32le(entry + at)));
}

}  // namespace

RowTexts standardRowTexts(const std::uint8_t* entry, bool singleAngle) {
    RowTexts row;
    row[kColumnName] = nameOf(entry);
    row[kColumnTime] = timeOf(entry, kStandardTimeAt);
    for (int a = 0; a < 3; ++a) {
        const bool shown = !singleAngle || a == 1;
        row[std::size_t(kColumn20 + 2 * a)] =
            shown ? tenths(gloss::readF32le(entry + kValueAt[a])) : QStringLiteral("-");
        row[std::size_t(kColumnDiff20 + 2 * a)] = QStringLiteral("-");
    }
    row[kColumnTolerance] = tenths(gloss::readF32le(entry + kToleranceAt));
    return row;
}

RowTexts recordRowTexts(const std::uint8_t* record, const std::uint8_t* standardEntry, bool singleAngle) {
    RowTexts row;
    row[kColumnName] = nameOf(record);
    row[kColumnTime] = timeOf(record, kRecordTimeAt);
    for (int a = 0; a < 3; ++a) {
        const auto value = std::size_t(kColumn20 + 2 * a);
        if (singleAngle && a != 1) {
            row[value] = row[value + 1] = QStringLiteral("-");
            continue;
        }
        const float v = gloss::readF32le(record + kValueAt[a]);
        row[value] = tenths(v);
        row[value + 1] = tenths(v - gloss::readF32le(standardEntry + kValueAt[a]));
    }
    return row;
}

QString standardListText(const std::uint8_t* entry) {
    return QStringLiteral("  ") + nameOf(entry);
}

}  // namespace lumetra
