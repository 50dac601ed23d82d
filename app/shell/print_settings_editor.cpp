/*
 * Adapts PrintSettings to the print dialog. printEntriesOf copies four omit/text pairs into a
 * PrintEntries value, editPrintEntries edits that copy, and storePrintEntries writes the pairs
 * back only after the dialog is accepted.
 */
#include "app/shell/print_settings_editor.h"

#include "print/print_settings_dialog.h"

namespace lumetra {

PrintEntries printEntriesOf(const PrintSettings& s) {
    PrintEntries e;
    e[EntrySender] = {s.fromOmit, s.fromText};
    e[EntryTester] = {s.testerOmit, s.testerText};
    e[EntryInstrument] = {s.glossOmit, s.glossText};
    e[EntryTestDate] = {s.dateOmit, s.dateText};
    return e;
}

void storePrintEntries(const PrintEntries& e, PrintSettings& s) {
    s.fromOmit = e[EntrySender].omit;
    s.fromText = e[EntrySender].text;
    s.testerOmit = e[EntryTester].omit;
    s.testerText = e[EntryTester].text;
    s.glossOmit = e[EntryInstrument].omit;
    s.glossText = e[EntryInstrument].text;
    s.dateOmit = e[EntryTestDate].omit;
    s.dateText = e[EntryTestDate].text;
}

bool editPrintSettings(QWidget* parent, PrintSettings& settings) {
    PrintEntries entries = printEntriesOf(settings);
    // capabilityPage is passed by address rather than through the entries, so the dialog works on
    // that field directly.
    if (!editPrintEntries(parent, entries, &settings.capabilityPage)) {
        return false;
    }
    storePrintEntries(entries, settings);
    return true;
}

}  // namespace lumetra
