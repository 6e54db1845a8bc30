// The viewer's page of a lip's settings, on files tarnivel-batch --set-lip
// writes: one bar per bolt at its position and of its move (at a travel
// limit in red), the exit profile before and after from the --profile-csv
// beside the table, the moves alone without it, and the reader's message in
// place of a table that does not read.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QLineSeries>

#include "viewer/LipPage.h"
#include "viewer/ReportViewer.h"

using tarnivel::LipPage;
using tarnivel::ReportViewer;

namespace {

// Keeps the order of the chart's series list, which the tests rely on when they index bars by bolt
// and the exit curves as before, then after. Series of other types are skipped.
QList<QLineSeries*> LinesOf(QChart* chart) {
  QList<QLineSeries*> found;
  for (QAbstractSeries* series : chart->series()) {
    if (auto* s = qobject_cast<QLineSeries*>(series)) found << s;
  }
  return found;
}

}  // namespace

// The tests share one scratch folder, filled once by initTestCase, but each builds its own
// ReportViewer, so no pages carry over from one to the next.
class LipViewTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString path(const QString& name) const { return dir_.filePath(name); }

  // A failed QVERIFY leaves only this helper, not the slot that called it. The file is closed on
  // return, so its content is on disk before a process or the viewer reads it.
  void write(const QString& name, const QByteArray& content) {
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

 private slots:
  // Qt Test runs this once before the other slots and skips them if it fails, so they can count on
  // bolts.csv being there.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    write(QStringLiteral("lip.toml"),
          "bolt_x_cm = { first = 1.27, pitch = 2.54 }\ntravel_um = { min = -0.2, max = 0.2 }\n"
          "influence = \"beam\"\ninfluence_length_cm = 2.0\n");
    QProcess process;
    // The arguments are bare file names, so they resolve in the scratch folder only because of
    // this.
    process.setWorkingDirectory(dir_.path());
    process.start(QStringLiteral(TARNIVEL_BATCH_EXE),
                  {"--lip", "lip.toml", "--set-lip", "--csv", "bolts.csv", "--profile-csv", "bolts.profile.csv"});
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());
  }

  void barsAndTheExitProfileBeforeAndAfter() {
    ReportViewer viewer;
    viewer.addReports({path(QStringLiteral("bolts.csv"))});
    QCOMPARE(viewer.lips().size(), std::size_t{1});
    QVERIFY(viewer.studies().empty());
    LipPage* page = viewer.lips().front();
    QCOMPARE(viewer.pages()->currentWidget(), page);
    QCOMPARE(page->messageText(), QString());
    QCOMPARE(page->profileNote(), QString());
    const QList<QLineSeries*> bars = LinesOf(page->movesChart());
    QCOMPARE(bars.size(), 26);
    // Counted so that the loop cannot pass on a table where no bolt reaches a limit.
    int red = 0;
    for (int j = 0; j < 26; ++j) {
      QCOMPARE(bars[j]->count(), 2);
      QCOMPARE(bars[j]->at(0), QPointF(page->bolts().xCm[j], 0.0));
      QCOMPARE(bars[j]->at(1), QPointF(page->bolts().xCm[j], page->bolts().moveUm[j]));
      const bool atLimit = page->bolts().atLimit[j];
      // Checked both ways: a move of exactly 0.2 or -0.2 must carry the flag, and a flagged bolt
      // must sit exactly there. A move of 0.19 must be unflagged and not red.
      QCOMPARE(std::abs(page->bolts().moveUm[j]) == 0.2, atLimit);
      QCOMPARE(bars[j]->pen().color() == QColor(0xa0, 0x00, 0x00), atLimit);
      red += atLimit ? 1 : 0;
    }
    QVERIFY(red > 0);  // the free settings reach 0.55 um: some bolts stop at 0.2
    QVERIFY(page->profileChart() != nullptr);
    const QList<QLineSeries*> exit = LinesOf(page->profileChart());
    QCOMPARE(exit.size(), 2);
    QCOMPARE(exit[0]->name(), QStringLiteral("before"));
    QCOMPARE(exit[1]->name(), QStringLiteral("after"));
    QCOMPARE(exit[0]->count(), 100);
    // The largest distance from zero along each curve: the settings must lower the peak, not every
    // point.
    double before = 0.0;
    double after = 0.0;
    for (int i = 0; i < 100; ++i) {
      before = std::max(before, std::abs(exit[0]->at(i).y()));
      after = std::max(after, std::abs(exit[1]->at(i).y()));
    }
    QVERIFY(after < before);
  }

  void withoutTheProfileTheMovesAlone() {
    // The new name is what parts the table from its profile: bolts.profile.csv still lies in the
    // folder, but alone.csv calls for alone.profile.csv.
    QVERIFY(QFile::copy(path(QStringLiteral("bolts.csv")), path(QStringLiteral("alone.csv"))));
    ReportViewer viewer;
    viewer.addReports({path(QStringLiteral("alone.csv"))});
    LipPage* page = viewer.lips().front();
    QVERIFY(page->movesChart() != nullptr);
    QVERIFY(page->profileChart() == nullptr);
    QVERIFY(page->profileNote().startsWith(QStringLiteral("No exit profile beside the table (alone.profile.csv")));
  }

  void aTableThatDoesNotReadShowsWhy() {
    write(QStringLiteral("bad.csv"), "bolt,x_cm,move_um,at_limit\n1,1.27,0.1,no\n2,3.81,abc,no\n");
    ReportViewer viewer;
    viewer.addReports({path(QStringLiteral("bad.csv"))});
    LipPage* page = viewer.lips().front();
    QVERIFY(page->messageText().endsWith(QStringLiteral("bad.csv: line 3: x_cm and move_um must be finite numbers")));
    QVERIFY(page->movesChart() == nullptr);
  }
};

QTEST_MAIN(LipViewTest)
#include "LipViewTest.moc"
