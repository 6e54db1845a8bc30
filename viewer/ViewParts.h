// What the views of a study page share: the table's words and numbers as
// texts, the converged rows of a column, a chart view as the pages show one
// (its chart fitted to its size) and a grid of charts that takes the shape
// of its area.
#pragma once

#include <QString>
#include <QWidget>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <string_view>
#include <vector>

#include "study/StudyTable.h"

class QLayout;

namespace tarnivel {

QString Text(std::string_view text);
// Empty for a value that is not finite.
QString Number(double v, int digits = 6);

// The converged rows' values of a column.
std::vector<double> Converged(const StudyTable& table, const std::vector<double>& column);
// A row's largest |Q_DIFF2| (%).
double MaxDeviation(const StudyTable& table, std::size_t row);

// Lowers the calling thread's priority below the window's (a worker of a
// run from the workbench): while the workers fill every core, the window's
// thread still gets its turn at once.  On Linux, whose nice value is a
// thread's own; elsewhere it does nothing.
void RunBelowTheWindow();

// A chart view of the pages' look and least size, owning `chart`.
QChartView* NewChartView(QChart* chart);
// The look and least size, and the chart fitted to the view whenever it is
// resized.
void StyleChartView(QChartView& view);
// The view's chart made readable at the view's size: fonts a little smaller
// in a small view, small margins, the legend beside a wide flat chart, and
// as many round ticks on a value axis as its labels have room for, so that
// no title or label is cut short.  Called again after a chart is replaced.
void FitChartToView(QChartView& view);

// Widgets (charts) in one column, or in two when that gives each more room
// (a wide area); a last widget alone in its row spans the row.  A widget
// hidden by setShown takes no place.
class ChartGrid : public QWidget {
 public:
  explicit ChartGrid(QWidget* parent = nullptr);
  void add(QWidget* widget);
  void setShown(QWidget* widget, bool shown);
  int columns() const { return columns_; }
  // Room for the widgets two side by side: a low window lays them out so.
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(int columns);
  std::vector<QWidget*> shownWidgets() const;

  std::vector<QWidget*> widgets_;
  std::vector<QWidget*> leftOut_;  // set not shown (setShown), out of the layout
  int columns_ = 0;
};
// A widget laid out by `layout`.
QWidget* LaidOut(QLayout* layout);

// The background of a field whose text cannot be read.
inline constexpr const char* kUnreadableStyle = "background: #ffd8d8;";

}  // namespace tarnivel
