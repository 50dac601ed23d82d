#pragma once
// The print settings command (32803): dialog 149 over the configuration's
// PrintSet entries.
#include "app/shell/configuration.h"
#include "print/print_settings.h"

class QWidget;

namespace lumetra {

PrintEntries printEntriesOf(const PrintSettings& settings);
void storePrintEntries(const PrintEntries& entries, PrintSettings& settings);

// Dialog 149 on a copy of the settings; true when OK took them over.
bool editPrintSettings(QWidget* parent, PrintSettings& settings);

}  // namespace lumetra
