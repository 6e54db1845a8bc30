// The report viewer on reports the program wrote: the summary and columns
// against the solver's values to their printed digits, the charts' points,
// two reports overlaid, the messages for files that are not reports, reading
// again when a report changes on disk, drops and the chart export.
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "Legibility.h"
#include "report/FormatReal.h"
#include "report/Report.h"
#include "solver/MiscCalcUnit.h"
#include "solver/Thermal.h"
#include "study/Calculation.h"
#include "study/CaseMaterial.h"
#include "study/CaseThermal.h"
#include "viewer/ReportViewer.h"

using tarnivel::ReportViewer;
using tarnivel::charts::ChartKind;

namespace {

using Changes = std::vector<std::pair<const char*, const char*>>;

// Writes the report the window's OK button writes for the default texts with
// `changes` to `path`, and returns the solved model state.
tarnivel::ModelState WriteReport(const QString& path, const Changes& changes = {}, char decimalSeparator = '.') {
  tarnivel::FieldTexts texts = tarnivel::FieldTexts::Defaults();
  for (const auto& [name, text] : changes) texts.parameters[tarnivel::FindParameter(name)] = text;
  texts.resultFileName = QFile::encodeName(path).toStdString();
  tarnivel::ModelState state;
  const tarnivel::CalculationOutcome outcome = tarnivel::RunCalculation(state, texts, decimalSeparator);
  if (!outcome.completed()) qFatal("the report was not written: %s", outcome.message.c_str());
  return state;
}

constexpr char kResin[] =
    "name = \"resin\"\nlaw = \"cross\"\neta0 = 2425.47\nlambda = 0.367989\nn = 0.326877\n"
    "[temperature]\nshift = \"arrhenius\"\nreference_C = 210.0\nactivation_energy_J_per_mol = 44971.0\n";

// Five heater zones with the middle one `middleC` hot.
QByteArray FiveZones(const char* middleC = "235.0") {
  return QByteArray(
             "name = \"five heater zones\"\ninlet_temperature_C = 230.0\n"
             "heat_capacity_J_per_kg_K = 2300.0\nthermal_conductivity_W_per_m_K = 0.25\n"
             "[zones]\nx_cm = [0.0, 13.2, 26.4, 39.6, 52.8, 66.0]\nwall_C = [230.0, 232.0, ") +
         middleC + ", 232.0, 230.0]\n";
}

// The report tarnivel-batch --material resin.toml --thermal zones.toml -o
// `path` writes (precise mode, as a die with a material), both files beside
// it in `folder`; the solved model state.
tarnivel::ModelState WriteThermalReport(const QDir& folder, const QString& path,
                                        tarnivel::SolveMode mode = tarnivel::SolveMode::Precise) {
  for (const auto& [name, text] : {std::pair{"resin.toml", QByteArray(kResin)}, std::pair{"zones.toml", FiveZones()}}) {
    QFile file(folder.filePath(QString::fromLatin1(name)));
    if (!file.exists() && (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())) qFatal("no %s", name);
  }
  tarnivel::FieldTexts texts = tarnivel::FieldTexts::Defaults();
  texts.material = QFile::encodeName(folder.filePath(QStringLiteral("resin.toml"))).toStdString();
  tarnivel::ReadMaterials(texts);
  const std::string problem =
      tarnivel::ReadRunThermal(texts, QFile::encodeName(folder.filePath(QStringLiteral("zones.toml"))).toStdString());
  if (!problem.empty()) qFatal("%s", problem.c_str());
  texts.resultFileName = QFile::encodeName(path).toStdString();
  tarnivel::ModelState state;
  const tarnivel::CalculationOutcome outcome = tarnivel::RunCalculation(state, texts, '.', mode);
  if (!outcome.completed()) qFatal("the report was not written: %s", outcome.message.c_str());
  return state;
}

// Whether the view that draws `chart` is shown in the window.
bool ShownIn(const ReportViewer& viewer, const QChart* chart) {
  for (const QChartView* view : viewer.findChildren<QChartView*>()) {
    if (view->chart() == chart) return view->isVisibleTo(&viewer);
  }
  return false;
}

QString Printed(double value, int precision, int digits, char decimalSeparator = '.') {
  return QString::fromStdString(
      tarnivel::FormatReal(value, tarnivel::FloatFormat::Fixed, precision, digits, decimalSeparator));
}

QList<QLineSeries*> Lines(const ReportViewer& viewer, ChartKind kind) {
  QList<QLineSeries*> lines;
  for (QAbstractSeries* series : viewer.chart(kind)->series()) lines << qobject_cast<QLineSeries*>(series);
  return lines;
}

QStringList Names(const ReportViewer& viewer, ChartKind kind) {
  QStringList names;
  for (QLineSeries* series : Lines(viewer, kind)) names << series->name();
  return names;
}

QString SummaryCell(const ReportViewer& viewer, int row, int column) {
  const QTableWidgetItem* item = viewer.summaryTable()->item(row, column);
  return item != nullptr ? item->text() : QString();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

class ViewerTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

 private slots:
  // From a laptop's 1280 x 720 to a large screen, three reports: the window
  // takes the size asked for, and no title, tick label or legend entry is
  // cut short or drawn over another.
  void chartsAreReadableAtEverySize_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280 x 720") << QSize(1280, 720);
    QTest::newRow("1600 x 1000") << QSize(1600, 1000);
    QTest::newRow("2560 x 1440") << QSize(2560, 1440);
  }

  // The window opens within the screen's available area (the offscreen
  // screen is smaller than the 1100 x 1100 asked for).
  void opensWithinTheScreen() {
    ReportViewer viewer;
    const QRect area = viewer.screen()->availableGeometry();
    QVERIFY(area.width() < 1100 || area.height() < 1100);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QVERIFY2(area.contains(viewer.frameGeometry()), qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                                                                   .arg(viewer.width())
                                                                   .arg(viewer.height())
                                                                   .arg(viewer.x())
                                                                   .arg(viewer.y())));
  }

  void chartsAreReadableAtEverySize() {
    QFETCH(QSize, size);
    const QStringList files = {path("size-a.txt"), path("size-b.txt"), path("size-c.txt")};
    WriteThermalReport(QDir(dir_.path()), files[0]);  // with the temperatures' chart
    WriteReport(files[1], {{"Qin", "60"}});
    WriteReport(files[2], {{"TaperGamma", "0.3"}, {"W", "70"}});
    ReportViewer viewer;
    viewer.addReports(files);
    viewer.resize(size);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QCOMPARE(viewer.size(), size);
    QTest::qWait(50);
    // The four charts of these reports are in the window, the temperatures
    // beside the exit flow; no report has a die body.
    for (ChartKind kind :
         {ChartKind::ExitDeviation, ChartKind::Temperatures, ChartKind::SlotDeviation, ChartKind::Pressures}) {
      QVERIFY2(ShownIn(viewer, viewer.chart(kind)), qPrintable(viewer.chart(kind)->title()));
    }
    QVERIFY(!ShownIn(viewer, viewer.chart(ChartKind::Gaps)));

    const QStringList faults = legibility::Faults(&viewer);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
  }

  // Dies whose pressures differ tenfold share a log axis, where the low
  // die's curves would lie flat on zero; closer ones keep a linear axis.
  void pressuresTenfoldApartGoOnALogAxis() {
    WriteReport(path("slow.txt"), {{"Qin", "0.2"}});
    WriteReport(path("usual.txt"));
    WriteReport(path("faster.txt"), {{"Qin", "60"}});
    ReportViewer close;
    close.addReports({path("usual.txt"), path("faster.txt")});
    QVERIFY(qobject_cast<QValueAxis*>(close.chart(ChartKind::Pressures)->axes(Qt::Vertical).front()) != nullptr);
    ReportViewer apart;
    apart.addReports({path("slow.txt"), path("usual.txt")});
    QCOMPARE(apart.reports()[0].read.ok(), true);
    const double slow = apart.reports()[0].read.contents.column("P1")[0] / 1e6;
    const double usual = apart.reports()[1].read.contents.column("P1")[0] / 1e6;
    QVERIFY2(usual > 10 * slow, qPrintable(QStringLiteral("%1 %2").arg(slow).arg(usual)));
    QChart* chart = apart.chart(ChartKind::Pressures);
    auto* axis = qobject_cast<QLogValueAxis*>(chart->axes(Qt::Vertical).front());
    QVERIFY(axis != nullptr);
    QVERIFY(axis->min() <= slow && axis->max() >= usual);
    for (QLineSeries* line : Lines(apart, ChartKind::Pressures)) QCOMPARE(line->count(), 100);
  }

  void summaryChartsAndTextOfOneReport() {
    for (char separator : {'.', ','}) {
      const QString file = path(separator == '.' ? "die-point.txt" : "die-comma.txt");
      const tarnivel::ModelState solved = WriteReport(file, {}, separator);
      ReportViewer viewer;
      viewer.addReports({file});
      QCOMPARE(viewer.reports().size(), std::size_t{1});
      const ReportViewer::Report& report = viewer.reports().front();
      QVERIFY2(report.read.ok(), report.read.reason.c_str());
      QCOMPARE(report.message, QString());

      // The summary as the report prints it.
      QCOMPARE(SummaryCell(viewer, 0, 0), QFileInfo(file).fileName());
      QCOMPARE(SummaryCell(viewer, 0, 1), QFileInfo(file).lastModified().toString("yyyy-MM-dd HH:mm:ss"));
      QCOMPARE(SummaryCell(viewer, 0, 2), Printed(solved.table.P1[1].v / 1000000.0, 7, 3, separator));
      QCOMPARE(SummaryCell(viewer, 0, 3), Printed(solved.Uniformity.v, 6, 4, separator));

      // The charts: one curve a column and the uniform line; deviations at
      // the middles of the 100 intervals, pressures at stations 1 to 100.
      const double W = solved.input.W.v;
      const QList<QLineSeries*> exit = Lines(viewer, ChartKind::ExitDeviation);
      QCOMPARE(exit.size(), 2);
      QCOMPARE(exit[0]->count(), 100);
      QCOMPARE(exit[1]->count(), 2);  // the uniform share, 0 to W
      QCOMPARE(Lines(viewer, ChartKind::SlotDeviation)[0]->count(), 100);
      const QList<QLineSeries*> pressures = Lines(viewer, ChartKind::Pressures);
      QCOMPARE(pressures.size(), 2);
      for (int i = 1; i <= tarnivel::kIntervals; ++i) {
        const QPointF q = exit[0]->at(i - 1);
        QVERIFY(std::abs(q.x() - (solved.table.X[i].v + W / 200)) < 1e-12);
        QVERIFY2(std::abs(q.y() - solved.table.Q_DIFF2[i].v) <= 0.0005, qPrintable(QString::number(i)));
        const QPointF p1 = pressures[0]->at(i - 1);
        const QPointF p2 = pressures[1]->at(i - 1);
        QVERIFY(std::abs(p1.x() - solved.table.X[i].v) < 1e-12);
        QVERIFY(std::abs(p1.y() - solved.table.P1[i].v / 1e6) <= solved.table.P1[i].v / 1e6 * 5e-5);
        QVERIFY(std::abs(p2.y() - solved.table.P2[i].v / 1e6) <= solved.table.P2[i].v / 1e6 * 5e-5);
      }
      QVERIFY(viewer.chart(ChartKind::ExitDeviation)->title().endsWith(Printed(solved.Uniformity.v, 6, 4, separator)));

      // The text: all 236 lines, Greek letters decoded, in a fixed-width font.
      const QString text = viewer.reportText()->toPlainText();
      QCOMPARE(text.count('\n'), tarnivel::kReportLines);  // each line with its end
      QVERIFY(text.contains(QStringLiteral("Cavity-1 taper factor   \u03b3  (-)")));
      QVERIFY(
          text.contains(QStringLiteral("\u03bb"
                                       "1  (-)")));
      QVERIFY(!text.contains(QChar(0xFFFD)));
      QVERIFY(QFontInfo(viewer.reportText()->font()).fixedPitch());
    }
  }

  // A report of a die with a body: below the three charts, each slot's
  // machined gap and gap under load in um, from the body's file beside the
  // report and the report's pressures; without the file, a message instead.
  void dieBodyGapsBelowTheCharts() {
    WriteFile(path("mid.toml"),
              "[deflection]\nmodel = \"local\"\n"
              "slot2_per_P2_um_per_MPa = { x_cm = [0.0, 33.0, 66.0], um_per_MPa = [2.0, 60.0, 2.0] }\n");
    tarnivel::FieldTexts texts = tarnivel::FieldTexts::Defaults();
    texts.parameters[tarnivel::FindParameter("Qin")] = "60";
    texts.resultFileName = QFile::encodeName(path("body.txt")).toStdString();
    auto body = std::make_shared<tarnivel::DieBody>();
    body->fileName = "mid.toml";
    body->model = tarnivel::DeflectionModel::Local;
    const double c = tarnivel::kCmPerPaPerUmPerMPa;
    body->compliance[1][1] = tarnivel::WidthProfile{{0.0, 33.0, 66.0}, {2.0 * c, 60.0 * c, 2.0 * c}};
    texts.dieBodyFile = "mid.toml";
    texts.dieBody = body;
    tarnivel::ModelState solved;
    QVERIFY(tarnivel::RunCalculation(solved, texts, '.').completed());
    WriteReport(path("rigid.txt"));

    ReportViewer viewer;
    viewer.addReports({path("body.txt")});
    QVERIFY2(viewer.reports().front().read.ok(), viewer.reports().front().read.reason.c_str());
    QCOMPARE(Names(viewer, ChartKind::Gaps),
             QStringList({"slot 1 machined", "slot 1 under load", "slot 2 machined", "slot 2 under load"}));
    const QList<QLineSeries*> gaps = Lines(viewer, ChartKind::Gaps);
    QCOMPARE(gaps[3]->count(), 100);
    for (int i = 1; i <= 100; ++i) {
      QCOMPARE(gaps[2]->at(i - 1).y(), 400.0);
      QVERIFY(std::abs(gaps[3]->at(i - 1).y() - solved.table.H2[i].v * 1e4) < 1e-3);
      QCOMPARE(gaps[1]->at(i - 1).y(), 400.0);  // slot 1 does not open
    }
    QVERIFY(gaps[3]->at(50).y() > 404.0 && gaps[3]->at(0).y() < 401.0);  // mid-width opens most
    QCOMPARE(viewer.messageText(), QString());

    viewer.addReports({path("rigid.txt")});  // overlaid: the rigid die has no gaps to draw
    QCOMPARE(Names(viewer, ChartKind::Gaps).size(), 4);
    QVERIFY(QFile::remove(path("mid.toml")));
    ReportViewer without;
    without.addReports({path("body.txt")});
    QVERIFY(Lines(without, ChartKind::Gaps).isEmpty());
    QVERIFY2(without.messageText().contains("body.txt: its die body is not drawn: mid.toml: cannot be opened"),
             qPrintable(without.messageText()));
  }

  // A report with a thermal model: its die solved again from the files it
  // names gives the temperatures the batch computed, to the bit, drawn beside
  // the exit flow with the zone setpoints as steps; overlaid with a die at
  // one temperature only the heated die has them; a report of one
  // temperature hides the chart.
  void thermalReportDrawsTheBatchsTemperatures() {
    const QString file = path("thermal.txt");
    const tarnivel::ModelState solved = WriteThermalReport(QDir(dir_.path()), file);
    ReportViewer viewer;
    viewer.addReports({file});
    const ReportViewer::Report& report = viewer.reports().front();
    QVERIFY2(report.read.ok(), report.read.reason.c_str());
    QCOMPARE(QString::fromStdString(report.read.contents.thermalFile), path("zones.toml"));
    QCOMPARE(viewer.messageText(), QString());
    QVERIFY(ShownIn(viewer, viewer.chart(ChartKind::Temperatures)));
    QCOMPARE(Names(viewer, ChartKind::Temperatures),
             QStringList({"exit (slot 2 outlet)", "cavity 1", "cavity 2", "wall setpoints of the zones"}));
    const QList<QLineSeries*> lines = Lines(viewer, ChartKind::Temperatures);
    const tarnivel::Column* columns[] = {&solved.heat.exit, &solved.heat.cavity1, &solved.heat.cavity2};
    const double W = solved.input.W.v;
    for (int c = 0; c < 3; ++c) {
      QCOMPARE(lines[c]->count(), tarnivel::kIntervals);
      for (int i = 1; i <= tarnivel::kIntervals; ++i) {
        QCOMPARE(lines[c]->at(i - 1).x(), solved.table.X[i].v + W / 200);
        QVERIFY2(lines[c]->at(i - 1).y() == (*columns[c])[i].v, qPrintable(QStringLiteral("%1 %2").arg(c).arg(i)));
      }
    }
    const QList<QPointF> steps = lines[3]->points();
    const QList<QPointF> zones = {{0, 230},    {13.2, 230}, {13.2, 232}, {26.4, 232}, {26.4, 235},
                                  {39.6, 235}, {39.6, 232}, {52.8, 232}, {52.8, 230}, {66, 230}};
    QCOMPARE(steps, zones);
    char mean[32];
    std::snprintf(mean, sizeof mean, "%.3f", tarnivel::SummariseThermal(solved).exitMeanC);
    QVERIFY(QFile(file).open(QIODevice::ReadOnly));
    QVERIFY(report.text.contains(QStringLiteral("mean weighted by the exit flow (C) = %1").arg(mean)));
    QVERIFY2(viewer.chart(ChartKind::Temperatures)->title().endsWith(QStringLiteral("exit mean %1 \u00b0C").arg(mean)),
             qPrintable(viewer.chart(ChartKind::Temperatures)->title()));
    // The flows are the report's own.
    QVERIFY(std::abs(Lines(viewer, ChartKind::ExitDeviation)[0]->at(40).y() - solved.table.Q_DIFF2[41].v) <= 0.0005);

    WriteReport(path("one-temperature.txt"));
    viewer.addReports({path("one-temperature.txt")});
    QCOMPARE(Names(viewer, ChartKind::Temperatures), QStringList({"exit  thermal.txt", "setpoints  thermal.txt"}));
    ReportViewer isothermal;
    isothermal.addReports({path("one-temperature.txt")});
    QVERIFY(!ShownIn(isothermal, isothermal.chart(ChartKind::Temperatures)));
    QVERIFY(isothermal.chart(ChartKind::Temperatures)->series().isEmpty());

    // A report of --mode shooting, whose figures a precise solve does not
    // print: its temperatures are those of the shooting solve.
    const tarnivel::ModelState shot =
        WriteThermalReport(QDir(dir_.path()), path("shot.txt"), tarnivel::SolveMode::Shooting);
    ReportViewer shooting;
    shooting.addReports({path("shot.txt")});
    QCOMPARE(shooting.messageText(), QString());
    const QList<QLineSeries*> exit = Lines(shooting, ChartKind::Temperatures);
    QCOMPARE(exit.size(), 4);
    for (int i = 1; i <= tarnivel::kIntervals; ++i) QVERIFY(exit[0]->at(i - 1).y() == shot.heat.exit[i].v);
  }

  // A report whose thermal file changed since, or is gone, keeps its flows
  // and says why its temperatures are not drawn; the file as it was draws
  // them again.
  void thermalReportWhoseFilesChangedSaysSo() {
    QDir folder(dir_.filePath(QStringLiteral("changed")));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString file = folder.filePath(QStringLiteral("heated.txt"));
    WriteThermalReport(folder, file);
    const QString zones = folder.filePath(QStringLiteral("zones.toml"));
    const std::pair<QByteArray, QString> cases[] = {
        {FiveZones("240.0"),
         "heated.txt: its temperatures are not drawn: solved again from its files, the die does not print the "
         "report's thermal figures: a file it names has changed since, or the run set numbers of the thermal file "
         "(--set)"},
        {QByteArray(), QStringLiteral("heated.txt: its temperatures are not drawn: %1: cannot be opened").arg(zones)},
    };
    for (const auto& [text, message] : cases) {
      QFile::remove(zones);
      if (!text.isEmpty()) WriteFile(zones, text);
      ReportViewer viewer;
      viewer.addReports({file});
      QVERIFY(viewer.reports().front().read.ok());
      QCOMPARE(viewer.messageText(), message);
      QVERIFY(Lines(viewer, ChartKind::Temperatures).isEmpty());
      QCOMPARE(Lines(viewer, ChartKind::ExitDeviation)[0]->count(), 100);
    }
    WriteFile(zones, FiveZones());
    ReportViewer viewer;
    viewer.addReports({file});
    QCOMPARE(viewer.messageText(), QString());
    QCOMPARE(Lines(viewer, ChartKind::Temperatures).size(), 4);
  }

  void twoReportsOverlaid() {
    const tarnivel::ModelState a = WriteReport(path("die-a.txt"));
    const tarnivel::ModelState b = WriteReport(path("die-b.txt"), {{"TaperGamma", "0.3"}, {"W", "90"}});
    ReportViewer viewer;
    viewer.addReports({path("die-a.txt"), path("die-b.txt")});
    QCOMPARE(viewer.summaryTable()->rowCount(), 2);
    QCOMPARE(SummaryCell(viewer, 1, 3), Printed(b.Uniformity.v, 6, 4));

    QCOMPARE(Names(viewer, ChartKind::ExitDeviation),
             QStringList({"die-a.txt", "die-b.txt", "uniform share Qin/100 (0 %)"}));
    QCOMPARE(Names(viewer, ChartKind::SlotDeviation),
             QStringList({"die-a.txt", "die-b.txt", "uniform share Qin/100 (0 %)"}));
    QCOMPARE(Names(viewer, ChartKind::Pressures),
             QStringList({"P1  die-a.txt", "P2  die-a.txt", "P1  die-b.txt", "P2  die-b.txt"}));
    const QList<QLineSeries*> slot = Lines(viewer, ChartKind::SlotDeviation);
    QCOMPARE(slot[0]->count(), 100);
    QCOMPARE(slot[1]->count(), 100);
    QVERIFY(std::abs(slot[0]->at(99).y() - a.table.Q_DIFF1[100].v) <= 0.0005);
    QVERIFY(std::abs(slot[1]->at(99).y() - b.table.Q_DIFF1[100].v) <= 0.0005);
    QCOMPARE(slot[1]->at(99).x(), 90.0 * 99 / 100 + 0.45);  // each die on its own width
    QVERIFY(slot[0]->pen().color() != slot[1]->pen().color());
    QCOMPARE(Lines(viewer, ChartKind::Pressures)[3]->pen().color(), slot[1]->pen().color());

    // Opening a report again reads it again: still two reports.
    viewer.addReports({path("die-a.txt")});
    QCOMPARE(viewer.reports().size(), std::size_t{2});
  }

  void filesThatAreNotReportsShowTheirMessage() {
    WriteReport(path("good.txt"));
    QFile good(path("good.txt"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray report = good.readAll();

    tarnivel::DieInput input;
    tarnivel::FieldTexts texts = tarnivel::FieldTexts::Defaults();
    texts.resultFileName = QFile::encodeName(path("inputs.txt")).toStdString();
    tarnivel::ReadDieInput(input, texts);
    QVERIFY(tarnivel::WriteInputData(input));
    WriteFile(path("notes.txt"), "a note, not a report\r\n");
    WriteFile(path("cut.txt"), report.left(report.size() / 2));
    WriteFile(path("bad-table.txt"), QByteArray(report).replace("  1   1.332E05", "  1   1.332E0x"));
    WriteFile(path("empty.txt"), "");

    const std::pair<const char*, QString> cases[] = {
        {"inputs.txt", "inputs.txt holds the inputs only: the calculation did not complete"},
        {"notes.txt", "notes.txt is not a report"},
        {"cut.txt", "cut.txt is not a report"},
        {"bad-table.txt", "bad-table.txt is not a report"},
        {"empty.txt", "empty.txt is not a report"},
        {"missing.txt", "missing.txt cannot be read"},
    };
    for (const auto& [name, message] : cases) {
      ReportViewer viewer;
      viewer.addReports({path(name)});
      QCOMPARE(viewer.reports().front().message, message);
      QCOMPARE(viewer.messageText(), message);
      QCOMPARE(SummaryCell(viewer, 0, 2), message);
      for (ChartKind kind : tarnivel::charts::kChartKinds) QVERIFY(viewer.chart(kind)->series().isEmpty());
      QString error;
      QVERIFY(!viewer.exportCharts(path("none.png"), error));
      QCOMPARE(error, QStringLiteral("no report is drawn"));
    }

    // Beside a good report, a bad one only adds its message: the charts hold
    // the good report whole.
    ReportViewer viewer;
    viewer.addReports({path("good.txt"), path("cut.txt")});
    QCOMPARE(viewer.messageText(), QStringLiteral("cut.txt is not a report"));
    QCOMPARE(Lines(viewer, ChartKind::ExitDeviation).size(), 2);
    QCOMPARE(Lines(viewer, ChartKind::ExitDeviation)[0]->count(), 100);
  }

  // The window writes the inputs, solves, then appends the results: the
  // viewer must wait until the file has been quiet and read it once, whole.
  void rereadsAChangedReportOnceItIsQuiet() {
    const QString file = path("live.txt");
    WriteReport(file);
    ReportViewer viewer;
    viewer.setQuietMilliseconds(800);
    viewer.addReports({file});
    QSignalSpy changed(&viewer, &ReportViewer::reportsChanged);

    tarnivel::ModelState state;
    tarnivel::FieldTexts texts = tarnivel::FieldTexts::Defaults();
    texts.parameters[tarnivel::FindParameter("Qin")] = "100";
    texts.resultFileName = QFile::encodeName(file).toStdString();
    tarnivel::ReadDieInput(state.input, texts);
    QVERIFY(tarnivel::WriteInputData(state.input));
    QTest::qWait(200);
    QCOMPARE(changed.count(), 0);  // the inputs alone are never shown
    QVERIFY(tarnivel::RunSolver(state).converged());
    QVERIFY(tarnivel::WriteResults(state));

    QVERIFY(changed.wait(5000));
    QCOMPARE(changed.count(), 1);
    QVERIFY(viewer.reports().front().read.ok());
    QCOMPARE(SummaryCell(viewer, 0, 2), Printed(state.table.P1[1].v / 1000000.0, 7, 3));
    QCOMPARE(viewer.reports().front().read.contents.input("Qin"), 100.0);
  }

  // Editors and tools replace a file by renaming a new one over it; the
  // viewer follows the name, also for the changes after that.
  void followsAReportReplacedByRename() {
    const QString file = path("renamed.txt");
    WriteReport(file);
    ReportViewer viewer;
    viewer.setQuietMilliseconds(100);
    viewer.addReports({file});
    QSignalSpy changed(&viewer, &ReportViewer::reportsChanged);

    const tarnivel::ModelState b = WriteReport(path("renamed.new"), {{"Qin", "100"}});
    QCOMPARE(std::rename(QFile::encodeName(path("renamed.new")).constData(), QFile::encodeName(file).constData()), 0);
    QVERIFY(changed.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(SummaryCell(viewer, 0, 2), Printed(b.table.P1[1].v / 1000000.0, 7, 3), 5000);

    const tarnivel::ModelState c = WriteReport(file, {{"Qin", "20"}});
    QTRY_COMPARE_WITH_TIMEOUT(SummaryCell(viewer, 0, 3), Printed(c.Uniformity.v, 6, 4), 5000);
    QCOMPARE(viewer.reports().front().read.contents.input("Qin"), 20.0);
  }

  void dropsAddReports() {
    WriteReport(path("dropped.txt"));
    ReportViewer viewer;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path("dropped.txt"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&viewer, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&viewer, &drop);
    QCOMPARE(viewer.reports().size(), std::size_t{1});
    QVERIFY(viewer.reports().front().read.ok());

    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(&viewer, &refused);
    QVERIFY(!refused.isAccepted());
  }

  void exportsTheChartsAsPngAndSvg() {
    WriteReport(path("export-a.txt"));
    WriteReport(path("export-b.txt"), {{"Qin", "100"}});
    ReportViewer viewer;
    viewer.addReports({path("export-a.txt"), path("export-b.txt")});
    QString error;
    QVERIFY2(viewer.exportCharts(path("charts.png"), error), qPrintable(error));
    const QImage png(path("charts.png"));
    QCOMPARE(png.size(), QSize(tarnivel::charts::kPlotWidth, tarnivel::charts::kPlotHeight));
    QVERIFY2(viewer.exportCharts(path("charts.SVG"), error), qPrintable(error));
    QFile svg(path("charts.SVG"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QByteArray content = svg.readAll();
    QVERIFY(content.contains("<svg"));
    QVERIFY(content.contains("export-b.txt"));                     // the legend names both reports
    for (const ReportViewer::Report& report : viewer.reports()) {  // and gives each its U
      QVERIFY(content.contains(QStringLiteral("%1 (U %2)")
                                   .arg(report.name, QString::fromStdString(report.read.contents.uniformityText))
                                   .toUtf8()));
    }
    QVERIFY(!viewer.exportCharts(path("no-such-folder/charts.png"), error));
    QCOMPARE(error, QStringLiteral("the PNG file could not be written"));
  }
};

QTEST_MAIN(ViewerTest)
#include "ViewerTest.moc"
