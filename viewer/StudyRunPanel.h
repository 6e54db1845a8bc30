// A study run from a die page: one or two of the die's parameters (or the
// melt temperature) swept over a grid, through the study layer's RunSweep on
// a pool of worker threads, the rows written as the batch writes them
// (CsvHeader, CsvRow) into a CSV beside the session, where a study page of
// its own draws them as they come.  A Stop button ends the run early (the
// rows finished stay); Save CSV writes the batch's bytes.
#pragma once

#include <QFutureWatcher>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "solver/FieldTexts.h"
#include "solver/SolveMode.h"
#include "viewer/ScratchCsv.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace tarnivel {

class StudyPage;
// Not included: its kTemperatureColumn would meet the rheometer data's in
// the moc's one translation unit.
class SweepPlan;

class StudyRunPanel : public QWidget {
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
  void stop();
  bool running() const;
  std::size_t finishedCases() const { return finished_.load(); }
  std::size_t totalCases() const { return total_; }
  QString messageText() const;
  // Says why the die page does not start a run (nothing runs).
  void tell(const QString& message);
  // The CSV of the rows written so far (all of them once the run ended).
  QString csvPath() const { return csv_.path(); }
  bool saveCsv(const QString& path, QString& error) const;
  StudyPage* studyPage() const { return page_; }
  QProgressBar* progress() const { return progress_; }

 signals:
  // A die of the study was clicked.
  void dieRequested(const FieldTexts& texts, SolveMode mode, const QString& title);
  // Run Study was pressed: the die page runs the study of its die.
  void runAsked();
  // The run ended (completed or stopped) and its last rows are drawn.
  void finished();
  // New rows were drawn.
  void rowsDrawn();

 private:
  QWidget* buildAxis(int k);
  std::unique_ptr<SweepPlan> planOf(const FieldTexts& base, QString& error) const;
  void flush();
  void done();
  void saveDialog();

  std::array<AxisControls, 2> axes_{};
  QPushButton* run_;
  QPushButton* stop_;
  QPushButton* save_;
  QProgressBar* progress_;
  QLabel* message_;
  QVBoxLayout* pageBox_;
  StudyPage* page_ = nullptr;

  ScratchCsv csv_{QStringLiteral("study.csv")};
  std::unique_ptr<SweepPlan> plan_;
  SolveMode mode_ = SolveMode::Shooting;
  std::atomic<bool> stopAsked_{false};
  std::atomic<std::size_t> finished_{0};
  std::size_t total_ = 0;
  QFutureWatcher<void> watcher_;
  QTimer drawTimer_;  // writes the rows made and redraws the study, up to ten times a second
};

}  // namespace tarnivel
