#pragma once
// Draws page p of n of the report of a test page onto any QPainter: the
// print preview, a printer, a PDF file or an image alike. All sizes are
// report units of 1/96 inch; the painter's device gives the printable area
// and its resolution.
#include <QRectF>
#include <array>
#include <memory>

#include "print/report_pages.h"
#include "print/report_snapshot.h"

class QPainter;
class QPagedPaintDevice;

namespace lumetra {

class ReportPainter {
public:
    static constexpr double kUnitsPerInch = 96.0;
    static constexpr int kSideMargin = 30;
    static constexpr int kTopMargin = 50;
    static constexpr int kHeaderValueWidth = 280;
    static constexpr int kGraphHeight = 200;
    static constexpr int kResultBandHeight = 100;
    static constexpr int kRowHeight = 22;

    explicit ReportPainter(std::shared_ptr<const ReportSnapshot> snapshot);

    // The list's pages (when the snapshot prints them), then the capability page (when it has one).
    int pageCount() const { return listPageCount() + (snapshot_->capability ? 1 : 0); }
    int listPageCount() const { return snapshot_->listPages ? pages_.pageCount() : 0; }
    const ReportPages& pages() const { return pages_; }
    const ReportSnapshot& snapshot() const { return *snapshot_; }

    // Page numbers count from 1. The painter must be active on its device.
    void paintPage(QPainter& painter, int page) const;
    // The same, onto a printable rectangle given in report units (the painter
    // already maps report units to its device).
    void paintPageInUnits(QPainter& painter, const QRectF& printable, int page) const;
    // Every page in order, with a new page of the device between them.
    void paintAll(QPainter& painter, QPagedPaintDevice& device) const;

    // The widths of the ten cells of a row (the list's nine columns and a
    // closing cell of width 0) for a table width W (the printable width minus
    // both side margins).
    static std::array<int, 10> columnWidths(int tableWidth, bool singleAngle);
    // The tolerance line's text, "Tol.: 2.00".
    static QString toleranceText(double tolerance);
    static QString footerText(int page, int pageCount);

private:
    std::shared_ptr<const ReportSnapshot> snapshot_;
    ReportPages pages_;
};

}  // namespace lumetra
