#include "charts/MapPainter.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSvgGenerator>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace tarnivel::charts {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QString Text(const std::string& text) { return QString::fromStdString(text); }

QString TickText(double v) { return QString::number(v, 'g', 6); }

Qt::BrushStyle FailurePattern(int k) {
  static const Qt::BrushStyle kPatterns[] = {Qt::BDiagPattern, Qt::FDiagPattern, Qt::DiagCrossPattern,
                                             Qt::HorPattern,   Qt::VerPattern,   Qt::CrossPattern};
  return kPatterns[static_cast<std::size_t>(k) % std::size(kPatterns)];
}

// A point's stage; a point of no stage is drawn black.
const MapOverlay::Stage& StageOf(const MapOverlay& overlay, const MapOverlay::Point& point) {
  static const MapOverlay::Stage kNone{QString(), QColor(Qt::black)};
  const auto k = static_cast<std::size_t>(point.stage);
  return point.stage >= 0 && k < overlay.stages.size() ? overlay.stages[k] : kNone;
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

// The parameter values the axes span: the grid's cells, or every die tried
// with a margin (or the data box given).
struct Span {
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
};

Span SpanOf(const MapFigure& f) {
  if (f.hasGrid()) {
    const double dx = CellWidth(f.x), dy = CellWidth(f.y);
    return {f.x.front() - dx / 2, f.x.back() + dx / 2, f.y.front() - dy / 2, f.y.back() + dy / 2};
  }
  QRectF box = f.dataBox.value_or(QRectF());
  if (!f.dataBox && !f.overlay.points.empty()) {
    // Every die tried (QRectF::united would drop the empty box of a point).
    double x0 = f.overlay.points.front().x, x1 = x0, y0 = f.overlay.points.front().y, y1 = y0;
    for (const MapOverlay::Point& p : f.overlay.points) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
    box = QRectF(QPointF(x0, y0), QPointF(x1, y1));
  }
  const double mx = box.width() > 0 ? box.width() * 0.05 : 1, my = box.height() > 0 ? box.height() * 0.05 : 1;
  return {box.left() - mx, box.right() + mx, box.top() - my, box.bottom() + my};
}

Frame FrameOf(const QRectF& area, const MapFigure& f) {
  Frame frame;
  frame.plot = MapPlotRect(area, f);
  const Span span = SpanOf(f);
  frame.x0 = span.x0;
  frame.x1 = span.x1;
  frame.y0 = span.y0;
  frame.y1 = span.y1;
  return frame;
}

double ColourPosition(const MapFigure& f, double v) {
  const double t = f.high > f.low ? (v - f.low) / (f.high - f.low) : 0.5;
  return f.higherIsBetter ? t : 1 - t;
}

// The texts a painting puts down, where MapTextsDrawn asks for them: one
// painting at a time on a thread.
thread_local std::vector<MapText>* tTextsDrawn = nullptr;

void Record(QPainter& p, const QString& text, const QRectF& box) {
  if (tTextsDrawn != nullptr) tTextsDrawn->push_back({text, p.transform().mapRect(box)});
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
  Record(p, text, QRectF(x, y, w, h));
}

// Text on a white box, readable over the colours.
void DrawLabel(QPainter& p, const QPointF& at, const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  double widest = 0;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  const QRectF box(at.x(), at.y(), widest + 10, metrics.height() * static_cast<double>(lines.size()) + 4);
  p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
  p.setBrush(QColor(255, 255, 255, 225));
  p.drawRect(box);
  p.setPen(Qt::black);
  p.setFont(font);
  p.drawText(box, Qt::AlignCenter, text);
  Record(p, text, box);
}

// Round ticks over [low, high], at most `most` and no more than fit `length`
// pixels with each label `room` apart (a small map has fewer).
std::vector<double> FittedTicks(double low, double high, int most, double length, double room) {
  const int fit = std::max(2, static_cast<int>(length / std::max(room, 1.0)));
  std::vector<double> ticks;
  for (int target = std::min(most, fit); target >= 1; --target) {
    ticks = NiceTicks(low, high, target);
    if (static_cast<double>(ticks.size()) * room <= length) break;
  }
  return ticks;
}

// The widest of the labels of the ticks `most` round ticks would have.
double WidestTick(double low, double high, int most, const QFont& font) {
  const QFontMetricsF metrics(font);
  double widest = 0;
  for (const double v : NiceTicks(low, high, most)) widest = std::max(widest, metrics.horizontalAdvance(TickText(v)));
  return widest;
}

// The largest font up to `pixels` in which `text` fits `width`, down to
// `least` pixels.
QFont FittedFont(const QString& text, double width, int pixels, bool bold, int least) {
  QFont font = PixelFont(pixels, bold);
  while (pixels > least && QFontMetricsF(font).horizontalAdvance(text) > width) font = PixelFont(--pixels, bold);
  return font;
}

// The best cell's label: one line where it fits the room above the plot,
// else its value and its place on two, in a smaller font if need be.
struct BestLabel {
  QStringList lines;  // none: no best cell is marked
  QFont font;
  double height = 0;  // of the box
};

BestLabel BestLabelOf(const MapFigure& f, double width) {
  BestLabel label;
  if (f.bestCell < 0 || !f.markBest || !f.hasGrid()) return label;
  const std::size_t nx = f.x.size();
  const double x = f.x[static_cast<std::size_t>(f.bestCell) % nx], y = f.y[static_cast<std::size_t>(f.bestCell) / nx];
  const double v = f.values[static_cast<std::size_t>(f.bestCell)];
  QString value = f.valueText ? f.valueText(v) : QString::number(v, 'g', 6);
  if (!f.valueText && f.logUnevenness) {
    const double unevenness = std::pow(10.0, v);
    value = QStringLiteral("U = %1 (1 - U = %2)")
                .arg(QString::number(1 - unevenness, 'f', 8), QString::number(unevenness, 'e', 2));
  }
  const QString where =
      QStringLiteral("at %1 = %2, %3 = %4").arg(Text(f.xName), TickText(x), Text(f.yName), TickText(y));
  const QString one = QStringLiteral("best cell: %1 %2").arg(value, where);
  const double text = width - 10;  // the box's padding
  label.font = PixelFont(14);
  if (QFontMetricsF(label.font).horizontalAdvance(one) <= text) {
    label.lines = {one};
  } else {
    label.lines = {QStringLiteral("best cell: %1").arg(value), where};
    const QString& longer = label.lines[0].size() >= label.lines[1].size() ? label.lines[0] : label.lines[1];
    label.font = FittedFont(longer, text, 14, false, 9);
  }
  label.height = QFontMetricsF(label.font).height() * static_cast<double>(label.lines.size()) + 4;
  return label;
}

const int kTickPixels = 14, kAxisTitlePixels = 16;

// How far left of the plot the upright axis's title starts (it is drawn
// turned, from there towards the plot): clear of its widest tick label.
double UprightTitleOffset(const MapFigure& f) {
  const Span span = SpanOf(f);
  const double widest = WidestTick(span.y0, span.y1, 7, PixelFont(kTickPixels));
  return std::max(78.0, widest + 14 + QFontMetricsF(PixelFont(kAxisTitlePixels)).height());
}

void PaintAxes(QPainter& p, const Frame& frame, const MapFigure& f) {
  const QRectF& plot = frame.plot;
  const QFont tickFont = PixelFont(kTickPixels), titleFont = PixelFont(kAxisTitlePixels);
  p.setPen(QPen(Qt::black, 1));
  const double rowHeight = QFontMetricsF(tickFont).height();
  const double columnWidth = WidestTick(frame.x0, frame.x1, 8, tickFont) + 16;
  for (double v : FittedTicks(frame.x0, frame.x1, 8, plot.width(), columnWidth)) {
    const double x = frame.at(v, frame.y0).x();
    p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 5));
    DrawText(p, QPointF(x, plot.bottom() + 7), TickText(v), Qt::AlignHCenter, tickFont);
  }
  for (double v : FittedTicks(frame.y0, frame.y1, 7, plot.height(), rowHeight * 1.6)) {
    const double y = frame.at(frame.x0, v).y();
    p.drawLine(QPointF(plot.left() - 5, y), QPointF(plot.left(), y));
    DrawText(p, QPointF(plot.left() - 8, y), TickText(v), Qt::AlignRight | Qt::AlignVCenter, tickFont);
  }
  DrawText(p, QPointF(plot.center().x(), plot.bottom() + 28), Text(f.xName), Qt::AlignHCenter, titleFont);
  p.save();
  p.translate(plot.left() - UprightTitleOffset(f), plot.center().y());
  p.rotate(-90);
  DrawText(p, QPointF(0, 0), Text(f.yName), Qt::AlignHCenter, titleFont);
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
    for (double v : FittedTicks(f.low, f.high, 6, bar.height(), QFontMetricsF(PixelFont(13)).height() * 1.6)) {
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
  DrawText(p, QPointF(bar.left() - 4, frame.plot.top() - 24), Text(f.valueName), Qt::AlignLeft, PixelFont(14, true));
}

// The cells of `mask`, stretched like the map, filled with `brush` alone.
void PaintMask(QPainter& p, const Frame& frame, const QImage& mask, const QBrush& brush) {
  const QSize size = frame.plot.size().toSize();
  if (size.isEmpty() || mask.isNull()) return;
  QImage layer(size, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  QPainter lp(&layer);
  lp.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), mask);
  lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
  lp.fillRect(layer.rect(), brush);
  lp.end();
  p.drawImage(frame.plot.topLeft(), layer);
}

void PaintFailures(QPainter& p, const Frame& frame, const MapFigure& f) {
  for (std::size_t k = 0; k < f.failureMasks.size(); ++k) {
    if (f.failureCounts[k] == 0) continue;
    PaintMask(p, frame, f.failureMasks[k],
              QBrush(FailureColour(static_cast<int>(k)), FailurePattern(static_cast<int>(k))));
  }
}

// The dies over a limit: veiled and hatched, so that the feasible region
// stands out in its colours.
const QColor kOverLimitVeil(255, 255, 255, 150);
const QColor kOverLimitHatch(0x50, 0x50, 0x50);

void PaintOverLimit(QPainter& p, const Frame& frame, const MapFigure& f) {
  if (f.overLimitCount == 0) return;
  PaintMask(p, frame, f.overLimitMask, QBrush(kOverLimitVeil));
  PaintMask(p, frame, f.overLimitMask, QBrush(kOverLimitHatch, Qt::BDiagPattern));
}

void PaintContours(QPainter& p, const Frame& frame, const MapFigure& f) {
  for (const MapFigure::Contour& c : f.contours) {
    std::vector<QLineF> lines;
    lines.reserve(c.segments.size() / 2);
    for (std::size_t k = 0; k + 1 < c.segments.size(); k += 2) {
      lines.emplace_back(frame.at(c.segments[k].x, c.segments[k].y),
                         frame.at(c.segments[k + 1].x, c.segments[k + 1].y));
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
    const QColor colour = StageOf(o, point).colour;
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

// The room above the plot for the best cell's label: up to the colour
// bar's title.
double BestLabelWidth(const QRectF& plot, const MapFigure& f) { return plot.width() + (f.hasGrid() ? 14 : 0); }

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
  // Above the plot, where it covers no cell.
  const BestLabel label = BestLabelOf(f, BestLabelWidth(frame.plot, f));
  DrawLabel(p, frame.plot.topLeft() + QPointF(0, -label.height - 6), label.lines.join(QLatin1Char('\n')), label.font);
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
        QStringLiteral("%1 (%2)").arg(Text(f.failureNames[k])).arg(f.failureCounts[k]));
  }
  if (f.limit) {
    item([&](const QRectF& box) { p.fillRect(box.adjusted(0, 7, 0, -7), QColor(0xe0, 0, 0)); }, f.limitLabel);
  }
  if (f.overLimitCount > 0) {
    item(
        [&](const QRectF& box) {
          p.setPen(QPen(Qt::black, 1));
          p.setBrush(MapColour(0.5));
          p.drawRect(box);
          p.fillRect(box, kOverLimitVeil);
          p.fillRect(box, QBrush(kOverLimitHatch, Qt::BDiagPattern));
        },
        QStringLiteral("%1 (%2)").arg(f.overLimitLabel).arg(f.overLimitCount));
  }
  if (!f.overlay.empty()) {
    std::vector<bool> seen(f.overlay.stages.size(), false);
    for (const MapOverlay::Point& point : f.overlay.points) {
      const std::size_t k = static_cast<std::size_t>(point.stage);
      if (k >= seen.size() || seen[k]) continue;
      seen[k] = true;
      const MapOverlay::Stage& stage = f.overlay.stages[k];
      item(
          [&](const QRectF& box) {
            p.setPen(QPen(QColor(0, 0, 0, 160), 0.8));
            p.setBrush(stage.colour);
            p.drawEllipse(box.center(), 5, 5);
          },
          stage.name);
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

}  // namespace

QColor FailureColour(int k) {
  static const QColor kColours[] = {{0xc0, 0x20, 0x20}, {0x20, 0x20, 0x20}, {0xe0, 0x7b, 0x10},
                                    {0x7b, 0x3f, 0xb0}, {0x8c, 0x56, 0x4b}, {0xd0, 0x4a, 0xa0}};
  return kColours[static_cast<std::size_t>(k) % std::size(kColours)];
}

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
  f.failureCounts.assign(f.failureNames.size(), 0);
  f.overLimitMask = QImage();
  f.overLimitCount = 0;
  f.bestCell = -1;
  if (!f.hasGrid()) return;
  const std::size_t nx = f.x.size(), ny = f.y.size();
  f.values.resize(nx * ny, kNaN);
  f.failure.resize(nx * ny, -1);
  std::tie(f.low, f.high) = f.colourRange ? *f.colourRange : FiniteRange(f.values);
  if (!(f.low <= f.high)) f.low = f.high = 0;
  // Cells: a colour table, then one pixel each; y rises upwards.
  std::array<QRgb, 256> table;
  for (std::size_t k = 0; k < table.size(); ++k) table[k] = MapColour(static_cast<double>(k) / 255.0).rgb();
  f.cells = QImage(static_cast<int>(nx), static_cast<int>(ny), QImage::Format_RGB32);
  for (std::size_t k = 0; k < f.failureNames.size(); ++k) {
    f.failureMasks.emplace_back(static_cast<int>(nx), static_cast<int>(ny), QImage::Format_ARGB32);
    f.failureMasks.back().fill(Qt::transparent);
  }
  for (std::size_t j = 0; j < ny; ++j) {
    auto* line = reinterpret_cast<QRgb*>(f.cells.scanLine(static_cast<int>(ny - 1 - j)));
    for (std::size_t i = 0; i < nx; ++i) {
      const std::size_t cell = j * nx + i;
      const double v = f.values[cell];
      const int failed = f.failure[cell];
      if (std::isfinite(v)) {
        line[i] = table[static_cast<std::size_t>(std::lround(ColourPosition(f, v) * 255))];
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
  if (!f.overLimit.empty()) {
    f.overLimit.resize(nx * ny, false);
    f.overLimitMask = QImage(static_cast<int>(nx), static_cast<int>(ny), QImage::Format_ARGB32);
    f.overLimitMask.fill(Qt::transparent);
    for (std::size_t cell = 0; cell < nx * ny; ++cell) {
      if (!f.overLimit[cell]) continue;
      f.overLimitMask.setPixel(static_cast<int>(cell % nx), static_cast<int>(ny - 1 - cell / nx), qRgba(0, 0, 0, 255));
      ++f.overLimitCount;
    }
  }
  f.bestCell = BestCell(f);
  std::vector<double> levels = ContourLevels(f.low, f.high);
  const std::size_t plain = levels.size();
  if (f.limit) levels.push_back(*f.limit);
  std::vector<std::vector<MapPoint>> segments = ContourSegments(f, levels);
  for (std::size_t k = 0; k < levels.size(); ++k) f.contours.push_back({levels[k], k >= plain, std::move(segments[k])});
}

std::vector<MapText> MapTextsDrawn(const QRectF& area, const MapFigure& figure) {
  std::vector<MapText> texts;
  QImage image(area.size().toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.translate(-area.topLeft());
  tTextsDrawn = &texts;
  PaintMap(painter, area, figure);
  tTextsDrawn = nullptr;
  return texts;
}

QRectF MapPlotRect(const QRectF& area, const MapFigure& f) {
  const double right = f.hasGrid() ? 150 : 30;
  const double left = std::max(100.0, UprightTitleOffset(f) + 22);
  const BestLabel label = BestLabelOf(f, area.width() - left - right + (f.hasGrid() ? 14 : 0));
  const double top = 56 + (label.lines.empty() ? 0 : label.height + 2);
  return area.adjusted(left, top, -right, -118);
}

std::optional<QPointF> MapValueAt(const QRectF& area, const MapFigure& f, QPointF point) {
  const Frame frame = FrameOf(area, f);
  if (!frame.plot.contains(point)) return std::nullopt;
  const double x = frame.x0 + (point.x() - frame.plot.left()) / frame.plot.width() * (frame.x1 - frame.x0);
  const double y = frame.y0 + (frame.plot.bottom() - point.y()) / frame.plot.height() * (frame.y1 - frame.y0);
  return QPointF(x, y);
}

std::optional<QPointF> MapPositionOf(const QRectF& area, const MapFigure& f, double x, double y) {
  const Frame frame = FrameOf(area, f);
  if (frame.plot.isEmpty()) return std::nullopt;
  return frame.at(x, y);
}

int MapOverlayPointAt(const QRectF& area, const MapFigure& f, QPointF point, double within) {
  const Frame frame = FrameOf(area, f);
  int nearest = -1;
  double best = within * within;
  for (std::size_t k = 0; k < f.overlay.points.size(); ++k) {
    const QPointF d = frame.at(f.overlay.points[k].x, f.overlay.points[k].y) - point;
    const double distance = d.x() * d.x() + d.y() * d.y();
    if (distance <= best) {
      best = distance;
      nearest = static_cast<int>(k);
    }
  }
  return nearest;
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
  DrawText(p, QPointF(area.center().x(), area.top() + 12), Text(f.title), Qt::AlignHCenter,
           FittedFont(Text(f.title), area.width() - 16, 19, true, 11));
  if (f.hasGrid()) {
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(frame.plot, f.cells);
    p.restore();
    PaintFailures(p, frame, f);
    PaintOverLimit(p, frame, f);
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
    svg.setTitle(Text(figure.title));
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

bool DrawMap(const MapData& map, FileFormat format, QByteArray& bytes, QString& error) {
  MapFigure figure(map);
  PrepareMap(figure);
  return DrawMap(figure, format, bytes, error);
}

}  // namespace tarnivel::charts
