#include "viewer/StudyPage.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtCharts/QChartView>
#include <QtCharts/QScatterSeries>
#include <algorithm>
#include <cmath>
#include <limits>

#include "optimise/Optimiser.h"
#include "study/OperatingWindow.h"

namespace tarnivel {

namespace {

constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Number(double v, int digits = 6) { return std::isfinite(v) ? QString::number(v, 'g', digits) : QString(); }

// The stage of an optimisation a trace's row names; a word of no stage is
// taken for the solves after the search.
optimise::Stage StageNamed(std::string_view word) {
  for (const optimise::Stage stage : {optimise::Stage::Start, optimise::Stage::Global, optimise::Stage::Local,
                                      optimise::Stage::Rounding, optimise::Stage::Report}) {
    if (optimise::StageName(stage) == word) return stage;
  }
  return optimise::Stage::Report;
}

// The colours of the dies tried: the start black, the global search orange,
// the local one sky blue, the last solves of the optimum pink.
QColor StageColour(optimise::Stage stage) {
  switch (stage) {
    case optimise::Stage::Start:
      return {0x10, 0x10, 0x10};
    case optimise::Stage::Global:
      return {0xff, 0x8c, 0x1a};
    case optimise::Stage::Local:
      return {0x00, 0xc8, 0xff};
    case optimise::Stage::Rounding:
    case optimise::Stage::Report:
      break;
  }
  return {0xff, 0x30, 0xa0};
}

// Which map the user picked over the uniformity.
enum MapValue { kLogUnevenness, kUniformity };

QWidget* Page(QLayout* layout) {
  auto* page = new QWidget;
  page->setLayout(layout);
  return page;
}

double MaxDeviation(const StudyTable& t, std::size_t row) {
  return std::max(std::abs(t.qDiff2MinPct.values[row]), std::abs(t.qDiff2MaxPct.values[row]));
}

// The converged rows' values of a column.
std::vector<double> Converged(const StudyTable& t, const std::vector<double>& column) {
  std::vector<double> values;
  values.reserve(t.rows);
  for (std::size_t row = 0; row < t.rows; ++row) {
    if (t.converged(row)) values.push_back(column[row]);
  }
  return values;
}

}  // namespace

MapView::MapView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumSize(500, 380);
}

void MapView::setFigure(charts::MapFigure figure) {
  figure_ = std::move(figure);
  update();
}

QString MapView::textAt(QPointF point) const {
  const QRectF area(rect());
  if (figure_.hasGrid()) {
    const int cell = charts::MapCellAt(area, figure_, point);
    if (cell >= 0 && cellText_) return cellText_(cell);
  }
  const std::optional<QPointF> at = charts::MapValueAt(area, figure_, point);
  if (!at) return {};
  return QStringLiteral("%1 = %2, %3 = %4")
      .arg(Text(figure_.xName), Number(at->x(), 5), Text(figure_.yName), Number(at->y(), 5));
}

void MapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  charts::PaintMap(painter, QRectF(rect()), figure_);
}

bool MapView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = textAt(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
  }
  return QWidget::event(event);
}

StudyPage::StudyPage(const QString& path, QWidget* parent)
    : QWidget(parent), path_(QFileInfo(path).absoluteFilePath()), name_(QFileInfo(path).fileName()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  message_ = new QLabel;
  message_->setStyleSheet(QStringLiteral("color: #a00000; padding: 4px;"));
  message_->setWordWrap(true);
  message_->hide();
  views_ = new QTabWidget;
  views_->setDocumentMode(true);
  connect(views_, &QTabWidget::currentChanged, this, [this] {
    if (views_->currentWidget() != nullptr && views_->currentWidget() == distribution_) fillDistribution();
  });
  layout->addWidget(message_);
  layout->addWidget(views_, 1);
  read();
}

StudyPage::~StudyPage() = default;

void StudyPage::read() {
  table_ = ReadStudyTable(QFile::encodeName(path_).toStdString());
  modified_ = QFileInfo(path_).lastModified();
  grid_ = table_.kind == TableKind::Study ? GridOf(table_) : StudyGrid{};
  build();
}

QString StudyPage::messageText() const {
  if (table_.kind == TableKind::NotATable) {
    if (table_.problemLine == 0) return QStringLiteral("%1 cannot be read").arg(name_);
    return QStringLiteral("%1 is not a study or an optimisation trace: %2")
        .arg(name_, QString::fromStdString(table_.problem));
  }
  if (table_.problem.empty()) return {};
  return QStringLiteral("%1 stops at line %2: %3.  The %4 rows before it are shown.")
      .arg(name_)
      .arg(table_.problemLine)
      .arg(QString::fromStdString(table_.problem))
      .arg(table_.rows);
}

void StudyPage::build() {
  const int shown = views_->currentIndex();
  const int mapValue = mapValue_ != nullptr ? mapValue_->currentIndex() : kLogUnevenness;
  const double limit = limit_ != nullptr ? limit_->value() : 0;
  const bool limitOn = limitOn_ != nullptr && limitOn_->isChecked();
  const int scatterColumn = scatterColumn_ != nullptr ? scatterColumn_->currentIndex() : scatterChoice_;
  std::vector<int> sliderValues;
  for (QSlider* slider : sliders_) sliderValues.push_back(slider->value());
  while (views_->count() > 0) {
    QWidget* view = views_->widget(0);
    views_->removeTab(0);
    delete view;
  }
  sweepViews_.clear();
  distribution_ = nullptr;
  histogramViews_[0] = histogramViews_[1] = nullptr;
  scatterView_ = convergenceView_ = nullptr;
  uniformityMap_ = pressureMap_ = traceMap_ = nullptr;
  mapValue_ = scatterColumn_ = axisChoice_[0] = axisChoice_[1] = nullptr;
  limit_ = nullptr;
  limitOn_ = nullptr;
  sliders_.clear();
  sliderLabels_.clear();
  windowViews_[0] = windowViews_[1] = nullptr;
  windowSummary_ = nullptr;
  windowFailures_ = nullptr;
  windowDies_.clear();
  windowLabels_.clear();

  message_->setText(messageText());
  message_->setVisible(!message_->text().isEmpty());
  if (table_.kind == TableKind::Trace) {
    buildTrace();
  } else if (table_.kind == TableKind::Window) {
    buildWindow();
  } else if (table_.kind == TableKind::Study) {
    if (grid_.ok() && grid_.axes.size() == 1) buildSweep();
    if (grid_.ok() && grid_.axes.size() >= 2) {
      mapX_ = std::min<int>(mapX_, static_cast<int>(grid_.axes.size()) - 1);
      mapY_ = std::min<int>(mapY_, static_cast<int>(grid_.axes.size()) - 1);
      if (mapX_ == mapY_) mapX_ = 0, mapY_ = 1;
      buildMaps();
      mapValue_->setCurrentIndex(mapValue);
      if (limit > 0) limit_->setValue(limit);
      limitOn_->setChecked(limitOn);
      for (std::size_t k = 0; k < sliders_.size() && k < sliderValues.size(); ++k) {
        sliders_[k]->setValue(sliderValues[k]);
      }
      drawMaps();
    }
    buildDistribution();
    scatterChoice_ = scatterColumn;
  }
  if (shown >= 0 && shown < views_->count()) views_->setCurrentIndex(shown);
}

QChartView* StudyPage::addChartView(QLayout* layout, QChart* chart) {
  auto* view = new QChartView(chart);
  view->setRenderHint(QPainter::Antialiasing);
  view->setAcceptDrops(false);
  view->setMinimumSize(360, 260);
  if (layout != nullptr) layout->addWidget(view);
  return view;
}

void StudyPage::buildSweep() {
  const StudyTable& t = table_;
  sweep_ = {};
  sweep_.parameter = Text(t.parameterNames.front());
  for (const std::string& word : t.outcome.words) sweep_.outcomeNames << Text(word);
  // In the order of the parameter, whatever the order of the rows.
  std::vector<std::size_t> order(t.rows);
  for (std::size_t k = 0; k < t.rows; ++k) order[k] = k;
  const std::vector<double>& x = t.parameters.front().values;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
  for (const std::size_t row : order) {
    sweep_.x.push_back(x[row]);
    const bool converged = t.converged(row);
    sweep_.uniformity.push_back(converged ? t.uniformity.values[row] : kNaN);
    sweep_.entrancePressureMPa.push_back(converged ? t.entrancePressureMPa.values[row] : kNaN);
    sweep_.maxDeviationPct.push_back(converged ? MaxDeviation(t, row) : kNaN);
    if (!converged) sweep_.failures.push_back({x[row], t.outcome.codes[row], Text(t.message(row))});
  }
  auto* grid = new QGridLayout;
  int k = 0;
  for (const charts::SweepQuantity quantity : charts::kSweepQuantities) {
    QChartView* view = addChartView(nullptr, charts::BuildSweepChart(quantity, sweep_));
    grid->addWidget(view, k / 2, k % 2);
    sweepViews_.push_back(view);
    // The failed cases' markers tell their outcome and message on hover.
    for (QAbstractSeries* series : view->chart()->series()) {
      auto* markers = qobject_cast<QScatterSeries*>(series);
      if (markers == nullptr || !markers->property("outcome").isValid()) continue;
      const int outcome = markers->property("outcome").toInt();
      connect(markers, &QScatterSeries::hovered, view, [this, view, outcome](const QPointF& point, bool state) {
        const charts::SweepCurves::Failure* failure = charts::NearestFailure(sweep_, outcome, point.x());
        if (!state || failure == nullptr) {
          QToolTip::hideText();
          return;
        }
        QToolTip::showText(
            QCursor::pos(),
            QStringLiteral("%1 = %2: %3\n%4")
                .arg(sweep_.parameter, Number(failure->x, 15), sweep_.outcomeNames[outcome], failure->message),
            view);
      });
    }
    ++k;
  }
  views_->addTab(Page(grid), QStringLiteral("Against %1").arg(sweep_.parameter));
}

void StudyPage::buildMaps() {
  const StudyTable& t = table_;
  // Controls: which value, which axes, where the other axes are sliced.
  auto* controls = new QHBoxLayout;
  mapValue_ = new QComboBox;
  mapValue_->addItem(QStringLiteral("log10(1 - U)"));
  mapValue_->addItem(QStringLiteral("U"));
  mapValue_->setToolTip(QStringLiteral("The value coloured: 1 - U on a log scale shows even dies apart"));
  controls->addWidget(new QLabel(QStringLiteral("Colour by")));
  controls->addWidget(mapValue_);
  connect(mapValue_, &QComboBox::currentIndexChanged, this, [this] { drawMaps(); });
  if (grid_.axes.size() > 2) {
    const char* labels[] = {"Across", "Up"};
    for (int a = 0; a < 2; ++a) {
      axisChoice_[a] = new QComboBox;
      for (const std::string& name : t.parameterNames) axisChoice_[a]->addItem(Text(name));
      axisChoice_[a]->setCurrentIndex(a == 0 ? mapX_ : mapY_);
      controls->addWidget(new QLabel(QString::fromLatin1(labels[a])));
      controls->addWidget(axisChoice_[a]);
      // The rebuild deletes the menus: it runs once the menu's signal has returned.
      connect(axisChoice_[a], &QComboBox::activated, this, [this] {
        const int x = axisChoice_[0]->currentIndex(), y = axisChoice_[1]->currentIndex();
        QMetaObject::invokeMethod(
            this, [this, x, y] { setMapAxes(x, y); }, Qt::QueuedConnection);
      });
    }
  }
  controls->addStretch(1);
  auto* sliceLayout = new QVBoxLayout;
  for (std::size_t p = 0; p < grid_.axes.size(); ++p) {
    if (static_cast<int>(p) == mapX_ || static_cast<int>(p) == mapY_) continue;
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
    connect(slider, &QSlider::valueChanged, this, [this] { drawMaps(); });
  }
  auto* uniformity = new QVBoxLayout;
  uniformity->addLayout(controls);
  uniformity->addLayout(sliceLayout);
  uniformityMap_ = new MapView;
  uniformityMap_->setCellText([this](int cell) { return cellText(cell); });
  uniformity->addWidget(uniformityMap_, 1);
  views_->addTab(Page(uniformity), QStringLiteral("Uniformity map"));

  // The entrance pressure, with the limit the designer works to (the CSV
  // does not carry --max-pressure).
  auto* pressureControls = new QHBoxLayout;
  limitOn_ = new QCheckBox(QStringLiteral("Pressure limit (MPa)"));
  limitOn_->setToolTip(QStringLiteral("Draw the contour of an entrance-pressure limit, as --max-pressure gives it"));
  limit_ = new QDoubleSpinBox;
  limit_->setDecimals(4);
  limit_->setRange(0, 1e6);
  limit_->setSingleStep(0.001);
  const std::vector<double> pressures = Converged(t, t.entrancePressureMPa.values);
  const double median = Percentile(pressures, 50);
  limit_->setValue(std::isfinite(median) ? median : 0);
  pressureControls->addWidget(limitOn_);
  pressureControls->addWidget(limit_);
  pressureControls->addStretch(1);
  connect(limitOn_, &QCheckBox::toggled, this, [this] { drawMaps(); });
  connect(limit_, &QDoubleSpinBox::valueChanged, this, [this] {
    if (limitOn_->isChecked()) drawMaps();
  });
  auto* pressure = new QVBoxLayout;
  pressure->addLayout(pressureControls);
  pressureMap_ = new MapView;
  pressureMap_->setCellText([this](int cell) { return cellText(cell); });
  pressure->addWidget(pressureMap_, 1);
  views_->addTab(Page(pressure), QStringLiteral("Pressure map"));
}

void StudyPage::setMapAxes(int x, int y) {
  if (!grid_.ok() || grid_.axes.size() < 2 || x == y || x < 0 || y < 0) return;
  mapX_ = x;
  mapY_ = y;
  sliders_.clear();
  build();
}

// The maps of the slice the sliders choose: each cell takes its row.
void StudyPage::drawMaps() {
  if (uniformityMap_ == nullptr || mapValue_ == nullptr) return;
  const StudyTable& t = table_;
  const std::vector<double>& xs = grid_.axes[static_cast<std::size_t>(mapX_)];
  const std::vector<double>& ys = grid_.axes[static_cast<std::size_t>(mapY_)];
  std::vector<std::pair<std::size_t, std::size_t>> slice;  // parameter, index
  for (std::size_t k = 0; k < sliders_.size(); ++k) {
    const auto p = static_cast<std::size_t>(sliders_[k]->property("parameter").toInt());
    const auto index = static_cast<std::size_t>(sliders_[k]->value());
    slice.emplace_back(p, index);
    sliderLabels_[k]->setText(
        QStringLiteral("%1 = %2").arg(Text(t.parameterNames[p]), Number(grid_.axes[p][index], 10)));
  }
  mapRows_.assign(xs.size() * ys.size(), kNoRow);
  for (std::size_t row = 0; row < t.rows; ++row) {
    bool inSlice = true;
    for (const auto& [p, index] : slice) inSlice = inSlice && grid_.axisIndex(row, p) == index;
    if (!inSlice) continue;
    mapRows_[grid_.axisIndex(row, static_cast<std::size_t>(mapY_)) * xs.size() +
             grid_.axisIndex(row, static_cast<std::size_t>(mapX_))] = row;
  }
  charts::MapFigure u, pressure;
  for (charts::MapFigure* f : {&u, &pressure}) {
    f->xName = t.parameterNames[static_cast<std::size_t>(mapX_)];
    f->yName = t.parameterNames[static_cast<std::size_t>(mapY_)];
    f->x = xs;
    f->y = ys;
    f->values.assign(mapRows_.size(), kNaN);
    f->failure.assign(mapRows_.size(), -1);
    f->failureNames = t.outcome.words;
  }
  const bool log = mapValue_->currentIndex() == kLogUnevenness;
  u.title = QStringLiteral("%1 over %2 and %3  \u00b7  %4")
                .arg(log ? "Uniformity" : "Uniformity U", Text(u.xName), Text(u.yName), name_)
                .toStdString();
  u.valueName = log ? "log10(1 - U)" : "U";
  u.higherIsBetter = !log;
  u.logUnevenness = log;
  pressure.title = QStringLiteral("Entrance pressure over %1 and %2  \u00b7  %3")
                       .arg(Text(u.xName), Text(u.yName), name_)
                       .toStdString();
  pressure.valueName = "MPa";
  pressure.higherIsBetter = false;
  pressure.markBest = false;
  if (limitOn_->isChecked()) {
    pressure.limit = limit_->value();
    pressure.limitLabel = QStringLiteral("limit %1 MPa").arg(Number(limit_->value()));
  }
  for (std::size_t cell = 0; cell < mapRows_.size(); ++cell) {
    const std::size_t row = mapRows_[cell];
    if (row == kNoRow) continue;
    if (!t.converged(row)) {
      u.failure[cell] = pressure.failure[cell] = t.outcome.codes[row];
      continue;
    }
    const double U = t.uniformity.values[row];
    u.values[cell] = log ? std::log10(1 - U) : U;
    pressure.values[cell] = t.entrancePressureMPa.values[row];
  }
  charts::PrepareMap(u);
  charts::PrepareMap(pressure);
  uniformityMap_->setFigure(std::move(u));
  pressureMap_->setFigure(std::move(pressure));
  emit mapChanged();
}

QString StudyPage::cellText(int cell) const {
  if (cell < 0 || static_cast<std::size_t>(cell) >= mapRows_.size()) return {};
  const std::size_t row = mapRows_[static_cast<std::size_t>(cell)];
  if (row == kNoRow) return QStringLiteral("not run (yet)");
  const StudyTable& t = table_;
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

// The distribution's charts are built when they are first shown: a scatter
// of many points costs more than all the maps.
void StudyPage::buildDistribution() {
  distribution_ = new QWidget;
  new QGridLayout(distribution_);
  views_->addTab(distribution_, QStringLiteral("Distribution"));
  if (views_->currentWidget() == distribution_) fillDistribution();
}

void StudyPage::fillDistribution() {
  if (distribution_ == nullptr || histogramViews_[0] != nullptr) return;
  const StudyTable& t = table_;
  const std::vector<double> u = Converged(t, t.uniformity.values);
  const std::vector<double> p = Converged(t, t.entrancePressureMPa.values);
  auto* grid = static_cast<QGridLayout*>(distribution_->layout());
  // The percentiles a tolerance study is judged by: the worst dies' U, the
  // highest pressures.
  const std::vector<std::pair<QString, double>> uMarks = {{QStringLiteral("min"), Percentile(u, 0)},
                                                          {QStringLiteral("1 %"), Percentile(u, 1)},
                                                          {QStringLiteral("5 %"), Percentile(u, 5)},
                                                          {QStringLiteral("50 %"), Percentile(u, 50)}};
  const std::vector<std::pair<QString, double>> pMarks = {{QStringLiteral("99 %"), Percentile(p, 99)},
                                                          {QStringLiteral("max"), Percentile(p, 100)}};
  histogramViews_[0] = addChartView(
      nullptr, charts::BuildHistogramChart(QStringLiteral("Uniformity U of %1 converged cases").arg(u.size()),
                                           QStringLiteral("U (-)"), u, uMarks));
  histogramViews_[1] =
      addChartView(nullptr, charts::BuildHistogramChart(QStringLiteral("Entrance pressure"),
                                                        QStringLiteral("Entrance pressure (MPa)"), p, pMarks));
  grid->addWidget(histogramViews_[0], 0, 0);
  grid->addWidget(histogramViews_[1], 0, 1);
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
  scatterView_ = addChartView(scatterBox, new QChart);
  grid->addLayout(scatterBox, 1, 0, 1, 2);
  connect(scatterColumn_, &QComboBox::currentIndexChanged, this, [this] { drawScatter(); });
  drawScatter();
}

void StudyPage::drawScatter() {
  if (scatterView_ == nullptr) return;
  const QString name = scatterColumn_->currentText();
  const NumberColumn* column = nullptr;
  for (const NumberColumn* c : table_.numberColumns()) {
    if (Text(c->name) == name) column = c;
  }
  QChart* previous = scatterView_->chart();
  scatterView_->setChart(column == nullptr ? new QChart
                                           : charts::BuildScatterChart(QStringLiteral("U against %1").arg(name), name,
                                                                       QStringLiteral("U (-)"), column->values,
                                                                       table_.uniformity.values));
  delete previous;
}

void StudyPage::buildTrace() {
  traceMap_ = new MapView;
  views_->addTab(traceMap_, QStringLiteral("Dies tried"));
  const StudyTable& t = table_;
  std::vector<bool> feasible(t.rows);
  std::vector<double> objective(t.rows, kNaN);
  bool uniformityObjective = true;
  bool decided = false;
  for (std::size_t row = 0; row < t.rows; ++row) {
    feasible[row] = t.feasible[row] != 0;
    // A die beside the search, not one of its steps.
    if (StageNamed(t.stage.words[t.stage.codes[row]]) == optimise::Stage::Report) continue;
    objective[row] = t.objective.values[row];
    if (!decided && std::isfinite(t.objective.values[row]) && std::isfinite(t.uniformity.values[row])) {
      uniformityObjective = std::abs(t.objective.values[row] - (1 - t.uniformity.values[row])) < 1e-12;
      decided = true;
    }
  }
  QString objectiveTitle = uniformityObjective ? QStringLiteral("1 - U (-)") : QStringLiteral("max |Q_DIFF2| (%)");
  if (t.windowTrace) {
    // Over a window the figures are the worst point's: the objective is 1 - that U, or 1 - the weighted mean U.
    objectiveTitle = uniformityObjective ? QStringLiteral("1 - worst U over the window (-)")
                                         : QStringLiteral("1 - mean U over the window (-)");
  }
  convergenceView_ = addChartView(nullptr, charts::BuildConvergenceChart(objectiveTitle, objective, feasible));
  views_->addTab(convergenceView_, QStringLiteral("Convergence"));
  drawTrace();
}

void StudyPage::setUnderlyingStudy(const StudyPage* study) {
  underlying_ = study;
  drawTrace();
}

const charts::MapFigure* StudyPage::mapOver(std::string_view xName, std::string_view yName) const {
  if (uniformityMap_ == nullptr) return nullptr;
  const charts::MapFigure& f = uniformityMap_->figure();
  return f.xName == xName && f.yName == yName ? &f : nullptr;
}

void StudyPage::drawTrace() {
  if (traceMap_ == nullptr) return;
  const StudyTable& t = table_;
  charts::MapFigure f;
  const std::string xName = t.parameterNames.size() >= 1 ? t.parameterNames[0] : std::string();
  const std::string yName = t.parameterNames.size() >= 2 ? t.parameterNames[1] : std::string("objective");
  const charts::MapFigure* under = underlying_ != nullptr ? underlying_->mapOver(xName, yName) : nullptr;
  if (under != nullptr) {
    f = *under;
    f.markBest = false;  // the optimum is the point to see here
    f.title = QStringLiteral("%1 over %2").arg(name_, underlying_->name()).toStdString();
  } else {
    f.xName = xName;
    f.yName = yName;
    f.title = QStringLiteral("Dies tried  \u00b7  %1").arg(name_).toStdString();
  }
  // One parameter: the objective goes up.
  auto yOf = [&](std::size_t row) {
    return t.parameters.size() >= 2 ? t.parameters[1].values[row] : t.objective.values[row];
  };
  charts::MapOverlay& o = f.overlay;
  for (const std::string& word : t.stage.words) o.stages.push_back({Text(word), StageColour(StageNamed(word))});
  double best = std::numeric_limits<double>::infinity();
  std::optional<QPointF> bestPoint, rounding;
  for (std::size_t row = 0; row < t.rows && !t.parameters.empty(); ++row) {
    const double x = t.parameters[0].values[row], y = yOf(row);
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    const optimise::Stage stage = StageNamed(t.stage.words[t.stage.codes[row]]);
    const bool feasible = t.feasible[row] != 0;
    o.points.push_back({x, y, t.stage.codes[row], feasible});
    if (stage == optimise::Stage::Start) o.start = QPointF(x, y);
    if (stage == optimise::Stage::Rounding) rounding = QPointF(x, y);
    if (stage == optimise::Stage::Report || stage == optimise::Stage::Rounding) continue;
    const double v = t.objective.values[row];
    if (feasible && std::isfinite(v) && v < best) {
      best = v;
      bestPoint = QPointF(x, y);
      o.bestPath.push_back(*bestPoint);
    }
  }
  o.optimum = rounding ? rounding : bestPoint;
  if (!f.hasGrid() && f.dataBox == std::nullopt && o.points.empty()) f.dataBox = QRectF(0, 0, 1, 1);
  charts::PrepareMap(f);
  traceMap_->setFigure(std::move(f));
}

namespace {

// The name a window's die is shown by: as the batch's summary names it.
QString WindowDieName(std::string_view word, const QString& firstLabel) {
  if (word == kWindowDieStart) return QStringLiteral("start");
  if (word == kWindowDiePointOptimum) return QStringLiteral("optimum at point %1").arg(firstLabel);
  if (word == kWindowDieWindowOptimum) return QStringLiteral("window optimum");
  return Text(word);
}

// A die's figures over the window, as the batch prints them: the worst
// point, the weighted mean, the spread and the highest pressure; empty texts
// when a point did not solve or has no row.
struct WindowFigures {
  bool complete = false;
  std::size_t worst = 0;
  double worstU = 0, meanU = 0, spread = 0, maxPressure = 0;
};

WindowFigures FiguresOf(const charts::WindowDie& die, const std::vector<double>& weights) {
  WindowFigures f;
  double weighted = 0, weightSum = 0, best = 0;
  for (std::size_t k = 0; k < die.uniformity.size(); ++k) {
    const double u = die.uniformity[k];
    if (!std::isfinite(u) || !std::isfinite(weights[k])) return f;
    if (k == 0 || u < f.worstU) f.worstU = u, f.worst = k;
    best = k == 0 ? u : std::max(best, u);
    weighted += weights[k] * u;
    weightSum += weights[k];
    f.maxPressure = k == 0 ? die.pressureMPa[k] : std::max(f.maxPressure, die.pressureMPa[k]);
  }
  if (die.uniformity.empty()) return f;
  f.complete = true;
  f.meanU = weighted / weightSum;
  f.spread = best - f.worstU;
  return f;
}

}  // namespace

// The rows of each die by their point (the case number); a point's label and
// weight from its first row.
void StudyPage::buildWindow() {
  const StudyTable& t = table_;
  std::size_t points = 0;
  auto pointOf = [&](std::size_t row) -> std::size_t {
    const double c = t.caseNumbers[row];
    return c >= 1 && c <= static_cast<double>(t.rows) && c == std::floor(c) ? static_cast<std::size_t>(c) - 1 : kNoRow;
  };
  for (std::size_t row = 0; row < t.rows; ++row) {
    if (pointOf(row) != kNoRow) points = std::max(points, pointOf(row) + 1);
  }
  std::vector<double> weights(points, kNaN);
  windowLabels_.assign(points, QString());
  for (std::size_t k = 0; k < points; ++k) windowLabels_[k] = QString::number(k + 1);
  std::vector<bool> named(points, false);
  for (std::size_t row = 0; row < t.rows; ++row) {
    const std::size_t k = pointOf(row);
    if (k == kNoRow || named[k]) continue;
    named[k] = true;
    windowLabels_[k] = QString::fromStdString(t.labels[row]);
    weights[k] = t.weights.values[row];
  }
  const std::size_t dieCount = t.die.words.empty() ? 1 : t.die.words.size();
  const QString firstLabel = points > 0 ? windowLabels_[0] : QString();
  for (std::size_t d = 0; d < dieCount; ++d) {
    charts::WindowDie die;
    die.name = t.die.words.empty() ? QStringLiteral("die") : WindowDieName(t.die.words[d], firstLabel);
    die.uniformity.assign(points, kNaN);
    die.pressureMPa.assign(points, kNaN);
    windowDies_.push_back(std::move(die));
  }
  QStringList failures;
  for (std::size_t row = 0; row < t.rows; ++row) {
    const std::size_t k = pointOf(row);
    if (k == kNoRow) continue;
    charts::WindowDie& die = windowDies_[t.die.words.empty() ? 0 : t.die.codes[row]];
    if (t.converged(row)) {
      die.uniformity[k] = t.uniformity.values[row];
      die.pressureMPa[k] = t.entrancePressureMPa.values[row];
    } else {
      failures << QStringLiteral("%1 at point %2: %3: %4")
                      .arg(die.name, windowLabels_[k], Text(t.outcomeOf(row)), Text(t.message(row)));
    }
  }

  auto* layout = new QVBoxLayout;
  for (const charts::WindowQuantity quantity :
       {charts::WindowQuantity::Uniformity, charts::WindowQuantity::EntrancePressure}) {
    QChartView* view = addChartView(layout, charts::BuildWindowChart(quantity, windowLabels_, windowDies_));
    windowViews_[quantity == charts::WindowQuantity::Uniformity ? 0 : 1] = view;
    layout->setStretchFactor(view, 1);
  }
  windowFailures_ = new QLabel(failures.join(QLatin1Char('\n')));
  windowFailures_->setStyleSheet(QStringLiteral("color: #a00000; padding: 4px;"));
  windowFailures_->setWordWrap(true);
  windowFailures_->setVisible(!failures.isEmpty());
  layout->addWidget(windowFailures_);

  // The figures that judge each die over the window, one column a die.
  const QStringList rowNames = {QStringLiteral("worst U"),
                                QStringLiteral("1 - worst U"),
                                QStringLiteral("worst point"),
                                QStringLiteral("weighted mean U"),
                                QStringLiteral("1 - mean U"),
                                QStringLiteral("spread of U"),
                                QStringLiteral("highest entrance pressure (MPa)")};
  windowSummary_ = new QTableWidget(static_cast<int>(rowNames.size()), static_cast<int>(windowDies_.size()));
  windowSummary_->setVerticalHeaderLabels(rowNames);
  windowSummary_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (std::size_t d = 0; d < windowDies_.size(); ++d) {
    const int column = static_cast<int>(d);
    windowSummary_->setHorizontalHeaderItem(column, new QTableWidgetItem(windowDies_[d].name));
    const WindowFigures f = FiguresOf(windowDies_[d], weights);
    const QString cells[] = {QString::asprintf("%.10f", f.worstU),
                             QString::asprintf("%.4e", 1 - f.worstU),
                             f.complete ? windowLabels_[f.worst] : QString(),
                             QString::asprintf("%.10f", f.meanU),
                             QString::asprintf("%.4e", 1 - f.meanU),
                             QString::asprintf("%.4e", f.spread),
                             QString::asprintf("%.6f", f.maxPressure)};
    for (int r = 0; r < static_cast<int>(rowNames.size()); ++r) {
      windowSummary_->setItem(r, column,
                              new QTableWidgetItem(f.complete ? cells[r] : QStringLiteral("(a point fails)")));
    }
  }
  windowSummary_->resizeColumnsToContents();
  windowSummary_->setFixedHeight(windowSummary_->verticalHeader()->length() +
                                 windowSummary_->horizontalHeader()->sizeHint().height() +
                                 2 * windowSummary_->frameWidth());
  windowSummary_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(windowSummary_);
  views_->addTab(Page(layout), QStringLiteral("Operating window"));
}

QChart* StudyPage::windowChart(charts::WindowQuantity quantity) const {
  QChartView* view = windowViews_[quantity == charts::WindowQuantity::Uniformity ? 0 : 1];
  return view != nullptr ? view->chart() : nullptr;
}

QString StudyPage::windowFailureText() const {
  return windowFailures_ != nullptr ? windowFailures_->text() : QString();
}

bool SameBox(const StudyPage& trace, const StudyPage& study) {
  const StudyTable& t = trace.table();
  if (t.kind != TableKind::Trace || t.parameters.size() < 2 || study.uniformityMap() == nullptr) return false;
  const charts::MapFigure* map = study.mapOver(t.parameterNames[0], t.parameterNames[1]);
  if (map == nullptr || !map->hasGrid()) return false;
  // Most dies tried lie within the grid (an optimiser's box is the study's).
  std::size_t inside = 0;
  const double dx = (map->x.back() - map->x.front()) * 1e-6, dy = (map->y.back() - map->y.front()) * 1e-6;
  for (std::size_t row = 0; row < t.rows; ++row) {
    const double x = t.parameters[0].values[row], y = t.parameters[1].values[row];
    if (x >= map->x.front() - dx && x <= map->x.back() + dx && y >= map->y.front() - dy && y <= map->y.back() + dy) {
      ++inside;
    }
  }
  return t.rows > 0 && inside * 10 >= t.rows * 9;
}

QChart* StudyPage::sweepChart(charts::SweepQuantity quantity) const {
  for (std::size_t k = 0; k < sweepViews_.size(); ++k) {
    if (charts::kSweepQuantities[k] == quantity) return sweepViews_[k]->chart();
  }
  return nullptr;
}

QChart* StudyPage::histogram(int k) {
  fillDistribution();
  return k >= 0 && k < 2 && histogramViews_[k] != nullptr ? histogramViews_[k]->chart() : nullptr;
}

QChart* StudyPage::scatter() {
  fillDistribution();
  return scatterView_ != nullptr ? scatterView_->chart() : nullptr;
}

QComboBox* StudyPage::scatterColumnChoice() {
  fillDistribution();
  return scatterColumn_;
}
QChart* StudyPage::convergence() const { return convergenceView_ != nullptr ? convergenceView_->chart() : nullptr; }

bool StudyPage::exportView(const QString& path, QString& error) const {
  QWidget* view = views_->currentWidget();
  if (view == nullptr) {
    error = QStringLiteral("nothing is drawn");
    return false;
  }
  const charts::FileFormat format = charts::FormatOfPath(path);
  const bool svg = format == charts::FileFormat::Svg;
  // A map is drawn afresh at the size of a map file; charts as they are shown.
  auto* map = qobject_cast<MapView*>(view);
  if (map == nullptr) map = view->findChild<MapView*>();
  QByteArray bytes;
  if (map != nullptr) {
    if (!charts::DrawMap(map->figure(), format, bytes, error)) return false;
  } else {
    const QSize size = view->size().expandedTo(QSize(900, 600));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool ok = false;
    if (svg) {
      QSvgGenerator generator;
      generator.setOutputDevice(&buffer);
      generator.setSize(size);
      generator.setViewBox(QRect(QPoint(0, 0), size));
      generator.setTitle(name_);
      QPainter painter;
      if (painter.begin(&generator)) {
        view->render(&painter);
        ok = painter.end();
      }
    } else {
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      {
        QPainter painter(&image);
        view->render(&painter);
      }
      ok = image.save(&buffer, "PNG");
    }
    if (!ok) {
      error = QStringLiteral("the %1 drawing failed").arg(svg ? "SVG" : "PNG");
      return false;
    }
  }
  return charts::WriteWholeFile(path, bytes, error);
}

}  // namespace tarnivel
