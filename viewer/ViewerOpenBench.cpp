// Time from opening a study CSV in the viewer to its first drawn map: the
// file read into columns, the grid found, the maps coloured and the window
// painted once (offscreen).  With no file named, writes a CSV of the shape of
// `tarnivel-batch --sweep Qin=20:46:1000 --sweep TaperGamma=0:0.3:1000`
// (1,000,000 rows, the columns and digits a study writes, made-up smooth
// values) and opens that.  Prints the highest resident memory of the viewer
// holding the file (before the bench reads the file again to time the
// reading alone).  Built in viewer/ as tarnivel-view-bench.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <string>

#include "study/CaseRow.h"
#include "study/CsvText.h"
#include "study/StudyTable.h"
#include "viewer/ReportViewer.h"
#include "viewer/StudyPage.h"

namespace {

bool WriteStudyShapedCsv(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const std::string header = std::string(tarnivel::kCaseNumberColumn) + ",Qin,TaperGamma" + tarnivel::CaseRowHeader({});
  std::fputs((header + "\n").c_str(), file);
  std::string line;
  tarnivel::CaseResult result;
  result.outcome = tarnivel::Outcome::Converged;
  result.sweeps = 22;
  for (int i = 0; i < 1000; ++i) {
    for (int j = 0; j < 1000; ++j) {
      const double qin = 20 + 26.0 * i / 999, taper = 0.3 * j / 999;
      const double u = 0.9975 + 0.0007 * taper - 0.00001 * (qin - 20) + 1e-7 * std::sin(i * 0.37 + j * 0.11);
      result.entrancePressureMPa = 0.1 + 0.001 * qin;
      result.uniformity = u;
      result.qDiff2Min = -(1 - u) * 140;
      result.qDiff2Max = (1 - u) * 160;
      line = std::to_string(i * 1000 + j + 1) + "," + tarnivel::FormatNumber(qin) + "," +
             tarnivel::FormatNumber(taper) + tarnivel::CaseRowFields(tarnivel::CaseRow{result}, {}) + "\n";
      std::fputs(line.c_str(), file);
    }
  }
  return std::fclose(file) == 0;
}

// VmHWM of /proc/self/status, in MB; -1 where there is none.
double HighestResidentMegabytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  double kb = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %lf", &kb) == 1) break;
  }
  std::fclose(status);
  return kb < 0 ? -1 : kb / 1024;
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTemporaryDir scratch;
  QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.filePath(QStringLiteral("study.csv"));
  if (argc <= 1 && !WriteStudyShapedCsv(path.toStdString())) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return 1;
  }
  tarnivel::ReportViewer viewer;
  viewer.resize(1200, 1000);
  viewer.show();
  QApplication::processEvents();

  // The viewer opens the file first, so that the highest resident memory is
  // the viewer's own; then the reading and the grid are timed alone.
  QElapsedTimer clock;
  clock.start();
  viewer.addReports({path});
  const QImage shown = viewer.grab().toImage();  // the first paint of the map
  const double open = clock.nsecsElapsed() / 1e9;
  const double highest = HighestResidentMegabytes();
  const tarnivel::StudyPage* page = viewer.studies().back();

  clock.restart();
  const tarnivel::StudyTable table = tarnivel::ReadStudyTable(path.toStdString());
  const double read = clock.nsecsElapsed() / 1e9;
  const tarnivel::StudyGrid grid = tarnivel::GridOf(table);
  const double gridded = clock.nsecsElapsed() / 1e9;
  std::printf("%s: %zu rows, grid %zu x %zu%s\n", qPrintable(path), table.rows, grid.ok() ? grid.axes[0].size() : 0,
              grid.ok() && grid.axes.size() > 1 ? grid.axes[1].size() : 0,
              page->uniformityMap() != nullptr ? "" : " (no map)");
  std::printf("  opening to the first drawn map  %.2f s  (%.0f %% of the 3 s goal)\n", open, open / 3 * 100);
  std::printf("  of which reading into columns   %.0f %%, finding the grid %.0f %%\n", read / open * 100,
              (gridded - read) / open * 100);
  std::printf("  resident memory at its highest  %.0f MB\n", highest);
  return shown.isNull() || page->uniformityMap() == nullptr ? 1 : 0;
}
