#include "viewer/MapViews.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>
#include <QVBoxLayout>
#include <cmath>

#include "study/Percentile.h"
#include "viewer/MapView.h"
#include "viewer/ViewParts.h"

namespace tarnivel {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using RowValue = double (*)(const StudyTable&, std::size_t);

// The slice's cells with the parameters' names and values: value(row) of
// each converged row, the failed cells by outcome.
charts::MapFigure FigureOf(const StudyTable& t, const StudyGrid& grid, const MapSlice& slice, RowValue value) {
  charts::MapFigure f;
  f.xName = t.parameterNames[slice.x];
  f.yName = t.parameterNames[slice.y];
  f.x = grid.axes[slice.x];
  f.y = grid.axes[slice.y];
  f.values.assign(slice.rows.size(), kNaN);
  f.failure.assign(slice.rows.size(), -1);
  f.failureNames = t.outcome.words;
  for (std::size_t cell = 0; cell < slice.rows.size(); ++cell) {
    const std::size_t row = slice.rows[cell];
    if (row == kNoRow) continue;
    if (t.converged(row)) {
      f.values[cell] = value(t, row);
    } else {
      f.failure[cell] = t.outcome.codes[row];
    }
  }
  return f;
}

}  // namespace

MapSlice SliceOf(const StudyTable& t, const StudyGrid& grid, std::size_t x, std::size_t y,
                 std::vector<std::pair<std::size_t, std::size_t>> fixed) {
  MapSlice slice{x, y, std::move(fixed), {}};
  const std::size_t nx = grid.axes[x].size();
  slice.rows.assign(nx * grid.axes[y].size(), kNoRow);
  for (std::size_t row = 0; row < t.rows; ++row) {
    bool inSlice = true;
    for (const auto& [p, index] : slice.fixed) inSlice = inSlice && grid.axisIndex(row, p) == index;
    if (inSlice) slice.rows[grid.axisIndex(row, y) * nx + grid.axisIndex(row, x)] = row;
  }
  return slice;
}

std::size_t RowOf(const MapSlice& slice, int cell) {
  if (cell < 0 || static_cast<std::size_t>(cell) >= slice.rows.size()) return kNoRow;
  return slice.rows[static_cast<std::size_t>(cell)];
}

std::pair<double, double> StudyRange(const StudyTable& t, double (*f)(const StudyTable&, std::size_t)) {
  std::vector<double> values;
  for (std::size_t row = 0; row < t.rows; ++row) {
    if (t.converged(row)) values.push_back(f(t, row));
  }
  return charts::FiniteRange(values);
}

namespace {

double LogUnevenness(const StudyTable& t, std::size_t row) { return std::log10(1 - t.uniformity.values[row]); }
double Uniformity(const StudyTable& t, std::size_t row) { return t.uniformity.values[row]; }
double EntrancePressure(const StudyTable& t, std::size_t row) { return t.entrancePressureMPa.values[row]; }

}  // namespace

QString CellText(const StudyTable& t, const MapSlice& slice, int cell) {
  if (cell < 0 || static_cast<std::size_t>(cell) >= slice.rows.size()) return {};
  const std::size_t row = slice.rows[static_cast<std::size_t>(cell)];
  if (row == kNoRow) return QStringLiteral("not run (yet)");
  QStringList lines;
  QStringList where;
  for (std::size_t p = 0; p < t.parameters.size(); ++p) {
    where << QStringLiteral("%1 = %2").arg(Text(t.parameterNames[p]), Number(t.parameters[p].values[row], 15));
  }
  lines << QStringLiteral("case %1: %2").arg(Number(t.caseNumbers[row], 15), where.join(QStringLiteral(", ")));
  if (t.converged(row)) {
    lines << QStringLiteral("U = %1, 1 - U = %2")
                 .arg(QString::number(t.uniformity.values[row], 'f', 10),
                      QString::number(1 - t.uniformity.values[row], 'e', 4));
    lines << QStringLiteral("entrance pressure %1 MPa, max |Q_DIFF2| %2 %")
                 .arg(Number(t.entrancePressureMPa.values[row]), Number(MaxDeviation(t, row)));
  } else {
    lines << QStringLiteral("%1: %2").arg(Text(t.outcomeOf(row)), Text(t.message(row)));
  }
  return lines.join(QLatin1Char('\n'));
}

UniformityMapView::UniformityMapView(const StudyTable& table, const StudyGrid& grid, int x, int y,
                                     const QString& fileName, QWidget* parent)
    : QWidget(parent), table_(table), grid_(grid), fileName_(fileName) {
  slice_.x = static_cast<std::size_t>(x);
  slice_.y = static_cast<std::size_t>(y);
  // Controls: which value, which axes, where the other axes are sliced.
  auto* controls = new QHBoxLayout;
  value_ = new QComboBox;
  value_->addItem(QStringLiteral("log10(1 - U)"));
  value_->addItem(QStringLiteral("U"));
  value_->setToolTip(QStringLiteral("The value coloured: 1 - U on a log scale shows even dies apart"));
  controls->addWidget(new QLabel(QStringLiteral("Colour by")));
  controls->addWidget(value_);
  if (grid_.axes.size() > 2) {
    addAxisMenus(controls, x, y);
    sliceColours_ = new QCheckBox(QStringLiteral("Colours of this slice"));
    sliceColours_->setToolTip(
        QStringLiteral("Colour the slice by its own range; otherwise by the whole study's, so that slices compare"));
    controls->addWidget(sliceColours_);
  }
  controls->addStretch(1);
  auto* sliceLayout = new QVBoxLayout;
  addSliders(sliceLayout);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addLayout(sliceLayout);
  map_ = new MapView;
  map_->setCellText([this](int cell) { return CellText(table_, slice_, cell); });
  connect(map_, &MapView::cellClicked, this, [this](int cell) {
    if (const std::size_t row = RowOf(slice_, cell); row != kNoRow) emit rowPicked(row);
  });
  layout->addWidget(map_, 1);
}

void UniformityMapView::addAxisMenus(QHBoxLayout* controls, int x, int y) {
  const char* labels[] = {"Across", "Up"};
  for (int a = 0; a < 2; ++a) {
    axisChoice_[a] = new QComboBox;
    for (const std::string& name : table_.parameterNames) axisChoice_[a]->addItem(Text(name));
    axisChoice_[a]->setCurrentIndex(a == 0 ? x : y);
    controls->addWidget(new QLabel(QString::fromLatin1(labels[a])));
    controls->addWidget(axisChoice_[a]);
    connect(axisChoice_[a], &QComboBox::activated, this,
            [this] { emit axesPicked(axisChoice_[0]->currentIndex(), axisChoice_[1]->currentIndex()); });
  }
}

void UniformityMapView::addSliders(QVBoxLayout* sliceLayout) {
  for (std::size_t p = 0; p < grid_.axes.size(); ++p) {
    if (p == slice_.x || p == slice_.y) continue;
    auto* row = new QHBoxLayout;
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, static_cast<int>(grid_.axes[p].size()) - 1);
    slider->setProperty("parameter", static_cast<int>(p));
    auto* label = new QLabel;
    label->setMinimumWidth(220);
    row->addWidget(label);
    row->addWidget(slider, 1);
    sliceLayout->addLayout(row);
    sliders_.push_back(slider);
    sliderLabels_.push_back(label);
  }
}

bool UniformityMapView::studyColours() const { return sliceColours_ != nullptr && !sliceColours_->isChecked(); }

void UniformityMapView::restore(int value, const std::vector<int>& sliderValues, bool sliceColours) {
  value_->setCurrentIndex(value);
  if (sliceColours_ != nullptr) sliceColours_->setChecked(sliceColours);
  for (std::size_t k = 0; k < sliders_.size() && k < sliderValues.size(); ++k) sliders_[k]->setValue(sliderValues[k]);
  connect(value_, &QComboBox::currentIndexChanged, this, [this] { draw(); });
  if (sliceColours_ != nullptr) connect(sliceColours_, &QCheckBox::toggled, this, [this] { draw(); });
  for (QSlider* slider : sliders_) connect(slider, &QSlider::valueChanged, this, [this] { draw(); });
  restored_ = true;
  draw();
}

void UniformityMapView::refresh() {
  for (QSlider* slider : sliders_) {
    const QSignalBlocker quiet(slider);
    const auto p = static_cast<std::size_t>(slider->property("parameter").toInt());
    slider->setRange(0, static_cast<int>(grid_.axes[p].size()) - 1);
  }
  if (!restored_) return;
  if (isVisible()) {
    draw();
    return;
  }
  takeSlice();
  cellsStale_ = true;
  emit drawn();
}

void UniformityMapView::setPressureLimit(std::optional<double> limitMPa) {
  limit_ = limitMPa;
  if (restored_) draw();
}

MapView* UniformityMapView::map() const {
  if (cellsStale_) drawCells();
  return map_;
}

void UniformityMapView::showEvent(QShowEvent* event) {
  if (cellsStale_) drawCells();
  QWidget::showEvent(event);
}

void UniformityMapView::draw() {
  takeSlice();
  drawCells();
  emit drawn();
}

// The slice the sliders choose: each cell takes its row.
void UniformityMapView::takeSlice() {
  std::vector<std::pair<std::size_t, std::size_t>> fixed;
  for (std::size_t k = 0; k < sliders_.size(); ++k) {
    const auto p = static_cast<std::size_t>(sliders_[k]->property("parameter").toInt());
    const auto index = static_cast<std::size_t>(sliders_[k]->value());
    fixed.emplace_back(p, index);
    sliderLabels_[k]->setText(
        QStringLiteral("%1 = %2").arg(Text(table_.parameterNames[p]), Number(grid_.axes[p][index], 10)));
  }
  slice_ = SliceOf(table_, grid_, slice_.x, slice_.y, std::move(fixed));
}

void UniformityMapView::drawCells() const {
  cellsStale_ = false;
  const bool log = value_->currentIndex() == kLogUnevenness;
  charts::MapFigure u = FigureOf(table_, grid_, slice_, log ? LogUnevenness : Uniformity);
  u.title = QStringLiteral("%1 over %2 and %3  \u00b7  %4")
                .arg(log ? "Uniformity" : "Uniformity U", Text(u.xName), Text(u.yName), fileName_)
                .toStdString();
  u.valueName = log ? "log10(1 - U)" : "U";
  u.higherIsBetter = !log;
  u.logUnevenness = log;
  if (studyColours()) u.colourRange = StudyRange(table_, log ? LogUnevenness : Uniformity);
  if (limit_) {
    u.overLimit.assign(slice_.rows.size(), false);
    for (std::size_t cell = 0; cell < slice_.rows.size(); ++cell) {
      const std::size_t row = slice_.rows[cell];
      u.overLimit[cell] = row != kNoRow && table_.converged(row) && table_.entrancePressureMPa.values[row] > *limit_;
    }
    u.overLimitLabel = QStringLiteral("entrance pressure above %1 MPa").arg(Number(*limit_));
  }
  charts::PrepareMap(u);
  map_->setFigure(std::move(u));
}

// The entrance pressure, with the limit the designer works to (the CSV does
// not carry --max-pressure).
PressureMapView::PressureMapView(const StudyTable& table, const StudyGrid& grid, const QString& fileName,
                                 QWidget* parent)
    : QWidget(parent), table_(table), grid_(grid), fileName_(fileName) {
  auto* controls = new QHBoxLayout;
  limitOn_ = new QCheckBox(QStringLiteral("Pressure limit (MPa)"));
  limitOn_->setToolTip(QStringLiteral("Draw the contour of an entrance-pressure limit, as --max-pressure gives it"));
  limit_ = new QDoubleSpinBox;
  limit_->setDecimals(4);
  limit_->setRange(0, 1e6);
  limit_->setSingleStep(0.001);
  const double median = Percentile(Converged(table_, table_.entrancePressureMPa.values), 50);
  limit_->setValue(std::isfinite(median) ? median : 0);
  controls->addWidget(limitOn_);
  controls->addWidget(limit_);
  controls->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  map_ = new MapView;
  map_->setCellText([this](int cell) { return CellText(table_, slice_, cell); });
  connect(map_, &MapView::cellClicked, this, [this](int cell) {
    if (const std::size_t row = RowOf(slice_, cell); row != kNoRow) emit rowPicked(row);
  });
  layout->addWidget(map_, 1);
}

void PressureMapView::restore(double limit, bool on) {
  if (limit > 0) limit_->setValue(limit);
  limitOn_->setChecked(on);
  connect(limitOn_, &QCheckBox::toggled, this, [this] {
    redraw();
    emit limitChanged();
  });
  connect(limit_, &QDoubleSpinBox::valueChanged, this, [this] {
    if (!limitOn_->isChecked()) return;
    redraw();
    emit limitChanged();
  });
}

std::optional<double> PressureMapView::limitSet() const {
  return limitOn_->isChecked() ? std::optional<double>(limit_->value()) : std::nullopt;
}

void PressureMapView::draw(const MapSlice& slice, bool studyColours) {
  slice_ = slice;
  studyColours_ = studyColours;
  if (isVisible()) {
    redraw();
  } else {
    cellsStale_ = true;
  }
}

MapView* PressureMapView::map() const {
  if (cellsStale_) redraw();
  return map_;
}

void PressureMapView::showEvent(QShowEvent* event) {
  if (cellsStale_) redraw();
  QWidget::showEvent(event);
}

void PressureMapView::redraw() const {
  cellsStale_ = false;
  charts::MapFigure pressure = FigureOf(table_, grid_, slice_, EntrancePressure);
  pressure.title = QStringLiteral("Entrance pressure over %1 and %2  \u00b7  %3")
                       .arg(Text(pressure.xName), Text(pressure.yName), fileName_)
                       .toStdString();
  pressure.valueName = "MPa";
  pressure.higherIsBetter = false;
  pressure.markBest = false;
  if (limitSet()) {
    pressure.limit = limit_->value();
    pressure.limitLabel = QStringLiteral("limit %1 MPa").arg(Number(limit_->value()));
  }
  if (studyColours_) pressure.colourRange = StudyRange(table_, EntrancePressure);
  charts::PrepareMap(pressure);
  map_->setFigure(std::move(pressure));
}

}  // namespace tarnivel
