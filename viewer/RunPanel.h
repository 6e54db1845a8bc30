// What every run from a die page has, said once: a Run button (the die page
// answers runAsked with its die), Stop, a progress bar, Save CSV and a line
// that tells how the run goes; a timer that writes the rows the workers made
// into the run's CSV beside the session (ScratchCsv) and hands them to the
// run's study page; and the dialog that saves the CSV.  The study, the
// optimisation and the tolerance study derive from it.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <vector>

#include "solver/FieldTexts.h"
#include "solver/SolveMode.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tarnivel {

class ScratchCsv;
class StudyPage;

class RunPanel : public QWidget {
  Q_OBJECT

 public:
  // The texts of the controls.
  struct Labels {
    QString run, runTip;
    QString stopTip;  // empty: none
    QString saveTip;
    QString progressFormat;  // "%v of %m cases"
  };

  // Asks the run to end early (its rows finished stay).
  void stop() { stopAsked_ = true; }
  QString messageText() const;
  // Says why the die page does not start a run (nothing runs).
  void tell(const QString& message);
  QProgressBar* progress() const { return progress_; }

 signals:
  // A die of the run was clicked (or, for an optimisation, its optimum found).
  void dieRequested(const FieldTexts& texts, SolveMode mode, const QString& title);
  // Run was pressed: the die page runs its die.
  void runAsked();
  // The run ended (completed or stopped) and its last rows are drawn.
  void finished();
  // New rows were drawn.
  void rowsDrawn();

 protected:
  static constexpr int kDrawMilliseconds = 100;  // the rows are drawn up to ten times a second

  RunPanel(const Labels& labels, QWidget* parent);

  // Adds the row of buttons (`more` after Save CSV) and the message under it.
  void addControls(QVBoxLayout* controls, const std::vector<QPushButton*>& more = {});
  // Lays the panel out: `controls` with the buttons above, and below them the
  // box, returned, that the run's study page goes in.
  QVBoxLayout* layOutAbovePage(QVBoxLayout* controls);
  // The controls of a running run, its progress bar up to `maximum` (0: busy,
  // no count); `busy` are further buttons that wait for its end.
  void runStarted(int maximum, const QString& message, const std::vector<QPushButton*>& busy = {});
  // The controls free again, Save CSV if there is something to save.
  void runEnded(const QString& message, bool saved, const std::vector<QPushButton*>& free = {});
  // Writes the rows made since the last call into `csv` and hands them to
  // `page`, the progress bar at `finished`; a file that cannot be written
  // stops the run and says why.
  void flushRows(ScratchCsv& csv, StudyPage& page, int finished);
  // Why the die body of `base` does not go with a run that varies `varied`
  // (parameters) over the widths `widths` (cm): a machined gap varied, or a
  // profile beyond a width, as the batch refuses them; empty when it goes
  // (or the die is rigid).
  static QString DieBodyRefusal(const FieldTexts& base, const std::vector<int>& varied,
                                const std::vector<double>& widths);
  // The save dialog of `what` ("the study"), `name` the file it proposes.
  void saveDialog(const QString& what, const QString& name,
                  const std::function<bool(const QString& path, QString& error)>& save);

  std::atomic<bool> stopAsked_{false};
  QTimer drawTimer_;  // writes the rows made and redraws them
  QPushButton* run_;
  QPushButton* stop_;
  QPushButton* save_;
  QProgressBar* progress_;
  QLabel* message_;
};

}  // namespace tarnivel
