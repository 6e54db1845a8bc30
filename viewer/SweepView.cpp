#include "viewer/SweepView.h"

#include <QCursor>
#include <QGridLayout>
#include <QToolTip>
#include <QtCharts/QScatterSeries>
#include <algorithm>
#include <limits>

#include "viewer/ChartPoints.h"
#include "viewer/ViewParts.h"

namespace tarnivel {

namespace {

// The cases in the order of the parameter, whatever the order of the rows.
charts::SweepCurves CurvesOf(const StudyTable& t) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  charts::SweepCurves c;
  c.parameter = Text(t.parameterNames.front());
  for (const std::string& word : t.outcome.words) c.outcomeNames << Text(word);
  std::vector<std::size_t> order(t.rows);
  for (std::size_t k = 0; k < t.rows; ++k) order[k] = k;
  const std::vector<double>& x = t.parameters.front().values;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
  for (const std::size_t row : order) {
    c.x.push_back(x[row]);
    const bool converged = t.converged(row);
    c.uniformity.push_back(converged ? t.uniformity.values[row] : kNaN);
    c.entrancePressureMPa.push_back(converged ? t.entrancePressureMPa.values[row] : kNaN);
    c.maxDeviationPct.push_back(converged ? MaxDeviation(t, row) : kNaN);
    if (!converged) c.failures.push_back({x[row], t.outcome.codes[row], Text(t.message(row))});
  }
  return c;
}

}  // namespace

SweepView::SweepView(const StudyTable& table, QWidget* parent)
    : QWidget(parent), table_(table), curves_(CurvesOf(table)) {
  auto* grid = new QGridLayout(this);
  int k = 0;
  for (const charts::SweepQuantity quantity : charts::kSweepQuantities) {
    QChartView* view = NewChartView(charts::BuildSweepChart(quantity, curves_));
    grid->addWidget(view, k / 2, k % 2);
    views_.push_back(view);
    tellFailuresOnHover(view);
    ShowValuesOnHover(view, false);
    // Every point of a case, a failure's marker too, lies at its parameter value.
    OnPointClicked(view, [this, &table](const ChartPoint& point) {
      for (std::size_t row = 0; row < table.rows && !table.parameters.empty(); ++row) {
        if (table.parameters[0].values[row] == point.value.x()) {
          emit rowPicked(row);
          return;
        }
      }
    });
    ++k;
  }
}

// A one-parameter study has a case a value: its charts are small, and are
// built again in the views that show them.
void SweepView::refresh() {
  curves_ = CurvesOf(table_);
  for (std::size_t k = 0; k < views_.size(); ++k) {
    QChart* previous = views_[k]->chart();
    views_[k]->setChart(charts::BuildSweepChart(charts::kSweepQuantities[k], curves_));
    FitChartToView(*views_[k]);
    tellFailuresOnHover(views_[k]);
    delete previous;
  }
}

void SweepView::tellFailuresOnHover(QChartView* view) {
  for (QAbstractSeries* series : view->chart()->series()) {
    auto* markers = qobject_cast<QScatterSeries*>(series);
    if (markers == nullptr || !markers->property("outcome").isValid()) continue;
    const int outcome = markers->property("outcome").toInt();
    connect(markers, &QScatterSeries::hovered, view, [this, view, outcome](const QPointF& point, bool state) {
      const charts::SweepCurves::Failure* failure = charts::NearestFailure(curves_, outcome, point.x());
      if (!state || failure == nullptr) {
        QToolTip::hideText();
        return;
      }
      QToolTip::showText(
          QCursor::pos(),
          QStringLiteral("%1 = %2: %3\n%4")
              .arg(curves_.parameter, Number(failure->x, 15), curves_.outcomeNames[outcome], failure->message),
          view);
    });
  }
}

QChart* SweepView::chart(charts::SweepQuantity quantity) const {
  for (std::size_t k = 0; k < views_.size(); ++k) {
    if (charts::kSweepQuantities[k] == quantity) return views_[k]->chart();
  }
  return nullptr;
}

}  // namespace tarnivel
