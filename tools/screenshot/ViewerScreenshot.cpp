// Renders the report viewer to PNG files for the documentation: with the
// first report alone, with both overlaid, and the first report's text; given
// a two-parameter study, an optimisation trace of the same box and a list of
// cases, also the study's map, the trace over it and the cases' histograms;
// given a window's points CSV and a material file, their views too; and the
// workbench: a die page after a slider's move, a study filling, a cell's die.
// Used by tools/screenshot.sh.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QTableWidget>
#include <cstdio>

#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "solver/ModelState.h"
#include "viewer/DiePage.h"
#include "viewer/MapView.h"
#include "viewer/ReportViewer.h"
#include "viewer/StudyPage.h"
#include "viewer/StudyRunPanel.h"

namespace {

bool Save(tarnivel::ReportViewer& viewer, const QDir& out, const char* file) {
  viewer.show();
  QApplication::processEvents();
  const QString path = out.filePath(QString::fromLatin1(file));
  if (!viewer.grab().save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(QDir::cleanPath(path)));
  return true;
}

bool Settle(tarnivel::DiePage& page) {
  return QTest::qWaitFor([&] { return !page.solving() && page.shown() != nullptr; }, 10000);
}

// The workbench: a die page after a slider's move (two profiles overlaid),
// a study run from it caught while it fills, and a cell's die opened from
// the map of `study`.
bool SaveWorkbench(const QDir& out, const QString& study) {
  tarnivel::ReportViewer viewer;
  viewer.resize(1200, 1000);
  tarnivel::DiePage* page =
      viewer.openDie(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("Default die"));
  viewer.show();
  bool ok = Settle(*page);
  page->addSlider(tarnivel::FindParameter("TaperGamma"));
  QSlider* lend = page->addSlider(tarnivel::FindParameter("Lend1"));
  lend->setValue(tarnivel::kSliderSteps * 3 / 4);
  ok = Settle(*page) && ok;
  ok = Save(viewer, out, "viewer-die-page.png") && ok;

  tarnivel::StudyRunPanel* run = page->studyPanel();
  run->setAxis(0, QStringLiteral("TaperGamma"), QStringLiteral("-0.5"), QStringLiteral("1.5"), 150);
  run->setAxis(1, QStringLiteral("Lend1"), QStringLiteral("1"), QStringLiteral("3"), 150);
  page->tabs()->setCurrentWidget(run);
  QSignalSpy drawn(run, &tarnivel::StudyRunPanel::rowsDrawn);
  ok = run->run(page->texts(), page->mode()) && ok;
  // A frame a few draws in: part of the map filled.
  while (ok && drawn.count() < 2 && run->running()) ok = drawn.wait(20000);
  ok = Save(viewer, out, "viewer-study-filling.png") && ok;
  run->stop();

  viewer.addReports({study});
  tarnivel::StudyPage* map = viewer.studies().back();
  map->views()->setCurrentIndex(0);
  QApplication::processEvents();  // laid out, so that the click finds its cell
  tarnivel::MapView* cells = map->uniformityMap();
  const int best = cells->figure().bestCell;
  const QRectF plot = tarnivel::charts::MapPlotRect(QRectF(cells->rect()), cells->figure());
  const auto nx = static_cast<int>(cells->figure().x.size()), ny = static_cast<int>(cells->figure().y.size());
  const QPointF at(plot.left() + (best % nx + 0.5) * plot.width() / nx,
                   plot.bottom() - (best / nx + 0.5) * plot.height() / ny);
  QTest::mouseClick(cells, Qt::LeftButton, {}, at.toPoint());
  ok = !viewer.diePages().empty() && Settle(*viewer.diePages().back()) && ok;
  ok = Save(viewer, out, "viewer-cell-die.png") && ok;
  return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 4 && argc != 7 && argc != 8 && argc != 9) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER REPORT-1 REPORT-2 [STUDY TRACE CASES [WINDOW-POINTS [MATERIAL]]]\n",
                 argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.exists() && !QDir().mkpath(out.path())) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  const QString first = QString::fromLocal8Bit(argv[2]);
  const QString second = QString::fromLocal8Bit(argv[3]);

  tarnivel::ReportViewer viewer;
  viewer.addReports({first});
  bool ok = Save(viewer, out, "viewer-one-report.png");
  viewer.addReports({second});
  ok = Save(viewer, out, "viewer-two-reports.png") && ok;
  viewer.summaryTable()->selectRow(0);
  viewer.findChild<QTabWidget*>(QStringLiteral("reportTabs"))->setCurrentIndex(1);
  ok = Save(viewer, out, "viewer-report-text.png") && ok;
  if (argc == 4) return ok ? 0 : 1;

  tarnivel::ReportViewer studies;
  studies.resize(1200, 1000);
  studies.addReports({QString::fromLocal8Bit(argv[4])});
  ok = Save(studies, out, "viewer-study-map.png") && ok;
  studies.addReports({QString::fromLocal8Bit(argv[5])});
  ok = Save(studies, out, "viewer-optimisation-trace.png") && ok;
  studies.studies().back()->views()->setCurrentIndex(1);
  ok = Save(studies, out, "viewer-convergence.png") && ok;
  studies.addReports({QString::fromLocal8Bit(argv[6])});
  ok = Save(studies, out, "viewer-tolerance-histograms.png") && ok;
  ok = SaveWorkbench(out, QString::fromLocal8Bit(argv[4])) && ok;
  if (argc == 7) return ok ? 0 : 1;

  tarnivel::ReportViewer window;
  window.resize(1200, 1000);
  window.addReports({QString::fromLocal8Bit(argv[7])});
  ok = Save(window, out, "viewer-operating-window.png") && ok;
  if (argc == 8) return ok ? 0 : 1;
  window.addReports({QString::fromLocal8Bit(argv[8])});
  ok = Save(window, out, "viewer-fitted-law.png") && ok;
  return ok ? 0 : 1;
}
