#pragma once
// The report on paper and in PDF files through the one report painter: a
// PDF file holds every page, paper what the print dialog chose.
#include <QString>
#include <vector>

class QPrinter;

namespace lumetra {

class ReportPainter;

// Writes every page to a PDF file on A4 paper. The file is written beside
// the target and renamed over it only when complete, so a failed export
// leaves an older file whole. On failure returns false with a reason.
bool writeReportPdf(const ReportPainter& report, const QString& path, QString* error = nullptr);

// The pages to print, in printing order, as the print dialog set up the
// printer: all pages, its page ranges or the page shown (currentPage); last
// page first when asked; and the copies (collated or page by page) where the
// printer does not make them itself.
std::vector<int> printedPages(const QPrinter& printer, int pageCount, int currentPage);

// Prints printedPages() on the printer. Nothing is printed when the chosen
// range holds none of the report's pages.
bool printReport(const ReportPainter& report, QPrinter& printer, int currentPage = 1);

// The PDF file name offered for a report: the test file's name with ".pdf",
// in the test file's folder; "report.pdf" in dir for a page without a file.
QString reportPdfName(const QString& testFilePath, const QString& dir);

}  // namespace lumetra
