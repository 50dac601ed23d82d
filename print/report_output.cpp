/*
 * Sends a ReportPainter to a PDF file or to a printer. The PDF goes through QSaveFile onto an A4
 * page without margins. Printing first turns the printer's range, order, copies and collation into
 * a flat list of 1-based page numbers, then paints each one with a new page between them.
 * reportPdfName derives the PDF's path from the test file.
 */
#include "print/report_output.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <algorithm>

#include "print/report_painter.h"

namespace lumetra {

bool writeReportPdf(const ReportPainter& report, const QString& path, QString* error) {
    // The target is only replaced when commit succeeds, so a failure leaves any old file as it
    // was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    {
        QPdfWriter writer(&file);
        // The report keeps its own margins; the page gives it all of A4.
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setTitle(QStringLiteral("Report of Gloss Testing"));
        writer.setCreator(QStringLiteral("Lumetra"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            // Drops the unfinished file, and commit is never reached.
            file.cancelWriting();
            if (error != nullptr) {
                *error = QStringLiteral("cannot start the PDF writer");
            }
            return false;
        }
        report.paintAll(painter, writer);
        painter.end();
    }
    if (!file.commit()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

std::vector<int> printedPages(const QPrinter& printer, int pageCount, int currentPage) {
    std::vector<int> chosen;
    const QPageRanges ranges = printer.pageRanges();
    for (int page = 1; page <= pageCount; ++page) {
        switch (printer.printRange()) {
            case QPrinter::PageRange:
                // An empty range list counts as every page.
                if (ranges.isEmpty() || ranges.contains(page)) {
                    chosen.push_back(page);
                }
                break;
            case QPrinter::CurrentPage:
                if (page == currentPage) {
                    chosen.push_back(page);
                }
                break;
            case QPrinter::AllPages:
            case QPrinter::Selection:  // the report has no selection
                chosen.push_back(page);
                break;
        }
    }
    if (printer.pageOrder() == QPrinter::LastPageFirst) {
        std::reverse(chosen.begin(), chosen.end());
    }
    // A printer that makes its own copies (CUPS) gets one; it reports its
    // copy count all the same.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    std::vector<int> pages;
    pages.reserve(chosen.size() * std::size_t(copies));
    // For pages {1, 2} and two copies, collated gives 1, 2, 1, 2 and uncollated gives 1, 1, 2, 2.
    if (printer.collateCopies()) {
        for (int copy = 0; copy < copies; ++copy) {
            pages.insert(pages.end(), chosen.begin(), chosen.end());
        }
    } else {
        for (int page : chosen) {
            pages.insert(pages.end(), std::size_t(copies), page);
        }
    }
    return pages;
}

bool printReport(const ReportPainter& report, QPrinter& printer, int currentPage) {
    const std::vector<int> pages = printedPages(printer, report.pageCount(), currentPage);
    if (pages.empty()) {
        // Nothing chosen counts as success, and the painter is never started.
        return true;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The first page needs no newPage, but each later one does. A failure ends the painter
        // before returning false.
        if (i > 0 && !printer.newPage()) {
            painter.end();
            return false;
        }
        report.paintPage(painter, pages[i]);
    }
    return painter.end();
}

QString reportPdfName(const QString& testFilePath, const QString& dir) {
    if (testFilePath.isEmpty()) {
        return QDir(dir).filePath(QStringLiteral("report.pdf"));
    }
    const QFileInfo info(testFilePath);
    // completeBaseName drops only the last suffix: "runs/a.v2.gls" becomes "runs/a.v2.pdf".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
}

}  // namespace lumetra
