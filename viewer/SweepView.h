// The view of a one-parameter study: U, 1 - U on a log axis, the entrance
// pressure and max |Q_DIFF2| against the parameter, the failed cases as
// markers on its axis that tell their outcome and message on hover.
#pragma once

#include <QWidget>
#include <vector>

#include "charts/StudyCharts.h"
#include "study/StudyTable.h"

class QChartView;

namespace tarnivel {

class SweepView : public QWidget {
  Q_OBJECT

 public:
  explicit SweepView(const StudyTable& table, QWidget* parent = nullptr);

  // Draws the charts again with the rows the table has now, in the same views.
  void refresh();

  QChart* chart(charts::SweepQuantity quantity) const;
  const charts::SweepCurves& curves() const { return curves_; }

 signals:
  void rowPicked(std::size_t row);  // a case's point was clicked

 private:
  void tellFailuresOnHover(QChartView* view);

  const StudyTable& table_;
  charts::SweepCurves curves_;
  std::vector<QChartView*> views_;  // in the order of charts::kSweepQuantities
};

}  // namespace tarnivel
