/*
 * Copies what the test page shows into a ReportSnapshot: column headings, each row's cell texts
 * and marks, the tolerance, the chart, the header labels and values, and the capability selection
 * when it is asked for.
 */
#include "app/pages/report_from_page.h"

#include <variant>

#include "measure/capability_selection.h"
#include "measure/chart/graph_ctrl.h"
#include "measure/ui/page_gloss.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

std::array<QString, 4> reportHeaderLabels() {
    return {uiText(text::kHeaderSender), uiText(text::kHeaderTester), uiText(text::kHeaderInstrument),
            uiText(text::kHeaderTestDate)};
}

std::shared_ptr<ReportSnapshot> reportSnapshotOf(CPageGloss& page, const QString& model,
                                                 const PrintEntries& entries, bool withCapability) {
    auto snap = std::make_shared<ReportSnapshot>();
    const GlossListModel& list = page.listModel();
    for (int c = 0; c < ReportRow::kColumns; ++c) {
        snap->headings[std::size_t(c)] = list.heading(c);
    }
    // Rows are copied in the list's order, one ReportRow for each list row.
    snap->rows.reserve(std::size_t(list.count()));
    for (int i = 0; i < list.count(); ++i) {
        const GlossListModel::Row& source = list.row(i);
        ReportRow row;
        for (int c = 0; c < ReportRow::kColumns; ++c) {
            row.cells[std::size_t(c)] = source.text[std::size_t(c)];
        }
        row.marks = source.marks;
        // Each sample is one of a variant of record types; the same flag() call is made on
        // whichever type it holds, and the row is starred only when the flag equals 1.
        row.starred = std::visit([](const auto& record) { return record.flag() == 1; }, list.sample(i));
        snap->rows.push_back(std::move(row));
    }
    snap->tolerance = page.currentTolerance();
    // Only the exact string "tr300" prints single-angle columns here, while the capability
    // selection tests the same string with isSingleAngleModel. An empty model, as from an unlinked
    // page, prints every angle.
    snap->singleAngle = model == QLatin1String("tr300");
    snap->header.labels = reportHeaderLabels();
    snap->header.values = printedHeaderValues(entries);
    snap->graph = page.graph().chart();
    // Without withCapability, the capability member keeps the snapshot's default.
    if (withCapability)
        snap->capability = capabilitySelectionOfPage(page, model);
    return snap;
}

gloss::CapabilitySelection capabilitySelectionOfPage(const CPageGloss& page, const QString& model) {
    return gloss::capabilitySelectionOf(page.document(), gloss::isSingleAngleModel(model.toStdString()));
}

}  // namespace lumetra
