/*
 * Builds the figures of one angle of a run of readings: an individuals chart and a histogram with
 * a fitted normal curve. individualsChart takes each reading's value at angleIndex in order and
 * derives the centre and limits from the mean and the mean moving range. It flags points beyond
 * the limits, then calls markRuns to flag long runs on one side of the centre. histogramOf spreads
 * equal bins over the finite readings together with the tolerance band. It scales a normal curve
 * from the given capability figures so that the curve's heights compare directly with the bin
 * counts.
 */
#include "measure/control_chart.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gloss {

namespace {

// Returns +1 above the centre, -1 below and 0 on it; a NaN compares false both ways, so it also
// gives 0.
int sideOf(double value, double centre) {
    return value > centre ? 1 : value < centre ? -1 : 0;
}

// start is the first point of the current stretch. The loop runs one step past the end so that the
// final stretch is also closed and judged. Example: nine points above the centre followed by one
// below close the stretch [0, 9), which has 9 ≥ 8 points, so all nine are flagged. Stretches on
// the centre line are never flagged.
void markRuns(IndividualsChart& chart) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= chart.points.size(); ++i) {
        const bool continues =
            i < chart.points.size() && i > start && sideOf(chart.points[i].value, chart.centre) != 0 &&
            sideOf(chart.points[i].value, chart.centre) == sideOf(chart.points[start].value, chart.centre);
        if (continues)
            continue;
        if (start < chart.points.size() && sideOf(chart.points[start].value, chart.centre) != 0 &&
            i - start >= std::size_t(kRunLength)) {
            for (std::size_t k = start; k < i; ++k) chart.points[k].inRun = true;
        }
        start = i;
    }
}

}  // namespace

// Values are taken as read; unlike histogramOf, non-finite ones are not left out. Example: 10, 12
// and 11 give centre 11 and moving ranges 2 and 1, so the mean moving range is 1.5 and the limits
// are 11 ∓ 3.99.
IndividualsChart individualsChart(std::span<const Reading> readings, int angleIndex) {
    IndividualsChart chart;
    chart.points.reserve(readings.size());
    double sum = 0.0;
    for (const Reading& reading : readings) {
        const double x = double(reading.at(angleIndex));
        chart.points.push_back({x, false, false});
        sum += x;
    }
    // No readings leave every figure at 0 and hasLimits false.
    if (chart.points.empty())
        return chart;
    chart.centre = sum / double(chart.points.size());
    if (chart.points.size() >= 2) {
        double ranges = 0.0;
        for (std::size_t i = 1; i < chart.points.size(); ++i)
            ranges += std::abs(chart.points[i].value - chart.points[i - 1].value);
        chart.meanMovingRange = ranges / double(chart.points.size() - 1);
        chart.lowerLimit = chart.centre - kIndividualsLimitFactor * chart.meanMovingRange;
        chart.upperLimit = chart.centre + kIndividualsLimitFactor * chart.meanMovingRange;
        chart.hasLimits = true;
        for (ChartPoint& point : chart.points)
            point.beyondLimits = point.value > chart.upperLimit || point.value < chart.lowerLimit;
    } else {
        // A single point has no moving range, so both limits collapse onto the centre and nothing
        // is flagged.
        chart.lowerLimit = chart.upperLimit = chart.centre;
    }
    markRuns(chart);
    return chart;
}

// 0 when there are no bins or all bins are empty.
long Histogram::highestCount() const {
    long highest = 0;
    for (const HistogramBin& bin : bins) highest = std::max(highest, bin.count);
    return highest;
}

Histogram histogramOf(std::span<const Reading> readings, int angleIndex, const AngleCapability& figures) {
    Histogram histogram;
    histogram.lsl = figures.lsl;
    histogram.usl = figures.usl;
    std::vector<double> values;
    values.reserve(readings.size());
    for (const Reading& reading : readings) {
        const double x = double(reading.at(angleIndex));
        if (std::isfinite(x))
            values.push_back(x);
    }
    // The range starts as the tolerance band, in either order, and then widens to cover every
    // finite value.
    double low = std::min(figures.lsl, figures.usl);
    double high = std::max(figures.lsl, figures.usl);
    for (double x : values) {
        low = std::min(low, x);
        high = std::max(high, x);
    }
    // A zero-width range, or one made of NaN, gets widened by 0.5 each way so the bin width is
    // never 0.
    if (!(high > low)) {
        low -= 0.5;
        high += 0.5;
    }
    // Example: 0 values give 5 bins, 30 values give ceil(5.48) = 6, and 500 values give 23, which
    // is clamped to 20.
    const int binCount = std::clamp(int(std::ceil(std::sqrt(double(values.size())))), kFewestBins, kMostBins);
    const double width = (high - low) / binCount;
    for (int b = 0; b < binCount; ++b)
        histogram.bins.push_back({low + b * width, b + 1 == binCount ? high : low + (b + 1) * width, 0});
    for (double x : values) {
        // The top edge belongs to the last bin.
        const int b = std::clamp(int((x - low) / width), 0, binCount - 1);
        ++histogram.bins[std::size_t(b)].count;
    }

    const double sd = figures.sd;
    if (values.size() >= 2 && sd > 0.0 && std::isfinite(sd) && std::isfinite(figures.mean)) {
        // n × bin width × the normal density's peak factor. This makes the curve's height at a
        // point equal the count expected in a bin of that width there.
        const double scale = double(values.size()) * width / (sd * std::sqrt(2.0 * std::numbers::pi));
        for (int i = 0; i < kCurvePoints; ++i) {
            // 61 evenly spaced x values, from low to high inclusive.
            const double x = low + (high - low) * i / (kCurvePoints - 1);
            const double z = (x - figures.mean) / sd;
            histogram.normalCurve.push_back({x, scale * std::exp(-0.5 * z * z)});
        }
    }
    return histogram;
}

}  // namespace gloss
