// The Qt Charts of studies and optimisations: the curves of a one-parameter
// study, histograms, scatters and the optimiser's convergence (the colour
// maps are painted by charts/MapPainter.h).  Takes plain columns: nothing
// here knows the CSV.
#pragma once

#include <QString>
#include <QStringList>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <limits>
#include <vector>

#include "charts/Charts.h"

namespace tarnivel::charts {

// A logarithmic axis over [low, high] (positive values): whole decades,
// labelled at each, when the values span a decade or more; below a decade
// the logarithms of the values on an axis labelled at its ends and at round
// values between (a log axis would show one label, or none), and the series
// must carry log10 of their values.  `bottom` is the axis's lowest value in
// the series' terms.  The caller owns the axis.
struct LogAxis {
  QAbstractAxis* axis = nullptr;
  bool logValues = false;
  double bottom = 0;
};
LogAxis MakeLogAxis(const QString& title, double low, double high);

// A one-parameter study: the values of each case against the parameter, NaN
// where the case failed; the failed ones again with their outcome and message.
struct SweepCurves {
  QString parameter;
  std::vector<double> x, uniformity, entrancePressureMPa, maxDeviationPct;
  struct Failure {
    double x;
    int outcome;  // index into outcomeNames
    QString message;
  };
  std::vector<Failure> failures;
  QStringList outcomeNames;
};

enum class SweepQuantity { Uniformity, Unevenness, EntrancePressure, MaxDeviation };
inline constexpr SweepQuantity kSweepQuantities[] = {SweepQuantity::Uniformity, SweepQuantity::Unevenness,
                                                     SweepQuantity::EntrancePressure, SweepQuantity::MaxDeviation};

// One quantity against the parameter (1 - U on a log axis), and the failed
// cases as markers on the parameter axis, one series per outcome, named by
// it.  The caller owns the chart.
QChart* BuildSweepChart(SweepQuantity quantity, const SweepCurves& curves);
// The failure of `curves` whose parameter value is nearest to `x` among those
// of `outcome`, for the markers' hover text; null when there is none.
const SweepCurves::Failure* NearestFailure(const SweepCurves& curves, int outcome, double x);

// A histogram of the finite values with vertical lines at the marks (a
// percentile's name and value); its axis never runs past `ceiling` (1 for U).
QChart* BuildHistogramChart(const QString& title, const QString& axisTitle, const std::vector<double>& values,
                            const std::vector<std::pair<QString, double>>& marks,
                            double ceiling = std::numeric_limits<double>::infinity());
// y against x for every case where both are finite; at most maxPoints of them
// drawn, picked at random (a fixed draw, the same each time) so that no
// stride lines a grid's cases up into curves; the series' name says so.
// The y axis never runs past yCeiling (1 for U).
QChart* BuildScatterChart(const QString& title, const QString& xTitle, const QString& yTitle,
                          const std::vector<double>& x, const std::vector<double>& y, int maxPoints = 5000,
                          double yCeiling = std::numeric_limits<double>::infinity());
// A scatter BuildScatterChart made, drawn again in place with these values
// (a growing study's): its points replaced, so that the markers of the same
// number of points are moved rather than made again, and fresh axes over
// them.  False when `chart` is no such scatter.
bool RefillScatterChart(QChart* chart, const QString& xTitle, const QString& yTitle, const std::vector<double>& x,
                        const std::vector<double>& y, int maxPoints = 5000,
                        double yCeiling = std::numeric_limits<double>::infinity());
// The best objective so far against the evaluations on a log axis, over every
// evaluation's own objective.
QChart* BuildConvergenceChart(const QString& objectiveTitle, const std::vector<double>& objective,
                              const std::vector<bool>& feasible);

}  // namespace tarnivel::charts
