#pragma once
// The pictures of a capability, as plain data: per angle an individuals chart
// and a histogram. Drawing them is the screen's and the report's business;
// both draw from these figures so they show the same.
//
// Individuals chart: every reading in order, the centre line at the mean and
// the control limits at mean -/+ 2.66 x the mean moving range (the mean of
// |x[i] - x[i-1]|). A point beyond a limit is marked, and so is every point of
// a run of eight or more in a row on one side of the centre line (a point on
// the line ends a run): the two signs that the process has moved.
#include <span>
#include <vector>

#include "measure/capability.h"
#include "protocol/frame.h"

namespace gloss {

inline constexpr double kIndividualsLimitFactor = 2.66;  // 3 / d2, d2 = 1.128 for ranges of two
inline constexpr int kRunLength = 8;

struct ChartPoint {
    double value = 0.0;
    bool beyondLimits = false;
    bool inRun = false;  // one of eight or more in a row on one side of the centre
};

struct IndividualsChart {
    std::vector<ChartPoint> points;
    double centre = 0.0;
    double meanMovingRange = 0.0;
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    bool hasLimits = false;  // at least two points: a moving range exists
};

IndividualsChart individualsChart(std::span<const Reading> readings, int angleIndex);

struct HistogramBin {
    double low = 0.0;
    double high = 0.0;
    long count = 0;
};

struct CurvePoint {
    double x = 0.0;
    double count = 0.0;  // the normal curve scaled to the bins: n x bin width x density
};

// Equal bins over the readings and the tolerance band together (so the band
// always shows), as many as the square root of n, between 5 and 20. The
// fitted normal curve has the readings' mean and sample deviation; it is
// empty when there is no spread. Values that are not finite are left out.
struct Histogram {
    std::vector<HistogramBin> bins;
    double lsl = 0.0;
    double usl = 0.0;
    std::vector<CurvePoint> normalCurve;
    long highestCount() const;
};

inline constexpr int kFewestBins = 5;
inline constexpr int kMostBins = 20;
inline constexpr int kCurvePoints = 61;

Histogram histogramOf(std::span<const Reading> readings, int angleIndex, const AngleCapability& figures);

}  // namespace gloss
