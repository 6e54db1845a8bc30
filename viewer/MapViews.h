// The maps of a study of two or more parameters: the uniformity map, with
// the menus of the value coloured and of the axes and a slider for each
// parameter that is neither, and the entrance-pressure map of the same
// slice with the contour of a pressure limit.  Each is one view (a page
// tab); the uniformity map picks the slice and the pressure map follows it.
#pragma once

#include <QString>
#include <QWidget>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "study/StudyTable.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace tarnivel {

class MapView;

inline constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();

// The cells a map shows: parameter x across, y up, each other one at the
// index of one of its values; the row of the table in each cell (kNoRow
// where the study has none, or not yet).
struct MapSlice {
  std::size_t x = 0, y = 1;
  std::vector<std::pair<std::size_t, std::size_t>> fixed;  // parameter, index of its value
  std::vector<std::size_t> rows;                           // cell (i, j) at j * nx + i
};

MapSlice SliceOf(const StudyTable& table, const StudyGrid& grid, std::size_t x, std::size_t y,
                 std::vector<std::pair<std::size_t, std::size_t>> fixed);

// The row in a cell of the slice, or kNoRow.
std::size_t RowOf(const MapSlice& slice, int cell);
// The smallest and largest of f over the converged rows of the table.
std::pair<double, double> StudyRange(const StudyTable& table, double (*f)(const StudyTable&, std::size_t));

// A cell's case, parameters and figures, or its outcome and message: the
// hover text of both maps.
QString CellText(const StudyTable& table, const MapSlice& slice, int cell);

class UniformityMapView : public QWidget {
  Q_OBJECT

 public:
  enum Value { kLogUnevenness, kUniformity };  // the entries of the value menu

  // Parameters x and y across and up; `fileName` goes into the title.  Drawn
  // by restore().
  UniformityMapView(const StudyTable& table, const StudyGrid& grid, int x, int y, const QString& fileName,
                    QWidget* parent = nullptr);

  // Once, after construction: the value menu's entry, the sliders'
  // positions (none: the first values) and the choice of colours of the view
  // this one replaces, then the map drawn and the controls followed.
  void restore(int value, const std::vector<int>& sliderValues, bool sliceColours = false);
  // Draws the map again over the grid as it is now (a growing study's): the
  // sliders span their axes' values, each where it was.  Hidden (another
  // tab shown), it takes the new slice at once (the pressure map follows
  // it) and colours its cells when it is next shown or asked for.
  void refresh();

  // The map, its cells drawn.
  MapView* map() const;
  QComboBox* valueChoice() const { return value_; }
  QComboBox* axisChoice(int axis) const { return axisChoice_[axis]; }  // null below three parameters
  const std::vector<QSlider*>& sliders() const { return sliders_; }
  const MapSlice& slice() const { return slice_; }
  // "Colours of this slice": unticked, every slice is coloured on the
  // whole study's range, so that the slider's positions compare (null below
  // three parameters).
  QCheckBox* sliceColours() const { return sliceColours_; }
  bool studyColours() const;
  // The entrance-pressure limit the dies must keep (none: no limit): the
  // cells above it are hatched and never the best cell.
  void setPressureLimit(std::optional<double> limitMPa);

 signals:
  void drawn();                     // a new slice or value is shown
  void rowPicked(std::size_t row);  // a cell with a row was clicked
  void axesPicked(int x, int y);    // from the Across and Up menus

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void addAxisMenus(QHBoxLayout* controls, int x, int y);
  void addSliders(QVBoxLayout* sliceLayout);
  void draw();
  void takeSlice();
  void drawCells() const;

  const StudyTable& table_;
  const StudyGrid& grid_;
  QString fileName_;
  MapSlice slice_;
  MapView* map_;
  QComboBox* value_;
  QComboBox* axisChoice_[2] = {nullptr, nullptr};
  QCheckBox* sliceColours_ = nullptr;
  std::vector<QSlider*> sliders_;
  std::vector<QLabel*> sliderLabels_;
  std::optional<double> limit_;
  bool restored_ = false;
  mutable bool cellsStale_ = false;  // the slice changed while the map was hidden
};

class PressureMapView : public QWidget {
  Q_OBJECT

 public:
  PressureMapView(const StudyTable& table, const StudyGrid& grid, const QString& fileName, QWidget* parent = nullptr);

  // Once, after construction: the limit of the view this one replaces (0:
  // the median pressure), then the controls followed.
  void restore(double limit, bool on);
  // The entrance pressure over the slice, coloured on the whole study's
  // range when `studyColours`; while the map is hidden, when it is next
  // shown or asked for.
  void draw(const MapSlice& slice, bool studyColours = false);

  // The map, its cells drawn.
  MapView* map() const;
  QDoubleSpinBox* limit() const { return limit_; }
  QCheckBox* limitOn() const { return limitOn_; }
  // The limit when its box is ticked.
  std::optional<double> limitSet() const;

 signals:
  void limitChanged();

 signals:
  void rowPicked(std::size_t row);  // a cell with a row was clicked

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void redraw() const;

  const StudyTable& table_;
  const StudyGrid& grid_;
  QString fileName_;
  MapSlice slice_;
  bool studyColours_ = false;
  mutable bool cellsStale_ = false;  // the slice changed while the map was hidden
  MapView* map_;
  QCheckBox* limitOn_;
  QDoubleSpinBox* limit_;
};

}  // namespace tarnivel
