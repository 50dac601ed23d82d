#pragma once
// The test page's printing commands: the print preview (command 32795) and
// the PDF export (command 34601), with the print settings' header entries.
#include <QString>

#include "print/print_settings.h"

namespace lumetra {

class CPageGloss;

// Opens the full-screen preview of the page's report; the window the page
// lies in is hidden until the preview closes.
void openReportPreview(CPageGloss& page, const QString& model, const PrintEntries& entries,
                       bool withCapability = false);

// Asks for a file name (offered from the test file's name) and writes the
// page's report as a PDF file.
void exportReportPdf(CPageGloss& page, const QString& model, const PrintEntries& entries,
                     bool withCapability = false);

}  // namespace lumetra
