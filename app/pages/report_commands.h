#pragma once
// The test page's printing commands in the main window: the print preview
// (command 32795), the PDF export (command 34601) and the print settings
// dialog (command 32803), over the configuration's PrintSet entries.
#include <QString>

#include "configuration.h"
#include "print_settings.h"

class QWidget;

namespace lumetra {

class CPageGloss;

PrintEntries printEntriesOf(const PrintSettings& settings);
void storePrintEntries(const PrintEntries& entries, PrintSettings& settings);

// Dialog 149 on a copy of the settings; true when OK took them over.
bool editPrintSettings(QWidget* parent, PrintSettings& settings);

// Opens the full-screen preview of the page's report; the window the page
// lies in is hidden until the preview closes.
void openReportPreview(CPageGloss& page, const QString& model, const PrintSettings& settings);

// Asks for a file name (offered from the test file's name) and writes the
// page's report as a PDF file.
void exportReportPdf(CPageGloss& page, const QString& model, const PrintSettings& settings);

}  // namespace lumetra
