#pragma once
// The one place that reads the test page for the report: a copy of what the
// page shows, taken when Print or the PDF export is chosen.
#include <QString>
#include <memory>

#include "print/print_settings.h"
#include "print/report_snapshot.h"

namespace lumetra {

class CPageGloss;

// model is the instrument model string ("tr300" prints the single-angle
// columns); entries are the print settings' header entries; withCapability
// adds the capability page of the page's test rows.
std::shared_ptr<ReportSnapshot> reportSnapshotOf(CPageGloss& page, const QString& model,
                                                 const PrintEntries& entries, bool withCapability = false);

// The capability selection of the page's test rows against its standard.
gloss::CapabilitySelection capabilitySelectionOfPage(const CPageGloss& page, const QString& model);

// The header labels of the report (strings 32830 … 32833).
std::array<QString, 4> reportHeaderLabels();

}  // namespace lumetra
