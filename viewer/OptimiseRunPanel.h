// An optimisation run from a die page: some of the die's parameters, each
// within FROM:TO bounds, searched by the optimiser (optimise::Optimise) for
// the most even die, in a worker; every die tried is written as the batch's
// --optimise --csv writes it (TraceCsvRow) into a CSV beside the session,
// where a study page of its own draws the dies tried as they come.  Stop is
// the batch's Ctrl-C: the search ends with the best feasible point so far.
// The optimum opens on a die page of its own; Save CSV writes the trace's
// bytes.  With an operating window (the batch's --window file) the panel
// evaluates the die at every point of it, or optimises the die over it (its
// worst or mean U); the window's page shows each die across the points, and
// the CSVs saved are those of --window --csv and --points-csv.
#pragma once

#include <QFutureWatcher>
#include <QString>
#include <array>
#include <atomic>
#include <optional>
#include <vector>

#include "optimise/Optimiser.h"
#include "optimise/WindowOptimiser.h"
#include "solver/FieldTexts.h"
#include "solver/SolveMode.h"
#include "study/OperatingWindow.h"
#include "viewer/RunPanel.h"
#include "viewer/ScratchCsv.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace tarnivel {

class StudyPage;

// Parameters an optimisation from a die page can vary at once.
inline constexpr int kOptimiseRows = 4;

class OptimiseRunPanel : public RunPanel {
  Q_OBJECT

 public:
  explicit OptimiseRunPanel(QWidget* parent = nullptr);
  ~OptimiseRunPanel() override;

  // One varied parameter's controls; used when ticked.
  struct ParameterControls {
    QCheckBox* on;
    QComboBox* parameter;  // the 21 parameters
    QLineEdit* bounds;     // FROM:TO
  };
  const ParameterControls& parameterRow(int k) const { return rows_[static_cast<std::size_t>(k)]; }
  // Sets row k to vary the parameter `name` within `bounds` (FROM:TO).
  void setParameter(int k, const QString& name, const QString& bounds, bool on = true);
  QComboBox* objective() const { return objective_; }
  QLineEdit* pressureLimit() const { return pressureLimit_; }  // MPa; empty for none
  QSpinBox* maxEvaluations() const { return maxEvaluations_; }
  QSpinBox* threads() const { return threads_; }
  QLineEdit* windowFile() const { return windowFile_; }  // empty: a single operating point

  // Optimises the die of `base` in `mode`; false with the reason (shown under
  // the controls, the field at fault marked) when the settings make no search.
  bool run(const FieldTexts& base, SolveMode mode);
  // Solves the die of `base` at every point of the window file; false with
  // the reason when there is no window to run.
  bool evaluateWindow(const FieldTexts& base, SolveMode mode);
  bool running() const;
  int evaluations() const { return finished_.load(); }
  // The search's result once it ended.
  const optimise::Result* result() const { return result_ ? &*result_ : nullptr; }
  QString csvPath() const { return csv_.path(); }
  bool saveCsv(const QString& path, QString& error) const;
  // A window's run: the figures of each die at every point (--points-csv).
  bool savePointsCsv(const QString& path, QString& error) const;
  // The page of the CSV (the dies tried, or a window's evaluation) and, after
  // a window's run, that of its points.
  StudyPage* studyPage() const { return page_; }
  StudyPage* pointsPage() const { return pointsPage_; }

 signals:
  // Evaluate over the window was pressed.
  void evaluateAsked();

 private:
  QWidget* buildRow(int k);
  QWidget* buildSettings();
  QWidget* buildWindowRow();
  std::optional<std::vector<optimise::VariedParameter>> variedOf(const FieldTexts& base, QString& error);
  std::optional<optimise::Settings> settingsOf(QString& error);
  void refuse(const QString& error, QLineEdit* field);
  bool dieTextsReadable(const FieldTexts& base);
  bool readWindow(const std::vector<optimise::VariedParameter>& varied, FieldTexts& base);
  void starting(const FieldTexts& base, SolveMode mode, const QString& message, int maximum);
  StudyPage* newPage(const QString& path, const QString& tab);
  StudyPage* newTracePage();
  void start(const FieldTexts& base, SolveMode mode, const optimise::Settings& settings);
  void startOverWindow(const FieldTexts& base, SolveMode mode, const optimise::Settings& settings);
  void windowEvaluated();
  void windowOptimised();
  void ended(const QString& message);
  void flush();
  void done();
  void searchEnded(const optimise::Result& result);
  QString outcomeText(const optimise::Result& result) const;

  std::array<ParameterControls, kOptimiseRows> rows_{};
  QComboBox* objective_;
  QLineEdit* pressureLimit_;
  QSpinBox* maxEvaluations_;
  QSpinBox* threads_;
  QLineEdit* windowFile_;
  QPushButton* evaluate_;
  QPushButton* savePoints_;
  QTabWidget* pages_;
  StudyPage* page_ = nullptr;
  StudyPage* pointsPage_ = nullptr;

  ScratchCsv csv_{QStringLiteral("trace.csv")};
  ScratchCsv points_{QStringLiteral("points.csv")};
  std::optional<OperatingWindow> window_;  // of the run, while and after it runs
  FieldTexts base_;
  std::vector<optimise::VariedParameter> varied_;
  SolveMode mode_ = SolveMode::Precise;
  std::optional<optimise::Result> result_;
  std::atomic<int> finished_{0};
  QFutureWatcher<optimise::Result> watcher_;
  QFutureWatcher<WindowEvaluation> evaluation_;
  QFutureWatcher<optimise::WindowOptimisation> overWindow_;
};

}  // namespace tarnivel
