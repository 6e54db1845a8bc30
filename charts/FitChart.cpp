/*
 * Draws rheometer points and fitted viscosity curves on log-log axes, either as a chart to show or
 * as the bytes of a picture. BuildFitChart makes a curve for every set and a scatter series where
 * there is data, while one Range for each direction gathers the extremes. Only after the last set
 * can DecadeAxis turn those into axes, to which the series are then attached. DrawFitChart puts
 * the same chart into a scene and hands that to RenderScene.
 */
#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QGraphicsScene>
#include <QPen>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <algorithm>
#include <cmath>
#include <limits>

#include "charts/Charts.h"

namespace tarnivel::charts {

namespace {

constexpr int kFitWidth = 1200;  // px
constexpr int kFitHeight = 800;

QFont Font(int pixels, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Smallest and largest value taken so far. It starts inverted, with low at the largest double and
// high at 0, so a range that took nothing shows itself by high < low.
struct Range {
  double low = std::numeric_limits<double>::max();
  double high = 0;

  void Take(const std::vector<double>& values) {
    for (double v : values) {
      // Zero, negative and non-finite values have no place on a log scale and would spoil the
      // log10 in DecadeAxis.
      if (v > 0 && std::isfinite(v)) {
        low = std::min(low, v);
        high = std::max(high, v);
      }
    }
  }
};

// Whole decades around the values, at least one.
QLogValueAxis* DecadeAxis(const QString& title, Range range) {
  auto* axis = new QLogValueAxis;
  axis->setTitleText(title);
  axis->setTitleFont(Font(16));
  axis->setLabelsFont(Font(14));
  axis->setLabelFormat(QStringLiteral("%g"));
  axis->setBase(10);
  // Nothing was taken: show a single decade.
  if (!(range.high >= range.low)) range = {1, 10};
  // Values from 3 to 4500 give an axis from 1 to 10000.
  double low = std::pow(10.0, std::floor(std::log10(range.low)));
  double high = std::pow(10.0, std::ceil(std::log10(range.high)));
  // A lone value of 100 gives 100 at both ends, so the top moves up to 1000.
  if (!(high > low)) high = low * 10;
  axis->setRange(low, high);
  // Eight minor ticks fall at 2 to 9 times each power of ten.
  axis->setMinorTickCount(8);
  return axis;
}

}  // namespace

QChart* BuildFitChart(const QString& title, const std::vector<FitCurves>& sets) {
  auto* chart = new QChart;
  chart->setTitle(title);
  chart->setTitleFont(Font(19, true));
  chart->setBackgroundRoundness(0);
  chart->setDropShadowEnabled(false);
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->legend()->setFont(Font(15));
  chart->setGeometry(QRectF(0, 0, kFitWidth, kFitHeight));

  Range x, y;
  std::vector<QAbstractSeries*> series;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const FitCurves& set = sets[k];
    const QColor colour = CurveColour(k);
    const QString suffix = set.name.isEmpty() ? QString() : QStringLiteral("  %1").arg(set.name);
    auto* points = new QScatterSeries;
    points->setName(QStringLiteral("data") + suffix);
    points->setColor(colour);
    points->setBorderColor(colour);
    points->setMarkerSize(9);
    auto* curve = new QLineSeries;
    curve->setName(QStringLiteral("fitted law") + suffix);
    QPen pen(colour);
    pen.setWidthF(2.5);
    curve->setPen(pen);
    for (std::size_t i = 0; i < std::min(set.data.x.size(), set.data.y.size()); ++i) {
      points->append(set.data.x[i], set.data.y[i]);
    }
    for (std::size_t i = 0; i < std::min(set.fitted.x.size(), set.fitted.y.size()); ++i) {
      curve->append(set.fitted.x[i], set.fitted.y[i]);
    }
    x.Take(set.data.x);
    x.Take(set.fitted.x);
    y.Take(set.data.y);
    y.Take(set.fitted.y);
    series.push_back(curve);
    // A law drawn without its data has no points to name in the legend.
    if (points->count() > 0) {
      series.push_back(points);
    } else {
      // The chart does not own it yet, so nothing else would free it.
      delete points;
    }
  }
  QLogValueAxis* xAxis = DecadeAxis(QStringLiteral("Shear rate (1/s)"), x);
  QLogValueAxis* yAxis = DecadeAxis(QStringLiteral("Viscosity (Pa\u00b7s)"), y);
  chart->addAxis(xAxis, Qt::AlignBottom);
  chart->addAxis(yAxis, Qt::AlignLeft);
  for (QAbstractSeries* s : series) {
    // A series can be attached only when it and the axis both belong to the chart, hence addAxis,
    // addSeries and attachAxis in this order.
    chart->addSeries(s);
    s->attachAxis(xAxis);
    s->attachAxis(yAxis);
  }
  return chart;
}

bool DrawFitChart(const QString& title, const std::vector<FitCurves>& sets, FileFormat format, QByteArray& bytes,
                  QString& error) {
  QGraphicsScene scene;
  // The scene takes ownership of the chart and deletes it on return.
  scene.addItem(BuildFitChart(title, sets));
  scene.setSceneRect(0, 0, kFitWidth, kFitHeight);
  scene.setBackgroundBrush(Qt::white);
  QApplication::processEvents();  // let the chart lay itself out
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!RenderScene(scene, QSize(kFitWidth, kFitHeight), QStringLiteral("Tarnivel: a melt law fitted to rheometer data"),
                   buffer, format)) {
    error = QStringLiteral("the %1 drawing failed").arg(FormatName(format));
    return false;
  }
  return true;
}

}  // namespace tarnivel::charts
