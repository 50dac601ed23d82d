#pragma once
// The report of a test data file (.vkg) or workbook (.xls) without a window:
// the file is opened in a test page that is never shown, exactly as the open
// command reads it, and the page's report is written as a PDF file.
#include <QString>
#include <functional>

#include "print/print_settings.h"
#include "ui/page_settings.h"

namespace lumetra {

struct FileReportRequest {
    QString in;
    QString out;
    int standardNumber = 1;       // the standard of a test data file holding several, from 1
    TestPageSettings page;        // the view and the rest as the configuration keeps them
    PrintEntries entries;         // the header entries (PrintSet)
    bool capabilityPage = false;  // PrintSet/CapabilityPage
    QString resourceDir;          // the program's res folder
};

// Every message the page would show goes to tell; false when no PDF was written.
bool writeFileReportPdf(const FileReportRequest& request, const std::function<void(const QString&)>& tell);

}  // namespace lumetra
