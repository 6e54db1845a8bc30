#include "viewer/StudyRunPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "charts/Charts.h"
#include "solver/NumberText.h"
#include "study/CaseMaterial.h"
#include "study/SolvedDie.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"
#include "study/WorkerPool.h"
#include "viewer/StudyPage.h"
#include "viewer/ViewParts.h"

namespace tarnivel {

namespace {

// The entries of an axis's menu: the parameters by index, then the melt temperature.
constexpr int kTemperatureEntry = kParameterCount;

QString EntryName(int entry) {
  return entry == kTemperatureEntry ? QStringLiteral("temperature")
                                    : Text(kParameters[static_cast<std::size_t>(entry)].name);
}

}  // namespace

StudyRunPanel::StudyRunPanel(QWidget* parent)
    : RunPanel({.run = QStringLiteral("Run Study"),
                .runTip = QStringLiteral("Solve the die at every point of the grid, on every core"),
                .stopTip = QString(),
                .saveTip = QStringLiteral("The study's rows, as tarnivel-batch --sweep ... --csv writes them"),
                .progressFormat = QStringLiteral("%v of %m cases")},
               parent) {
  auto* controls = new QVBoxLayout;
  controls->addWidget(buildAxis(0));
  controls->addWidget(buildAxis(1));
  setAxis(0, QStringLiteral("TaperGamma"), QStringLiteral("-0.5"), QStringLiteral("1.5"), 30);
  setAxis(1, QStringLiteral("Lend1"), QStringLiteral("1"), QStringLiteral("3"), 30);
  pageBox_ = layOutAbovePage(controls);

  connect(save_, &QPushButton::clicked, this, [this] {
    saveDialog(QStringLiteral("the study"), QStringLiteral("study.csv"),
               [this](const QString& path, QString& error) { return saveCsv(path, error); });
  });
  connect(&watcher_, &QFutureWatcher<void>::finished, this, &StudyRunPanel::done);
  connect(&drawTimer_, &QTimer::timeout, this, &StudyRunPanel::flush);
}

StudyRunPanel::~StudyRunPanel() {
  stopAsked_ = true;
  watcher_.waitForFinished();
}

QWidget* StudyRunPanel::buildAxis(int k) {
  AxisControls& a = axes_[static_cast<std::size_t>(k)];
  a.on = new QCheckBox(k == 0 ? QStringLiteral("Sweep") : QStringLiteral("and"));
  a.on->setChecked(true);
  a.on->setEnabled(k == 1);  // the first axis is always swept
  a.parameter = new QComboBox;
  for (int entry = 0; entry <= kTemperatureEntry; ++entry) a.parameter->addItem(EntryName(entry));
  a.from = new QLineEdit;
  a.to = new QLineEdit;
  a.count = new QSpinBox;
  a.count->setRange(1, 1000);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(a.on);
  row->addWidget(a.parameter);
  row->addWidget(new QLabel(QStringLiteral("from")));
  row->addWidget(a.from);
  row->addWidget(new QLabel(QStringLiteral("to")));
  row->addWidget(a.to);
  row->addWidget(new QLabel(QStringLiteral("values")));
  row->addWidget(a.count);
  row->addStretch(1);
  return LaidOut(row);
}

void StudyRunPanel::setAxis(int k, const QString& name, const QString& from, const QString& to, int count) {
  AxisControls& a = axes_[static_cast<std::size_t>(k)];
  a.parameter->setCurrentIndex(a.parameter->findText(name));
  a.from->setText(from);
  a.to->setText(to);
  a.count->setValue(count);
}

// The grid of the ticked axes, the first one varying slowest, as the batch's
// --sweep options make it.
std::unique_ptr<SweepPlan> StudyRunPanel::planOf(const FieldTexts& base, QString& error) const {
  std::vector<SweepAxis> axes;
  for (const AxisControls& a : axes_) {
    if (!a.on->isChecked()) continue;
    const int entry = a.parameter->currentIndex();
    const QString name = EntryName(entry);
    SweepAxis axis;
    axis.parameter = entry == kTemperatureEntry ? kTemperatureColumn : entry;
    const std::optional<double> from = TryTextToFloat(a.from->text().trimmed().toStdString());
    const std::optional<double> to = TryTextToFloat(a.to->text().trimmed().toStdString());
    if (!from || !to) {
      error =
          QStringLiteral("%1: %2 \"%3\" is not a number")
              .arg(name, from ? QStringLiteral("to") : QStringLiteral("from"), from ? a.to->text() : a.from->text());
      return nullptr;
    }
    axis.from = *from;
    axis.to = *to;
    axis.count = a.count->value();
    if (const std::string why = AxisRangeError(axis); !why.empty()) {
      error = QStringLiteral("%1: %2").arg(name, QString::fromStdString(why));
      return nullptr;
    }
    if (base.material.empty() ? axis.parameter == kTemperatureColumn : IsMeltParameter(axis.parameter)) {
      error = base.material.empty()
                  ? QStringLiteral("temperature: the melt temperature is swept with a material file only")
                  : QStringLiteral("%1: %2").arg(name, QString::fromLatin1(kMeltParametersFromFile));
      return nullptr;
    }
    if (base.thermal && axis.parameter == kTemperatureColumn) {
      error = QStringLiteral("temperature: with a thermal model the melt enters at its inlet_temperature_C");
      return nullptr;
    }
    for (const SweepAxis& other : axes) {
      if (other.parameter == axis.parameter) {
        error = QStringLiteral("%1 is swept twice").arg(name);
        return nullptr;
      }
    }
    axes.push_back(axis);
  }
  std::vector<int> varied;
  std::vector<double> widths;
  for (const SweepAxis& axis : axes) {
    varied.push_back(axis.parameter);
    if (axis.parameter == FindParameter("W")) widths.insert(widths.end(), {axis.from, axis.to});
  }
  if (error = DieBodyRefusal(base, varied, widths); !error.isEmpty()) return nullptr;
  return std::make_unique<SweepPlan>(base, std::move(axes));
}

bool StudyRunPanel::run(const FieldTexts& base, SolveMode mode) {
  if (running()) return false;
  QString error;
  std::unique_ptr<SweepPlan> plan = planOf(base, error);
  if (plan == nullptr || !csv_.start(CsvHeader(*plan, mode), error)) {
    message_->setText(error);
    return false;
  }
  plan_ = std::move(plan);
  mode_ = mode;
  total_ = plan_->caseCount();
  finished_ = 0;
  runStarted(static_cast<int>(total_),
             QStringLiteral("Running %1 cases on %2 threads...").arg(total_).arg(DefaultThreadCount()));

  delete page_;
  page_ = new StudyPage(csv_.path());
  page_->setBaseDie(plan_->base());
  page_->reserveRows(total_);
  connect(page_, &StudyPage::dieRequested, this, [this](std::size_t row) {
    const StudyTable& t = page_->table();
    emit dieRequested(page_->rowTexts(row), mode_,
                      QStringLiteral("case %1 of the study").arg(t.caseNumbers[row], 0, 'g', 15));
  });
  pageBox_->addWidget(page_, 1);

  StudySettings settings;
  settings.threads = DefaultThreadCount();
  settings.mode = mode;
  settings.stop = &stopAsked_;
  settings.onRow = [this](std::size_t k, const CaseResult& result) {
    csv_.append(CsvRow(*plan_, k, result, mode_));
    return true;
  };
  settings.onProgress = [this](std::size_t finished, std::size_t) { finished_ = finished; };
  settings.onWorkerStart = RunBelowTheWindow;
  watcher_.setFuture(QtConcurrent::run([plan = plan_.get(), settings] { RunSweep(*plan, settings); }));
  drawTimer_.setInterval(kDrawMilliseconds);
  drawTimer_.start();
  return true;
}

bool StudyRunPanel::running() const { return watcher_.isRunning() || drawTimer_.isActive(); }

// The rows made since the last time go to the file, and the page reads it
// again: the map fills as the cases finish.
void StudyRunPanel::flush() { flushRows(csv_, *page_, static_cast<int>(finished_.load())); }

void StudyRunPanel::done() {
  drawTimer_.stop();
  flush();
  const std::size_t rows = page_->table().rows;
  finished_ = rows;
  progress_->setValue(static_cast<int>(rows));
  runEnded(rows == total_ ? QStringLiteral("%1 cases solved.").arg(total_)
                          : QStringLiteral("Stopped: %1 of %2 cases solved.").arg(rows).arg(total_),
           true);
  emit finished();
}

bool StudyRunPanel::saveCsv(const QString& path, QString& error) const { return csv_.save(path, error); }

}  // namespace tarnivel
