#include "charts/StudyCharts.h"

#include <QFont>
#include <QPen>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>

#include "charts/MapData.h"
#include "charts/MapPainter.h"

namespace tarnivel::charts {

namespace {

// A value axis over [low, high] with a margin and round ends; never past
// `ceiling` (1 for U) when the values keep to it.
QValueAxis* ValueAxis(const QString& title, double low, double high, bool margin = true,
                      double ceiling = std::numeric_limits<double>::infinity()) {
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
  ClipAxisAt(*axis, ceiling);
  return axis;
}

// An axis of counts from 0 to a little above `most`: whole numbers, a round
// step of at least 1 ("0, 0, 1, 1" never).
QValueAxis* CountAxis(const QString& title, int most) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  axis->setTitleFont(PixelFont(15));
  axis->setLabelsFont(PixelFont(13));
  const std::vector<double> ticks = NiceTicks(0, std::max(most, 1), 6);
  const double step = ticks.size() >= 2 ? std::max(1.0, std::round(ticks[1] - ticks[0])) : 1.0;
  axis->setRange(0, std::ceil(std::max(most, 1) * 1.08 / step) * step);
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(0);
  axis->setTickInterval(step);
  axis->setLabelFormat(QStringLiteral("%.0f"));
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

}  // namespace

LogAxis MakeLogAxis(const QString& title, double low, double high) {
  LogAxis made;
  if (!(low > 0)) low = high > 0 ? high : 1e-3;
  if (!(high >= low)) high = low;
  if (high >= low * 10) {  // a decade or more: whole decades, labelled at each
    auto* axis = new QLogValueAxis;
    axis->setLabelFormat(QStringLiteral("%.0e"));
    const double lo = std::pow(10.0, std::floor(std::log10(low))), hi = std::pow(10.0, std::ceil(std::log10(high)));
    axis->setRange(lo, hi > lo ? hi : lo * 10);
    axis->setMinorTickCount(8);
    made.axis = axis;
    made.bottom = lo;
  } else {
    // Less than a decade: the values' logarithm on an axis labelled at its
    // ends and at round values between, where a log axis would show one
    // label or none.
    const double span = std::max(std::log10(high / low), 0.05);
    const double l0 = std::log10(low) - span * 0.05, l1 = std::log10(high) + span * 0.05;
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setStartValue(l0);
    axis->setRange(l0, l1);
    for (const double v : LogTicks(std::pow(10.0, l0), std::pow(10.0, l1), 6)) {
      const QString label = QString::number(v, 'g', 3);
      if (!axis->categoriesLabels().contains(label)) axis->append(label, std::log10(v));
    }
    made.axis = axis;
    made.logValues = true;
    made.bottom = l0;
  }
  made.axis->setTitleText(title);
  made.axis->setTitleFont(PixelFont(15));
  made.axis->setLabelsFont(PixelFont(13));
  return made;
}

namespace {

// The value axis of a one-parameter study's chart (logarithmic when `log`);
// `bottom` is where the failed cases' markers sit, `logValues` whether the
// series carry the logarithms of the values.
QAbstractAxis* SweepValueAxis(const QString& title, double low, double high, bool log, double ceiling, double& bottom,
                              bool& logValues) {
  logValues = false;
  if (!log) {
    QValueAxis* axis = ValueAxis(title, low, high, true, ceiling);
    bottom = axis->min();
    return axis;
  }
  const LogAxis made = MakeLogAxis(title, low, high);
  bottom = made.bottom;
  logValues = made.logValues;
  return made.axis;
}

// The failed cases sit on the parameter axis, one marker series per outcome.
void AddFailureMarkers(QChart* chart, const SweepCurves& c, QAbstractAxis* x, QAbstractAxis* y, double bottom) {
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
}

}  // namespace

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
  double bottom = 0;
  bool logValues = false;
  const double ceiling = quantity == SweepQuantity::Uniformity ? 1.0 : std::numeric_limits<double>::infinity();
  QAbstractAxis* y = SweepValueAxis(axisTitle, low, high, log, ceiling, bottom, logValues);
  if (logValues) {
    QList<QPointF> points = line->points();
    for (QPointF& point : points) point.setY(std::log10(point.y()));
    line->replace(points);
  }
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  Attach(chart, line, x, y);
  AddFailureMarkers(chart, c, x, y, bottom);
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
                            const std::vector<std::pair<QString, double>>& marks, double ceiling) {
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
  outline->setParent(bars);  // an area series does not own its line
  bars->setName(QStringLiteral("%1 cases").arg(n));
  bars->setColor(QColor(0x1f, 0x5f, 0xb4, 150));
  bars->setBorderColor(QColor(0x1f, 0x5f, 0xb4));
  const int most = counts.empty() ? 1 : std::max(1, *std::max_element(counts.begin(), counts.end()));
  QValueAxis* x = ValueAxis(axisTitle, low, high, true, ceiling);
  QValueAxis* y = CountAxis(QStringLiteral("Cases"), most);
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
    mark->append(marks[k].second, y->max());
    Attach(chart, mark, x, y);
  }
  return chart;
}

namespace {

// The points of a scatter as BuildScatterChart draws them, with its name and
// the points' ranges.
struct ScatterPoints {
  QList<QPointF> points;
  QString name;
  double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
};

ScatterPoints PickScatterPoints(const std::vector<double>& x, const std::vector<double>& y, int maxPoints) {
  std::vector<std::size_t> rows;
  for (std::size_t k = 0; k < std::min(x.size(), y.size()); ++k) {
    if (std::isfinite(x[k]) && std::isfinite(y[k])) rows.push_back(k);
  }
  const std::size_t total = rows.size();
  if (rows.size() > static_cast<std::size_t>(maxPoints)) {
    std::vector<std::size_t> drawn;
    drawn.reserve(static_cast<std::size_t>(maxPoints));
    std::sample(rows.begin(), rows.end(), std::back_inserter(drawn), static_cast<std::size_t>(maxPoints),
                std::mt19937_64(1));
    rows = std::move(drawn);
  }
  ScatterPoints s;
  s.points.reserve(static_cast<qsizetype>(rows.size()));
  bool first = true;
  for (const std::size_t row : rows) {
    const double a = x[row], b = y[row];
    s.points.append(QPointF(a, b));
    s.xLow = first ? a : std::min(s.xLow, a);
    s.xHigh = first ? a : std::max(s.xHigh, a);
    s.yLow = first ? b : std::min(s.yLow, b);
    s.yHigh = first ? b : std::max(s.yHigh, b);
    first = false;
  }
  s.name = rows.size() == total ? QStringLiteral("%1 cases").arg(total)
                                : QStringLiteral("%1 of %2 cases, picked at random").arg(rows.size()).arg(total);
  return s;
}

// The scatter's axes over its points, in place of those it had.
void SetScatterAxes(QChart* chart, QScatterSeries* series, const ScatterPoints& s, const QString& xTitle,
                    const QString& yTitle, double yCeiling) {
  for (QAbstractAxis* old : chart->axes()) {
    chart->removeAxis(old);
    delete old;
  }
  QValueAxis* xAxis = ValueAxis(xTitle, s.xLow, s.xHigh);
  QValueAxis* yAxis = ValueAxis(yTitle, s.yLow, s.yHigh, true, yCeiling);
  chart->addAxis(xAxis, Qt::AlignBottom);
  chart->addAxis(yAxis, Qt::AlignLeft);
  series->attachAxis(xAxis);
  series->attachAxis(yAxis);
}

}  // namespace

QChart* BuildScatterChart(const QString& title, const QString& xTitle, const QString& yTitle,
                          const std::vector<double>& x, const std::vector<double>& y, int maxPoints, double yCeiling) {
  QChart* chart = NewChart(title);
  const ScatterPoints s = PickScatterPoints(x, y, maxPoints);
  auto* points = new QScatterSeries;
  points->append(s.points);
  points->setName(s.name);
  points->setMarkerSize(6);
  points->setColor(QColor(0x1f, 0x5f, 0xb4, 170));
  points->setBorderColor(Qt::transparent);
  chart->addSeries(points);
  SetScatterAxes(chart, points, s, xTitle, yTitle, yCeiling);
  return chart;
}

bool RefillScatterChart(QChart* chart, const QString& xTitle, const QString& yTitle, const std::vector<double>& x,
                        const std::vector<double>& y, int maxPoints, double yCeiling) {
  auto* points = chart->series().size() == 1 ? qobject_cast<QScatterSeries*>(chart->series().front()) : nullptr;
  if (points == nullptr) return false;
  const ScatterPoints s = PickScatterPoints(x, y, maxPoints);
  points->replace(s.points);
  points->setName(s.name);
  SetScatterAxes(chart, points, s, xTitle, yTitle, yCeiling);
  return true;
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
  x->setLabelFormat(QStringLiteral("%.0f"));
  const LogAxis made = MakeLogAxis(objectiveTitle, low, high);
  QAbstractAxis* y = made.axis;
  if (made.logValues) {
    for (QXYSeries* series : std::initializer_list<QXYSeries*>{tried, best}) {
      QList<QPointF> points = series->points();
      for (QPointF& point : points) point.setY(std::log10(point.y()));
      series->replace(points);
    }
  }
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  Attach(chart, tried, x, y);
  Attach(chart, best, x, y);
  return chart;
}

}  // namespace tarnivel::charts
