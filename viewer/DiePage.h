// The viewer's page of one die, solved on the spot: its parameters, melt,
// die-body and thermal files and mode as editable fields (sliders for the
// parameters the user picks), the
// report's three charts with the die before the last change overlaid, the
// summary, the report text, and buttons that write its report and data
// file as the batch writes them.  Every change solves the die again in a
// worker thread (SolveDie, the study layer's case, so the figures are the
// batch's); a result that a newer change has overtaken is dropped, and the
// window never waits for a solve.
#pragma once

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <optional>

#include "charts/Charts.h"
#include "solver/FieldTexts.h"
#include "solver/SolveMode.h"
#include "study/SolvedDie.h"

class QChartView;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

namespace tarnivel {

class OptimiseRunPanel;
class RunPanel;
class StudyRunPanel;
class TolerancePanel;

// Steps of a parameter's slider: across half its value either side (1 either
// side of 0).
inline constexpr int kSliderSteps = 1000;

class DiePage : public QWidget {
  Q_OBJECT

 public:
  // The die of `texts` in `mode`; `title` names it (its page tab, the curves'
  // source).  Solved at once.
  DiePage(const FieldTexts& texts, SolveMode mode, const QString& title, QWidget* parent = nullptr);
  ~DiePage() override;

  const QString& title() const { return title_; }
  // The texts and mode of the fields now (what the next solve takes).
  const FieldTexts& texts() const { return texts_; }
  SolveMode mode() const { return mode_; }

  // The die drawn now and the one before it (none before the first solve or change).
  const SolvedDie* shown() const { return current_ ? &*current_ : nullptr; }
  const SolvedDie* before() const { return previous_ ? &*previous_ : nullptr; }
  // The outcome and message of the last solve that failed, or the field
  // whose text is not a number; empty while the die drawn is the newest.
  QString messageText() const;
  // True until the result of the newest texts is shown.
  bool solving() const { return told_ != generation_; }

  // The parts, for the tests and the screenshots.
  QLineEdit* field(int parameter) const { return fields_[static_cast<std::size_t>(parameter)]; }
  QLineEdit* materialField() const { return material_; }
  QLineEdit* temperatureField() const { return temperature_; }
  QLineEdit* dieBodyField() const { return dieBody_; }
  QLineEdit* thermalField() const { return thermal_; }
  // The thermal model's report lines of the die drawn (hidden without one).
  QLabel* thermalLines() const { return thermalLines_; }
  // The texts a run from the page takes: the fields' die with its die body
  // and thermal model; none, with the refusal in `why`, while a file of the
  // page is refused.
  std::optional<FieldTexts> runTexts(QString& why) const;
  QComboBox* modeChoice() const { return modeChoice_; }
  QChart* chart(charts::ChartKind kind) const;
  QChartView* chartView(charts::ChartKind kind) const;
  QPlainTextEdit* reportText() const { return report_; }
  QLabel* summary() const { return summary_; }
  // The failure shown in place of the curves (the charts hidden), or empty.
  QString failureShown() const;
  QTabWidget* tabs() const { return tabs_; }
  StudyRunPanel* studyPanel() const { return study_; }
  OptimiseRunPanel* optimisePanel() const { return optimise_; }
  TolerancePanel* tolerancePanel() const { return tolerance_; }

  // A slider for the parameter (made on first use), between half and one
  // and a half times its value when the slider was made.
  QSlider* addSlider(int parameter);
  QSlider* slider(int parameter) const;
  // The value a slider position gives its parameter.
  double sliderValue(int parameter, int position) const;

  // The report of the fields' die, as tarnivel-batch -o writes it (the die
  // is solved again into the file); the data file as --write-data writes it.
  bool saveReport(const QString& path, QString& error);
  bool saveDataFile(const QString& path, QString& error) const;

  // Writes the charts drawn now (the die, and the one before it) in the
  // layout of tarnivel-batch --plot: SVG when the name ends in .svg, else PNG.
  bool exportCharts(const QString& path, QString& error) const;

  // From the last change of a field to the end of drawing its die, in ms:
  // the solve and the redraw.
  double changeToDrawnMilliseconds() const { return changeToDrawn_; }

 signals:
  // A solve's result was shown (drawn, or its failure told).
  void solved();
  // A die of the page's study was clicked, to open on a page of its own.
  void dieRequested(const FieldTexts& texts, SolveMode mode, const QString& title);

 private:
  QWidget* buildFields();
  QHBoxLayout* fileRow(QLineEdit* field, const QString& what);
  void readRunFiles();
  void readDieBody();
  void readThermal();
  QString fileProblem() const;
  void refuseFiles();
  QWidget* buildSliderChoice();
  QWidget* buildResults();
  void addRunTabs();
  void startRun(RunPanel& panel, const std::function<void(const FieldTexts&)>& run);
  void fieldsChanged();
  void solve();
  void finished();
  void showDie(SolvedDie die);
  void showFailure(const SolvedDie& die);
  QStringList markUnreadable();
  void redraw();
  std::vector<charts::DieCurves> drawnDies() const;
  void saveReportDialog();
  void saveDataDialog();

  QString title_;
  FieldTexts texts_;
  SolveMode mode_;

  std::array<QLineEdit*, kParameterCount> fields_{};
  QLineEdit* material_;
  QLineEdit* temperature_;
  QLineEdit* dieBody_;
  QLineEdit* thermal_;
  QComboBox* modeChoice_;
  // Why the file a field names cannot be used (the reader's message), or empty.
  QString dieBodyProblem_, thermalProblem_;
  std::string thermalMaterial_;  // the material the thermal file was completed with
  QComboBox* sliderChoice_ = nullptr;
  QVBoxLayout* sliderRows_ = nullptr;
  struct Slider {
    QSlider* slider;
    QLabel* label;
    double low, high;
  };
  std::map<int, Slider> sliders_;

  QLabel* summary_;
  QLabel* thermalLines_;
  QLabel* failure_;
  QStackedWidget* curves_;  // the charts, or the failure in their place
  // The charts of kChartKinds, then on the Temperatures tab a thermal
  // model's temperatures and the exit flow above them.
  static constexpr std::size_t kTemperatureView = std::size(charts::kChartKinds);
  static constexpr std::size_t kExitBesideTemperatures = kTemperatureView + 1;
  std::array<QChartView*, kExitBesideTemperatures + 1> views_{};
  QWidget* temperatures_ = nullptr;  // the Temperatures tab, shown for a die with a thermal model
  QPlainTextEdit* report_;
  QTabWidget* tabs_;
  StudyRunPanel* study_;
  OptimiseRunPanel* optimise_;
  TolerancePanel* tolerance_;

  // One solve at a time; a change while it runs asks for another after it.
  QFutureWatcher<SolvedDie> watcher_;
  quint64 generation_ = 0;  // of the fields' texts
  quint64 running_ = 0;     // the generation the running solve took
  quint64 told_ = 0;        // the generation whose result is shown
  std::optional<SolvedDie> current_, previous_;
  QString message_;
  QElapsedTimer sinceChange_;
  double changeToDrawn_ = 0;
};

}  // namespace tarnivel
