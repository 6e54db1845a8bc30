#include "viewer/TolerancePanel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <charconv>
#include <limits>

#include "solver/NumberText.h"
#include "study/SensitivityStudy.h"
#include "study/StudyCsv.h"
#include "study/ToleranceStudy.h"
#include "study/WorkerPool.h"
#include "viewer/StudyPage.h"
#include "viewer/ViewParts.h"

namespace tarnivel {

namespace {

// The tolerance of one line, NAME=DELTA or NAME=DELTA%, as the batch reads
// its --tolerance; nothing with the reason.
std::optional<Tolerance> ToleranceOf(const QString& line, QString& error) {
  const qsizetype equals = line.indexOf(QLatin1Char('='));
  if (equals <= 0) {
    error = QStringLiteral("\"%1\" is not NAME=DELTA").arg(line);
    return std::nullopt;
  }
  const QString name = line.left(equals).trimmed();
  Tolerance tolerance;
  tolerance.parameter = ToleranceParameterOf(name.toStdString());
  if (tolerance.parameter < 0) {
    error = QStringLiteral("%1 is not a parameter of the die, the temperature or a key of a material law").arg(name);
    return std::nullopt;
  }
  const QString deltaText = line.mid(equals + 1).trimmed();
  const bool relative = deltaText.endsWith(QLatin1Char('%'));
  const std::optional<double> delta = TryTextToFloat((relative ? deltaText.chopped(1) : deltaText).toStdString());
  if (!delta || !(*delta >= 0.0) || !std::isfinite(*delta)) {
    error = QStringLiteral("%1: DELTA must be a number of at least 0, got \"%2\"").arg(name, deltaText);
    return std::nullopt;
  }
  (relative ? tolerance.relative : tolerance.delta) = relative ? *delta / 100.0 : *delta;
  return tolerance;
}

}  // namespace

TolerancePanel::TolerancePanel(QWidget* parent)
    : RunPanel({.run = QStringLiteral("Run Tolerance Study"),
                .runTip = QStringLiteral("Solve the drawn dies on every core"),
                .stopTip = QString(),
                .saveTip = QStringLiteral("The dies drawn, as tarnivel-batch --tolerance ... --csv writes them"),
                .progressFormat = QStringLiteral("%v of %m dies")},
               parent) {
  auto* controls = new QVBoxLayout;
  controls->addWidget(buildSettings());
  pageBox_ = layOutAbovePage(controls);

  connect(save_, &QPushButton::clicked, this, [this] {
    saveDialog(QStringLiteral("the tolerance study"), QStringLiteral("tolerance.csv"),
               [this](const QString& path, QString& error) { return saveCsv(path, error); });
  });
  connect(&watcher_, &QFutureWatcher<void>::finished, this, &TolerancePanel::done);
  connect(&drawTimer_, &QTimer::timeout, this, &TolerancePanel::flush);
}

TolerancePanel::~TolerancePanel() {
  stopAsked_ = true;
  watcher_.waitForFinished();
}

QWidget* TolerancePanel::buildSettings() {
  tolerances_ = new QPlainTextEdit(QStringLiteral("H1=0.0005\nH2=0.0005\nQin=5%"));
  tolerances_->setToolTip(QStringLiteral("One NAME=DELTA a line: the value +- DELTA, or +- DELTA % of it"));
  tolerances_->setMaximumHeight(tolerances_->fontMetrics().lineSpacing() * 5);
  samples_ = new QSpinBox;
  samples_->setRange(1, std::numeric_limits<int>::max());
  samples_->setValue(static_cast<int>(kDefaultToleranceSamples));
  seed_ = new QLineEdit(QString::number(kDefaultToleranceSeed));
  distribution_ = new QComboBox;
  for (const ToleranceDistribution d : {ToleranceDistribution::Uniform, ToleranceDistribution::Normal}) {
    distribution_->addItem(Text(DistributionName(d)));
  }
  distribution_->setToolTip(QStringLiteral("uniform: within +- DELTA; normal: DELTA is 3 standard deviations"));
  minUniformity_ = new QLineEdit;
  minUniformity_->setPlaceholderText(QStringLiteral("none"));
  minUniformity_->setToolTip(QStringLiteral("The dies below this U are counted"));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(QStringLiteral("Tolerances")));
  row->addWidget(tolerances_, 1);
  auto* grid = new QVBoxLayout;
  for (const auto& [label, widget] : std::initializer_list<std::pair<const char*, QWidget*>>{
           {"samples", samples_}, {"seed", seed_}, {"distribution", distribution_}, {"U limit", minUniformity_}}) {
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(QString::fromLatin1(label)));
    line->addWidget(widget);
    grid->addLayout(line);
  }
  row->addLayout(grid);
  return LaidOut(row);
}

bool TolerancePanel::refuse(const QString& error, QWidget* field) {
  if (field != nullptr) field->setStyleSheet(QString::fromLatin1(kUnreadableStyle));
  message_->setText(error);
  return false;
}

// The settings of the fields, each checked as the batch checks its option;
// the first fault marks its field.
std::optional<ToleranceSettings> TolerancePanel::settingsOf(QString& error) {
  for (QWidget* field : std::initializer_list<QWidget*>{tolerances_, seed_, minUniformity_}) field->setStyleSheet({});
  ToleranceSettings settings;
  for (const QString& line : tolerances_->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.trimmed().isEmpty()) continue;
    std::optional<Tolerance> tolerance = ToleranceOf(line.trimmed(), error);
    for (const Tolerance& given : settings.tolerances) {
      if (tolerance && given.parameter == tolerance->parameter) {
        error = QStringLiteral("%1 is given twice").arg(line.left(line.indexOf(QLatin1Char('='))).trimmed());
        tolerance.reset();
      }
    }
    if (!tolerance) return refuse(error, tolerances_), std::nullopt;
    settings.tolerances.push_back(*tolerance);
  }
  if (settings.tolerances.empty())
    return refuse(error = QStringLiteral("give a NAME=DELTA a line"), tolerances_), std::nullopt;
  settings.samples = static_cast<std::size_t>(samples_->value());
  const std::string seed = seed_->text().trimmed().toStdString();
  const auto [end, ec] = std::from_chars(seed.data(), seed.data() + seed.size(), settings.seed);
  if (seed.empty() || ec != std::errc() || end != seed.data() + seed.size()) {
    error =
        QStringLiteral("the seed must be a whole number from 0 to 18446744073709551615, got \"%1\"").arg(seed_->text());
    return refuse(error, seed_), std::nullopt;
  }
  settings.distribution = *ParseDistribution(distribution_->currentText().toStdString());
  minU_.reset();
  if (const QString limit = minUniformity_->text().trimmed(); !limit.isEmpty()) {
    minU_ = TryTextToFloat(limit.toStdString());
    if (!minU_) {
      error = QStringLiteral("the U limit \"%1\" is not a number").arg(limit);
      return refuse(error, minUniformity_), std::nullopt;
    }
  }
  return settings;
}

bool TolerancePanel::run(const FieldTexts& base, SolveMode mode) {
  if (running()) return false;
  // As the batch's --tolerance refuses --thermal.
  if (base.thermal) {
    return refuse(QStringLiteral("a tolerance study goes without a thermal model: a thermal model goes with one "
                                 "die, a study, an optimisation or a window"),
                  nullptr);
  }
  for (int k = 0; k < kParameterCount; ++k) {
    if (!TryTextToFloat(base.parameters[static_cast<std::size_t>(k)])) {
      return refuse(QStringLiteral("the die's %1 is not a number").arg(Text(kParameters[k].name)), nullptr);
    }
  }
  QString error;
  std::optional<ToleranceSettings> settings = settingsOf(error);
  if (!settings) return false;
  std::vector<int> varied;
  std::vector<double> widths;
  const std::optional<double> W = TryTextToFloat(base.parameters[static_cast<std::size_t>(FindParameter("W"))]);
  for (const Tolerance& t : settings->tolerances) {
    varied.push_back(t.parameter);
    if (t.parameter == FindParameter("W") && W) widths.push_back(*W - t.delta);
  }
  if (const QString refusal = DieBodyRefusal(base, varied, widths); !refusal.isEmpty()) {
    return refuse(refusal, tolerances_);
  }
  auto plan = std::make_unique<TolerancePlan>(base, *settings);
  if (!plan->error().empty()) return refuse(Text(plan->error()), tolerances_);
  if (!csv_.start(CsvHeader(*plan, mode), error)) return refuse(error, nullptr);
  plan_ = std::move(plan);
  mode_ = mode;
  total_ = plan_->caseCount();
  finished_ = 0;
  result_.reset();
  runStarted(static_cast<int>(total_),
             QStringLiteral("Solving %1 dies on %2 threads...").arg(total_).arg(DefaultThreadCount()));

  delete page_;
  page_ = new StudyPage(csv_.path());
  page_->setBaseDie(plan_->base());
  connect(page_, &StudyPage::dieRequested, this, [this](std::size_t row) {
    emit dieRequested(
        page_->rowTexts(row), mode_,
        QStringLiteral("sample %1 of the tolerance study").arg(page_->table().caseNumbers[row], 0, 'g', 15));
  });
  pageBox_->addWidget(page_, 1);

  StudySettings study;
  study.threads = DefaultThreadCount();
  study.mode = mode;
  study.stop = &stopAsked_;
  study.onRow = [this](std::size_t k, const CaseResult& result) {
    csv_.append(CsvRow(*plan_, k, result, mode_));
    return true;
  };
  study.onProgress = [this](std::size_t finished, std::size_t) { finished_ = finished; };
  watcher_.setFuture(QtConcurrent::run([this, study, minU = minU_] {
    result_ = std::make_unique<ToleranceStudyResult>(RunToleranceStudy(*plan_, study, minU));
  }));
  drawTimer_.start();
  return true;
}

bool TolerancePanel::running() const { return watcher_.isRunning() || drawTimer_.isActive(); }

void TolerancePanel::flush() { flushRows(csv_, *page_, static_cast<int>(finished_.load())); }

// The Monte Carlo's figures beside the nominal die's linear estimate of the same draws.
QString TolerancePanel::summaryText(const ToleranceStudyResult& result) const {
  if (!result.nominal.ok()) {
    return QStringLiteral("The nominal die gives no sensitivities: %1")
        .arg(Text(result.nominal.nominal.outcome != Outcome::Converged ? result.nominal.nominal.message
                                                                       : result.nominal.error));
  }
  if (!result.study.complete()) {
    return QStringLiteral("Stopped: %1 of %2 dies solved.").arg(result.study.rows).arg(result.study.total);
  }
  const ToleranceSummary& s = *result.summary;
  const auto figures = [](const ToleranceFigures& f) {
    return QStringLiteral("U min %1, P1 %2, P5 %3, median %4; entrance pressure P99 %5, max %6 MPa")
        .arg(f.uniformityMin, 0, 'f', 6)
        .arg(f.uniformityP1, 0, 'f', 6)
        .arg(f.uniformityP5, 0, 'f', 6)
        .arg(f.uniformityP50, 0, 'f', 6)
        .arg(f.pressureP99, 0, 'f', 6)
        .arg(f.pressureMax, 0, 'f', 6);
  };
  QString text = QStringLiteral("%1 of %2 dies solved. Monte Carlo: %3.<br>Linear estimate: %4.")
                     .arg(s.solved)
                     .arg(s.samples)
                     .arg(figures(s.monteCarlo), figures(s.linear));
  if (s.minUniformity) {
    text += QStringLiteral("<br>Below U %1: %2 dies (the linear estimate: %3).")
                .arg(*s.minUniformity, 0, 'g', 10)
                .arg(s.monteCarlo.below)
                .arg(s.linear.below);
  }
  return text;
}

void TolerancePanel::done() {
  drawTimer_.stop();
  flush();
  progress_->setValue(static_cast<int>(page_->table().rows));
  runEnded(summaryText(*result_), true);
  emit finished();
}

bool TolerancePanel::saveCsv(const QString& path, QString& error) const { return csv_.save(path, error); }

}  // namespace tarnivel
