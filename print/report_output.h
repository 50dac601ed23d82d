#pragma once
// The report on paper and in PDF files: every page in order through the one
// report painter.
#include <QString>

class QPrinter;

namespace lumetra {

class ReportPainter;

// Writes every page to a PDF file on A4 paper. The file is written beside
// the target and renamed over it only when complete, so a failed export
// leaves an older file whole. On failure returns false with a reason.
bool writeReportPdf(const ReportPainter& report, const QString& path, QString* error = nullptr);

// Prints every page on the printer (which the print dialog has set up).
bool printReport(const ReportPainter& report, QPrinter& printer);

// The PDF file name offered for a report: the test file's name with ".pdf",
// in the test file's folder; "report.pdf" in dir for a page without a file.
QString reportPdfName(const QString& testFilePath, const QString& dir);

}  // namespace lumetra
