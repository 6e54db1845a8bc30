#include "viewer/StudyPage.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QChartView>
#include <algorithm>

#include "study/SolvedDie.h"
#include "viewer/DistributionView.h"
#include "viewer/MapViews.h"
#include "viewer/SweepView.h"
#include "viewer/TraceViews.h"
#include "viewer/WindowView.h"

namespace tarnivel {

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
    if (distribution_ != nullptr && views_->currentWidget() == distribution_) distribution_->fill();
  });
  layout->addWidget(message_);
  layout->addWidget(views_, 1);
  read();
}

StudyPage::~StudyPage() = default;

void StudyPage::read() {
  // While the batch writes the study, its rows so far stand in FILE.partial.
  const QString partial = path_ + QString::fromLatin1(kPartialCsvSuffix.data(), kPartialCsvSuffix.size());
  // A partial file newer than FILE is a new run of the study.
  const QFileInfo finished(path_), running(partial);
  running_ = running.exists() && (!finished.exists() || running.lastModified() >= finished.lastModified());
  const QString source = running_ ? partial : path_;
  table_ = ReadStudyTable(QFile::encodeName(source).toStdString());
  modified_ = QFileInfo(source).lastModified();
  grid_ = table_.kind == TableKind::Study ? GridOf(table_) : StudyGrid{};
  build();
}

void StudyPage::appendRows(std::string_view csv) {
  const Layout before = layout();
  if (!AppendStudyTable(table_, ParseStudyTable(csv))) {
    read();
    return;
  }
  modified_ = QFileInfo(path_).lastModified();
  if (table_.kind != TableKind::Study) {
    grid_ = StudyGrid{};
  } else if (!ExtendGrid(grid_, table_)) {
    grid_ = GridOf(table_);
  }
  // A trace's or a window's views are few dies: they are built again.
  if (table_.kind == TableKind::Study && layout() == before && views_->count() > 0) {
    refresh();
  } else {
    build();
  }
}

void StudyPage::reserveRows(std::size_t rows) { ReserveStudyTable(table_, rows); }

StudyPage::Layout StudyPage::layout() const { return {table_.kind, grid_.ok() ? grid_.axes.size() : 0}; }

// The views of a study drawn again with the rows it has now, each keeping
// what was picked in it.
void StudyPage::refresh() {
  message_->setText(messageText());
  message_->setVisible(!message_->text().isEmpty());
  if (sweep_ != nullptr) sweep_->refresh();
  if (uniformity_ != nullptr) uniformity_->refresh();  // the pressure map follows it
  if (distribution_ != nullptr) distribution_->refresh();
}

QString StudyPage::messageText() const {
  if (table_.kind == TableKind::NotATable) {
    if (table_.problemLine == 0) return QStringLiteral("%1 cannot be read").arg(name_);
    return QStringLiteral("%1 is not a study or an optimisation trace: %2")
        .arg(name_, QString::fromStdString(table_.problem));
  }
  // A running study's last row may be half written: that is no fault.
  if (running_) return QStringLiteral("%1 is being written: the %2 rows so far are shown.").arg(name_).arg(table_.rows);
  if (table_.problem.empty()) return {};
  return QStringLiteral("%1 stops at line %2: %3.  The %4 rows before it are shown.")
      .arg(name_)
      .arg(table_.problemLine)
      .arg(QString::fromStdString(table_.problem))
      .arg(table_.rows);
}

StudyPage::Picked StudyPage::picked() const {
  Picked p;
  if (uniformity_ != nullptr) {
    p.mapValue = uniformity_->valueChoice()->currentIndex();
    for (const QSlider* slider : uniformity_->sliders()) p.sliders.push_back(slider->value());
    p.sliceColours = uniformity_->sliceColours() != nullptr && uniformity_->sliceColours()->isChecked();
  }
  if (pressure_ != nullptr) {
    p.limit = pressure_->limit()->value();
    p.limitOn = pressure_->limitOn()->isChecked();
  }
  p.scatterColumn = distribution_ != nullptr ? distribution_->scatterColumn() : scatterChoice_;
  return p;
}

void StudyPage::clear() {
  // Removing a tab shows the next: the old distribution must not be filled
  // on its way out.
  const QSignalBlocker quiet(views_);
  while (views_->count() > 0) {
    QWidget* view = views_->widget(0);
    views_->removeTab(0);
    delete view;
  }
  sweep_ = nullptr;
  uniformity_ = nullptr;
  pressure_ = nullptr;
  distribution_ = nullptr;
  trace_ = nullptr;
  convergence_ = nullptr;
  window_ = nullptr;
}

// The views the file's rows call for, with what was picked in those they
// replace.
void StudyPage::build(bool keepSliders) {
  const int shown = views_->currentIndex();
  Picked before = picked();
  if (!keepSliders) before.sliders.clear();
  clear();
  message_->setText(messageText());
  message_->setVisible(!message_->text().isEmpty());
  if (table_.kind == TableKind::Trace) {
    trace_ = new TraceMapView(table_, name_);
    views_->addTab(trace_, QStringLiteral("Dies tried"));
    connect(trace_, &TraceMapView::rowPicked, this, &StudyPage::dieRequested);
    convergence_ = new ConvergenceView(table_);
    views_->addTab(convergence_, QStringLiteral("Convergence"));
    drawTrace();
  } else if (table_.kind == TableKind::Window) {
    window_ = new WindowView(table_);
    connect(window_, &WindowView::rowPicked, this, &StudyPage::dieRequested);
    views_->addTab(window_, QStringLiteral("Operating window"));
  } else if (table_.kind == TableKind::Study) {
    if (grid_.ok() && grid_.axes.size() == 1) {
      sweep_ = new SweepView(table_);
      connect(sweep_, &SweepView::rowPicked, this, &StudyPage::dieRequested);
      views_->addTab(sweep_, QStringLiteral("Against %1").arg(sweep_->curves().parameter));
    }
    if (grid_.ok() && grid_.axes.size() >= 2) buildMaps(before);
    scatterChoice_ = before.scatterColumn;
    distribution_ = new DistributionView(table_, scatterChoice_);
    connect(distribution_, &DistributionView::rowPicked, this, &StudyPage::dieRequested);
    views_->addTab(distribution_, QStringLiteral("Distribution"));
    if (views_->currentWidget() == distribution_) distribution_->fill();
  }
  if (shown >= 0 && shown < views_->count()) views_->setCurrentIndex(shown);
}

// The uniformity map picks the slice, the pressure map follows it.  A change
// of axes rebuilds the page, menus and all, so it waits until the menu's
// signal has returned (a queued connection).
void StudyPage::buildMaps(const Picked& picked) {
  const int axes = static_cast<int>(grid_.axes.size());
  mapX_ = std::min(mapX_, axes - 1);
  mapY_ = std::min(mapY_, axes - 1);
  if (mapX_ == mapY_) mapX_ = 0, mapY_ = 1;
  uniformity_ = new UniformityMapView(table_, grid_, mapX_, mapY_, name_);
  views_->addTab(uniformity_, QStringLiteral("Uniformity map"));
  pressure_ = new PressureMapView(table_, grid_, name_);
  views_->addTab(pressure_, QStringLiteral("Pressure map"));
  connect(uniformity_, &UniformityMapView::drawn, this, [this] {
    pressure_->draw(uniformity_->slice(), uniformity_->studyColours());
    emit mapChanged();
  });
  connect(uniformity_, &UniformityMapView::rowPicked, this, &StudyPage::dieRequested);
  connect(pressure_, &PressureMapView::rowPicked, this, &StudyPage::dieRequested);
  connect(uniformity_, &UniformityMapView::axesPicked, this, &StudyPage::setMapAxes, Qt::QueuedConnection);
  // The limit set on the pressure map binds the uniformity map's best cell
  // and a trace's optimum over it.
  connect(pressure_, &PressureMapView::limitChanged, this,
          [this] { uniformity_->setPressureLimit(pressure_->limitSet()); });
  pressure_->restore(picked.limit, picked.limitOn);
  uniformity_->setPressureLimit(pressure_->limitSet());
  uniformity_->restore(picked.mapValue, picked.sliders, picked.sliceColours);
}

void StudyPage::setMapAxes(int x, int y) {
  if (!grid_.ok() || grid_.axes.size() < 2 || x == y || x < 0 || y < 0) return;
  mapX_ = x;
  mapY_ = y;
  build(false);  // the sliders are of other parameters now: they start again
}

FieldTexts StudyPage::rowTexts(std::size_t row) const {
  return RowTexts(table_, row, base_, QFile::encodeName(path_).toStdString());
}

void StudyPage::setUnderlyingStudy(const StudyPage* study) {
  underlying_ = study;
  drawTrace();
}

const charts::MapFigure* StudyPage::mapOver(std::string_view xName, std::string_view yName) const {
  if (uniformity_ == nullptr) return nullptr;
  const charts::MapFigure& f = uniformity_->map()->figure();
  return f.xName == xName && f.yName == yName ? &f : nullptr;
}

void StudyPage::setTraceBounds(std::vector<std::pair<double, double>> bounds) {
  traceBounds_ = std::move(bounds);
  drawTrace();
}

void StudyPage::drawTrace() {
  if (trace_ == nullptr) return;
  const charts::MapFigure* under =
      underlying_ != nullptr ? underlying_->mapOver(trace_->xName(), trace_->yName()) : nullptr;
  trace_->draw(under, under != nullptr ? underlying_->name() : QString(),
               under != nullptr ? underlying_->pressureLimitSet() : std::nullopt, traceBounds_);
}

QChart* StudyPage::sweepChart(charts::SweepQuantity quantity) const {
  return sweep_ != nullptr ? sweep_->chart(quantity) : nullptr;
}
MapView* StudyPage::uniformityMap() const { return uniformity_ != nullptr ? uniformity_->map() : nullptr; }
MapView* StudyPage::pressureMap() const { return pressure_ != nullptr ? pressure_->map() : nullptr; }
MapView* StudyPage::traceMap() const { return trace_; }
QChart* StudyPage::histogram(int k) { return distribution_ != nullptr ? distribution_->histogram(k) : nullptr; }
QChart* StudyPage::scatter() { return distribution_ != nullptr ? distribution_->scatter() : nullptr; }
QComboBox* StudyPage::scatterColumnChoice() {
  return distribution_ != nullptr ? distribution_->scatterColumnChoice() : nullptr;
}
QChart* StudyPage::convergence() const { return convergence_ != nullptr ? convergence_->chart() : nullptr; }
QChart* StudyPage::windowChart(charts::WindowQuantity quantity) const {
  return window_ != nullptr ? window_->chart(quantity) : nullptr;
}
const std::vector<charts::WindowDie>& StudyPage::windowDies() const {
  static const std::vector<charts::WindowDie> kNone;
  return window_ != nullptr ? window_->dies() : kNone;
}
const std::vector<std::string>& StudyPage::windowLabels() const {
  static const std::vector<std::string> kNone;
  return window_ != nullptr ? window_->labels() : kNone;
}
QTableWidget* StudyPage::windowSummary() const { return window_ != nullptr ? window_->summary() : nullptr; }
QString StudyPage::windowFailureText() const { return window_ != nullptr ? window_->failureText() : QString(); }
QComboBox* StudyPage::mapValueChoice() const { return uniformity_ != nullptr ? uniformity_->valueChoice() : nullptr; }
QDoubleSpinBox* StudyPage::pressureLimit() const { return pressure_ != nullptr ? pressure_->limit() : nullptr; }
std::optional<double> StudyPage::pressureLimitSet() const {
  return pressure_ != nullptr ? pressure_->limitSet() : std::nullopt;
}
QCheckBox* StudyPage::pressureLimitOn() const { return pressure_ != nullptr ? pressure_->limitOn() : nullptr; }
const std::vector<QSlider*>& StudyPage::sliders() const {
  static const std::vector<QSlider*> kNone;
  return uniformity_ != nullptr ? uniformity_->sliders() : kNone;
}
QComboBox* StudyPage::axisChoice(int axis) const {
  return uniformity_ != nullptr ? uniformity_->axisChoice(axis) : nullptr;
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

namespace {

// The charts of a page drawn as a figure of `size`, each where the page
// shows it, without the page's menus and labels.
void PaintCharts(QPainter& painter, const QWidget& view, QSize size) {
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double sx = static_cast<double>(size.width()) / std::max(view.width(), 1);
  const double sy = static_cast<double>(size.height()) / std::max(view.height(), 1);
  for (QChartView* chart : view.findChildren<QChartView*>()) {
    if (!chart->isVisibleTo(&view)) continue;
    const QRectF at(QPointF(chart->mapTo(&view, QPoint(0, 0))), QSizeF(chart->size()));
    const QRectF target(at.x() * sx, at.y() * sy, at.width() * sx, at.height() * sy);
    chart->scene()->render(&painter, target, chart->sceneRect());
  }
}

}  // namespace

bool StudyPage::exportView(const QString& path, QString& error) const {
  QWidget* view = views_->currentWidget();
  if (view == nullptr) {
    error = QStringLiteral("nothing is drawn");
    return false;
  }
  const charts::FileFormat format = charts::FormatOfPath(path);
  const bool svg = format == charts::FileFormat::Svg;
  // A map is drawn afresh at the size of a map file, a window as the batch
  // plots it with each die's worst U in its name; other charts as they are
  // laid out, as a figure.
  auto* map = qobject_cast<MapView*>(view);
  if (map == nullptr) map = view->findChild<MapView*>();
  QByteArray bytes;
  if (map != nullptr) {
    if (!charts::DrawMap(map->figure(), format, bytes, error)) return false;
  } else if (window_ != nullptr && view == window_) {
    if (!charts::DrawWindowCharts(window_->labels(), window_->namedByUniformity(), format, bytes, error)) {
      return false;
    }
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
        PaintCharts(painter, *view, size);
        ok = painter.end();
      }
    } else {
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      {
        QPainter painter(&image);
        PaintCharts(painter, *view, size);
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
