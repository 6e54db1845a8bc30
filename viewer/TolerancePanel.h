// A tolerance study run from a die page: some of the die's parameters (or
// the melt's) drawn around their values, NAME=DELTA (DELTA in % of the value
// when it ends in %), uniformly or normally, from a seed; the samples are
// solved through the study layer's RunToleranceStudy on every core and
// written as the batch's --tolerance --csv writes them into a CSV beside the
// session, whose page draws the histograms as the dies finish.  Stop ends
// the run early (the rows finished stay, a prefix of the batch's); Save CSV
// writes the batch's bytes.
#pragma once

#include <QFutureWatcher>
#include <QString>
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

#include "solver/FieldTexts.h"
#include "solver/SolveMode.h"
#include "viewer/RunPanel.h"
#include "viewer/ScratchCsv.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QVBoxLayout;

namespace tarnivel {

class StudyPage;
// Not included: its kTemperatureColumn would meet the rheometer data's in
// the moc's one translation unit.
class TolerancePlan;
struct ToleranceSettings;
struct ToleranceStudyResult;

class TolerancePanel : public RunPanel {
  Q_OBJECT

 public:
  explicit TolerancePanel(QWidget* parent = nullptr);
  ~TolerancePanel() override;

  QPlainTextEdit* tolerances() const { return tolerances_; }  // NAME=DELTA, one a line
  QSpinBox* samples() const { return samples_; }
  QLineEdit* seed() const { return seed_; }
  QComboBox* distribution() const { return distribution_; }
  QLineEdit* minUniformity() const { return minUniformity_; }  // empty for none

  // Runs the study of `base` in `mode`; false with the reason (shown, the
  // field at fault marked) when the settings make no study.
  bool run(const FieldTexts& base, SolveMode mode);
  bool running() const;
  std::size_t finishedCases() const { return finished_.load(); }
  std::size_t totalCases() const { return total_; }
  bool saveCsv(const QString& path, QString& error) const;
  StudyPage* studyPage() const { return page_; }

 private:
  QWidget* buildSettings();
  std::optional<ToleranceSettings> settingsOf(QString& error);
  bool refuse(const QString& error, QWidget* field);
  void flush();
  void done();
  QString summaryText(const ToleranceStudyResult& result) const;

  QPlainTextEdit* tolerances_;
  QSpinBox* samples_;
  QLineEdit* seed_;
  QComboBox* distribution_;
  QLineEdit* minUniformity_;
  QVBoxLayout* pageBox_;
  StudyPage* page_ = nullptr;

  ScratchCsv csv_{QStringLiteral("tolerance.csv")};
  std::unique_ptr<TolerancePlan> plan_;
  SolveMode mode_ = SolveMode::Shooting;
  std::optional<double> minU_;
  std::atomic<std::size_t> finished_{0};
  std::size_t total_ = 0;
  std::unique_ptr<ToleranceStudyResult> result_;  // set by the worker before it finishes
  QFutureWatcher<void> watcher_;
};

}  // namespace tarnivel
