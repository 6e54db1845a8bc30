#include "viewer/OptimiseRunPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "optimise/WindowOptimiser.h"
#include "solver/NumberText.h"
#include "study/CaseMaterial.h"
#include "study/CsvText.h"
#include "study/MeltRequest.h"
#include "study/WorkerPool.h"
#include "viewer/StudyPage.h"
#include "viewer/ViewParts.h"

namespace tarnivel {

namespace {

QString NameOf(int parameter) { return Text(kParameters[static_cast<std::size_t>(parameter)].name); }

std::optional<double> NumberOf(const QString& text) { return TryTextToFloat(text.trimmed().toStdString()); }

// The window's melt columns over the page's die, checked as the batch checks
// them, the page's material its --material and its melt temperature, when
// given, its --temperature; the points' material files read once each into
// `base`, and the points that name one without a temperature given theirs.
QString WindowMeltProblem(OperatingWindow& window, FieldTexts& base) {
  const bool materialColumn = WindowHasColumn(window, kWindowMaterialColumn);
  const bool temperatureColumn = WindowHasColumn(window, kWindowTemperatureColumn);
  if (base.material.empty() && !materialColumn) {
    return temperatureColumn ? QStringLiteral(
                                   "the window's temperature column needs a material: a material file "
                                   "on the die page or a material column")
                             : QString();
  }
  std::vector<NamedParameter> columns;
  for (const int k : window.parameters) columns.push_back({"column", k});
  if (const std::string refusal = MeltParameterRefusal(columns, "a material file"); !refusal.empty()) {
    return Text(refusal);
  }
  if (base.thermal && temperatureColumn) {
    return QStringLiteral(
        "a temperature column and a thermal model do not go together: the thermal file's inlet "
        "temperature is the melt's");
  }
  const std::vector<std::string> paths = WindowMaterials(window);
  ReadMaterials(base, paths);
  for (const std::string& path : paths) {
    const MaterialFiles::Entry* read = base.materials->Find(path);
    if (read->material == nullptr) return Text(read->problem);
    if (const std::string refusal = DensityRefusal(columns, read->material->material(), path); !refusal.empty()) {
      return Text(refusal);
    }
  }
  const bool given = !base.temperature.empty() && !base.thermal;
  GivePointsTheirTemperature(window, base, given ? std::optional(base.temperature) : std::nullopt);
  return {};
}

}  // namespace

OptimiseRunPanel::OptimiseRunPanel(QWidget* parent)
    : RunPanel({.run = QStringLiteral("Optimise"),
                .runTip = QStringLiteral("Search the bounds for the most even die, starting from the page's die"),
                .stopTip = QStringLiteral("End the search with the best feasible die so far"),
                .saveTip = QStringLiteral("Every die tried, as tarnivel-batch --optimise ... --csv writes them"),
                .progressFormat = QStringLiteral("%v of at most %m dies")},
               parent) {
  auto* controls = new QVBoxLayout;
  for (int k = 0; k < kOptimiseRows; ++k) controls->addWidget(buildRow(k));
  setParameter(0, QStringLiteral("TaperGamma"), QStringLiteral("-0.5:1.5"));
  setParameter(1, QStringLiteral("Lend1"), QStringLiteral("1:3"));
  setParameter(2, QStringLiteral("A2"), QStringLiteral("2:4"), false);
  setParameter(3, QStringLiteral("H1"), QStringLiteral("0.035:0.045"), false);
  controls->addWidget(buildSettings());
  controls->addWidget(buildWindowRow());

  savePoints_ = new QPushButton(QStringLiteral("Save Points CSV..."));
  savePoints_->setToolTip(
      QStringLiteral("Each die's figures at every point, as tarnivel-batch --points-csv writes them"));
  savePoints_->setEnabled(false);
  addControls(controls, {savePoints_});

  pages_ = new QTabWidget;
  pages_->setDocumentMode(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(pages_, 1);

  connect(evaluate_, &QPushButton::clicked, this, &OptimiseRunPanel::evaluateAsked);
  connect(save_, &QPushButton::clicked, this, [this] {
    saveDialog(QStringLiteral("the run"), QStringLiteral("run.csv"),
               [this](const QString& path, QString& error) { return saveCsv(path, error); });
  });
  connect(savePoints_, &QPushButton::clicked, this, [this] {
    saveDialog(QStringLiteral("the points"), QStringLiteral("points.csv"),
               [this](const QString& path, QString& error) { return savePointsCsv(path, error); });
  });
  connect(&watcher_, &QFutureWatcher<optimise::Result>::finished, this, &OptimiseRunPanel::done);
  connect(&evaluation_, &QFutureWatcher<WindowEvaluation>::finished, this, &OptimiseRunPanel::windowEvaluated);
  connect(&overWindow_, &QFutureWatcher<optimise::WindowOptimisation>::finished, this,
          &OptimiseRunPanel::windowOptimised);
  connect(&drawTimer_, &QTimer::timeout, this, &OptimiseRunPanel::flush);
}

OptimiseRunPanel::~OptimiseRunPanel() {
  stopAsked_ = true;
  watcher_.waitForFinished();
  evaluation_.waitForFinished();
  overWindow_.waitForFinished();
}

QWidget* OptimiseRunPanel::buildRow(int k) {
  ParameterControls& r = rows_[static_cast<std::size_t>(k)];
  r.on = new QCheckBox(k == 0 ? QStringLiteral("Vary") : QStringLiteral("and"));
  r.parameter = new QComboBox;
  for (int p = 0; p < kParameterCount; ++p) r.parameter->addItem(NameOf(p));
  r.bounds = new QLineEdit;
  r.bounds->setPlaceholderText(QStringLiteral("FROM:TO"));
  r.bounds->setToolTip(QStringLiteral("The bounds of the search, FROM:TO (FROM below TO, the die's value inside)"));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(r.on);
  row->addWidget(r.parameter);
  row->addWidget(new QLabel(QStringLiteral("within")));
  row->addWidget(r.bounds);
  row->addStretch(1);
  return LaidOut(row);
}

QWidget* OptimiseRunPanel::buildSettings() {
  objective_ = new QComboBox;
  for (const optimise::Objective o : {optimise::Objective::Uniformity, optimise::Objective::MaxDeviation,
                                      optimise::Objective::WorstUniformity, optimise::Objective::MeanUniformity}) {
    objective_->addItem(Text(optimise::ObjectiveName(o)));
  }
  pressureLimit_ = new QLineEdit;
  pressureLimit_->setPlaceholderText(QStringLiteral("none"));
  pressureLimit_->setToolTip(QStringLiteral("The highest entrance pressure a die may have, in MPa"));
  maxEvaluations_ = new QSpinBox;
  maxEvaluations_->setRange(optimise::kMinEvaluations, 1000000);
  maxEvaluations_->setValue(optimise::kDefaultMaxEvaluations);
  threads_ = new QSpinBox;
  threads_->setRange(1, 1024);
  threads_->setValue(DefaultThreadCount());
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(QStringLiteral("Objective")));
  row->addWidget(objective_);
  row->addWidget(new QLabel(QStringLiteral("pressure limit (MPa)")));
  row->addWidget(pressureLimit_);
  row->addWidget(new QLabel(QStringLiteral("at most")));
  row->addWidget(maxEvaluations_);
  row->addWidget(new QLabel(QStringLiteral("dies, on")));
  row->addWidget(threads_);
  row->addWidget(new QLabel(QStringLiteral("threads")));
  row->addStretch(1);
  return LaidOut(row);
}

QWidget* OptimiseRunPanel::buildWindowRow() {
  windowFile_ = new QLineEdit;
  windowFile_->setPlaceholderText(QStringLiteral("none: the die's own operating point"));
  windowFile_->setToolTip(QStringLiteral("An operating window, as tarnivel-batch --window reads it"));
  auto* browse = new QPushButton(QStringLiteral("Browse..."));
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open an operating window"), QString(),
                                                      QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (!path.isEmpty()) windowFile_->setText(path);
  });
  evaluate_ = new QPushButton(QStringLiteral("Evaluate over the window"));
  evaluate_->setToolTip(QStringLiteral("Solve the page's die at every point of the window"));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(QStringLiteral("Operating window")));
  row->addWidget(windowFile_, 1);
  row->addWidget(browse);
  row->addWidget(evaluate_);
  return LaidOut(row);
}

void OptimiseRunPanel::setParameter(int k, const QString& name, const QString& bounds, bool on) {
  ParameterControls& r = rows_[static_cast<std::size_t>(k)];
  r.on->setChecked(on);
  r.parameter->setCurrentIndex(r.parameter->findText(name));
  r.bounds->setText(bounds);
}

void OptimiseRunPanel::refuse(const QString& error, QLineEdit* field) {
  if (field != nullptr) field->setStyleSheet(QString::fromLatin1(kUnreadableStyle));
  message_->setText(error);
}

// The ticked rows as the optimiser's varied parameters, each checked as the
// batch checks --optimise NAME=FROM:TO; the first fault marks its field.
std::optional<std::vector<optimise::VariedParameter>> OptimiseRunPanel::variedOf(const FieldTexts& base,
                                                                                 QString& error) {
  std::vector<optimise::VariedParameter> varied;
  for (const ParameterControls& r : rows_) {
    r.bounds->setStyleSheet(QString());
    if (!r.on->isChecked()) continue;
    optimise::VariedParameter v;
    v.parameter = r.parameter->currentIndex();
    const QString name = NameOf(v.parameter);
    const QString text = r.bounds->text().trimmed();
    const QStringList parts = text.split(QLatin1Char(':'));
    const std::optional<double> from = parts.size() == 2 ? NumberOf(parts[0]) : std::nullopt;
    const std::optional<double> to = parts.size() == 2 ? NumberOf(parts[1]) : std::nullopt;
    if (parts.size() != 2) {
      error = QStringLiteral("%1: the bounds \"%2\" are not FROM:TO").arg(name, text);
    } else if (!from || !to) {
      error = QStringLiteral("%1: %2 \"%3\" is not a number")
                  .arg(name, from ? QStringLiteral("TO") : QStringLiteral("FROM"), from ? parts[1] : parts[0]);
    } else if (!optimise::IsSearchableRange(*from, *to)) {
      error = QStringLiteral("%1: the bounds %2 are not a range (FROM must be below TO)").arg(name, text);
    } else if (!base.material.empty() && IsMeltParameter(v.parameter)) {
      error = QStringLiteral("%1: %2").arg(name, QString::fromLatin1(kMeltParametersFromFile));
    } else {
      v.from = *from;
      v.to = *to;
      error = Text(optimise::StartOutsideBounds(base.parameters[static_cast<std::size_t>(v.parameter)], v));
    }
    for (const optimise::VariedParameter& other : varied) {
      if (error.isEmpty() && other.parameter == v.parameter) error = QStringLiteral("%1 is varied twice").arg(name);
    }
    if (!error.isEmpty()) {
      refuse(error, r.bounds);
      return std::nullopt;
    }
    varied.push_back(v);
  }
  if (varied.empty()) {
    refuse(error = QStringLiteral("tick a parameter to vary"), nullptr);
    return std::nullopt;
  }
  std::vector<int> parameters;
  std::vector<double> widths;
  for (const optimise::VariedParameter& v : varied) {
    parameters.push_back(v.parameter);
    if (v.parameter == FindParameter("W")) widths.insert(widths.end(), {v.from, v.to});
  }
  if (error = DieBodyRefusal(base, parameters, widths); !error.isEmpty()) {
    refuse(error, nullptr);
    return std::nullopt;
  }
  return std::make_optional(std::move(varied));
}

std::optional<optimise::Settings> OptimiseRunPanel::settingsOf(QString& error) {
  optimise::Settings settings;
  settings.objective = *optimise::ParseObjective(objective_->currentText().toStdString());
  settings.maxEvaluations = maxEvaluations_->value();
  settings.threads = threads_->value();
  settings.stop = &stopAsked_;
  pressureLimit_->setStyleSheet(QString());
  const QString limitText = pressureLimit_->text().trimmed();
  if (!limitText.isEmpty()) {
    const std::optional<double> limit = NumberOf(limitText);
    if (!limit || !(*limit > 0) || !std::isfinite(*limit)) {
      refuse(error = QStringLiteral("the pressure limit must be a number of MPa above 0, got \"%1\"").arg(limitText),
             pressureLimit_);
      return std::nullopt;
    }
    settings.maxPressureMPa = *limit;
  }
  return settings;
}

bool OptimiseRunPanel::dieTextsReadable(const FieldTexts& base) {
  for (int k = 0; k < kParameterCount; ++k) {
    if (!TryTextToFloat(base.parameters[static_cast<std::size_t>(k)])) {
      refuse(QStringLiteral("the die's %1 is not a number").arg(NameOf(k)), nullptr);
      return false;
    }
  }
  return true;
}

// The window file of the field, read and checked as the batch checks its
// --window file; none when the field is empty.
bool OptimiseRunPanel::readWindow(const std::vector<optimise::VariedParameter>& varied, FieldTexts& base) {
  window_.reset();
  windowFile_->setStyleSheet(QString());
  const QString path = windowFile_->text().trimmed();
  if (path.isEmpty()) return true;
  OperatingWindow window = ReadOperatingWindow(path.toStdString());
  std::vector<int> optimised;
  for (const optimise::VariedParameter& v : varied) optimised.push_back(v.parameter);
  QString error = Text(window.error);
  if (error.isEmpty()) error = Text(WindowClash(window, optimised, "the bounds"));
  if (error.isEmpty()) error = WindowMeltProblem(window, base);
  if (error.isEmpty()) {
    std::vector<double> widths;  // the points' own, as the batch checks them
    for (const Scenario& point : window.points) {
      for (const auto& [k, text] : point.parameters) {
        const std::optional<double> W = k == FindParameter("W") ? TryTextToFloat(text) : std::nullopt;
        if (W) widths.push_back(*W);
      }
    }
    error = DieBodyRefusal(base, window.parameters, widths);
  }
  if (!error.isEmpty()) {
    refuse(error, windowFile_);
    return false;
  }
  window_ = std::move(window);
  return true;
}

bool OptimiseRunPanel::run(const FieldTexts& die, SolveMode mode) {
  if (running() || !dieTextsReadable(die)) return false;
  QString error;
  FieldTexts base = die;  // with the window's material files
  std::optional<std::vector<optimise::VariedParameter>> varied = variedOf(base, error);
  std::optional<optimise::Settings> settings = varied ? settingsOf(error) : std::nullopt;
  if (!settings || !readWindow(*varied, base)) return false;
  const bool overWindow = window_.has_value();
  if (optimise::IsWindowObjective(settings->objective) != overWindow) {
    refuse(overWindow
               ? QStringLiteral("over a window the objective is worst-uniformity or mean-uniformity")
               : QStringLiteral("%1 is an objective over a window: open a window file").arg(objective_->currentText()),
           nullptr);
    return false;
  }
  const bool material = overWindow ? WindowUsesMaterial(*window_, base) : !base.material.empty();
  if (!csv_.start(optimise::TraceCsvHeader(*varied, mode, overWindow, base.dieBody != nullptr, material), error)) {
    refuse(error, nullptr);
    return false;
  }
  varied_ = std::move(*varied);
  if (overWindow) {
    startOverWindow(base, mode, *settings);
  } else {
    start(base, mode, *settings);
  }
  return true;
}

bool OptimiseRunPanel::evaluateWindow(const FieldTexts& die, SolveMode mode) {
  FieldTexts base = die;  // with the window's material files
  if (running() || !dieTextsReadable(base) || !readWindow({}, base)) return false;
  if (!window_) {
    refuse(QStringLiteral("open a window file to evaluate the die over"), windowFile_);
    return false;
  }
  varied_.clear();
  starting(base, mode, QStringLiteral("Solving the die at %1 points...").arg(window_->points.size()), 0);
  evaluation_.setFuture(QtConcurrent::run([base, window = *window_, mode, threads = threads_->value(), this] {
    return EvaluateWindow(base, window, mode, threads, &stopAsked_);
  }));
  return true;
}

// What every run starts with: the controls of a running search, its page
// gone, the progress bar up to `maximum` (0: busy, no count).
void OptimiseRunPanel::starting(const FieldTexts& base, SolveMode mode, const QString& message, int maximum) {
  base_ = base;
  mode_ = mode;
  result_.reset();
  finished_ = 0;
  runStarted(maximum, message, {evaluate_, savePoints_});
  pages_->clear();
  delete page_;
  delete pointsPage_;
  page_ = pointsPage_ = nullptr;
}

// A page of one of the run's CSVs; its dies open on pages of their own.
StudyPage* OptimiseRunPanel::newPage(const QString& path, const QString& tab) {
  auto* page = new StudyPage(path);
  page->setBaseDie(base_);
  connect(page, &StudyPage::dieRequested, this, [this, page](std::size_t row) {
    emit dieRequested(page->rowTexts(row), mode_,
                      QStringLiteral("row %1 of the run").arg(page->table().caseNumbers[row], 0, 'g', 15));
  });
  pages_->addTab(page, tab);
  return page;
}

// The page of the dies tried, drawn across the bounds searched.
StudyPage* OptimiseRunPanel::newTracePage() {
  StudyPage* page = newPage(csv_.path(), QStringLiteral("Dies tried"));
  std::vector<std::pair<double, double>> bounds;
  for (const optimise::VariedParameter& v : varied_) bounds.emplace_back(v.from, v.to);
  page->setTraceBounds(std::move(bounds));
  return page;
}

void OptimiseRunPanel::start(const FieldTexts& base, SolveMode mode, const optimise::Settings& given) {
  starting(base, mode,
           QStringLiteral("Optimising %1 parameters on %2 threads...").arg(varied_.size()).arg(given.threads),
           given.maxEvaluations);
  page_ = newTracePage();
  optimise::Settings settings = given;
  settings.resolution = optimise::ResolutionOf(mode);
  optimise::Callbacks callbacks;
  const bool material = !base.material.empty(), dieBody = base.dieBody != nullptr;
  callbacks.onEvaluation = [this, mode, dieBody, material](const optimise::Point& p) {
    csv_.append(optimise::TraceCsvRow(p, nullptr, mode, dieBody, material));
    finished_ = p.number;
  };
  watcher_.setFuture(QtConcurrent::run([base, varied = varied_, settings, mode, callbacks] {
    return optimise::Optimise(base, varied, settings, optimise::CaseEvaluator(mode), callbacks);
  }));
  drawTimer_.setInterval(kDrawMilliseconds);
  drawTimer_.start();
}

// The batch's window optimisation: the die at the first point alone, for
// comparison, then over the window; the trace is the latter's.
void OptimiseRunPanel::startOverWindow(const FieldTexts& base, SolveMode mode, const optimise::Settings& given) {
  const int single = optimise::kDefaultMaxEvaluations;
  starting(base, mode,
           QStringLiteral("Optimising %1 parameters over %2 points...").arg(varied_.size()).arg(window_->points.size()),
           single + given.maxEvaluations);
  page_ = newTracePage();
  optimise::Settings settings = given;
  settings.resolution = optimise::ResolutionOf(mode);
  const bool material = WindowUsesMaterial(*window_, base), dieBody = base.dieBody != nullptr;
  optimise::Callbacks singleCallbacks;
  singleCallbacks.onEvaluation = [this](const optimise::Point& p) { finished_ = p.number; };
  optimise::Callbacks callbacks;
  callbacks.onEvaluation = [this, mode, dieBody, material, single](const optimise::Point& p) {
    csv_.append(optimise::TraceCsvRow(p, &*window_, mode, dieBody, material));
    finished_ = single + p.number;
  };
  overWindow_.setFuture(QtConcurrent::run(
      [base, window = &*window_, varied = varied_, settings, mode, single, callbacks, singleCallbacks] {
        return optimise::OptimiseOverWindow(base, *window, varied, settings, mode, single, callbacks, singleCallbacks);
      }));
  drawTimer_.setInterval(kDrawMilliseconds);
  drawTimer_.start();
}

bool OptimiseRunPanel::running() const {
  return watcher_.isRunning() || evaluation_.isRunning() || overWindow_.isRunning() || drawTimer_.isActive();
}

void OptimiseRunPanel::flush() { flushRows(csv_, *page_, std::min(finished_.load(), progress_->maximum())); }

QString OptimiseRunPanel::outcomeText(const optimise::Result& result) const {
  QString text = QStringLiteral("%1 dies tried (%2 infeasible) in %3 s. ")
                     .arg(result.evaluations)
                     .arg(result.infeasible)
                     .arg(result.seconds, 0, 'f', 2);
  if (!result.anyFeasible) {
    return text +
           (result.status == optimise::Result::Status::Interrupted
                ? QStringLiteral("Stopped: no feasible point so far.")
                : QStringLiteral("No feasible point: none of the dies tried within the bounds solved%1.")
                      .arg(!pressureLimit_->text().trimmed().isEmpty() ? QStringLiteral(" within the pressure limit")
                                                                       : QString()));
  }
  const optimise::Evaluation& e = result.optimum.evaluation;
  QString texts;
  for (std::size_t k = 0; k < varied_.size(); ++k) {
    texts += QStringLiteral("%1%2 %3").arg(k == 0 ? QString() : QStringLiteral(", "), NameOf(varied_[k].parameter),
                                           Text(result.optimum.texts[k]));
  }
  text += result.status == optimise::Result::Status::Interrupted
              ? QStringLiteral("Stopped: the best feasible die so far")
              : QStringLiteral("The optimum");
  return text + QStringLiteral(" (%1): U = %2, max |Q_DIFF2| = %3 %, entrance pressure %4 MPa.")
                    .arg(texts)
                    .arg(e.uniformity, 0, 'f', 10)
                    .arg(e.largestDeviationPct(), 0, 'f', 6)
                    .arg(e.entrancePressureMPa, 0, 'f', 6);
}

// The last rows are drawn and the controls are free again.
void OptimiseRunPanel::ended(const QString& message) {
  drawTimer_.stop();
  if (page_ != nullptr) flush();
  runEnded(message, page_ != nullptr, {evaluate_});
  savePoints_->setEnabled(pointsPage_ != nullptr);
  emit finished();
}

// The optimum (or the best die so far) opens on a page of its own.
void OptimiseRunPanel::done() { searchEnded(watcher_.result()); }

void OptimiseRunPanel::searchEnded(const optimise::Result& result) {
  result_ = result;
  progress_->setRange(0, result_->evaluations);
  progress_->setValue(result_->evaluations);
  ended(outcomeText(*result_));
  if (result_->anyFeasible) {
    const bool stopped = result_->status == optimise::Result::Status::Interrupted;
    emit dieRequested(optimise::TextsWith(base_, varied_, result_->optimum.texts), mode_,
                      stopped ? QStringLiteral("best die so far") : QStringLiteral("optimum"));
  }
}

// A window's figures are judged over all its points: a part of them would
// read as a whole window, so a stopped evaluation keeps no file, as the
// batch's does not.
void OptimiseRunPanel::windowEvaluated() {
  const WindowEvaluation evaluation = evaluation_.result();
  progress_->setRange(0, 1);
  progress_->setValue(evaluation.complete ? 1 : 0);
  if (!evaluation.complete) {
    ended(QStringLiteral("Stopped: not every point was solved; nothing is kept."));
    return;
  }
  const OperatingWindow& window = *window_;
  std::string rows = WindowCsvHeader(window, base_, mode_);
  for (std::size_t k = 0; k < evaluation.points.size(); ++k) {
    rows += WindowCsvRow(window, base_, k, evaluation.points[k], mode_);
  }
  QString error;
  if (!csv_.start(rows, error) ||
      !points_.start(WindowPointsCsvHeader(window, base_, mode_) +
                         WindowPointsCsvRows(window, base_, kWindowDieGiven, evaluation.points, mode_),
                     error)) {
    ended(error);
    return;
  }
  pointsPage_ = newPage(points_.path(), QStringLiteral("Over the window"));
  const WindowSummary& w = evaluation.summary;
  ended(w.allSolved ? QStringLiteral("Worst point %1: U = %2; weighted mean U = %3; spread %4; highest entrance "
                                     "pressure %5 MPa.")
                          .arg(Text(window.points[w.worstPoint].label))
                          .arg(w.worstUniformity, 0, 'f', 10)
                          .arg(w.meanUniformity, 0, 'f', 10)
                          .arg(w.spread, 0, 'e', 4)
                          .arg(w.maxPressureMPa, 0, 'f', 6)
                    : QStringLiteral("Point %1 does not solve: the die has no worst U over the window.")
                          .arg(Text(window.points[w.worstPoint].label)));
}

// The start, the optimum at the first point alone and the window optimum at
// every point, as the batch's --points-csv holds them.
void OptimiseRunPanel::windowOptimised() {
  const optimise::WindowOptimisation run = overWindow_.result();
  const std::pair<std::string_view, const optimise::WindowDesign*> designs[] = {
      {kWindowDieStart, &run.start},
      {kWindowDiePointOptimum, &run.singleOptimum},
      {kWindowDieWindowOptimum, &run.windowOptimum}};
  std::vector<int> varied;
  std::string rows;
  for (const auto& [die, design] : designs) {
    if (!design->found || !design->evaluation.complete) continue;
    if (rows.empty()) {
      for (const optimise::VariedParameter& v : varied_) varied.push_back(v.parameter);
    }
    rows += WindowPointsCsvRows(*window_, base_, die, design->evaluation.points, mode_, design->texts);
  }
  QString error;
  if (points_.start(WindowPointsCsvHeader(*window_, base_, mode_, varied) + rows, error)) {
    pointsPage_ = newPage(points_.path(), QStringLiteral("Over the window"));
  }
  searchEnded(run.window);
}

bool OptimiseRunPanel::saveCsv(const QString& path, QString& error) const { return csv_.save(path, error); }

bool OptimiseRunPanel::savePointsCsv(const QString& path, QString& error) const {
  if (pointsPage_ == nullptr) {
    error = QStringLiteral("no window has run");
    return false;
  }
  return points_.save(path, error);
}

}  // namespace tarnivel
