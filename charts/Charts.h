// The three charts of a die's results across its width - the exit-flow
// deviation Q_DIFF2, the slot-1 deviation Q_DIFF1 and the cavity pressures P1
// and P2 - built with Qt Charts for one die or several overlaid.  The batch
// front end's plot and the report viewer both draw with this library.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QtCharts/QChart>
#include <string>
#include <vector>

#include "charts/PlotData.h"

class QGraphicsScene;
QT_BEGIN_NAMESPACE
class QValueAxis;
QT_END_NAMESPACE
class QIODevice;

namespace tarnivel::charts {

inline constexpr int kPlotWidth = 1200;  // px, the stacked charts of a plot file, also the SVG's view box
inline constexpr int kPlotHeight = 1350;

// Gaps: with a die body, each slot's machined gap and gap under load.
// Temperatures: with a thermal model, the exit and cavity temperatures and
// the wall's zone setpoints.
enum class ChartKind { ExitDeviation, SlotDeviation, Pressures, Gaps, Temperatures };
inline constexpr ChartKind kChartKinds[] = {ChartKind::ExitDeviation, ChartKind::SlotDeviation, ChartKind::Pressures};

// Whether any of `dies` has a die body, whose gaps get a chart of their own.
bool AnyDieBody(const std::vector<DieCurves>& dies);

// Whether any of `dies` has a thermal model, whose temperatures get a chart
// of their own beside the exit flow.
bool AnyThermal(const std::vector<DieCurves>& dies);

// The plot's height: kPlotHeight for the three charts, a panel of
// kPlotHeight / 3 more for the gaps of dies with a body and another for the
// temperatures of dies with a thermal model.
int PlotHeight(const std::vector<DieCurves>& dies);

// One chart of all `dies`.  A single die gets its value in the title and the
// column names as curve labels; several dies get one colour each and their
// names as labels.  The caller owns the chart.
QChart* BuildChart(ChartKind kind, const std::vector<DieCurves>& dies);

enum class FileFormat { Svg, Png };

// The format an export path names: SVG when it ends in .svg (any case), PNG
// otherwise.
FileFormat FormatOfPath(const QString& path);

// Writes `bytes` to `path` whole or not at all (through a temporary file
// beside it): when anything fails, a file already at `path` stays as it was,
// and `error` says "the file could not be written".
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString& error);

// The three charts one above the other (the temperatures below the exit flow
// with a thermal model, the gaps last with a die body),
// kPlotWidth x PlotHeight, written to
// `path` in `format` (the name need not end in .svg or .png).  Needs a running
// QApplication.  False with a message when the file cannot be written.
bool WriteChartsFile(const std::vector<DieCurves>& dies, const QString& path, FileFormat format, QString& error);

// The same drawing into `bytes`, for a caller that writes the file itself.
bool DrawCharts(const std::vector<DieCurves>& dies, FileFormat format, QByteArray& bytes, QString& error);

// A lip's settings (tarnivel-batch --set-lip --plot): the exit flow's
// deviation Q_DIFF2 of the dies before and after, and below it the bolt
// moves (x in cm, move in um) as bars over the same width.
bool DrawLipCharts(const std::vector<DieCurves>& dies, const Curve& boltMovesUm, FileFormat format, QByteArray& bytes,
                   QString& error);

enum class WindowQuantity { Uniformity, EntrancePressure };

// One of the two charts: the quantity of every die across the points, a
// marker at each point, the points named by `labels` along the axis (the
// dies named in the legend when there are several).  The caller owns it.
QChart* BuildWindowChart(WindowQuantity quantity, const std::vector<std::string>& labels,
                         const std::vector<WindowDie>& dies);

inline constexpr int kWindowPlotHeight = 900;  // px: two charts, U and the entrance pressure across the points

// The uniformity U and the entrance pressure of the dies across the points
// named by `labels`, one chart above the other, kPlotWidth x
// kWindowPlotHeight, into `bytes`.  Needs a running QApplication.
bool DrawWindowCharts(const std::vector<std::string>& labels, const std::vector<WindowDie>& dies, FileFormat format,
                      QByteArray& bytes, QString& error);
// A laid-out scene of `size` pixels as an SVG (titled `title`) or PNG file
// into `device`, open for writing; "SVG" or "PNG" for messages.
bool RenderScene(QGraphicsScene& scene, QSize size, const QString& title, QIODevice& device, FileFormat format);
QString FormatName(FileFormat format);

// Lowers a value axis's top to `ceiling` when its round end ran past it (U
// past 1) while its values do not, with round ticks up from its low end.
void ClipAxisAt(QValueAxis& axis, double ceiling);

// The font of every chart and map, sized in pixels so that a file's drawing
// does not follow the screen's resolution.
QFont PixelFont(int pixels, bool bold = false);

// The colour of the index-th die or data set, from one palette.
QColor CurveColour(std::size_t index);

// A fitted melt law at one temperature: the rheometer points and the law's
// curve, shear rate (1/s) against viscosity (Pa.s).
struct FitCurves {
  QString name;  // the temperature, "210 C", or empty for data without one
  Curve data;
  Curve fitted;
};

// The data (points) and fitted curves (lines) of every temperature, one
// colour a temperature, on log-log axes of whole decades, titled `title`; a
// set without data draws its curve alone.  The caller owns the chart.
QChart* BuildFitChart(const QString& title, const std::vector<FitCurves>& sets);
// The same chart at 1200 x 800, into `bytes`.
bool DrawFitChart(const QString& title, const std::vector<FitCurves>& sets, FileFormat format, QByteArray& bytes,
                  QString& error);

}  // namespace tarnivel::charts
