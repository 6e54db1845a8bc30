#include "charts/StudyCharts.h"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSvgGenerator>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tarnivel::charts {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QFont PixelFont(int pixels, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Round steps of 1, 2 or 5 times a power of ten, about `target` of them
// across [low, high].
std::vector<double> NiceTicks(double low, double high, int target) {
  if (!(high > low) || !std::isfinite(high - low)) return {low};
  const double rough = (high - low) / target;
  const double decade = std::pow(10.0, std::floor(std::log10(rough)));
  const double f = rough / decade;
  const double step = decade * (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10);
  std::vector<double> ticks;
  for (double k = std::ceil(low / step); k * step <= high + step * 1e-9; ++k) {
    const double v = k * step;
    ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
  }
  return ticks;
}

QString TickText(double v) { return QString::number(v, 'g', 6); }

// Colours for the outcomes of failed cases and the optimiser's stages.
QColor FailureColour(int k) {
  static const QColor kColours[] = {{0xc0, 0x20, 0x20}, {0x20, 0x20, 0x20}, {0xe0, 0x7b, 0x10},
                                    {0x7b, 0x3f, 0xb0}, {0x8c, 0x56, 0x4b}, {0xd0, 0x4a, 0xa0}};
  return kColours[static_cast<std::size_t>(k) % std::size(kColours)];
}

Qt::BrushStyle FailurePattern(int k) {
  static const Qt::BrushStyle kPatterns[] = {Qt::BDiagPattern, Qt::FDiagPattern, Qt::DiagCrossPattern,
                                             Qt::HorPattern,   Qt::VerPattern,   Qt::CrossPattern};
  return kPatterns[static_cast<std::size_t>(k) % std::size(kPatterns)];
}

QColor StageColour(const QString& stage) {
  if (stage == QLatin1String("start")) return QColor(0x10, 0x10, 0x10);
  if (stage == QLatin1String("global")) return QColor(0xff, 0x8c, 0x1a);
  if (stage == QLatin1String("local")) return QColor(0x00, 0xc8, 0xff);
  return QColor(0xff, 0x30, 0xa0);  // the last solves of the optimum
}

// Where the figure's parameter values fall within the plot rectangle.
struct Frame {
  QRectF plot;
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  QPointF at(double x, double y) const {
    return {plot.left() + (x - x0) / (x1 - x0) * plot.width(), plot.bottom() - (y - y0) / (y1 - y0) * plot.height()};
  }
  QPointF at(QPointF p) const { return at(p.x(), p.y()); }
};

// A cell's width on an axis of evenly spaced values; a lone value gets a
// width of its own.
double CellWidth(const std::vector<double>& axis) {
  if (axis.size() > 1) return (axis.back() - axis.front()) / static_cast<double>(axis.size() - 1);
  return std::max(std::abs(axis.front()) * 0.1, 1e-3);
}

Frame FrameOf(const QRectF& area, const MapFigure& f) {
  Frame frame;
  frame.plot = MapPlotRect(area, f);
  if (f.hasGrid()) {
    const double dx = CellWidth(f.x), dy = CellWidth(f.y);
    frame.x0 = f.x.front() - dx / 2;
    frame.x1 = f.x.back() + dx / 2;
    frame.y0 = f.y.front() - dy / 2;
    frame.y1 = f.y.back() + dy / 2;
    return frame;
  }
  QRectF box = f.dataBox.value_or(QRectF());
  if (!f.dataBox) {
    bool first = true;
    for (const MapOverlay::Point& p : f.overlay.points) {
      const QRectF point(p.x, p.y, 0, 0);
      box = first ? point : box.united(point);
      first = false;
    }
  }
  const double mx = box.width() > 0 ? box.width() * 0.05 : 1, my = box.height() > 0 ? box.height() * 0.05 : 1;
  frame.x0 = box.left() - mx;
  frame.x1 = box.right() + mx;
  frame.y0 = box.top() - my;
  frame.y1 = box.bottom() + my;
  return frame;
}

double ColourPosition(const MapFigure& f, double v) {
  const double t = f.high > f.low ? (v - f.low) / (f.high - f.low) : 0.5;
  return f.higherIsBetter ? t : 1 - t;
}

// Marching squares over the cell centres: the segments where the values
// cross `level`.
std::vector<QPointF> ContourSegments(const MapFigure& f, double level) {
  std::vector<QPointF> segments;
  const std::size_t nx = f.x.size(), ny = f.y.size();
  auto value = [&](std::size_t i, std::size_t j) { return f.values[j * nx + i]; };
  for (std::size_t j = 0; j + 1 < ny; ++j) {
    for (std::size_t i = 0; i + 1 < nx; ++i) {
      // Corners counter-clockwise from (i, j).
      const std::array<double, 4> v = {value(i, j), value(i + 1, j), value(i + 1, j + 1), value(i, j + 1)};
      if (!std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); })) continue;
      const std::array<QPointF, 4> corner = {QPointF(f.x[i], f.y[j]), QPointF(f.x[i + 1], f.y[j]),
                                             QPointF(f.x[i + 1], f.y[j + 1]), QPointF(f.x[i], f.y[j + 1])};
      std::array<QPointF, 4> cross;
      int crossings = 0;
      for (int e = 0; e < 4; ++e) {
        const double a = v[e], b = v[(e + 1) % 4];
        if ((a < level) == (b < level)) continue;
        const double t = (level - a) / (b - a);
        cross[crossings] = corner[e] + (corner[(e + 1) % 4] - corner[e]) * t;
        ++crossings;
      }
      if (crossings == 2) {
        segments.push_back(cross[0]);
        segments.push_back(cross[1]);
      } else if (crossings == 4) {  // a saddle: the centre's side decides the pairing
        const bool centreAbove = (v[0] + v[1] + v[2] + v[3]) / 4 >= level;
        const bool firstAbove = v[0] >= level;
        const int a = centreAbove == firstAbove ? 0 : 1;
        segments.push_back(cross[a]);
        segments.push_back(cross[(a + 1) % 4]);
        segments.push_back(cross[(a + 2) % 4]);
        segments.push_back(cross[(a + 3) % 4]);
      }
    }
  }
  return segments;
}

void DrawText(QPainter& p, const QPointF& at, const QString& text, Qt::Alignment align, const QFont& font) {
  p.setFont(font);
  const QFontMetricsF metrics(font);
  const double w = metrics.horizontalAdvance(text), h = metrics.height();
  double x = at.x(), y = at.y();
  if (align & Qt::AlignHCenter) x -= w / 2;
  if (align & Qt::AlignRight) x -= w;
  if (align & Qt::AlignVCenter) y -= h / 2;
  if (align & Qt::AlignBottom) y -= h;
  p.drawText(QRectF(x, y, w + 1, h), Qt::AlignLeft | Qt::AlignTop, text);
}

// Text on a white box, readable over the colours.
void DrawLabel(QPainter& p, const QPointF& at, const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  const QRectF box(at.x(), at.y(), metrics.horizontalAdvance(text) + 10, metrics.height() + 4);
  p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
  p.setBrush(QColor(255, 255, 255, 225));
  p.drawRect(box);
  p.setPen(Qt::black);
  p.setFont(font);
  p.drawText(box, Qt::AlignCenter, text);
}

void PaintAxes(QPainter& p, const Frame& frame, const MapFigure& f) {
  const QRectF& plot = frame.plot;
  const QFont tickFont = PixelFont(14), titleFont = PixelFont(16);
  p.setPen(QPen(Qt::black, 1));
  for (double v : NiceTicks(frame.x0, frame.x1, 8)) {
    const double x = frame.at(v, frame.y0).x();
    p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 5));
    DrawText(p, QPointF(x, plot.bottom() + 7), TickText(v), Qt::AlignHCenter, tickFont);
  }
  for (double v : NiceTicks(frame.y0, frame.y1, 7)) {
    const double y = frame.at(frame.x0, v).y();
    p.drawLine(QPointF(plot.left() - 5, y), QPointF(plot.left(), y));
    DrawText(p, QPointF(plot.left() - 8, y), TickText(v), Qt::AlignRight | Qt::AlignVCenter, tickFont);
  }
  DrawText(p, QPointF(plot.center().x(), plot.bottom() + 28), f.xName, Qt::AlignHCenter, titleFont);
  p.save();
  p.translate(plot.left() - 78, plot.center().y());
  p.rotate(-90);
  DrawText(p, QPointF(0, 0), f.yName, Qt::AlignHCenter, titleFont);
  p.restore();
  p.setBrush(Qt::NoBrush);
  p.drawRect(plot);
}

void PaintColourBar(QPainter& p, const Frame& frame, const MapFigure& f) {
  const QRectF bar(frame.plot.right() + 22, frame.plot.top(), 22, frame.plot.height());
  QImage gradient(1, 256, QImage::Format_RGB32);
  for (int k = 0; k < 256; ++k) {
    const double v = f.high - (f.high - f.low) * k / 255.0;
    gradient.setPixel(0, k, MapColour(ColourPosition(f, v)).rgb());
  }
  p.drawImage(bar, gradient);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(bar);
  auto yOf = [&](double v) { return bar.bottom() - (v - f.low) / (f.high - f.low) * bar.height(); };
  if (f.high > f.low) {
    for (double v : NiceTicks(f.low, f.high, 6)) {
      p.drawLine(QPointF(bar.right(), yOf(v)), QPointF(bar.right() + 4, yOf(v)));
      DrawText(p, QPointF(bar.right() + 6, yOf(v)), TickText(v), Qt::AlignVCenter, PixelFont(13));
    }
    for (const MapFigure::Contour& c : f.contours) {
      if (c.level < f.low || c.level > f.high) continue;
      p.setPen(QPen(c.limit ? QColor(0xe0, 0, 0) : QColor(0, 0, 0, 150), c.limit ? 3 : 1));
      p.drawLine(QPointF(bar.left(), yOf(c.level)), QPointF(bar.right(), yOf(c.level)));
    }
  }
  p.setPen(Qt::black);
  DrawText(p, QPointF(bar.left() - 4, frame.plot.top() - 24), f.valueName, Qt::AlignLeft, PixelFont(14, true));
}

void PaintFailures(QPainter& p, const Frame& frame, const MapFigure& f) {
  const QSize size = frame.plot.size().toSize();
  if (size.isEmpty()) return;
  for (std::size_t k = 0; k < f.failureMasks.size(); ++k) {
    if (f.failureCounts[k] == 0) continue;
    // The cells that failed this way, stretched like the map, then the hatch
    // kept only where they are.
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter lp(&layer);
    lp.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), f.failureMasks[k]);
    lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    lp.fillRect(layer.rect(), QBrush(FailureColour(static_cast<int>(k)), FailurePattern(static_cast<int>(k))));
    lp.end();
    p.drawImage(frame.plot.topLeft(), layer);
  }
}

void PaintContours(QPainter& p, const Frame& frame, const MapFigure& f) {
  for (const MapFigure::Contour& c : f.contours) {
    std::vector<QLineF> lines;
    lines.reserve(c.segments.size() / 2);
    for (std::size_t k = 0; k + 1 < c.segments.size(); k += 2) {
      lines.emplace_back(frame.at(c.segments[k]), frame.at(c.segments[k + 1]));
    }
    if (c.limit) {
      p.setPen(QPen(Qt::white, 5));
      p.drawLines(lines.data(), static_cast<int>(lines.size()));
    }
    p.setPen(c.limit ? QPen(QColor(0xe0, 0, 0), 2.5) : QPen(QColor(0, 0, 0, 120), 1.1));
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
  }
}

void PaintOverlay(QPainter& p, const Frame& frame, const MapFigure& f) {
  const MapOverlay& o = f.overlay;
  if (o.empty()) return;
  p.save();
  p.setClipRect(frame.plot.adjusted(-8, -8, 8, 8));
  if (o.bestPath.size() > 1) {
    QPainterPath path(frame.at(o.bestPath.front()));
    for (const QPointF& point : o.bestPath) path.lineTo(frame.at(point));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
  }
  for (const MapOverlay::Point& point : o.points) {
    const QColor colour = StageColour(o.stageNames.value(point.stage));
    p.setPen(QPen(point.feasible ? QColor(0, 0, 0, 160) : colour, point.feasible ? 0.8 : 1.8));
    p.setBrush(point.feasible ? QBrush(colour) : QBrush(Qt::NoBrush));
    p.drawEllipse(frame.at(point.x, point.y), 4, 4);
  }
  const QFont font = PixelFont(14, true);
  if (o.start) {
    const QPointF at = frame.at(*o.start);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(at - QPointF(6, 6), QSizeF(12, 12)));
    DrawLabel(p, at + QPointF(9, 6), QStringLiteral("start"), font);
  }
  if (o.optimum) {
    const QPointF at = frame.at(*o.optimum);
    QPolygonF star;
    for (int k = 0; k < 10; ++k) {
      const double r = k % 2 == 0 ? 11 : 4.5, a = M_PI / 2 + k * M_PI / 5;
      star << at + QPointF(r * std::cos(a), -r * std::sin(a));
    }
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(0xff, 0xe0, 0x00));
    p.drawPolygon(star);
    DrawLabel(p, at + QPointF(12, -30), QStringLiteral("optimum"), font);
  }
  p.restore();
}

void PaintBestCell(QPainter& p, const Frame& frame, const MapFigure& f) {
  if (f.bestCell < 0 || !f.markBest) return;
  const std::size_t nx = f.x.size();
  const double x = f.x[static_cast<std::size_t>(f.bestCell) % nx], y = f.y[static_cast<std::size_t>(f.bestCell) / nx];
  const QPointF at = frame.at(x, y);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, 5));
  p.drawEllipse(at, 9, 9);
  p.setPen(QPen(Qt::black, 2.5));
  p.drawEllipse(at, 9, 9);
  const double v = f.values[static_cast<std::size_t>(f.bestCell)];
  QString value = f.valueText ? f.valueText(v) : QString::number(v, 'g', 6);
  if (!f.valueText && f.logUnevenness) {
    const double unevenness = std::pow(10.0, v);
    value = QStringLiteral("U = %1 (1 - U = %2)")
                .arg(QString::number(1 - unevenness, 'f', 8), QString::number(unevenness, 'e', 2));
  }
  DrawLabel(p, frame.plot.topLeft() + QPointF(8, 8),
            QStringLiteral("best cell: %1 at %2 = %3, %4 = %5").arg(value, f.xName, TickText(x), f.yName, TickText(y)),
            PixelFont(14));
}

// Swatches under the plot: the hatches of the failures, the stages of an
// optimisation, the limit.
void PaintLegend(QPainter& p, const Frame& frame, const MapFigure& f) {
  double x = frame.plot.left();
  double y = frame.plot.bottom() + 56;
  const QFont font = PixelFont(14);
  const QFontMetricsF metrics(font);
  auto item = [&](const std::function<void(const QRectF&)>& swatch, const QString& text) {
    if (x > frame.plot.left() && x + 24 + metrics.horizontalAdvance(text) > frame.plot.right() + 100) {
      x = frame.plot.left();  // on to a second line
      y += 24;
    }
    const QRectF box(x, y, 18, 18);
    swatch(box);
    p.setPen(Qt::black);
    DrawText(p, QPointF(x + 24, y), text, Qt::AlignLeft, font);
    x += 24 + metrics.horizontalAdvance(text) + 20;
  };
  for (std::size_t k = 0; k < f.failureMasks.size(); ++k) {
    if (f.failureCounts[k] == 0) continue;
    item(
        [&](const QRectF& box) {
          p.setPen(QPen(Qt::black, 1));
          p.setBrush(QColor(0xe8, 0xe8, 0xe8));
          p.drawRect(box);
          p.fillRect(box, QBrush(FailureColour(static_cast<int>(k)), FailurePattern(static_cast<int>(k))));
        },
        QStringLiteral("%1 (%2)").arg(f.failureNames.value(static_cast<int>(k))).arg(f.failureCounts[k]));
  }
  if (f.limit) {
    item([&](const QRectF& box) { p.fillRect(box.adjusted(0, 7, 0, -7), QColor(0xe0, 0, 0)); }, f.limitLabel);
  }
  if (!f.overlay.empty()) {
    QStringList seen;
    for (const MapOverlay::Point& point : f.overlay.points) {
      const QString stage = f.overlay.stageNames.value(point.stage);
      if (seen.contains(stage)) continue;
      seen << stage;
      item(
          [&](const QRectF& box) {
            p.setPen(QPen(QColor(0, 0, 0, 160), 0.8));
            p.setBrush(StageColour(stage));
            p.drawEllipse(box.center(), 5, 5);
          },
          stage);
    }
    item(
        [&](const QRectF& box) {
          p.setPen(QPen(Qt::black, 1.8));
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(box.center(), 5, 5);
        },
        QStringLiteral("infeasible"));
    item([&](const QRectF& box) { p.fillRect(box.adjusted(0, 8, 0, -8), Qt::black); }, QStringLiteral("best so far"));
  }
}

QValueAxis* ValueAxis(const QString& title, double low, double high, bool margin = true) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  axis->setTitleFont(PixelFont(15));
  axis->setLabelsFont(PixelFont(13));
  if (!(high > low)) {
    const double half = std::max(std::abs(low) * 0.05, 1e-9);
    low -= half;
    high += half;
  } else if (margin) {
    const double m = (high - low) * 0.05;
    low -= m;
    high += m;
  }
  axis->setRange(low, high);
  axis->applyNiceNumbers();
  axis->setLabelFormat(QStringLiteral("%.6g"));
  return axis;
}

QChart* NewChart(const QString& title) {
  auto* chart = new QChart;
  chart->setTitle(title);
  chart->setTitleFont(PixelFont(17, true));
  chart->setBackgroundRoundness(0);
  chart->setDropShadowEnabled(false);
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->legend()->setFont(PixelFont(13));
  return chart;
}

void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
  chart->addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
}

std::pair<double, double> FiniteRange(const std::vector<double>& values, bool positiveOnly = false) {
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (double v : values) {
    if (!std::isfinite(v) || (positiveOnly && v <= 0)) continue;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  return {low, high};
}

}  // namespace

QColor MapColour(double t) {
  // The viridis colour scale: dark blue-violet to yellow, even in lightness.
  static const QColor kStops[] = {{0x44, 0x01, 0x54}, {0x48, 0x28, 0x78}, {0x3e, 0x49, 0x89},
                                  {0x31, 0x68, 0x8e}, {0x26, 0x82, 0x8e}, {0x1f, 0x9e, 0x89},
                                  {0x35, 0xb7, 0x79}, {0x6e, 0xce, 0x58}, {0xfd, 0xe7, 0x25}};
  t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0) * (std::size(kStops) - 1);
  const auto k = std::min(static_cast<std::size_t>(t), std::size(kStops) - 2);
  const double u = t - static_cast<double>(k);
  const QColor &a = kStops[k], &b = kStops[k + 1];
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * u),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * u),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * u));
}

void PrepareMap(MapFigure& f) {
  f.contours.clear();
  f.failureMasks.clear();
  f.failureCounts.assign(static_cast<std::size_t>(f.failureNames.size()), 0);
  f.bestCell = -1;
  if (!f.hasGrid()) return;
  const std::size_t nx = f.x.size(), ny = f.y.size();
  f.values.resize(nx * ny, kNaN);
  f.failure.resize(nx * ny, -1);
  std::tie(f.low, f.high) = FiniteRange(f.values);
  if (!(f.low <= f.high)) f.low = f.high = 0;
  // Cells: a colour table, then one pixel each; y rises upwards.
  std::array<QRgb, 256> table;
  for (std::size_t k = 0; k < table.size(); ++k) table[k] = MapColour(k / 255.0).rgb();
  f.cells = QImage(static_cast<int>(nx), static_cast<int>(ny), QImage::Format_RGB32);
  for (const QString& name : f.failureNames) {
    (void)name;
    f.failureMasks.emplace_back(static_cast<int>(nx), static_cast<int>(ny), QImage::Format_ARGB32);
    f.failureMasks.back().fill(Qt::transparent);
  }
  double best = 0;
  for (std::size_t j = 0; j < ny; ++j) {
    auto* line = reinterpret_cast<QRgb*>(f.cells.scanLine(static_cast<int>(ny - 1 - j)));
    for (std::size_t i = 0; i < nx; ++i) {
      const std::size_t cell = j * nx + i;
      const double v = f.values[cell];
      const int failed = f.failure[cell];
      if (std::isfinite(v)) {
        line[i] = table[static_cast<std::size_t>(std::lround(ColourPosition(f, v) * 255))];
        const bool better = f.higherIsBetter ? v > best : v < best;
        if (f.bestCell < 0 || better) {
          f.bestCell = static_cast<int>(cell);
          best = v;
        }
      } else {
        line[i] = failed >= 0 ? qRgb(0xe8, 0xe8, 0xe8) : qRgb(0xff, 0xff, 0xff);
      }
      if (failed >= 0 && failed < static_cast<int>(f.failureMasks.size())) {
        f.failureMasks[static_cast<std::size_t>(failed)].setPixel(static_cast<int>(i), static_cast<int>(ny - 1 - j),
                                                                  qRgba(0, 0, 0, 255));
        ++f.failureCounts[static_cast<std::size_t>(failed)];
      }
    }
  }
  if (f.high > f.low) {
    for (double level : NiceTicks(f.low, f.high, 8)) {
      if (level > f.low && level < f.high) f.contours.push_back({level, false, ContourSegments(f, level)});
    }
  }
  if (f.limit) f.contours.push_back({*f.limit, true, ContourSegments(f, *f.limit)});
}

QRectF MapPlotRect(const QRectF& area, const MapFigure& f) {
  const double right = f.hasGrid() ? 150 : 30;
  return area.adjusted(100, 56, -right, -118);
}

std::optional<QPointF> MapValueAt(const QRectF& area, const MapFigure& f, QPointF point) {
  const Frame frame = FrameOf(area, f);
  if (!frame.plot.contains(point)) return std::nullopt;
  const double x = frame.x0 + (point.x() - frame.plot.left()) / frame.plot.width() * (frame.x1 - frame.x0);
  const double y = frame.y0 + (frame.plot.bottom() - point.y()) / frame.plot.height() * (frame.y1 - frame.y0);
  return QPointF(x, y);
}

int MapCellAt(const QRectF& area, const MapFigure& f, QPointF point) {
  const std::optional<QPointF> at = MapValueAt(area, f, point);
  if (!at || !f.hasGrid()) return -1;
  auto nearest = [](const std::vector<double>& axis, double v) {
    const auto it = std::lower_bound(axis.begin(), axis.end(), v);
    if (it == axis.end()) return axis.size() - 1;
    if (it != axis.begin() && v - *(it - 1) < *it - v) return static_cast<std::size_t>(it - axis.begin() - 1);
    return static_cast<std::size_t>(it - axis.begin());
  };
  return static_cast<int>(nearest(f.y, at->y()) * f.x.size() + nearest(f.x, at->x()));
}

void PaintMap(QPainter& p, const QRectF& area, const MapFigure& f) {
  p.save();
  p.fillRect(area, Qt::white);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const Frame frame = FrameOf(area, f);
  p.setPen(Qt::black);
  DrawText(p, QPointF(area.center().x(), area.top() + 12), f.title, Qt::AlignHCenter, PixelFont(19, true));
  if (f.hasGrid()) {
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(frame.plot, f.cells);
    p.restore();
    PaintFailures(p, frame, f);
    PaintContours(p, frame, f);
    PaintColourBar(p, frame, f);
  } else {
    p.fillRect(frame.plot, QColor(0xf4, 0xf4, 0xf4));
  }
  PaintAxes(p, frame, f);
  PaintOverlay(p, frame, f);
  PaintBestCell(p, frame, f);
  PaintLegend(p, frame, f);
  p.restore();
}

bool DrawMap(const MapFigure& figure, FileFormat format, QByteArray& bytes, QString& error) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const QRectF area(0, 0, kMapWidth, kMapHeight);
  bool ok = false;
  if (format == FileFormat::Svg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(kMapWidth, kMapHeight));
    svg.setViewBox(area);
    svg.setResolution(96);
    svg.setTitle(figure.title);
    QPainter painter;
    if (painter.begin(&svg)) {
      PaintMap(painter, area, figure);
      ok = painter.end();
    }
  } else {
    QImage image(kMapWidth, kMapHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      PaintMap(painter, area, figure);
    }
    ok = image.save(&buffer, "PNG");
  }
  if (!ok) error = QStringLiteral("the %1 drawing failed").arg(format == FileFormat::Svg ? "SVG" : "PNG");
  return ok;
}

QChart* BuildSweepChart(SweepQuantity quantity, const SweepCurves& c) {
  const std::vector<double>* values = &c.uniformity;
  std::vector<double> unevenness;
  QString title, axisTitle;
  switch (quantity) {
    case SweepQuantity::Uniformity:
      title = QStringLiteral("Uniformity U");
      axisTitle = QStringLiteral("U (-)");
      break;
    case SweepQuantity::Unevenness:
      for (double u : c.uniformity) unevenness.push_back(1 - u);
      values = &unevenness;
      title = QStringLiteral("Unevenness 1 - U (log scale)");
      axisTitle = QStringLiteral("1 - U (-)");
      break;
    case SweepQuantity::EntrancePressure:
      values = &c.entrancePressureMPa;
      title = QStringLiteral("Entrance pressure");
      axisTitle = QStringLiteral("Entrance pressure (MPa)");
      break;
    case SweepQuantity::MaxDeviation:
      values = &c.maxDeviationPct;
      title = QStringLiteral("Largest exit-flow deviation max |Q_DIFF2|");
      axisTitle = QStringLiteral("max |Q_DIFF2| (%)");
      break;
  }
  const bool log = quantity == SweepQuantity::Unevenness;
  QChart* chart = NewChart(title);
  auto* line = new QLineSeries;
  line->setName(axisTitle.section(QLatin1String(" ("), 0, 0));
  QPen pen(QColor(0x1f, 0x5f, 0xb4));
  pen.setWidthF(2.2);
  line->setPen(pen);
  for (std::size_t k = 0; k < c.x.size(); ++k) {
    const double v = (*values)[k];
    if (std::isfinite(v) && std::isfinite(c.x[k]) && (!log || v > 0)) line->append(c.x[k], v);
  }
  auto [xLow, xHigh] = FiniteRange(c.x);
  if (!(xLow <= xHigh)) xLow = xHigh = 0;
  auto [low, high] = FiniteRange(*values, log);
  if (!(low <= high)) low = high = log ? 1e-3 : 0;
  QValueAxis* x = ValueAxis(c.parameter, xLow, xHigh);
  QAbstractAxis* y = nullptr;
  double bottom = 0;
  if (log) {
    auto* axis = new QLogValueAxis;
    axis->setTitleText(axisTitle);
    axis->setTitleFont(PixelFont(15));
    axis->setLabelsFont(PixelFont(13));
    axis->setLabelFormat(QStringLiteral("%.0e"));
    const double lo = std::pow(10.0, std::floor(std::log10(low))), hi = std::pow(10.0, std::ceil(std::log10(high)));
    axis->setRange(lo, hi > lo ? hi : lo * 10);
    axis->setMinorTickCount(8);
    bottom = lo;
    y = axis;
  } else {
    auto* axis = ValueAxis(axisTitle, low, high);
    bottom = axis->min();
    y = axis;
  }
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  Attach(chart, line, x, y);
  // The failed cases sit on the parameter axis, one marker series per outcome.
  for (int outcome = 0; outcome < c.outcomeNames.size(); ++outcome) {
    auto* markers = new QScatterSeries;
    for (const SweepCurves::Failure& failure : c.failures) {
      if (failure.outcome == outcome) markers->append(failure.x, bottom);
    }
    if (markers->count() == 0) {
      delete markers;
      continue;
    }
    markers->setName(QStringLiteral("%1 (%2)").arg(c.outcomeNames[outcome]).arg(markers->count()));
    markers->setMarkerShape(outcome % 2 == 0 ? QScatterSeries::MarkerShapeTriangle
                                             : QScatterSeries::MarkerShapeRectangle);
    markers->setMarkerSize(13);
    markers->setColor(FailureColour(outcome));
    markers->setBorderColor(Qt::white);
    markers->setProperty("outcome", outcome);
    Attach(chart, markers, x, y);
  }
  return chart;
}

const SweepCurves::Failure* NearestFailure(const SweepCurves& curves, int outcome, double x) {
  const SweepCurves::Failure* nearest = nullptr;
  for (const SweepCurves::Failure& failure : curves.failures) {
    if (failure.outcome != outcome) continue;
    if (nearest == nullptr || std::abs(failure.x - x) < std::abs(nearest->x - x)) nearest = &failure;
  }
  return nearest;
}

QChart* BuildHistogramChart(const QString& title, const QString& axisTitle, const std::vector<double>& values,
                            const std::vector<std::pair<QString, double>>& marks) {
  QChart* chart = NewChart(title);
  auto [low, high] = FiniteRange(values);
  std::size_t n = 0;
  for (double v : values) n += std::isfinite(v) ? 1 : 0;
  if (n == 0) low = high = 0;
  if (!(high > low)) {
    const double half = std::max(std::abs(low) * 1e-6, 1e-12);
    low -= half;
    high += half;
  }
  const int bins = std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))), 10, 60);
  std::vector<int> counts(static_cast<std::size_t>(bins), 0);
  const double width = (high - low) / bins;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    const int k = std::min(bins - 1, static_cast<int>((v - low) / width));
    ++counts[static_cast<std::size_t>(std::max(k, 0))];
  }
  // The outline of the bars, filled down to zero.
  auto* outline = new QLineSeries;
  outline->append(low, 0);
  for (int k = 0; k < bins; ++k) {
    outline->append(low + k * width, counts[static_cast<std::size_t>(k)]);
    outline->append(low + (k + 1) * width, counts[static_cast<std::size_t>(k)]);
  }
  outline->append(high, 0);
  auto* bars = new QAreaSeries(outline);
  bars->setName(QStringLiteral("%1 cases").arg(n));
  bars->setColor(QColor(0x1f, 0x5f, 0xb4, 150));
  bars->setBorderColor(QColor(0x1f, 0x5f, 0xb4));
  const int most = counts.empty() ? 1 : std::max(1, *std::max_element(counts.begin(), counts.end()));
  QValueAxis* x = ValueAxis(axisTitle, low, high);
  QValueAxis* y = ValueAxis(QStringLiteral("Cases"), 0, most * 1.08, false);
  y->setLabelFormat(QStringLiteral("%d"));
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  Attach(chart, bars, x, y);
  static const QColor kMarkColours[] = {
      {0xc0, 0x20, 0x20}, {0xe0, 0x7b, 0x10}, {0x20, 0x90, 0x30}, {0x7b, 0x3f, 0xb0}, {0x10, 0x10, 0x10}};
  for (std::size_t k = 0; k < marks.size(); ++k) {
    if (!std::isfinite(marks[k].second)) continue;
    auto* mark = new QLineSeries;
    mark->setName(QStringLiteral("%1  %2").arg(marks[k].first, QString::number(marks[k].second, 'g', 6)));
    QPen pen(kMarkColours[k % std::size(kMarkColours)]);
    pen.setWidthF(2);
    pen.setStyle(Qt::DashLine);
    mark->setPen(pen);
    mark->append(marks[k].second, 0);
    mark->append(marks[k].second, most * 1.08);
    Attach(chart, mark, x, y);
  }
  return chart;
}

QChart* BuildScatterChart(const QString& title, const QString& xTitle, const QString& yTitle,
                          const std::vector<double>& x, const std::vector<double>& y, int maxPoints) {
  QChart* chart = NewChart(title);
  std::vector<std::size_t> rows;
  for (std::size_t k = 0; k < std::min(x.size(), y.size()); ++k) {
    if (std::isfinite(x[k]) && std::isfinite(y[k])) rows.push_back(k);
  }
  const std::size_t every =
      rows.size() > static_cast<std::size_t>(maxPoints)
          ? (rows.size() + static_cast<std::size_t>(maxPoints) - 1) / static_cast<std::size_t>(maxPoints)
          : 1;
  auto* points = new QScatterSeries;
  double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
  bool first = true;
  for (std::size_t k = 0; k < rows.size(); k += every) {
    const double a = x[rows[k]], b = y[rows[k]];
    points->append(a, b);
    xLow = first ? a : std::min(xLow, a);
    xHigh = first ? a : std::max(xHigh, a);
    yLow = first ? b : std::min(yLow, b);
    yHigh = first ? b : std::max(yHigh, b);
    first = false;
  }
  points->setName(every == 1 ? QStringLiteral("%1 cases").arg(rows.size())
                             : QStringLiteral("every %1th of %2 cases").arg(every).arg(rows.size()));
  points->setMarkerSize(6);
  points->setColor(QColor(0x1f, 0x5f, 0xb4, 170));
  points->setBorderColor(Qt::transparent);
  QValueAxis* xAxis = ValueAxis(xTitle, xLow, xHigh);
  QValueAxis* yAxis = ValueAxis(yTitle, yLow, yHigh);
  chart->addAxis(xAxis, Qt::AlignBottom);
  chart->addAxis(yAxis, Qt::AlignLeft);
  Attach(chart, points, xAxis, yAxis);
  return chart;
}

QChart* BuildConvergenceChart(const QString& objectiveTitle, const std::vector<double>& objective,
                              const std::vector<bool>& feasible) {
  QChart* chart = NewChart(QStringLiteral("Convergence: best objective against evaluations"));
  auto* tried = new QScatterSeries;
  tried->setName(QStringLiteral("each feasible die"));
  tried->setMarkerSize(6);
  tried->setColor(QColor(0x80, 0x80, 0x80, 150));
  tried->setBorderColor(Qt::transparent);
  auto* best = new QLineSeries;
  best->setName(QStringLiteral("best so far"));
  QPen pen(QColor(0xc0, 0x20, 0x20));
  pen.setWidthF(2.5);
  best->setPen(pen);
  double bestSoFar = std::numeric_limits<double>::infinity();
  double low = bestSoFar, high = 0;
  for (std::size_t k = 0; k < objective.size(); ++k) {
    const double v = objective[k];
    const double evaluation = static_cast<double>(k + 1);
    if (!std::isfinite(v) || v <= 0 || k >= feasible.size() || !feasible[k]) continue;
    tried->append(evaluation, v);
    low = std::min(low, v);
    high = std::max(high, v);
    if (v < bestSoFar) {
      if (best->count() > 0) best->append(evaluation, bestSoFar);  // a step down at this evaluation
      bestSoFar = v;
      best->append(evaluation, v);
    }
  }
  if (best->count() > 0) best->append(static_cast<double>(objective.size()), bestSoFar);
  if (!(low <= high)) low = high = 1;
  QValueAxis* x =
      ValueAxis(QStringLiteral("Evaluations"), 1, std::max<double>(2, static_cast<double>(objective.size())), false);
  x->setLabelFormat(QStringLiteral("%d"));
  auto* y = new QLogValueAxis;
  y->setTitleText(objectiveTitle);
  y->setTitleFont(PixelFont(15));
  y->setLabelsFont(PixelFont(13));
  y->setLabelFormat(QStringLiteral("%.0e"));
  const double lo = std::pow(10.0, std::floor(std::log10(low))), hi = std::pow(10.0, std::ceil(std::log10(high)));
  y->setRange(lo, hi > lo ? hi : lo * 10);
  y->setMinorTickCount(8);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  Attach(chart, tried, x, y);
  Attach(chart, best, x, y);
  return chart;
}

}  // namespace tarnivel::charts
