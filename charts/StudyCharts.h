// The charts of studies and optimisations: the colour map of a value over two
// swept parameters (a QImage with one pixel per cell, contour lines, failed
// cells hatched by outcome, the best cell marked, an optimisation's dies tried
// drawn over it), the curves of a one-parameter study, histograms, scatters
// and the optimiser's convergence.  The report viewer and tarnivel-batch
// --plot draw maps with the same code.  Takes plain columns: nothing here
// knows the CSV.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtCharts/QChart>
#include <functional>
#include <optional>
#include <vector>

#include "charts/Charts.h"

class QPainter;

namespace tarnivel::charts {

inline constexpr int kMapWidth = 1200;  // px, a map file, also the SVG's view box
inline constexpr int kMapHeight = 900;

// The dies an optimisation tried, in the map's parameters.
struct MapOverlay {
  struct Point {
    double x = 0, y = 0;
    int stage = 0;  // index into stageNames
    bool feasible = true;
  };
  std::vector<Point> points;
  QStringList stageNames;
  std::vector<QPointF> bestPath;  // the best feasible point so far, each time it improved
  std::optional<QPointF> start, optimum;
  bool empty() const { return points.empty(); }
};

// A value over the grid of two parameters: cell (i, j) at (x[i], y[j]).
struct MapFigure {
  QString title;
  QString xName, yName;  // axis titles
  QString valueName;     // the colour bar's title
  std::vector<double> x, y;
  std::vector<double> values;  // x.size() * y.size(), cell (i, j) at j * x.size() + i; NaN: no value
  std::vector<int> failure;    // the same cells: index into failureNames, -1 when the cell did not fail
  QStringList failureNames;
  bool higherIsBetter = true;   // the best cell, and the bright end of the colours
  bool markBest = true;         // ring the best cell and name its value
  std::optional<double> limit;  // a contour drawn thick and labelled (a pressure limit)
  QString limitLabel;
  // The values are log10(1 - U): the best cell names its U.
  bool logUnevenness = false;
  std::function<QString(double)> valueText;  // the best cell's value as shown; otherwise %.6g (or U)
  MapOverlay overlay;
  // Without a grid (an optimisation trace alone) the axes span these.
  std::optional<QRectF> dataBox;

  // Filled by PrepareMap from the above.
  QImage cells;                      // x.size() x y.size(), one pixel per cell, row 0 at the top
  std::vector<QImage> failureMasks;  // one per failure name, opaque where a cell failed that way
  std::vector<int> failureCounts;
  struct Contour {
    double level;
    bool limit;
    std::vector<QPointF> segments;  // in parameter values, two points a segment
  };
  std::vector<Contour> contours;
  double low = 0, high = 0;  // the colour range
  int bestCell = -1;
  bool hasGrid() const { return !x.empty() && !y.empty(); }
};

// Colours, contours, masks and the best cell of the figure's values.
void PrepareMap(MapFigure& figure);
// The whole figure - title, axes, colour bar, legend - into `area`.
void PaintMap(QPainter& painter, const QRectF& area, const MapFigure& figure);
// The rectangle of the cells within `area`, and the parameter values at a
// point of it (for hover texts); nothing outside the cells.
QRectF MapPlotRect(const QRectF& area, const MapFigure& figure);
std::optional<QPointF> MapValueAt(const QRectF& area, const MapFigure& figure, QPointF point);
// The cell (i, j) nearest to a point of the plot, or -1.
int MapCellAt(const QRectF& area, const MapFigure& figure, QPointF point);
// The figure as a kMapWidth x kMapHeight file into `bytes`.
bool DrawMap(const MapFigure& figure, FileFormat format, QByteArray& bytes, QString& error);
// The colour of a value between 0 (worst) and 1 (best).
QColor MapColour(double t);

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
// percentile's name and value).
QChart* BuildHistogramChart(const QString& title, const QString& axisTitle, const std::vector<double>& values,
                            const std::vector<std::pair<QString, double>>& marks);
// y against x for every case where both are finite; at most maxPoints of them
// drawn (every k-th), the series' name says so.
QChart* BuildScatterChart(const QString& title, const QString& xTitle, const QString& yTitle,
                          const std::vector<double>& x, const std::vector<double>& y, int maxPoints = 5000);
// The best objective so far against the evaluations on a log axis, over every
// evaluation's own objective.
QChart* BuildConvergenceChart(const QString& objectiveTitle, const std::vector<double>& objective,
                              const std::vector<bool>& feasible);

}  // namespace tarnivel::charts
