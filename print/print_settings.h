#pragma once
// The four header entries of the report (sender, tester, instrument, test
// date), each with its omit flag and text, as the print settings dialog edits
// them. The configuration keeps them under PrintSet.
#include <QDate>
#include <QString>
#include <array>

namespace lumetra {

struct PrintEntry {
    bool omit = true;  // leave the value off the report
    QString text;
};

enum PrintEntryIndex { EntrySender = 0, EntryTester = 1, EntryInstrument = 2, EntryTestDate = 3 };
using PrintEntries = std::array<PrintEntry, 4>;

// Today's date as the date entry takes it: year-month-day without leading zeros.
QString printDateText(const QDate& date);

// Takes over what the dialog's OK returned: every omit flag, and the text of
// each entry that is not omitted; an omitted entry keeps its old text for the
// next time it is checked.
void takeOverPrintEntries(PrintEntries& kept, const PrintEntries& edited);

// The header values the report prints: an entry's text, or nothing when it is omitted.
std::array<QString, 4> printedHeaderValues(const PrintEntries& entries);

}  // namespace lumetra
