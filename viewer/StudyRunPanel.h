// A study run from a die page: one or two of the die's parameters (or the
// melt temperature) swept over a grid, through the study layer's RunSweep on
// a pool of worker threads, the rows written as the batch writes them
// (CsvHeader, CsvRow) into a CSV beside the session, where a study page of
// its own draws them as they come.  A Stop button ends the run early (the
// rows finished stay); Save CSV writes the batch's bytes.
#pragma once

#include <QFutureWatcher>
#include <QString>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "solver/FieldTexts.h"
#include "solver/SolveMode.h"
#include "viewer/RunPanel.h"
#include "viewer/ScratchCsv.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

namespace tarnivel {

class StudyPage;
// Not included: its kTemperatureColumn would meet the rheometer data's in
// the moc's one translation unit.
class SweepPlan;

class StudyRunPanel : public RunPanel {
  Q_OBJECT

 public:
  explicit StudyRunPanel(QWidget* parent = nullptr);
  ~StudyRunPanel() override;

  // One axis's controls; the second is used when ticked.
  struct AxisControls {
    QCheckBox* on;
    QComboBox* parameter;  // the 21 parameters, then the melt temperature
    QLineEdit* from;
    QLineEdit* to;
    QSpinBox* count;
  };
  const AxisControls& axis(int k) const { return axes_[static_cast<std::size_t>(k)]; }
  // Sets axis k: a parameter by name ("temperature": the melt temperature).
  void setAxis(int k, const QString& name, const QString& from, const QString& to, int count);

  // Runs the study of the axes over `base` in `mode`; false with the reason
  // (shown under the controls) when the axes do not make a study.
  bool run(const FieldTexts& base, SolveMode mode);
  bool running() const;
  std::size_t finishedCases() const { return finished_.load(); }
  std::size_t totalCases() const { return total_; }
  // The CSV of the rows written so far (all of them once the run ended).
  QString csvPath() const { return csv_.path(); }
  bool saveCsv(const QString& path, QString& error) const;
  StudyPage* studyPage() const { return page_; }

 private:
  QWidget* buildAxis(int k);
  std::unique_ptr<SweepPlan> planOf(const FieldTexts& base, QString& error) const;
  void flush();
  void done();

  std::array<AxisControls, 2> axes_{};
  QVBoxLayout* pageBox_;
  StudyPage* page_ = nullptr;

  ScratchCsv csv_{QStringLiteral("study.csv")};
  std::unique_ptr<SweepPlan> plan_;
  SolveMode mode_ = SolveMode::Shooting;
  std::atomic<std::size_t> finished_{0};
  std::size_t total_ = 0;
  QFutureWatcher<void> watcher_;
};

}  // namespace tarnivel
