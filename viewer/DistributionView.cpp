#include "viewer/DistributionView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QLineSeries>
#include <utility>
#include <vector>

#include "charts/StudyCharts.h"
#include "study/Percentile.h"
#include "viewer/ChartPoints.h"
#include "viewer/ViewParts.h"

namespace tarnivel {

DistributionView::DistributionView(const StudyTable& table, int scatterColumn, QWidget* parent)
    : QWidget(parent), table_(table), scatterChoice_(scatterColumn) {
  new QGridLayout(this);
}

void DistributionView::fill() {
  if (histogramViews_[0] == nullptr) {
    build();
  } else if (stale_) {
    drawHistograms();
    drawScatter();
  }
  stale_ = false;
}

void DistributionView::refresh() {
  if (histogramViews_[0] == nullptr) return;  // built from the rows there are when first shown
  stale_ = true;
  if (isVisible()) fill();
}

void DistributionView::build() {
  const StudyTable& t = table_;
  auto* grid = static_cast<QGridLayout*>(layout());
  for (int k = 0; k < 2; ++k) {
    histogramViews_[k] = NewChartView(new QChart);
    histogramViews_[k]->setToolTip(QStringLiteral("Click a bar to open its worst die"));
    OnValueClicked(histogramViews_[k], [this, k](QPointF value) { pickFromBar(k, value.x()); });
  }
  grid->addWidget(histogramViews_[0], 0, 0);
  grid->addWidget(histogramViews_[1], 0, 1);
  drawHistograms();
  auto* scatterBox = new QVBoxLayout;
  auto* choice = new QHBoxLayout;
  scatterColumn_ = new QComboBox;
  for (const NumberColumn* column : t.numberColumns()) {
    if (column != &t.uniformity) scatterColumn_->addItem(Text(column->name));
  }
  if (scatterChoice_ >= 0 && scatterChoice_ < scatterColumn_->count()) scatterColumn_->setCurrentIndex(scatterChoice_);
  choice->addWidget(new QLabel(QStringLiteral("U against")));
  choice->addWidget(scatterColumn_);
  choice->addStretch(1);
  scatterBox->addLayout(choice);
  scatterView_ = NewChartView(new QChart);
  ShowValuesOnHover(scatterView_);
  OnPointClicked(scatterView_, [this](const ChartPoint& point) {
    const NumberColumn* column = scatterColumnShown();
    for (std::size_t row = 0; column != nullptr && row < table_.rows; ++row) {
      if (column->values[row] == point.value.x() && table_.uniformity.values[row] == point.value.y()) {
        emit rowPicked(row);
        return;
      }
    }
  });
  scatterBox->addWidget(scatterView_);
  grid->addLayout(scatterBox, 1, 0, 1, 2);
  grid->setRowStretch(0, 1);
  grid->setRowStretch(1, 1);
  connect(scatterColumn_, &QComboBox::currentIndexChanged, this, [this] { drawScatter(); });
  drawScatter();
}

namespace {

// A chart view's chart replaced by `chart`, fitted to it.
void ShowChart(QChartView& view, QChart* chart) {
  QChart* previous = view.chart();
  view.setChart(chart);
  FitChartToView(view);
  delete previous;
}

}  // namespace

// The percentiles a tolerance study is judged by: the worst dies' U, the
// highest pressures; selected, not sorted, from a million rows.
void DistributionView::drawHistograms() {
  const StudyTable& t = table_;
  const std::vector<double> u = Converged(t, t.uniformity.values);
  const std::vector<double> p = Converged(t, t.entrancePressureMPa.values);
  const std::vector<double> uAt = Percentiles(u, {0, 1, 5, 50});
  const std::vector<double> pAt = Percentiles(p, {99, 100});
  const std::vector<std::pair<QString, double>> uMarks = {{QStringLiteral("min"), uAt[0]},
                                                          {QStringLiteral("1 %"), uAt[1]},
                                                          {QStringLiteral("5 %"), uAt[2]},
                                                          {QStringLiteral("50 %"), uAt[3]}};
  const std::vector<std::pair<QString, double>> pMarks = {{QStringLiteral("99 %"), pAt[0]},
                                                          {QStringLiteral("max"), pAt[1]}};
  ShowChart(*histogramViews_[0],
            charts::BuildHistogramChart(QStringLiteral("Uniformity U of %1 converged cases").arg(u.size()),
                                        QStringLiteral("U (-)"), u, uMarks, 1.0));
  ShowChart(*histogramViews_[1], charts::BuildHistogramChart(QStringLiteral("Entrance pressure"),
                                                             QStringLiteral("Entrance pressure (MPa)"), p, pMarks));
}

const NumberColumn* DistributionView::scatterColumnShown() const {
  const QString name = scatterColumn_->currentText();
  const NumberColumn* column = nullptr;
  for (const NumberColumn* c : table_.numberColumns()) {
    if (Text(c->name) == name) column = c;
  }
  return column;
}

void DistributionView::drawScatter() {
  const QString name = scatterColumn_->currentText();
  const NumberColumn* column = scatterColumnShown();
  // The same column again (new rows): its markers move rather than come anew.
  QChart* shown = scatterView_->chart();
  if (column != nullptr && name == scatterShown_ &&
      charts::RefillScatterChart(shown, name, QStringLiteral("U (-)"), column->values, table_.uniformity.values, 5000,
                                 1.0)) {
    FitChartToView(*scatterView_);
    return;
  }
  scatterShown_ = column != nullptr ? name : QString();
  ShowChart(*scatterView_, column == nullptr ? new QChart
                                             : charts::BuildScatterChart(QStringLiteral("U against %1").arg(name), name,
                                                                         QStringLiteral("U (-)"), column->values,
                                                                         table_.uniformity.values, 5000, 1.0));
}

// The bars are read off the chart's outline: bar b spans its points 1 + 2b
// and 2 + 2b; the last bar holds its right end.
void DistributionView::pickFromBar(int histogram, double value) {
  QChart* chart = histogramViews_[histogram]->chart();
  const auto* bars = chart->series().isEmpty() ? nullptr : qobject_cast<QAreaSeries*>(chart->series().front());
  if (bars == nullptr || bars->upperSeries() == nullptr) return;
  const QList<QPointF> outline = bars->upperSeries()->points();
  const bool uniformity = histogram == 0;
  const std::vector<double>& column = uniformity ? table_.uniformity.values : table_.entrancePressureMPa.values;
  for (qsizetype b = 0; 2 + 2 * b < outline.size() - 1; ++b) {
    const double left = outline[1 + 2 * b].x(), right = outline[2 + 2 * b].x();
    const bool last = 2 + 2 * b == outline.size() - 2;
    if (value < left || value > right) continue;
    std::size_t worst = static_cast<std::size_t>(-1);
    for (std::size_t row = 0; row < table_.rows; ++row) {
      const double v = column[row];
      if (!table_.converged(row) || v < left || (v >= right && !(last && v == right))) continue;
      if (worst == static_cast<std::size_t>(-1) || (uniformity ? v < column[worst] : v > column[worst])) worst = row;
    }
    if (worst != static_cast<std::size_t>(-1)) emit rowPicked(worst);
    return;
  }
}

QChart* DistributionView::histogram(int k) {
  fill();
  return k >= 0 && k < 2 ? histogramViews_[k]->chart() : nullptr;
}

QChart* DistributionView::scatter() {
  fill();
  return scatterView_->chart();
}

QComboBox* DistributionView::scatterColumnChoice() {
  fill();
  return scatterColumn_;
}

int DistributionView::scatterColumn() const {
  return scatterColumn_ != nullptr ? scatterColumn_->currentIndex() : scatterChoice_;
}

}  // namespace tarnivel
