// The viewer's page for a study CSV or an optimisation trace: its views are
// chosen by what the file holds.  A one-parameter study gets the curves of U,
// 1 - U, the entrance pressure and max |Q_DIFF2| against the parameter; a grid
// of two or more parameters the colour maps of the uniformity and the
// entrance pressure (two axes picked, the others sliced by sliders); every
// study the histograms of U and the entrance pressure and a scatter of U
// against any column; a trace the dies tried, over the map of a study of the
// same box when one is open, and the convergence curve; an operating window
// (--window --csv, --points-csv) each die's U and entrance pressure across
// its points and the figures that judge a die over them.  The numbers are read
// once into columns (study/StudyTable.h), so a million rows open in a moment.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "charts/MapPainter.h"
#include "charts/StudyCharts.h"
#include "study/StudyTable.h"

class QChartView;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;

namespace tarnivel {

// Paints a map figure and tells what lies under the mouse.
class MapView : public QWidget {
  Q_OBJECT

 public:
  explicit MapView(QWidget* parent = nullptr);
  void setFigure(charts::MapFigure figure);
  const charts::MapFigure& figure() const { return figure_; }
  // The hover text of a cell (its values, or its outcome and message).
  void setCellText(std::function<QString(int cell)> text) { cellText_ = std::move(text); }
  QString textAt(QPointF point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  charts::MapFigure figure_;
  std::function<QString(int)> cellText_;
};

class StudyPage : public QWidget {
  Q_OBJECT

 public:
  explicit StudyPage(const QString& path, QWidget* parent = nullptr);
  ~StudyPage() override;

  // Reads the file (again) and redraws every view.
  void read();
  const QString& path() const { return path_; }
  const QString& name() const { return name_; }
  const QDateTime& modified() const { return modified_; }
  const StudyTable& table() const { return table_; }
  const StudyGrid& grid() const { return grid_; }
  QString messageText() const;  // why the file stopped early or is no study; empty when it read

  QTabWidget* views() const { return views_; }
  // The views that exist for this file (null otherwise).
  QChart* sweepChart(charts::SweepQuantity quantity) const;
  MapView* uniformityMap() const { return uniformityMap_; }
  MapView* pressureMap() const { return pressureMap_; }
  MapView* traceMap() const { return traceMap_; }
  // The distribution's charts, built on first use.
  QChart* histogram(int k);  // 0: U, 1: entrance pressure
  QChart* scatter();
  QComboBox* scatterColumnChoice();
  QChart* convergence() const;
  // An operating window's charts (U, entrance pressure), its dies as drawn,
  // the table of their worst and mean U over the window, and the points that
  // did not solve (one line each); null or empty for other files.
  QChart* windowChart(charts::WindowQuantity quantity) const;
  const std::vector<charts::WindowDie>& windowDies() const { return windowDies_; }
  const std::vector<QString>& windowLabels() const { return windowLabels_; }
  QTableWidget* windowSummary() const { return windowSummary_; }
  QString windowFailureText() const;
  QComboBox* mapValueChoice() const { return mapValue_; }
  QDoubleSpinBox* pressureLimit() const { return limit_; }
  QCheckBox* pressureLimitOn() const { return limitOn_; }
  const std::vector<QSlider*>& sliders() const { return sliders_; }
  // The Across (0) and Up (1) menus of a study of three or more parameters.
  QComboBox* axisChoice(int axis) const { return axisChoice_[axis]; }
  void setMapAxes(int x, int y);

  // The map of a study whose two map axes are a trace's two parameters; a
  // trace draws its dies over it.  Null when this is no such study.
  const charts::MapFigure* mapOver(std::string_view xName, std::string_view yName) const;
  // For a trace: the study whose map it draws over (null: alone).
  void setUnderlyingStudy(const StudyPage* study);
  const StudyPage* underlyingStudy() const { return underlying_; }

  // Writes the view shown now (PNG, or SVG when the name ends in .svg).
  bool exportView(const QString& path, QString& error) const;

 signals:
  void mapChanged();

 private:
  void build();
  void buildSweep();
  void buildMaps();
  void buildDistribution();
  void fillDistribution();
  void buildTrace();
  void buildWindow();
  void drawMaps();
  void drawScatter();
  void drawTrace();
  QChartView* addChartView(QLayout* layout, QChart* chart);
  QString cellText(int cell) const;

  QString path_, name_;
  QDateTime modified_;
  StudyTable table_;
  StudyGrid grid_;
  int mapX_ = 0, mapY_ = 1;
  std::vector<std::size_t> mapRows_;  // the row in each cell of the maps drawn, or SIZE_MAX
  const StudyPage* underlying_ = nullptr;

  QLabel* message_;
  QTabWidget* views_;
  std::vector<QChartView*> sweepViews_;
  QWidget* distribution_ = nullptr;
  int scatterChoice_ = -1;  // the column picked before the file was read again
  QChartView* histogramViews_[2] = {nullptr, nullptr};
  QChartView* scatterView_ = nullptr;
  QChartView* convergenceView_ = nullptr;
  MapView* uniformityMap_ = nullptr;
  MapView* pressureMap_ = nullptr;
  MapView* traceMap_ = nullptr;
  QComboBox* mapValue_ = nullptr;
  QComboBox* scatterColumn_ = nullptr;
  QComboBox* axisChoice_[2] = {nullptr, nullptr};
  QDoubleSpinBox* limit_ = nullptr;
  QCheckBox* limitOn_ = nullptr;
  std::vector<QSlider*> sliders_;
  std::vector<QLabel*> sliderLabels_;
  charts::SweepCurves sweep_;
  std::vector<QString> windowLabels_;
  std::vector<charts::WindowDie> windowDies_;
  QChartView* windowViews_[2] = {nullptr, nullptr};
  QTableWidget* windowSummary_ = nullptr;
  QLabel* windowFailures_ = nullptr;
};

// The trace's parameters 1 and 2 drawn over a study of the same box: the
// study's map axes are the trace's parameters and the trace's dies lie within
// the study's grid.
bool SameBox(const StudyPage& trace, const StudyPage& study);

}  // namespace tarnivel
