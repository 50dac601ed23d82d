#pragma once
// The capability page of the report: the standard, per angle the histogram
// and the individuals chart side by side, the marks' legend, the angle advice
// when there is one, and the figures table. Drawn in report units (1/96 inch)
// into the printable area, with the same pictures as the capability window.
#include <QRect>
#include <vector>

#include "measure/capability.h"

class QPainter;

namespace lumetra {

// The rectangles the pictures of each angle take on the page (histogram,
// individuals chart), for a printable area; tests look there.
struct CapabilityPagePlaces {
    std::vector<QRect> histograms;
    std::vector<QRect> charts;
    QRect table;
};
CapabilityPagePlaces capabilityPagePlaces(const QRect& printable,
                                          const gloss::CapabilitySelection& selection);

void paintCapabilityPage(QPainter& painter, const QRect& printable,
                         const gloss::CapabilitySelection& selection);

}  // namespace lumetra
