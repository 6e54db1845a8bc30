// The colour map of a value over two swept parameters, painted with
// QPainter: a QImage with one pixel per cell, contour lines, failed cells
// hatched by outcome, the best cell marked, an optimisation's dies tried
// drawn over it.  The report viewer paints it in a widget and tarnivel-batch
// --plot into a file, with the same code.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "charts/Charts.h"
#include "charts/MapData.h"

class QPainter;

namespace tarnivel::charts {

inline constexpr int kMapWidth = 1200;  // px, a map file, also the SVG's view box
inline constexpr int kMapHeight = 900;

// The dies an optimisation tried, in the map's parameters.
struct MapOverlay {
  struct Stage {
    QString name;  // in the legend
    QColor colour;
  };
  struct Point {
    double x = 0, y = 0;
    int stage = 0;  // index into stages
    bool feasible = true;
    std::size_t id = 0;  // the caller's number of the point (a trace's row), for its hover text
  };
  std::vector<Point> points;
  std::vector<Stage> stages;
  std::vector<QPointF> bestPath;  // the best feasible point so far, each time it improved
  std::optional<QPointF> start, optimum;
  bool empty() const { return points.empty(); }
};

// A map's data with what only the viewer draws over it, and what PrepareMap
// makes of them.
struct MapFigure : MapData {
  bool markBest = true;         // ring the best cell and name its value
  std::optional<double> limit;  // a contour drawn thick and labelled (a pressure limit)
  QString limitLabel;
  QString overLimitLabel;                    // the legend's name of the cells over a limit (MapData::overLimit)
  std::function<QString(double)> valueText;  // the best cell's value as shown; otherwise %.6g (or U)
  MapOverlay overlay;
  // The colours' range when given (a whole study's, so that its slices
  // compare); otherwise the values' own.
  std::optional<std::pair<double, double>> colourRange;
  // Without a grid (an optimisation trace alone) the axes span these.
  std::optional<QRectF> dataBox;

  // Filled by PrepareMap from the above.
  QImage cells;                      // x.size() x y.size(), one pixel per cell, row 0 at the top
  std::vector<QImage> failureMasks;  // one per failure name, opaque where a cell failed that way
  std::vector<int> failureCounts;
  QImage overLimitMask;  // opaque where a cell is over the limit
  int overLimitCount = 0;
  struct Contour {
    double level;
    bool limit;
    std::vector<MapPoint> segments;  // in parameter values, two points a segment
  };
  std::vector<Contour> contours;
  double low = 0, high = 0;  // the colour range
  int bestCell = -1;

  MapFigure() = default;
  explicit MapFigure(MapData data) : MapData(std::move(data)) {}
};

// Colours, contours, masks and the best cell of the figure's values.
void PrepareMap(MapFigure& figure);
// The whole figure - title, axes, colour bar, legend - into `area`.
void PaintMap(QPainter& painter, const QRectF& area, const MapFigure& figure);
// The rectangle of the cells within `area`, and the parameter values at a
// point of it (for hover texts); nothing outside the cells.
QRectF MapPlotRect(const QRectF& area, const MapFigure& figure);
std::optional<QPointF> MapValueAt(const QRectF& area, const MapFigure& figure, QPointF point);
// Where parameter values (x, y) lie within `area`.
std::optional<QPointF> MapPositionOf(const QRectF& area, const MapFigure& figure, double x, double y);
// The overlay's point drawn nearest to `point`, within `within` pixels, or -1.
int MapOverlayPointAt(const QRectF& area, const MapFigure& figure, QPointF point, double within);
// The cell (i, j) nearest to a point of the plot, or -1.
int MapCellAt(const QRectF& area, const MapFigure& figure, QPointF point);
// The texts PaintMap puts down within `area` (titles, tick labels, legend,
// labels) and the box of each, for the tests of a map's legibility.
struct MapText {
  QString text;
  QRectF box;
};
std::vector<MapText> MapTextsDrawn(const QRectF& area, const MapFigure& figure);
// The figure as a kMapWidth x kMapHeight file into `bytes`.
bool DrawMap(const MapFigure& figure, FileFormat format, QByteArray& bytes, QString& error);
// A map's data prepared and drawn so, as tarnivel-batch --plot draws it.
bool DrawMap(const MapData& map, FileFormat format, QByteArray& bytes, QString& error);
// The colour of a value between 0 (worst) and 1 (best).
QColor MapColour(double t);
// The colour of the k-th outcome of failed cases, on a map and on a curve.
QColor FailureColour(int k);

}  // namespace tarnivel::charts
