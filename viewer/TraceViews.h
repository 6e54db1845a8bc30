// The views of an optimisation trace: the dies tried in the plane of its
// first two parameters (over the uniformity map of a study of the same box
// when one is open), coloured by stage, and the convergence of the best
// objective.
#pragma once

#include <QString>
#include <QtCharts/QChartView>
#include <optional>
#include <utility>
#include <vector>

#include "study/StudyTable.h"
#include "viewer/MapView.h"

namespace tarnivel {

class TraceMapView : public MapView {
  Q_OBJECT

 public:
  TraceMapView(const StudyTable& table, const QString& fileName, QWidget* parent = nullptr);

  // The map's axes: the trace's parameters 1 and 2, or 1 and the objective.
  const std::string& xName() const { return xName_; }
  const std::string& yName() const { return yName_; }
  // The dies over `under` (a study's map named `underName`), or alone: then
  // across `bounds` when they are known (the FROM:TO of the trace's
  // parameters, in its order; an optimisation run from a die page knows
  // them), else across the dies tried.  A die whose entrance pressure is
  // above `limitMPa` counts as infeasible.
  void draw(const charts::MapFigure* under, const QString& underName, std::optional<double> limitMPa = std::nullopt,
            const std::vector<std::pair<double, double>>& bounds = {});
  // The row of the die tried drawn nearest a point of the widget, within
  // `reach` pixels; kNoDie when none is.
  std::size_t rowAt(QPointF point, double reach = 12) const;
  static constexpr std::size_t kNoDie = static_cast<std::size_t>(-1);

 signals:
  void rowPicked(std::size_t row);  // a die tried was clicked

 private:
  const StudyTable& table_;
  QString fileName_;
  std::string xName_, yName_;
};

class ConvergenceView : public QChartView {
  Q_OBJECT

 public:
  explicit ConvergenceView(const StudyTable& table, QWidget* parent = nullptr);
};

}  // namespace tarnivel
