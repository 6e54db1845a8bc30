// A million-case study run from a die page's Study tab, as a designer runs
// it: `--sweep Qin=20:46:N --sweep TaperGamma=0:0.3:N` of the default die
// (N = 1000 unless given), on every core, the page shown at 1200 x 1000
// (offscreen) with its uniformity map (or, given `distribution`, its
// histograms and scatter) redrawn as the cases finish.
//
// Every event the window handles is timed (the application's notify): the
// redraws (a turn of the run's timer that drew new rows), the paints of the
// window, and the longest the event loop waited for its turn (a 20 ms
// timer's largest lateness: the window stays responsive when this stays
// small).  Then the resident memory at its highest (VmHWM of
// /proc/self/status) beside that of the same CSV opened from its file by
// tarnivel-view-bench, a process of its own.  Built in viewer/ as
// tarnivel-workbench-bench; not installed.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "study/WorkerPool.h"
#include "viewer/DiePage.h"
#include "viewer/DistributionView.h"
#include "viewer/StudyPage.h"
#include "viewer/StudyRunPanel.h"

namespace {

// A line of /proc/self/status in MB ("VmHWM", "VmRSS"); -1 when it is not there.
double StatusMegabytes(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(line.indexOf(':') + 1).trimmed().split(' ').front().toDouble() / 1024;
  }
  return -1;
}

// The window's thread's CPU time so far, in ms: what a redraw costs
// whatever else the machine runs.
double ThreadCpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The time of every event handled, in ms: those during which new rows were
// drawn (`drawing` set by the run's rowsDrawn) are the redraws (their wall
// clock and CPU time), the update requests of top-level windows the paints.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool drawing = false;
  std::vector<double> redraws, redrawsCpu, paints;

  bool notify(QObject* receiver, QEvent* event) override {
    const bool outermost = depth_++ == 0;
    if (outermost) drawing = false;
    QElapsedTimer clock;
    clock.start();
    const double cpu = outermost ? ThreadCpuMilliseconds() : 0;
    const bool handled = QApplication::notify(receiver, event);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    --depth_;
    if (outermost && drawing) {
      redraws.push_back(ms);
      redrawsCpu.push_back(ThreadCpuMilliseconds() - cpu);
    }
    if (outermost && event->type() == QEvent::UpdateRequest && receiver->isWidgetType()) paints.push_back(ms);
    return handled;
  }

 private:
  int depth_ = 0;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

double Longest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// The highest resident memory of tarnivel-view-bench opening `csv`, in MB,
// and its line about the opening time; -1 when it did not run.
double FileOpenMegabytes(const QString& csv, QString& openLine) {
  QProcess view;
  view.start(QFileInfo(QCoreApplication::applicationDirPath(), QStringLiteral("tarnivel-view-bench")).filePath(),
             {csv});
  if (!view.waitForFinished(600000) || view.exitCode() != 0) return -1;
  const QString out = QString::fromLocal8Bit(view.readAllStandardOutput());
  const QRegularExpressionMatch memory =
      QRegularExpression(QStringLiteral("resident memory at its highest\\s+(\\d+) MB")).match(out);
  const QRegularExpressionMatch open =
      QRegularExpression(QStringLiteral("opening to the first drawn map\\s+(\\S+ s)")).match(out);
  openLine = open.hasMatch() ? open.captured(1) : QString();
  return memory.hasMatch() ? memory.captured(1).toDouble() : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication application(argc, argv);
  const int n = argc > 1 ? std::max(2, std::stoi(argv[1])) : 1000;
  const bool distribution = argc > 2 && std::string(argv[2]) == "distribution";
  tarnivel::DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
  page.resize(1200, 1000);
  page.show();
  tarnivel::StudyRunPanel* study = page.studyPanel();
  page.tabs()->setCurrentWidget(study);
  study->setAxis(0, QStringLiteral("Qin"), QStringLiteral("20"), QStringLiteral("46"), n);
  study->setAxis(1, QStringLiteral("TaperGamma"), QStringLiteral("0"), QStringLiteral("0.3"), n);
  const double before = StatusMegabytes("VmRSS:");

  QElapsedTimer clock, tick;
  qint64 latest = 0;
  QTimer beat;
  beat.setInterval(20);
  QObject::connect(&beat, &QTimer::timeout, [&] { latest = std::max(latest, tick.restart() - 20); });
  QObject::connect(study, &tarnivel::StudyRunPanel::rowsDrawn, [&] {
    application.drawing = true;
    tarnivel::StudyPage* shown = study->studyPage();
    if (distribution && shown->distributionView() != nullptr)
      shown->views()->setCurrentWidget(shown->distributionView());
  });
  QEventLoop loop;
  QObject::connect(study, &tarnivel::StudyRunPanel::finished, &loop, &QEventLoop::quit);
  clock.start();
  if (!study->run(page.texts(), page.mode())) {
    std::fprintf(stderr, "%s\n", qPrintable(study->messageText()));
    return 1;
  }
  tick.start();
  beat.start();
  loop.exec();
  beat.stop();
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  const double highest = StatusMegabytes("VmHWM:");
  const tarnivel::StudyTable& table = study->studyPage()->table();
  const std::vector<double>& redraws = application.redraws;
  std::printf("workbench study of %zu cases on %d threads, the %s shown: %zu rows drawn in %.1f s\n",
              study->totalCases(), tarnivel::DefaultThreadCount(), distribution ? "distribution" : "uniformity map",
              table.rows, seconds);
  std::printf("  redraws                             %zu, one every %.0f ms on average\n", redraws.size(),
              redraws.empty() ? 0.0 : seconds * 1000 / static_cast<double>(redraws.size()));
  std::printf("  a redraw's time, median / longest   %.1f ms / %.1f ms (CPU time %.1f ms / %.1f ms)\n", Median(redraws),
              Longest(redraws), Median(application.redrawsCpu), Longest(application.redrawsCpu));
  std::printf("  a paint of the window, longest      %.1f ms\n", Longest(application.paints));
  std::printf("  the event loop's longest wait       %lld ms (goal: about 100 ms)\n", static_cast<long long>(latest));
  std::printf("  resident memory at its highest      %.0f MB (%.0f MB before the study)\n", highest, before);

  QTemporaryDir scratch;
  const QString csv = scratch.filePath(QStringLiteral("study.csv"));
  QString error, openLine;
  const double fromFile = study->saveCsv(csv, error) ? FileOpenMegabytes(csv, openLine) : -1;
  if (fromFile > 0) {
    std::printf("  the same CSV opened from its file   %.0f MB (tarnivel-view-bench, opened in %s)\n", fromFile,
                qPrintable(openLine));
    std::printf("  run's highest / file's              %.2f\n", highest / fromFile);
  } else {
    std::printf("  the same CSV opened from its file   (tarnivel-view-bench did not run)\n");
  }
  return table.rows == study->totalCases() && study->studyPage()->uniformityMap() != nullptr ? 0 : 1;
}
