// The viewer's page for a study CSV, an optimisation trace or an operating
// window's rows: it reads the file into columns (study/StudyTable.h, so a
// million rows open in a moment) and shows the views its rows call for, one
// widget each: a one-parameter study its curves (SweepView); a grid of two
// or more parameters the uniformity and pressure maps (MapViews.h); every
// study the histograms and the scatter (DistributionView); a trace the dies
// tried and the convergence (TraceViews.h); an operating window its dies
// across the points (WindowView).
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "charts/MapPainter.h"
#include "charts/StudyCharts.h"
#include "solver/FieldTexts.h"
#include "study/StudyTable.h"
#include "viewer/MapView.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QTabWidget;
class QTableWidget;

namespace tarnivel {

class ConvergenceView;
class DistributionView;
class PressureMapView;
class SweepView;
class TraceMapView;
class UniformityMapView;
class WindowView;

class StudyPage : public QWidget {
  Q_OBJECT

 public:
  explicit StudyPage(const QString& path, QWidget* parent = nullptr);
  ~StudyPage() override;

  // Reads the file (again) and rebuilds every view, keeping what was picked.
  void read();
  // Adds the rows of `csv` (the file's header, then the rows written to the
  // file since it was read): a run that writes the file itself is followed
  // without holding or reading its bytes again.  The views a study has
  // already are drawn again in place at the cost of what changed (the grid
  // extended by the new rows, the maps' cells, the curves' points, the
  // distribution's charts when shown); they are built anew only when the
  // rows call for other views.  Rows that cannot be joined read the whole
  // file again.
  void appendRows(std::string_view csv);
  // Room for a study of `rows` rows: its columns fill as it grows, never
  // held twice while they move.
  void reserveRows(std::size_t rows);
  const QString& path() const { return path_; }
  const QString& name() const { return name_; }
  const QDateTime& modified() const { return modified_; }
  const StudyTable& table() const { return table_; }
  const StudyGrid& grid() const { return grid_; }
  QString messageText() const;               // why the file stopped early or is no study, or that it is being written
  bool running() const { return running_; }  // the rows so far of a study being written (FILE.partial)

  QTabWidget* views() const { return views_; }
  // The views that exist for this file (null otherwise).
  SweepView* sweepView() const { return sweep_; }
  UniformityMapView* uniformityView() const { return uniformity_; }
  PressureMapView* pressureView() const { return pressure_; }
  DistributionView* distributionView() const { return distribution_; }
  TraceMapView* traceView() const { return trace_; }
  ConvergenceView* convergenceView() const { return convergence_; }
  WindowView* windowView() const { return window_; }

  // Their parts, for the tests and the screenshots (null when the view is not
  // there).
  QChart* sweepChart(charts::SweepQuantity quantity) const;
  MapView* uniformityMap() const;
  MapView* pressureMap() const;
  MapView* traceMap() const;
  QChart* histogram(int k);  // 0: U, 1: entrance pressure; built on first use
  QChart* scatter();
  QComboBox* scatterColumnChoice();
  QChart* convergence() const;
  QChart* windowChart(charts::WindowQuantity quantity) const;
  const std::vector<charts::WindowDie>& windowDies() const;
  const std::vector<std::string>& windowLabels() const;
  QTableWidget* windowSummary() const;
  QString windowFailureText() const;
  QComboBox* mapValueChoice() const;
  QDoubleSpinBox* pressureLimit() const;
  QCheckBox* pressureLimitOn() const;
  std::optional<double> pressureLimitSet() const;  // the pressure map's limit when ticked
  const std::vector<QSlider*>& sliders() const;
  QComboBox* axisChoice(int axis) const;  // Across (0) and Up (1), three or more parameters

  // The maps' axes: parameters x across and y up (the page is rebuilt).
  void setMapAxes(int x, int y);

  // The map of a study whose two map axes are a trace's two parameters; a
  // trace draws its dies over it.  Null when this is no such study.
  const charts::MapFigure* mapOver(std::string_view xName, std::string_view yName) const;
  // For a trace: the study whose map it draws over (null: alone).
  void setUnderlyingStudy(const StudyPage* study);
  // A trace's bounds (FROM:TO of its parameters, in its order), known to an
  // optimisation run from a die page: the trace alone is drawn across them.
  void setTraceBounds(std::vector<std::pair<double, double>> bounds);
  const StudyPage* underlyingStudy() const { return underlying_; }

  // Writes the view shown now (PNG, or SVG when the name ends in .svg).
  bool exportView(const QString& path, QString& error) const;

  // The die the rows' parameters replace parameters of: the defaults, as for
  // a batch run without a data file, unless set.
  void setBaseDie(const FieldTexts& base) { base_ = base; }
  // The texts of a row's die: the base with the row's parameters and melt.
  FieldTexts rowTexts(std::size_t row) const;

 signals:
  void mapChanged();
  // A row's die was clicked in a view (a map cell, a die tried, ...).
  void dieRequested(std::size_t row);

 private:
  // What the user picked in the views, kept when they are built again.
  struct Picked {
    int mapValue = 0;
    std::vector<int> sliders;
    bool sliceColours = false;
    double limit = 0;
    bool limitOn = false;
    int scatterColumn = -1;
  };
  Picked picked() const;
  void build(bool keepSliders = true);
  void refresh();
  void clear();
  // The views the rows call for: build() makes these, refresh() keeps them.
  struct Layout {
    TableKind kind = TableKind::NotATable;
    std::size_t gridAxes = 0;  // 0: no grid
    friend bool operator==(const Layout&, const Layout&) = default;
  };
  Layout layout() const;
  void buildMaps(const Picked& picked);
  void drawTrace();

  QString path_, name_;
  QDateTime modified_;
  bool running_ = false;
  StudyTable table_;
  StudyGrid grid_;
  int mapX_ = 0, mapY_ = 1;
  int scatterChoice_ = -1;  // the column picked before the file was read again
  const StudyPage* underlying_ = nullptr;
  std::vector<std::pair<double, double>> traceBounds_;
  FieldTexts base_ = FieldTexts::Defaults();

  QLabel* message_;
  QTabWidget* views_;
  SweepView* sweep_ = nullptr;
  UniformityMapView* uniformity_ = nullptr;
  PressureMapView* pressure_ = nullptr;
  DistributionView* distribution_ = nullptr;
  TraceMapView* trace_ = nullptr;
  ConvergenceView* convergence_ = nullptr;
  WindowView* window_ = nullptr;
};

// The trace's parameters 1 and 2 drawn over a study of the same box: the
// study's map axes are the trace's parameters and the trace's dies lie within
// the study's grid.
bool SameBox(const StudyPage& trace, const StudyPage& study);

}  // namespace tarnivel
