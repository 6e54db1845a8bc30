// A million-case study run from a die page's Study tab, as a designer runs
// it: `--sweep Qin=20:46:N --sweep TaperGamma=0:0.3:N` of the default die
// (N = 1000 unless given), on every core, the page shown at 1200 x 1000
// (offscreen) and its map redrawn as the cases finish.  Prints the time, the
// longest the window's event loop waited for its turn (a 20 ms timer's
// largest lateness: the window stays responsive when this stays small), and
// the process's resident memory at its highest (VmHWM of /proc/self/status)
// with the study page's columns for comparison.  Built in viewer/ as
// tarnivel-workbench-bench; not installed.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>

#include "viewer/DiePage.h"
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

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int n = argc > 1 ? std::max(2, std::stoi(argv[1])) : 1000;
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
  QSignalSpy finished(study, &tarnivel::StudyRunPanel::finished);
  clock.start();
  if (!study->run(page.texts(), page.mode())) {
    std::fprintf(stderr, "%s\n", qPrintable(study->messageText()));
    return 1;
  }
  tick.start();
  beat.start();
  while (finished.isEmpty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  beat.stop();
  const double seconds = clock.nsecsElapsed() / 1e9;
  const tarnivel::StudyTable& table = study->studyPage()->table();
  std::printf("workbench study of %zu cases: %zu rows drawn in %.1f s\n", study->totalCases(), table.rows, seconds);
  std::printf("  the event loop's longest wait     %lld ms\n", static_cast<long long>(latest));
  std::printf("  resident memory at its highest    %.0f MB (%.0f MB before the study)\n", StatusMegabytes("VmHWM:"),
              before);
  std::printf("  resident memory at the end        %.0f MB\n", StatusMegabytes("VmRSS:"));
  return table.rows == study->totalCases() && study->studyPage()->uniformityMap() != nullptr ? 0 : 1;
}
