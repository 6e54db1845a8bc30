#include "viewer/ViewParts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLayout>
#include <QPainter>
#include <QWidget>
#include <QtCharts/QLegend>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "charts/Charts.h"
#include "charts/MapData.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tarnivel {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Number(double v, int digits) { return std::isfinite(v) ? QString::number(v, 'g', digits) : QString(); }

void RunBelowTheWindow() {
#ifdef __linux__
  // Five steps of nice: each worker weighs a third of the window's thread.
  constexpr int kWorkerNice = 5;
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kWorkerNice);
#endif
}

std::vector<double> Converged(const StudyTable& t, const std::vector<double>& column) {
  std::vector<double> values;
  values.reserve(t.rows);
  for (std::size_t row = 0; row < t.rows; ++row) {
    if (t.converged(row)) values.push_back(column[row]);
  }
  return values;
}

double MaxDeviation(const StudyTable& t, std::size_t row) {
  return std::max(std::abs(t.qDiff2MinPct.values[row]), std::abs(t.qDiff2MaxPct.values[row]));
}

QChartView* NewChartView(QChart* chart) {
  auto* view = new QChartView(chart);
  StyleChartView(*view);
  return view;
}

namespace {

// Refits a chart view's chart each time the view is resized.
class ChartFitter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) FitChartToView(*static_cast<QChartView*>(watched));
    return false;
  }
};

// A tick label of `axis` at `v`, as the axis prints it.
QString TickLabel(const QValueAxis& axis, double v) {
  const QString format = axis.labelFormat();
  if (format.contains(QLatin1Char('d')) || format.contains(QLatin1Char('i'))) {
    return QString::asprintf(format.toLatin1().constData(), static_cast<int>(std::lround(v)));
  }
  return QString::asprintf(format.toLatin1().constData(), v);
}

// Whether the axis counts: whole numbers only.
bool Counts(const QValueAxis& axis) {
  const QString format = axis.labelFormat();
  return format.contains(QLatin1Char('d')) || format.contains(QLatin1Char('i')) || format == QLatin1String("%.0f");
}

// Round ticks, as many as fit `length` pixels of the axis with labels of
// `font`: a label's height apart and more on an upright axis, its width and
// a gap on a level one; a step of at least 1 on an axis of counts.
void FitTicks(QValueAxis& axis, double length, bool upright, const QFont& font) {
  const double low = axis.min(), high = axis.max();
  if (!(high > low) || length <= 0) return;
  const QFontMetricsF metrics(font);
  double room = metrics.height() * 2.2;
  if (!upright) {
    double widest = 0;
    for (const double v : charts::NiceTicks(low, high, 10))
      widest = std::max(widest, metrics.horizontalAdvance(TickLabel(axis, v)));
    room = widest + metrics.height() * 1.5;
  }
  // The most round ticks, up to ten, whose labels have room; at least two.
  const int most = std::clamp(static_cast<int>(length / room), 2, 10);
  std::vector<double> ticks;
  for (int target = most; target >= 1; --target) {
    ticks = charts::NiceTicks(low, high, target);
    if (static_cast<double>(ticks.size()) * room <= length) break;
  }
  if (ticks.size() < 2) return;
  double step = ticks[1] - ticks[0];
  if (Counts(axis)) step = std::max(1.0, std::round(step));
  axis.setTickType(QValueAxis::TicksDynamic);
  axis.setTickAnchor(std::ceil(low / step - 1e-9) * step);
  axis.setTickInterval(step);
}

// The value axes' ticks for the chart's plot area as it is laid out now.
void FitChartTicks(QChart& chart, const QSizeF& viewSize) {
  const QRectF plot = chart.plotArea();
  for (QAbstractAxis* axis : chart.axes()) {
    auto* values = qobject_cast<QValueAxis*>(axis);
    if (values == nullptr) continue;
    // The plot's share of the view, before the chart has laid itself out.
    const bool upright = axis->orientation() == Qt::Vertical;
    const double length = plot.isEmpty() || plot.width() > viewSize.width()
                              ? (upright ? viewSize.height() - 120 : viewSize.width() - 130)
                              : (upright ? plot.height() : plot.width());
    FitTicks(*values, length, upright, axis->labelsFont());
  }
}

}  // namespace

void StyleChartView(QChartView& view) {
  view.setRenderHint(QPainter::Antialiasing);
  view.setAcceptDrops(false);
  view.setMinimumSize(300, 180);
  view.installEventFilter(new ChartFitter(&view));
}

void FitChartToView(QChartView& view) {
  QChart* chart = view.chart();
  if (chart == nullptr) return;
  // Once a chart has laid itself out at the new size (the legend moved, the
  // labels measured), its ticks are fitted again to the plot it has.
  if (!chart->property("fitted").toBool()) {
    chart->setProperty("fitted", true);
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [chart, &view] {
      if (view.chart() == chart) FitChartTicks(*chart, view.size());
    });
  }
  const QSizeF size = view.size();
  const double scale = std::clamp(std::min(size.height() / 420.0, size.width() / 640.0), 0.78, 1.0);
  auto pixels = [&](int full) { return std::max(10, static_cast<int>(std::lround(full * scale))); };
  chart->setMargins(QMargins(6, 4, 6, 4));
  chart->setTitleFont(charts::PixelFont(pixels(16), true));
  chart->legend()->setFont(charts::PixelFont(pixels(13)));
  chart->legend()->setAlignment(size.width() > 2.6 * size.height() ? Qt::AlignRight : Qt::AlignBottom);
  const QFont labels = charts::PixelFont(pixels(12));
  for (QAbstractAxis* axis : chart->axes()) {
    axis->setTitleFont(charts::PixelFont(pixels(14)));
    axis->setLabelsFont(labels);
  }
  FitChartTicks(*chart, size);
}

ChartGrid::ChartGrid(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSizeConstraint(QLayout::SetNoConstraint);  // the least size is that of two columns, not of the one shown
}

QSize ChartGrid::minimumSizeHint() const {
  const std::vector<QWidget*> shown = shownWidgets();
  QSize least(0, 0);
  for (const QWidget* widget : shown) least = least.expandedTo(widget->minimumSize());
  const int rows = static_cast<int>((shown.size() + 1) / 2);
  return {least.width() * std::min<int>(2, static_cast<int>(shown.size())), least.height() * rows};
}

void ChartGrid::add(QWidget* widget) {
  widgets_.push_back(widget);
  columns_ = 0;
  arrange(1);
}

// Whether a widget is shown is the grid's own record, not isHidden(): every
// widget is hidden until its window is first shown, and one left out of the
// layout then would never be parented and never drawn.
void ChartGrid::setShown(QWidget* widget, bool shown) {
  const auto at = std::find(leftOut_.begin(), leftOut_.end(), widget);
  if ((at == leftOut_.end()) == shown) return;
  if (shown) {
    leftOut_.erase(at);
  } else {
    leftOut_.push_back(widget);
    widget->hide();
  }
  const int columns = std::max(columns_, 1);
  columns_ = 0;
  arrange(columns);
  if (shown) widget->show();  // in the grid now, so never a window of its own
  updateGeometry();
}

std::vector<QWidget*> ChartGrid::shownWidgets() const {
  std::vector<QWidget*> shown;
  for (QWidget* widget : widgets_) {
    if (std::find(leftOut_.begin(), leftOut_.end(), widget) == leftOut_.end()) shown.push_back(widget);
  }
  return shown;
}

// One column or two, whichever gives each widget the larger side of a chart
// twice as wide as high.
void ChartGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const std::size_t count = shownWidgets().size();
  const double n = static_cast<double>(std::max<std::size_t>(count, 1));
  auto room = [&](int columns) {
    const double rows = std::ceil(n / columns);
    return std::min(height() / rows, width() / (2.0 * columns));
  };
  arrange(count > 1 && room(2) > room(1) ? 2 : 1);
}

void ChartGrid::arrange(int columns) {
  if (columns == columns_) return;
  columns_ = columns;
  auto* grid = static_cast<QGridLayout*>(layout());
  for (QWidget* widget : widgets_) grid->removeWidget(widget);
  const std::vector<QWidget*> shown = shownWidgets();
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const int row = static_cast<int>(k) / columns, column = static_cast<int>(k) % columns;
    const bool lastAlone = k + 1 == shown.size() && column == 0;
    grid->addWidget(shown[k], row, column, 1, lastAlone ? columns : 1);
  }
  const int rows = (static_cast<int>(shown.size()) + columns - 1) / columns;
  for (int r = 0; r < grid->rowCount(); ++r) grid->setRowStretch(r, r < rows ? 1 : 0);
  for (int c = 0; c < 2; ++c) grid->setColumnStretch(c, c < columns ? 1 : 0);
}

QWidget* LaidOut(QLayout* layout) {
  auto* widget = new QWidget;
  widget->setLayout(layout);
  return widget;
}

}  // namespace tarnivel
