#include "charts/Charts.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "charts/MapData.h"
#include "charts/StudyCharts.h"

namespace tarnivel::charts {

QFont PixelFont(int pixels, bool bold) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

void ClipAxisAt(QValueAxis& axis, double ceiling) {
  if (!(axis.max() > ceiling) || !(axis.min() < ceiling)) return;
  const int ticks = std::max(axis.tickCount(), 2);
  const double step = (axis.max() - axis.min()) / (ticks - 1);
  axis.setTickType(QValueAxis::TicksDynamic);
  axis.setTickAnchor(axis.min());
  axis.setTickInterval(step);
  axis.setMax(ceiling);
}

namespace {

QLineSeries* Series(const QString& name, const QColor& colour, Qt::PenStyle style = Qt::SolidLine) {
  auto* series = new QLineSeries;
  series->setName(name);
  QPen pen(colour);
  pen.setWidthF(2.5);
  pen.setStyle(style);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  series->setPen(pen);
  return series;
}

void Append(QLineSeries* series, const Curve& curve) {
  const std::size_t count = std::min(curve.x.size(), curve.y.size());
  for (std::size_t k = 0; k < count; ++k) series->append(curve.x[k], curve.y[k]);
}

// Widens [low, high] to take in every value of `curve`.
void Extend(double& low, double& high, const Curve& curve) {
  for (double y : curve.y) {
    low = std::min(low, y);
    high = std::max(high, y);
  }
}

QValueAxis* Axis(const QString& title, double low, double high) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  axis->setTitleFont(PixelFont(16));
  axis->setLabelsFont(PixelFont(14));
  if (!(high > low)) {  // a flat line still gets an axis with some height
    const double half = std::max(std::abs(low) * 0.05, 1.0);
    low -= half;
    high += half;
  } else {  // keep the lines off the frame
    const double margin = (high - low) * 0.04;
    low -= margin;
    high += margin;
  }
  axis->setRange(low, high);
  axis->applyNiceNumbers();
  axis->setLabelFormat(QStringLiteral("%g"));
  return axis;
}

// Dies whose pressures differ tenfold or more (other melts, other rates)
// share a log axis: on a linear one the low die's curves lie flat on zero.
bool DiffersTenfold(const std::vector<double>& pressures) {
  const auto [low, high] = FiniteRange(pressures, true);
  return low > 0 && high >= 10 * low;
}

// The pressure axis over [low, high]: linear, or logarithmic when the dies'
// `pressures` differ tenfold, the curves' points at or below zero then left
// out (a log axis cannot show them).
QAbstractAxis* PressureAxis(const QString& title, double low, double high, const std::vector<double>& pressures,
                            const std::vector<QLineSeries*>& curves) {
  if (!DiffersTenfold(pressures)) return Axis(title, low, high);
  double positive = std::numeric_limits<double>::infinity();
  for (QLineSeries* series : curves) {
    QList<QPointF> points = series->points();
    points.removeIf([](const QPointF& p) { return !(p.y() > 0); });
    for (const QPointF& p : points) positive = std::min(positive, p.y());
    series->replace(points);
  }
  // Tenfold is a decade or more: whole decades, the values as they are.
  QAbstractAxis* axis = MakeLogAxis(title + QStringLiteral(", log scale"), positive, high).axis;
  axis->setTitleFont(PixelFont(16));
  axis->setLabelsFont(PixelFont(14));
  static_cast<QLogValueAxis*>(axis)->setLabelFormat(QStringLiteral("%g"));
  return axis;
}

// The die width runs from 0 to W exactly, with ticks on round positions.
QValueAxis* WidthAxis(double W) {
  auto* axis = new QValueAxis;
  axis->setTitleText(QStringLiteral("Position across the die width x (cm)"));
  axis->setTitleFont(PixelFont(16));
  axis->setLabelsFont(PixelFont(14));
  axis->setLabelFormat(QStringLiteral("%g"));
  axis->setRange(0, W > 0 ? W : 1);
  const double rough = std::abs(W) / 7;
  if (rough > 0) {
    const double decade = std::pow(10.0, std::floor(std::log10(rough)));
    double step = decade;
    for (double factor : {2.0, 5.0, 10.0}) {
      if (step < rough) step = decade * factor;
    }
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
  }
  return axis;
}

QChart* NewChart(const QString& title, const QRectF* geometry) {
  auto* chart = new QChart;
  chart->setTitle(title);
  chart->setTitleFont(PixelFont(19, true));
  chart->setBackgroundRoundness(0);
  chart->setDropShadowEnabled(false);
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->legend()->setFont(PixelFont(15));
  chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
  if (geometry != nullptr) chart->setGeometry(*geometry);
  return chart;
}

void AddSeries(QChart* chart, QLineSeries* series, QValueAxis* x, QValueAxis* y) {
  chart->addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
}

double WidestDie(const std::vector<DieCurves>& dies) {
  double W = 0;
  for (const DieCurves& die : dies) W = std::max(W, die.W);
  return W;
}

// A single die keeps the colours of the column names; overlaid dies get one
// colour each, the same in all three charts.
QColor DieColour(std::size_t die) {
  static const QColor kColours[] = {{0x1f, 0x5f, 0xb4}, {0xe0, 0x7b, 0x10}, {0x20, 0x90, 0x30}, {0xc0, 0x20, 0x20},
                                    {0x7b, 0x3f, 0xb0}, {0x8c, 0x56, 0x4b}, {0xd0, 0x4a, 0xa0}, {0x17, 0x9e, 0xaf}};
  return kColours[die % std::size(kColours)];
}

struct DeviationChart {
  QString title;
  const Curve DieCurves::*curve;
  QString columnLabel;  // the curve's label for a single die
  QColor columnColour;
};

DeviationChart DeviationChartOf(ChartKind kind, const std::vector<DieCurves>& dies) {
  const bool single = dies.size() == 1;
  if (kind == ChartKind::ExitDeviation) {
    QString title = QStringLiteral("Exit flow: deviation from the uniform share");
    if (single)
      title += QStringLiteral("  \u00b7  uniformity %1").arg(QString::fromStdString(dies.front().uniformityText));
    return {title, &DieCurves::qDiff2, QStringLiteral("Q_DIFF2  flow leaving through slot 2"),
            QColor(0x1f, 0x5f, 0xb4)};
  }
  return {QStringLiteral("Slot-1 flow: deviation from the uniform share"), &DieCurves::qDiff1,
          QStringLiteral("Q_DIFF1  flow from cavity 1 through slot 1"), QColor(0xe0, 0x7b, 0x10)};
}

// A deviation belongs to an interval and is drawn at the interval's middle,
// against the zero line of the uniform share.
QChart* BuildDeviationChart(ChartKind kind, const std::vector<DieCurves>& dies, const QRectF* geometry) {
  const DeviationChart d = DeviationChartOf(kind, dies);
  const bool single = dies.size() == 1;
  QChart* chart = NewChart(d.title, geometry);
  std::vector<QLineSeries*> curves;
  double low = 0, high = 0;
  for (std::size_t k = 0; k < dies.size(); ++k) {
    const Curve& curve = dies[k].*d.curve;
    auto* series =
        single ? Series(d.columnLabel, d.columnColour) : Series(QString::fromStdString(dies[k].name), DieColour(k));
    Append(series, curve);
    Extend(low, high, curve);
    curves.push_back(series);
  }
  auto* uniform = Series(QStringLiteral("uniform share Qin/100 (0 %)"), QColor(0x80, 0x80, 0x80), Qt::DashLine);
  const double W = WidestDie(dies);
  uniform->append(0, 0);
  uniform->append(W, 0);
  QValueAxis* x = WidthAxis(W);
  QValueAxis* y = Axis(QStringLiteral("Deviation (%)"), low, high);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  for (QLineSeries* series : curves) AddSeries(chart, series, x, y);
  AddSeries(chart, uniform, x, y);
  return chart;
}

// Pressures belong to the stations, from the inlet end to the far end.
QChart* BuildPressureChart(const std::vector<DieCurves>& dies, const QRectF* geometry) {
  const bool single = dies.size() == 1;
  QString title = QStringLiteral("Cavity pressures");
  if (single)
    title += QStringLiteral("  \u00b7  entrance pressure %1 MPa")
                 .arg(QString::fromStdString(dies.front().entrancePressureText));
  QChart* chart = NewChart(title, geometry);
  std::vector<QLineSeries*> curves;
  double low = 0, high = 0;
  bool first = true;
  for (std::size_t k = 0; k < dies.size(); ++k) {
    const DieCurves& die = dies[k];
    if (single) {
      curves.push_back(Series(QStringLiteral("P1  cavity 1"), QColor(0xc0, 0x20, 0x20)));
      curves.push_back(Series(QStringLiteral("P2  cavity 2"), QColor(0x20, 0x90, 0x30)));
    } else {
      curves.push_back(Series(QStringLiteral("P1  %1").arg(QString::fromStdString(die.name)), DieColour(k)));
      curves.push_back(
          Series(QStringLiteral("P2  %1").arg(QString::fromStdString(die.name)), DieColour(k), Qt::DashLine));
    }
    Append(curves[curves.size() - 2], die.p1);
    Append(curves.back(), die.p2);
    if (first && !die.p1.y.empty()) {  // the range starts at the entrance pressure
      low = high = die.p1.y.front();
      first = false;
    }
    Extend(low, high, die.p1);
    Extend(low, high, die.p2);
  }
  QValueAxis* x = WidthAxis(WidestDie(dies));
  std::vector<double> entrance;
  for (const DieCurves& die : dies) {
    if (!die.p1.y.empty()) entrance.push_back(die.p1.y.front());
  }
  QAbstractAxis* y = PressureAxis(QStringLiteral("Pressure (MPa)"), low, high, entrance, curves);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  for (QLineSeries* series : curves) {
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
  }
  return chart;
}

// A die body's gaps belong to the stations 1-100: each slot's machined gap
// dashed, its gap under load solid.
QChart* BuildGapChart(const std::vector<DieCurves>& dies, const QRectF* geometry) {
  const bool single = dies.size() == 1;
  QChart* chart = NewChart(QStringLiteral("Slot gaps: machined and under load"), geometry);
  std::vector<QLineSeries*> curves;
  double low = 0, high = 0;
  bool first = true;
  for (std::size_t k = 0; k < dies.size(); ++k) {
    const DieCurves& die = dies[k];
    if (!die.hasDieBody()) continue;
    const QString name = single ? QString() : QStringLiteral("  %1").arg(QString::fromStdString(die.name));
    // One colour per slot for a single die, per die when overlaid; machined
    // dashed (dotted for slot 2 when overlaid), under load solid (dash-dot).
    const QColor slot1 = single ? QColor(0xe0, 0x7b, 0x10) : DieColour(k);
    const QColor slot2 = single ? QColor(0x1f, 0x5f, 0xb4) : DieColour(k);
    const struct {
      const Curve& curve;
      QString label;
      QColor colour;
      Qt::PenStyle style;
    } gaps[] = {
        {die.machined1, QStringLiteral("slot 1 machined"), slot1, Qt::DashLine},
        {die.loaded1, QStringLiteral("slot 1 under load"), slot1, Qt::SolidLine},
        {die.machined2, QStringLiteral("slot 2 machined"), slot2, single ? Qt::DashLine : Qt::DotLine},
        {die.loaded2, QStringLiteral("slot 2 under load"), slot2, single ? Qt::SolidLine : Qt::DashDotLine},
    };
    for (const auto& g : gaps) {
      curves.push_back(Series(g.label + name, g.colour, g.style));
      Append(curves.back(), g.curve);
      if (first && !g.curve.y.empty()) {
        low = high = g.curve.y.front();
        first = false;
      }
      Extend(low, high, g.curve);
    }
  }
  QValueAxis* x = WidthAxis(WidestDie(dies));
  QValueAxis* y = Axis(QStringLiteral("Gap (\u00b5m)"), low, high);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  for (QLineSeries* series : curves) AddSeries(chart, series, x, y);
  return chart;
}

struct TemperatureLine {
  const Curve DieCurves::*curve;
  QString label;
  QString overlaidLabel;  // before a die's name when several are overlaid; empty: a single die's only
  QColor colour;          // for a single die; overlaid dies take theirs
  Qt::PenStyle style;
};

// A single die's exit, cavity and setpoint lines; overlaid dies keep the exit
// and the setpoints, one colour a die.
constexpr std::size_t kTemperatureLineCount = 4;
std::array<TemperatureLine, kTemperatureLineCount> TemperatureLines() {
  const QColor grey(0x60, 0x60, 0x60);
  return {{{&DieCurves::exitC, QStringLiteral("exit (slot 2 outlet)"), QStringLiteral("exit"), QColor(0xc0, 0x20, 0x20),
            Qt::SolidLine},
           {&DieCurves::cavity1C, QStringLiteral("cavity 1"), QString(), QColor(0xe0, 0x7b, 0x10), Qt::DashLine},
           {&DieCurves::cavity2C, QStringLiteral("cavity 2"), QString(), QColor(0x20, 0x90, 0x30), Qt::DashLine},
           {&DieCurves::wallC, QStringLiteral("wall setpoints of the zones"), QStringLiteral("setpoints"), grey,
            Qt::DashDotLine}}};
}

// Temperatures belong to the intervals (the cells and slots), the setpoints
// to the zones, drawn as steps at the zones' boundaries.
QChart* BuildTemperatureChart(const std::vector<DieCurves>& dies, const QRectF* geometry) {
  const bool single = dies.size() == 1;
  QString title = QStringLiteral("Melt temperature across the width");
  if (single && dies.front().hasThermal())
    title += QStringLiteral("  \u00b7  exit mean %1 \u00b0C").arg(QString::fromStdString(dies.front().exitMeanText));
  QChart* chart = NewChart(title, geometry);
  std::vector<QLineSeries*> curves;
  double low = 0, high = 0;
  bool first = true;
  for (std::size_t k = 0; k < dies.size(); ++k) {
    const DieCurves& die = dies[k];
    if (!die.hasThermal()) continue;
    for (const TemperatureLine& line : TemperatureLines()) {
      if (!single && line.overlaidLabel.isEmpty()) continue;
      const QString label =
          single ? line.label : QStringLiteral("%1  %2").arg(line.overlaidLabel, QString::fromStdString(die.name));
      curves.push_back(Series(label, single ? line.colour : DieColour(k), line.style));
      const Curve& curve = die.*line.curve;
      Append(curves.back(), curve);
      if (first && !curve.y.empty()) {
        low = high = curve.y.front();
        first = false;
      }
      Extend(low, high, curve);
    }
  }
  QValueAxis* x = WidthAxis(WidestDie(dies));
  QValueAxis* y = Axis(QStringLiteral("Temperature (\u00b0C)"), low, high);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  for (QLineSeries* series : curves) AddSeries(chart, series, x, y);
  return chart;
}

QChart* BuildChartIn(ChartKind kind, const std::vector<DieCurves>& dies, const QRectF* geometry) {
  if (kind == ChartKind::Pressures) return BuildPressureChart(dies, geometry);
  if (kind == ChartKind::Gaps) return BuildGapChart(dies, geometry);
  if (kind == ChartKind::Temperatures) return BuildTemperatureChart(dies, geometry);
  return BuildDeviationChart(kind, dies, geometry);
}

// The three charts in one scene, one above the other; the scene owns them.
// The two deviations get charts of their own: the exit flow is usually far
// more even than the slot-1 flow and would look flat on a shared scale.
void BuildScene(const std::vector<DieCurves>& dies, QGraphicsScene& scene) {
  const double panel = kPlotHeight / 3.0;
  double top = 0;
  std::vector<ChartKind> kinds(std::begin(kChartKinds), std::end(kChartKinds));
  if (AnyThermal(dies)) kinds.insert(kinds.begin() + 1, ChartKind::Temperatures);  // beside the exit flow
  if (AnyDieBody(dies)) kinds.push_back(ChartKind::Gaps);
  for (ChartKind kind : kinds) {
    const QRectF geometry(0, top, kPlotWidth, panel);
    scene.addItem(BuildChartIn(kind, dies, &geometry));
    top += panel;
  }
  scene.setSceneRect(0, 0, kPlotWidth, PlotHeight(dies));
  scene.setBackgroundBrush(Qt::white);
}

}  // namespace

bool RenderScene(QGraphicsScene& scene, QSize size, const QString& title, QIODevice& device, FileFormat format) {
  const QRectF area(QPointF(0, 0), QSizeF(size));
  if (format == FileFormat::Svg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&device);
    svg.setSize(size);
    svg.setViewBox(area);
    svg.setResolution(96);
    svg.setTitle(title);
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, area, area);
    return painter.end();
  }
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    scene.render(&painter, area, area);
  }
  return image.save(&device, "PNG");
}

namespace {

bool RenderCharts(const std::vector<DieCurves>& dies, QIODevice& device, FileFormat format) {
  QGraphicsScene scene;
  BuildScene(dies, scene);
  QApplication::processEvents();  // let the charts lay themselves out
  return RenderScene(
      scene, QSize(kPlotWidth, PlotHeight(dies)),
      AnyThermal(dies)
          ? QStringLiteral("Tarnivel: Q_DIFF1, Q_DIFF2, P1, P2 and the melt's temperatures across the die width")
          : QStringLiteral("Tarnivel: Q_DIFF1, Q_DIFF2, P1 and P2 across the die width"),
      device, format);
}

}  // namespace

QColor CurveColour(std::size_t index) { return DieColour(index); }

bool AnyDieBody(const std::vector<DieCurves>& dies) {
  return std::any_of(dies.begin(), dies.end(), [](const DieCurves& d) { return d.hasDieBody(); });
}

bool AnyThermal(const std::vector<DieCurves>& dies) {
  return std::any_of(dies.begin(), dies.end(), [](const DieCurves& d) { return d.hasThermal(); });
}

int PlotHeight(const std::vector<DieCurves>& dies) {
  const int panels = (AnyDieBody(dies) ? 1 : 0) + (AnyThermal(dies) ? 1 : 0);
  return kPlotHeight + panels * (kPlotHeight / 3);
}

QString FormatName(FileFormat format) {
  return format == FileFormat::Svg ? QStringLiteral("SVG") : QStringLiteral("PNG");
}

QChart* BuildChart(ChartKind kind, const std::vector<DieCurves>& dies) { return BuildChartIn(kind, dies, nullptr); }

FileFormat FormatOfPath(const QString& path) {
  return QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0 ? FileFormat::Svg
                                                                                          : FileFormat::Png;
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString& error) {
  QSaveFile file(path);
  // Where no temporary file can be made beside it (a folder without write
  // permission around a writable file), the file is written in place.
  file.setDirectWriteFallback(true);
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return true;
  error = QStringLiteral("the file could not be written");
  return false;
}

bool WriteChartsFile(const std::vector<DieCurves>& dies, const QString& path, FileFormat format, QString& error) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!RenderCharts(dies, buffer, format) || !WriteWholeFile(path, bytes, error)) {
    error = QStringLiteral("the %1 file could not be written").arg(FormatName(format));
    return false;
  }
  return true;
}

bool DrawCharts(const std::vector<DieCurves>& dies, FileFormat format, QByteArray& bytes, QString& error) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!RenderCharts(dies, buffer, format)) {
    error = QStringLiteral("the %1 drawing failed").arg(FormatName(format));
    return false;
  }
  return true;
}

namespace {

// One bar per bolt: a thick vertical segment from 0 to its move.
QChart* BuildBoltChart(const Curve& moves, double W, const QRectF& geometry) {
  QChart* chart = NewChart(QStringLiteral("Bolt moves"), &geometry);
  chart->legend()->hide();
  double low = 0.0;
  double high = 0.0;
  Extend(low, high, moves);
  QValueAxis* x = WidthAxis(W);
  QValueAxis* y = Axis(QStringLiteral("move (\u00b5m)"), low, high);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  for (std::size_t j = 0; j < moves.x.size(); ++j) {
    QLineSeries* bar = Series(QString(), DieColour(0));
    bar->append(moves.x[j], 0.0);
    bar->append(moves.x[j], moves.y[j]);
    QPen pen = bar->pen();
    pen.setWidthF(10.0);
    pen.setCapStyle(Qt::FlatCap);
    bar->setPen(pen);
    AddSeries(chart, bar, x, y);
  }
  return chart;
}

}  // namespace

bool DrawLipCharts(const std::vector<DieCurves>& dies, const Curve& boltMovesUm, FileFormat format, QByteArray& bytes,
                   QString& error) {
  QGraphicsScene scene;
  const double panel = kPlotHeight / 2.0;
  const QRectF top(0, 0, kPlotWidth, panel);
  scene.addItem(BuildChartIn(ChartKind::ExitDeviation, dies, &top));
  scene.addItem(BuildBoltChart(boltMovesUm, WidestDie(dies), QRectF(0, panel, kPlotWidth, panel)));
  scene.setSceneRect(0, 0, kPlotWidth, kPlotHeight);
  scene.setBackgroundBrush(Qt::white);
  QApplication::processEvents();  // let the charts lay themselves out
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!RenderScene(scene, QSize(kPlotWidth, kPlotHeight),
                   QStringLiteral("Tarnivel: the exit flow before and after a lip's settings, and the bolt moves"),
                   buffer, format)) {
    error = QStringLiteral("the %1 drawing failed").arg(FormatName(format));
    return false;
  }
  return true;
}

namespace {

// The points along the x axis, point k at k; a label given twice gets its
// number, since an axis cannot show one label at two places.
QCategoryAxis* PointAxis(const std::vector<std::string>& labels) {
  auto* axis = new QCategoryAxis;
  axis->setTitleText(QStringLiteral("Operating point"));
  axis->setTitleFont(PixelFont(16));
  axis->setLabelsFont(PixelFont(14));
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  axis->setRange(-0.5, static_cast<double>(labels.size()) - 0.5);
  for (std::size_t k = 0; k < labels.size(); ++k) {
    QString label = QString::fromStdString(labels[k]);
    if (axis->categoriesLabels().contains(label)) label += QStringLiteral(" #%1").arg(k + 1);
    axis->append(label, static_cast<double>(k));
  }
  return axis;
}

// One window chart: `figure` of every die across the points; a point that
// did not solve leaves a gap in the line's points.
QChart* BuildWindowChartIn(WindowQuantity quantity, const std::vector<std::string>& labels,
                           const std::vector<WindowDie>& dies, const QRectF* geometry) {
  const bool u = quantity == WindowQuantity::Uniformity;
  const QString title = u ? QStringLiteral("Uniformity U") : QStringLiteral("Entrance pressure P1");
  const QString unit = u ? QStringLiteral("U") : QStringLiteral("Pressure (MPa)");
  const std::vector<double> WindowDie::*figure = u ? &WindowDie::uniformity : &WindowDie::pressureMPa;
  QChart* chart = NewChart(title, geometry);
  QCategoryAxis* x = PointAxis(labels);
  double low = 0, high = 0;
  bool first = true;
  std::vector<QLineSeries*> curves;
  for (std::size_t d = 0; d < dies.size(); ++d) {
    const std::vector<double>& values = dies[d].*figure;
    QLineSeries* series = Series(dies.size() == 1 ? title : QString::fromStdString(dies[d].name), DieColour(d));
    series->setPointsVisible(true);
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (!std::isfinite(values[k])) continue;
      series->append(static_cast<double>(k), values[k]);
      low = first ? values[k] : std::min(low, values[k]);
      high = first ? values[k] : std::max(high, values[k]);
      first = false;
    }
    curves.push_back(series);
  }
  std::vector<double> pressures;
  for (const WindowDie& die : dies) pressures.insert(pressures.end(), die.pressureMPa.begin(), die.pressureMPa.end());
  QAbstractAxis* y = nullptr;
  if (!u && DiffersTenfold(pressures)) {
    y = PressureAxis(unit, low, high, pressures, curves);
  } else {
    QValueAxis* linear = Axis(unit, low, high);
    linear->setLabelFormat(QStringLiteral("%.6g"));
    if (u) ClipAxisAt(*linear, 1);
    y = linear;
  }
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  for (QLineSeries* series : curves) {
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
  }
  if (dies.size() == 1) chart->legend()->hide();
  return chart;
}

}  // namespace

QChart* BuildWindowChart(WindowQuantity quantity, const std::vector<std::string>& labels,
                         const std::vector<WindowDie>& dies) {
  return BuildWindowChartIn(quantity, labels, dies, nullptr);
}

bool DrawWindowCharts(const std::vector<std::string>& labels, const std::vector<WindowDie>& dies, FileFormat format,
                      QByteArray& bytes, QString& error) {
  QGraphicsScene scene;
  const double panel = kWindowPlotHeight / 2.0;
  const QRectF top(0, 0, kPlotWidth, panel), bottom(0, panel, kPlotWidth, panel);
  scene.addItem(BuildWindowChartIn(WindowQuantity::Uniformity, labels, dies, &top));
  scene.addItem(BuildWindowChartIn(WindowQuantity::EntrancePressure, labels, dies, &bottom));
  scene.setSceneRect(0, 0, kPlotWidth, kWindowPlotHeight);
  scene.setBackgroundBrush(Qt::white);
  QApplication::processEvents();  // let the charts lay themselves out
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!RenderScene(scene, QSize(kPlotWidth, kWindowPlotHeight),
                   QStringLiteral("Tarnivel: uniformity and entrance pressure across the operating window"), buffer,
                   format)) {
    error = QStringLiteral("the %1 drawing failed").arg(FormatName(format));
    return false;
  }
  return true;
}

}  // namespace tarnivel::charts
