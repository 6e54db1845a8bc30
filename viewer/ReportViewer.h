// The report viewer (tarnivel-view): opens result reports and shows, for
// each, its summary, its three charts - several reports overlaid, each curve
// labelled by its file name - and its text.  A report with a thermal model
// names its thermal file (as it names its material and die body): its die is
// solved again from them, as the batch solved it, and the melt's
// temperatures across the width are drawn beside the exit flow.  Reports are read from their
// files, so any report saved earlier can be opened; a report that changes on
// disk is read again once the file has been quiet for a moment (the desktop
// window writes a report in two steps).
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "charts/Charts.h"
#include "report/ReportReader.h"
#include "solver/FieldTexts.h"
#include "solver/ModelState.h"
#include "solver/SolveMode.h"

class QChartView;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace tarnivel {

class ChartGrid;
class DiePage;
class LipPage;
class MaterialPage;
class StudyPage;

// Waits this long after the last change of a report file before reading it.
inline constexpr int kReportQuietMilliseconds = 500;
// A file that changes without a pause (a study writing its rows) is read
// again at least this often all the same.
inline constexpr int kLongestWaitMilliseconds = 2000;

class ReportViewer : public QMainWindow {
  Q_OBJECT

 public:
  struct Report {
    QString path;  // absolute
    QString name;  // the file name, labelling its curves
    ReportReadResult read;
    QDateTime modified;
    QString message;  // in place of the values when the file did not read
    QString text;     // the file decoded from code page 932, for the text view
    // A report with a thermal model: its die solved again from the files it
    // names (SolveReportAgain), whose temperatures its charts draw; or why
    // they are not drawn.
    std::shared_ptr<const ModelState> solvedAgain;
    QString thermalProblem;
  };

  explicit ReportViewer(QWidget* parent = nullptr);
  ~ReportViewer() override;

  // Opens each file (File > Open, drops and the command line come here); a
  // file already open is read again.  A study CSV, an optimisation trace or
  // an operating window (known by its header, "case,..." or "die,case,...")
  // and a material file (.toml) get a page of their own; anything else is
  // read as a report.
  void addReports(const QStringList& paths);
  // The bounds an optimisation searched (tarnivel-view --bounds NAME=FROM:TO),
  // which its trace CSV does not carry: a trace whose every parameter has one
  // is drawn across them, as a trace of the page's own optimisation is.
  void setOptimisationBounds(std::map<std::string, std::pair<double, double>> bounds);
  // Closes the reports and every other page.
  void closeReports();

  const std::vector<Report>& reports() const { return reports_; }
  QChart* chart(charts::ChartKind kind) const;
  QString messageText() const;  // the messages of the files not drawn
  QPlainTextEdit* reportText() const { return text_; }
  QTableWidget* summaryTable() const { return summary_; }

  // Writes the charts of the reports drawn now; the format follows the
  // name's ending (.svg, otherwise PNG).  False with a message when there is
  // nothing to draw or the file cannot be written.
  bool exportCharts(const QString& path, QString& error) const;
  // Writes what the page shown draws: the reports' charts, or the view of a
  // study or trace shown.
  bool exportShown(const QString& path, QString& error) const;

  // The pages of the studies and traces, in the order they were opened.
  const std::vector<StudyPage*>& studies() const { return studies_; }
  const std::vector<MaterialPage*>& materials() const { return materials_; }
  const std::vector<LipPage*>& lips() const { return lips_; }
  QTabWidget* pages() const { return pages_; }
  const std::vector<DiePage*>& diePages() const { return diePages_; }

  // A die page of `texts` solved in `mode`, titled `title`, shown at once.
  DiePage* openDie(const FieldTexts& texts, SolveMode mode, const QString& title);
  // A die page of the die a file gives (a data file, a report or a material
  // file, on the defaults); null with the reason when the file gives none.
  DiePage* openDieFile(const QString& path, QString& error);
  // Closes a die page (its tab's close button).
  void closeDie(DiePage* page);
  // The die the rows of the study page shown take their other parameters
  // from: a data file, a report or a material file on the defaults (the
  // batch's DATAFILE and --material of the run that wrote the CSV).
  bool setBaseDie(StudyPage* page, const QString& path, QString& error);

  void setQuietMilliseconds(int milliseconds) { quietMilliseconds_ = milliseconds; }
  void setLongestWaitMilliseconds(int milliseconds) { longestWaitMilliseconds_ = milliseconds; }

 signals:
  // After the reports were opened, read again or closed.
  void reportsChanged();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildMenus();
  void openDialog();
  void openDieDialog();
  void baseDieDialog();
  void openRow(const StudyPage* page, std::size_t row);
  void exportDialog();
  void readReport(Report& report);
  void watch(const QString& path);
  void addStudy(const QString& path);
  void addMaterial(const QString& path);
  void addLip(const QString& path);
  void linkTraces();
  // A trace page drawn across optimisationBounds_ when they name its every parameter.
  void giveTraceItsBounds(StudyPage& page);
  void fileChanged(const QString& path);
  void folderChanged(const QString& folder);
  void scheduleReread(const QString& path);
  void reread(const QString& path);
  void showReports();
  void showSummary();
  void showCharts();
  void showText();
  std::vector<charts::DieCurves> drawnDies() const;
  QChartView* chartViewOf(charts::ChartKind kind) const;

  std::vector<Report> reports_;
  QFileSystemWatcher watcher_;
  std::map<QString, std::unique_ptr<QTimer>> quietTimers_;
  std::map<QString, QElapsedTimer> waitingSince_;  // the first change not read yet, per file
  int quietMilliseconds_ = kReportQuietMilliseconds;
  int longestWaitMilliseconds_ = kLongestWaitMilliseconds;

  std::map<std::string, std::pair<double, double>> optimisationBounds_;  // by parameter name
  std::vector<StudyPage*> studies_;                                      // owned by their pages
  std::vector<MaterialPage*> materials_;                                 // owned by their pages
  std::vector<DiePage*> diePages_;                                       // owned by their pages
  std::vector<LipPage*> lips_;                                           // owned by their pages
  QTabWidget* pages_;
  QTableWidget* summary_;
  QLabel* messages_;
  // The charts page's views, one per kind of kShownCharts.
  QChartView* chartViews_[5];
  ChartGrid* chartGrid_ = nullptr;  // the views laid out
  QPlainTextEdit* text_;
};

// The curves of a report that read completely, labelled `name`.
charts::DieCurves CurvesOfReport(const ReportContents& contents, const QString& name);

// A report of a die with a body: its body read from the file the report
// names (beside the report first, then as named), each slot's machined gap
// and gap under load at stations 1-100 in um into `die`.  Under the local
// model the gaps under load are computed from the report's station
// pressures, finer than its H1 and H2 columns print them; under the matrix
// model, whose openings need station 101's pressures too, they are those
// columns.  Why the gaps cannot be drawn, or empty.
QString AddDieBodyGaps(const ReportContents& contents, const QString& reportPath, charts::DieCurves& die);

}  // namespace tarnivel
