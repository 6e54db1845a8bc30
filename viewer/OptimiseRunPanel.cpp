#include "viewer/OptimiseRunPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "optimise/WindowOptimiser.h"
#include "solver/NumberText.h"
#include "study/CaseMaterial.h"
#include "study/CsvText.h"
#include "study/WorkerPool.h"
#include "viewer/StudyPage.h"
#include "viewer/ViewParts.h"

namespace tarnivel {

namespace {

constexpr int kDrawMilliseconds = 100;

QString NameOf(int parameter) { return Text(kParameters[static_cast<std::size_t>(parameter)].name); }

std::optional<double> NumberOf(const QString& text) { return TryTextToFloat(text.trimmed().toStdString()); }

}  // namespace

OptimiseRunPanel::OptimiseRunPanel(QWidget* parent) : QWidget(parent) {
  auto* controls = new QVBoxLayout;
  for (int k = 0; k < kOptimiseRows; ++k) controls->addWidget(buildRow(k));
  setParameter(0, QStringLiteral("TaperGamma"), QStringLiteral("-0.5:1.5"));
  setParameter(1, QStringLiteral("Lend1"), QStringLiteral("1:3"));
  setParameter(2, QStringLiteral("A2"), QStringLiteral("2:4"), false);
  setParameter(3, QStringLiteral("H1"), QStringLiteral("0.035:0.045"), false);
  controls->addWidget(buildSettings());

  run_ = new QPushButton(QStringLiteral("Optimise"));
  run_->setToolTip(QStringLiteral("Search the bounds for the most even die, starting from the page's die"));
  stop_ = new QPushButton(QStringLiteral("Stop"));
  stop_->setToolTip(QStringLiteral("End the search with the best feasible die so far"));
  stop_->setEnabled(false);
  save_ = new QPushButton(QStringLiteral("Save CSV..."));
  save_->setToolTip(QStringLiteral("Every die tried, as tarnivel-batch --optimise ... --csv writes them"));
  save_->setEnabled(false);
  progress_ = new QProgressBar;
  progress_->setFormat(QStringLiteral("%v of at most %m dies"));
  progress_->setValue(0);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(run_);
  buttons->addWidget(stop_);
  buttons->addWidget(progress_, 1);
  buttons->addWidget(save_);
  controls->addLayout(buttons);
  message_ = new QLabel;
  message_->setWordWrap(true);
  controls->addWidget(message_);

  pageBox_ = new QVBoxLayout;
  pageBox_->setContentsMargins(0, 0, 0, 0);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addLayout(pageBox_, 1);

  connect(run_, &QPushButton::clicked, this, &OptimiseRunPanel::runAsked);
  connect(stop_, &QPushButton::clicked, this, &OptimiseRunPanel::stop);
  connect(save_, &QPushButton::clicked, this, &OptimiseRunPanel::saveDialog);
  connect(&watcher_, &QFutureWatcher<optimise::Result>::finished, this, &OptimiseRunPanel::done);
  connect(&drawTimer_, &QTimer::timeout, this, &OptimiseRunPanel::flush);
  drawTimer_.setInterval(kDrawMilliseconds);
}

OptimiseRunPanel::~OptimiseRunPanel() {
  stopAsked_ = true;
  watcher_.waitForFinished();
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
  for (const optimise::Objective o : {optimise::Objective::Uniformity, optimise::Objective::MaxDeviation}) {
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
  if (varied.empty()) refuse(error = QStringLiteral("tick a parameter to vary"), nullptr);
  return varied.empty() ? std::nullopt : std::make_optional(std::move(varied));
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

bool OptimiseRunPanel::run(const FieldTexts& base, SolveMode mode) {
  if (running()) return false;
  for (int k = 0; k < kParameterCount; ++k) {
    if (!TryTextToFloat(base.parameters[static_cast<std::size_t>(k)])) {
      refuse(QStringLiteral("the die's %1 is not a number").arg(NameOf(k)), nullptr);
      return false;
    }
  }
  QString error;
  std::optional<std::vector<optimise::VariedParameter>> varied = variedOf(base, error);
  std::optional<optimise::Settings> settings = varied ? settingsOf(error) : std::nullopt;
  if (!settings) return false;
  if (!csv_.start(optimise::TraceCsvHeader(*varied, mode, false, !base.material.empty()), error)) {
    refuse(error, nullptr);
    return false;
  }
  varied_ = std::move(*varied);
  start(base, mode, *settings);
  return true;
}

void OptimiseRunPanel::start(const FieldTexts& base, SolveMode mode, const optimise::Settings& given) {
  base_ = base;
  mode_ = mode;
  result_.reset();
  finished_ = 0;
  stopAsked_ = false;
  progress_->setRange(0, given.maxEvaluations);
  progress_->setValue(0);
  message_->setText(QStringLiteral("Optimising %1 parameters on %2 threads...").arg(varied_.size()).arg(given.threads));
  run_->setEnabled(false);
  stop_->setEnabled(true);
  save_->setEnabled(false);

  delete page_;
  page_ = new StudyPage(csv_.path());
  page_->setBaseDie(base_);
  connect(page_, &StudyPage::dieRequested, this, [this](std::size_t row) {
    emit dieRequested(page_->rowTexts(row), mode_,
                      QStringLiteral("die %1 tried").arg(page_->table().caseNumbers[row], 0, 'g', 15));
  });
  pageBox_->addWidget(page_, 1);

  optimise::Settings settings = given;
  settings.resolution = optimise::ResolutionOf(mode);
  optimise::Callbacks callbacks;
  const bool material = !base.material.empty();
  callbacks.onEvaluation = [this, mode, material](const optimise::Point& p) {
    csv_.append(optimise::TraceCsvRow(p, nullptr, mode, material));
    finished_ = p.number;
  };
  watcher_.setFuture(QtConcurrent::run([base, varied = varied_, settings, mode, callbacks] {
    return optimise::Optimise(base, varied, settings, optimise::CaseEvaluator(mode), callbacks);
  }));
  drawTimer_.setInterval(kDrawMilliseconds);
  drawTimer_.start();
}

void OptimiseRunPanel::stop() { stopAsked_ = true; }

bool OptimiseRunPanel::running() const { return watcher_.isRunning() || drawTimer_.isActive(); }

QString OptimiseRunPanel::messageText() const { return message_->text(); }

void OptimiseRunPanel::flush() {
  progress_->setValue(std::min(finished_.load(), progress_->maximum()));
  bool wrote = false;
  QString error;
  if (!csv_.flush(wrote, error)) {
    message_->setText(error);
    stopAsked_ = true;
    return;
  }
  if (!wrote) return;
  ReadAgainPaced(*page_, drawTimer_, kDrawMilliseconds);
  emit rowsDrawn();
}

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

// The last dies tried are drawn, and the optimum opens on a page of its own.
void OptimiseRunPanel::done() {
  drawTimer_.stop();
  result_ = watcher_.result();
  flush();
  progress_->setRange(0, result_->evaluations);
  progress_->setValue(result_->evaluations);
  message_->setText(outcomeText(*result_));
  run_->setEnabled(true);
  stop_->setEnabled(false);
  save_->setEnabled(true);
  emit finished();
  if (result_->anyFeasible) {
    const bool stopped = result_->status == optimise::Result::Status::Interrupted;
    emit dieRequested(optimise::TextsWith(base_, varied_, result_->optimum.texts), mode_,
                      stopped ? QStringLiteral("best die so far") : QStringLiteral("optimum"));
  }
}

bool OptimiseRunPanel::saveCsv(const QString& path, QString& error) const { return csv_.save(path, error); }

void OptimiseRunPanel::saveDialog() {
  const QString path =
      QFileDialog::getSaveFileName(this, QStringLiteral("Save the dies tried"), QStringLiteral("trace.csv"),
                                   QStringLiteral("CSV files (*.csv);;All files (*)"));
  QString error;
  if (!path.isEmpty() && !saveCsv(path, error)) {
    QMessageBox::warning(this, QStringLiteral("Save the dies tried"),
                         QStringLiteral("Cannot save the dies tried \"%1\": %2").arg(path, error));
  }
}

}  // namespace tarnivel
