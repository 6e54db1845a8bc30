// The view of an operating window's rows (--window --csv, --points-csv):
// each die's U and entrance pressure across the points, the points that did
// not solve, and the table of the figures that judge each die over the
// window, as the study layer summarises a window.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "charts/Charts.h"
#include "study/StudyTable.h"

class QChartView;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QTableWidget;

namespace tarnivel {

class WindowView : public QWidget {
  Q_OBJECT

 public:
  explicit WindowView(const StudyTable& table, QWidget* parent = nullptr);

  QChart* chart(charts::WindowQuantity quantity) const;
  const std::vector<charts::WindowDie>& dies() const { return dies_; }
  // The dies named with their worst U over the window, for a figure.
  std::vector<charts::WindowDie> namedByUniformity() const;
  const std::vector<std::string>& labels() const { return labels_; }
  QTableWidget* summary() const { return summary_; }
  // The entrance-pressure limit the dies must keep: when ticked, the table
  // says of each die whether it keeps it, and marks the pressure above it.
  QCheckBox* limitOn() const { return limitOn_; }
  QDoubleSpinBox* limit() const { return limit_; }
  // The points that did not solve, one line each.
  QString failureText() const;

 signals:
  void rowPicked(std::size_t row);  // a die's point was clicked

 private:
  void readDies(const StudyTable& table);
  QTableWidget* summaryTable() const;
  void fillSummary();

  std::vector<std::string> labels_;
  std::vector<double> weights_;  // per point; NaN for a point without a row
  std::vector<charts::WindowDie> dies_;
  std::vector<std::vector<std::size_t>> rows_;  // per die and point: its row, or none
  // A window optimisation's dies: the varied parameters' names and each
  // die's values, as its points CSV gives them.
  QStringList dimensionNames_;
  std::vector<std::vector<double>> dimensions_;
  QStringList failures_;
  QChartView* views_[2] = {nullptr, nullptr};
  QLabel* failureLabel_ = nullptr;
  QTableWidget* summary_ = nullptr;
  QCheckBox* limitOn_ = nullptr;
  QDoubleSpinBox* limit_ = nullptr;
};

}  // namespace tarnivel
