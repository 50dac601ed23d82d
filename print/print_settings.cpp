/*
 * Helpers for the four report header entries: the date text, taking over dialog edits, and the
 * printed values.
 */
#include "print/print_settings.h"

namespace lumetra {

QString printDateText(const QDate& date) {
    // %d adds no zero padding, so a month or day below 10 takes one digit.
    return QString::asprintf("%d-%d-%d", date.year(), date.month(), date.day());
}

void takeOverPrintEntries(PrintEntries& kept, const PrintEntries& edited) {
    for (std::size_t i = 0; i < kept.size(); ++i) {
        kept[i].omit = edited[i].omit;
        if (!edited[i].omit) {
            kept[i].text = edited[i].text;
        }
    }
}

std::array<QString, 4> printedHeaderValues(const PrintEntries& entries) {
    std::array<QString, 4> values;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].omit) {
            values[i] = entries[i].text;
        }
    }
    return values;
}

}  // namespace lumetra
