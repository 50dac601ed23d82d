#pragma once
// One angle of the capability window: its histogram left and its individuals
// chart right, painted with the report's drawing.
#include <QWidget>

#include "measure/control_chart.h"

namespace lumetra {

class CapabilityChartsWidget : public QWidget {
    Q_OBJECT
public:
    CapabilityChartsWidget(gloss::Histogram histogram, gloss::IndividualsChart chart, int angleDegrees,
                           QWidget* parent = nullptr);

    const gloss::IndividualsChart& individuals() const { return chart_; }
    QRect histogramArea() const;
    QRect chartArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    gloss::Histogram histogram_;
    gloss::IndividualsChart chart_;
    int angleDegrees_ = 60;
};

}  // namespace lumetra
