// The viewer's die pages, against tarnivel-batch itself: a click on a map
// cell or on a die tried opens that die solved with the figures of its CSV
// row (failed cells with their outcome and message, a material study's
// cells with their material and temperature); its report and data file are
// the batch's bytes; a field or slider change solves again and draws the
// new die over the one before, the figures the batch's for the new texts; a
// text that is not a number marks its field and keeps the last die drawn;
// and a study or optimisation run from the page writes the batch's CSV byte
// for byte.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QXYSeries>
#include <cmath>

#include "Legibility.h"
#include "charts/DieCurvesOf.h"
#include "charts/MapPainter.h"
#include "report/ReportReader.h"
#include "study/CsvText.h"
#include "study/SolvedDie.h"
#include "study/StudyTable.h"
#include "viewer/ChartPoints.h"
#include "viewer/DiePage.h"
#include "viewer/DistributionView.h"
#include "viewer/MapView.h"
#include "viewer/OptimiseRunPanel.h"
#include "viewer/ReportViewer.h"
#include "viewer/StudyPage.h"
#include "viewer/StudyRunPanel.h"
#include "viewer/TolerancePanel.h"
#include "viewer/TraceViews.h"

using tarnivel::DiePage;
using tarnivel::ReportViewer;
using tarnivel::StudyPage;
using tarnivel::charts::ChartKind;

namespace {

// The centre of cell `cell` of the map drawn in `view`.
QPoint CellCentre(const tarnivel::MapView& view, int cell) {
  const tarnivel::charts::MapFigure& f = view.figure();
  const QRectF plot = tarnivel::charts::MapPlotRect(QRectF(view.rect()), f);
  const auto nx = static_cast<int>(f.x.size()), ny = static_cast<int>(f.y.size());
  const int i = cell % nx, j = cell / nx;
  return QPointF(plot.left() + (i + 0.5) * plot.width() / nx, plot.bottom() - (j + 0.5) * plot.height() / ny).toPoint();
}

// Clicks the point of `series` at `index` where the view draws it.
void ClickPoint(QChartView& view, const QXYSeries& series, int index) {
  const QPointF scene = view.chart()->mapToPosition(series.at(index), const_cast<QXYSeries*>(&series));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(scene));
}

// The view drawing `chart` in `widget`.
QChartView* ViewOf(QWidget& widget, QChart* chart) {
  for (QChartView* view : widget.findChildren<QChartView*>()) {
    if (view->chart() == chart) return view;
  }
  return nullptr;
}

// The series named `name` of the chart, or its first line series.
QXYSeries* SeriesNamed(QChart* chart, const QString& name) {
  for (QAbstractSeries* series : chart->series()) {
    auto* xy = qobject_cast<QXYSeries*>(series);
    if (xy != nullptr && (name.isEmpty() || xy->name() == name) && xy->count() > 0) return xy;
  }
  return nullptr;
}

constexpr int kSteps = tarnivel::kSliderSteps;

// A figure as the shortest text that reads back as it: two texts are equal
// exactly when the figures are, bit for bit (QCOMPARE of doubles is fuzzy).
std::string Exact(double v) { return tarnivel::FormatNumber(v); }

// Waits until the page shows the solve of its newest texts.
bool Settled(DiePage& page) {
  return QTest::qWaitFor([&] { return !page.solving() && page.shown() != nullptr; }, 10000);
}

}  // namespace

class DiePageTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString path(const QString& name) const { return dir_.filePath(name); }

  void batch(const QStringList& args, QByteArray* printed = nullptr) {
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.start(QStringLiteral(TARNIVEL_BATCH_EXE), args);
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());
    if (printed != nullptr) *printed = process.readAllStandardOutput();
  }

  QByteArray bytes(const QString& name) const {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Clicks every cell of the study's map and checks the die page each opens
  // against the cell's row.
  void clickEveryCell(const QString& csv, const QString& base = QString()) {
    ReportViewer viewer;
    viewer.resize(1200, 1000);
    viewer.addReports({path(csv)});
    viewer.show();
    StudyPage* page = viewer.studies().front();
    QString error;
    QVERIFY2(base.isEmpty() || viewer.setBaseDie(page, path(base), error), qPrintable(error));
    page->views()->setCurrentIndex(0);
    tarnivel::MapView* map = page->uniformityMap();
    QVERIFY(map != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    const tarnivel::StudyTable& t = page->table();
    const tarnivel::charts::MapFigure& f = map->figure();
    int converged = 0, failed = 0;
    for (int cell = 0; cell < static_cast<int>(f.x.size() * f.y.size()); ++cell) {
      const QPoint at = CellCentre(*map, cell);
      QCOMPARE(map->cellAt(at), cell);
      const std::size_t dies = viewer.diePages().size();
      QTest::mouseClick(map, Qt::LeftButton, {}, at);
      QCOMPARE(viewer.diePages().size(), dies + 1);
      DiePage& die = *viewer.diePages().back();
      QVERIFY(QTest::qWaitFor([&] { return !die.solving(); }, 10000));
      // The cell's row, by its parameter values.
      std::size_t row = t.rows;
      for (std::size_t r = 0; r < t.rows; ++r) {
        bool here = true;
        for (std::size_t p = 0; p < t.parameters.size(); ++p) {
          const std::vector<double>& axis = p == 0 ? f.x : f.y;
          const auto index = static_cast<std::size_t>(p == 0 ? cell % f.x.size() : cell / f.x.size());
          here = here && t.parameters[p].values[r] == axis[index];
        }
        if (here) row = r;
      }
      QVERIFY(row < t.rows);
      QCOMPARE(die.mode() == tarnivel::SolveMode::Precise, t.precise);
      if (t.converged(row)) {
        QVERIFY(die.shown() != nullptr);
        QCOMPARE(Exact(die.shown()->result.uniformity), Exact(t.uniformity.values[row]));
        QCOMPARE(Exact(die.shown()->result.entrancePressureMPa), Exact(t.entrancePressureMPa.values[row]));
        QCOMPARE(Exact(die.shown()->result.qDiff2Max), Exact(t.qDiff2MaxPct.values[row]));
        QCOMPARE(die.messageText(), QString());
        ++converged;
      } else {
        QVERIFY(die.shown() == nullptr);
        QCOMPARE(die.messageText(), QStringLiteral("%1: %2").arg(QString::fromStdString(std::string(t.outcomeOf(row))),
                                                                 QString::fromStdString(std::string(t.message(row)))));
        ++failed;
      }
    }
    QVERIFY(converged > 0);
    QVERIFY(failed > 0);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // A2 = 0.01 finds no solution, Qin = -1 faults.
    batch({"--sweep", "A2=0.01:0.5:4", "--sweep", "Qin=-1:40:3", "--mode", "precise", "--csv", "grid.csv"});
    batch({"--sweep", "TaperGamma=0:0.4:3", "--sweep", "Qin=-1:40:3", "--csv", "shooting.csv"});
    QFile material(path(QStringLiteral("resin.toml")));
    QVERIFY(material.open(QIODevice::WriteOnly));
    material.write(
        "name = \"resin\"\nlaw = \"cross\"\neta0 = 2400.0\nlambda = 0.35\nn = 0.32\n"
        "[temperature]\nshift = \"arrhenius\"\nreference_C = 210.0\n"
        "activation_energy_J_per_mol = 45000.0\n");
    material.close();
    // Qin = -1 fails at every temperature in shooting mode.
    batch({"--material", "resin.toml", "--mode", "shooting", "--sweep", "temperature=190:230:3", "--sweep",
           "Qin=-1:40:3", "--csv", "material.csv"});
    batch({"--optimise", "TaperGamma=-0.5:1.5", "--optimise", "Lend1=1:3", "--max-evaluations", "30", "--csv",
           "trace.csv", "--write-data", "optimum-data.txt"});
    batch({"--sweep", "Qin=10:40:4", "--csv", "one.csv"});
    batch({"--sweep", "TaperGamma=-0.5:1.5:6", "--sweep", "Lend1=1:3:5", "--csv", "box.csv"});
    // A study of a die of its own: the data file is its base.
    batch({"optimum-data.txt", "--sweep", "H1=0.035:0.045:3", "--sweep", "Qin=-1:40:3", "--csv", "based.csv"});
    QFile cases(path(QStringLiteral("list.csv")));
    QVERIFY(cases.open(QIODevice::WriteOnly));
    cases.write("Qin,H1\n");
    for (int k = 0; k < 30; ++k)
      cases.write(QByteArray::number(20 + k % 11) + "," + QByteArray::number(0.039 + 0.0002 * (k % 7)) + "\n");
    cases.close();
    batch({"--cases", "list.csv", "--csv", "cases.csv"});
    QFile window(path(QStringLiteral("window.csv")));
    QVERIFY(window.open(QIODevice::WriteOnly));
    window.write("label,Qin,PowerN\nnominal,33,0.5\nlow,15,0.4\nhigh,60,0.6\n");
    window.close();
    batch({"--window", "window.csv", "--csv", "window-rows.csv"});
  }

  // Every cell of a map opens its die, solved in the file's mode with the
  // row's figures to the bit, or failed with the row's outcome and message.
  void clickOnAMapCellOpensItsDieWithTheRowsFigures_data() {
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("base");
    QTest::newRow("precise") << QStringLiteral("grid.csv") << QString();
    QTest::newRow("shooting") << QStringLiteral("shooting.csv") << QString();
    QTest::newRow("material and temperature") << QStringLiteral("material.csv") << QString();
    QTest::newRow("base die from a data file") << QStringLiteral("based.csv") << QStringLiteral("optimum-data.txt");
  }
  void clickOnAMapCellOpensItsDieWithTheRowsFigures() {
    QFETCH(QString, csv);
    QFETCH(QString, base);
    clickEveryCell(csv, base);
  }

  // The material column's file, relative to the CSV, and the temperature.
  void materialCellOpensWithItsMaterialAndTemperature() {
    ReportViewer viewer;
    viewer.addReports({path(QStringLiteral("material.csv"))});
    StudyPage* page = viewer.studies().front();
    const tarnivel::StudyTable& t = page->table();
    QCOMPARE(t.material.texts, (std::vector<std::string>{"resin.toml"}));
    const tarnivel::FieldTexts texts = page->rowTexts(t.rows - 1);
    QCOMPARE(QString::fromStdString(texts.material), path(QStringLiteral("resin.toml")));
    QCOMPARE(texts.temperature, std::string("230"));
    QCOMPARE(texts.parameters[static_cast<std::size_t>(tarnivel::FindParameter("Qin"))], std::string("40"));
  }

  // A die tried of an optimisation trace opens with the trace's figures.
  void clickOnADieTriedOpensIt_data() {
    QTest::addColumn<bool>("overMap");
    QTest::newRow("alone") << false;
    QTest::newRow("over the map of its box") << true;
  }
  void clickOnADieTriedOpensIt() {
    QFETCH(bool, overMap);
    ReportViewer viewer;
    viewer.resize(1200, 1000);
    viewer.addReports({path(QStringLiteral("trace.csv"))});
    if (overMap) viewer.addReports({path(QStringLiteral("box.csv"))});
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    StudyPage* page = viewer.studies().front();
    QCOMPARE(page->underlyingStudy() != nullptr, overMap);
    viewer.pages()->setCurrentWidget(page);
    QApplication::processEvents();
    auto* trace = qobject_cast<tarnivel::TraceMapView*>(page->traceMap());
    QVERIFY(trace != nullptr);
    const tarnivel::StudyTable& t = page->table();
    // The pixel the painter's own mapping puts the last converged die tried
    // at (MapValueAt nearest its values), one pixel's worth of values apart.
    const QRectF area(trace->rect());
    const tarnivel::charts::MapFigure& f = trace->figure();
    const QRectF plot = tarnivel::charts::MapPlotRect(area, f);
    const QPointF origin = *tarnivel::charts::MapValueAt(area, f, plot.center());
    const QPointF step = *tarnivel::charts::MapValueAt(area, f, plot.center() + QPointF(1, -1)) - origin;
    std::size_t row = t.rows;
    for (std::size_t r = 0; r < t.rows; ++r) row = t.converged(r) ? r : row;
    QVERIFY(row < t.rows);
    const double x = t.parameters[0].values[row], y = t.parameters[1].values[row];
    QPoint at;
    double nearest = 1e300;
    for (int py = static_cast<int>(plot.top()) + 1; py < plot.bottom(); ++py) {
      for (int px = static_cast<int>(plot.left()) + 1; px < plot.right(); ++px) {
        const std::optional<QPointF> v = tarnivel::charts::MapValueAt(area, f, QPointF(px, py));
        if (!v) continue;
        const double d = std::hypot((v->x() - x) / step.x(), (v->y() - y) / step.y());
        if (d < nearest) nearest = d, at = QPoint(px, py);
      }
    }
    QVERIFY(nearest < 1.5);
    QTest::mouseClick(trace, Qt::LeftButton, {}, at);
    QCOMPARE(viewer.diePages().size(), std::size_t{1});
    DiePage& die = *viewer.diePages().back();
    QVERIFY(Settled(die));
    QCOMPARE(die.mode(), tarnivel::SolveMode::Precise);
    // The die opened lies within a few pixels of the one aimed at (another
    // may lie over it), and has its own row's figures.
    const double openedX =
        std::stod(die.texts().parameters[static_cast<std::size_t>(tarnivel::FindParameter("TaperGamma"))]);
    const double openedY =
        std::stod(die.texts().parameters[static_cast<std::size_t>(tarnivel::FindParameter("Lend1"))]);
    QVERIFY(std::hypot((openedX - x) / step.x(), (openedY - y) / step.y()) <= 6);
    std::size_t opened = t.rows;
    for (std::size_t r = 0; r < t.rows; ++r) {
      if (t.parameters[0].values[r] == openedX && t.parameters[1].values[r] == openedY) opened = r;
    }
    QVERIFY(opened < t.rows && t.converged(opened));
    QCOMPARE(Exact(die.shown()->result.uniformity), Exact(t.uniformity.values[opened]));
    QCOMPARE(Exact(die.shown()->result.entrancePressureMPa), Exact(t.entrancePressureMPa.values[opened]));
  }

  // A point of a chart of U opens its die, which has that U to the bit: a
  // one-parameter study's curve, a list of cases' scatter, a window's die at
  // a point.
  void clickOnAChartPointOpensItsDie_data() {
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("series");
    QTest::newRow("sweep") << QStringLiteral("one.csv") << QString();
    QTest::newRow("scatter") << QStringLiteral("cases.csv") << QString();
    QTest::newRow("window") << QStringLiteral("window-rows.csv") << QString();
  }
  void clickOnAChartPointOpensItsDie() {
    QFETCH(QString, csv);
    QFETCH(QString, series);
    ReportViewer viewer;
    viewer.resize(1200, 1000);
    viewer.addReports({path(csv)});
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    StudyPage* page = viewer.studies().front();
    QChart* chart = page->sweepView() != nullptr    ? page->sweepChart(tarnivel::charts::SweepQuantity::Uniformity)
                    : page->windowView() != nullptr ? page->windowChart(tarnivel::charts::WindowQuantity::Uniformity)
                                                    : nullptr;
    if (chart == nullptr) {
      page->views()->setCurrentWidget(page->distributionView());
      chart = page->scatter();
    }
    QApplication::processEvents();
    QChartView* view = ViewOf(*page, chart);
    QVERIFY(view != nullptr);
    QXYSeries* points = SeriesNamed(chart, series);
    QVERIFY(points != nullptr);
    for (int k = 0; k < points->count(); ++k) {
      ClickPoint(*view, *points, k);
      QCOMPARE(viewer.diePages().size(), static_cast<std::size_t>(k + 1));
      DiePage& die = *viewer.diePages().back();
      QVERIFY(Settled(die));
      QCOMPARE(Exact(die.shown()->result.uniformity), Exact(points->at(k).y()));
    }
  }

  // A histogram's bar opens the worst die among its dies: the lowest U.
  void clickOnAHistogramBarOpensItsWorstDie() {
    ReportViewer viewer;
    viewer.resize(1200, 1000);
    viewer.addReports({path(QStringLiteral("cases.csv"))});
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    StudyPage* page = viewer.studies().front();
    page->views()->setCurrentWidget(page->distributionView());
    QChart* chart = page->histogram(0);
    QApplication::processEvents();
    QChartView* view = ViewOf(*page, chart);
    const auto* bars = qobject_cast<QAreaSeries*>(chart->series().front());
    QVERIFY(view != nullptr && bars != nullptr);
    const QList<QPointF> outline = bars->upperSeries()->points();
    const tarnivel::StudyTable& t = page->table();
    int opened = 0;
    for (qsizetype b = 0; 2 + 2 * b < outline.size() - 1; ++b) {
      if (outline[1 + 2 * b].y() == 0) continue;
      const double left = outline[1 + 2 * b].x(), right = outline[2 + 2 * b].x();
      const QPointF middle((left + right) / 2, outline[1 + 2 * b].y() / 2);
      const QPointF scene = chart->mapToScene(chart->mapToPosition(middle, chart->series().front()));
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(scene));
      QCOMPARE(viewer.diePages().size(), static_cast<std::size_t>(++opened));
      DiePage& die = *viewer.diePages().back();
      QVERIFY(Settled(die));
      const double u = die.shown()->result.uniformity;
      QVERIFY(u >= left && u <= right);
      for (std::size_t row = 0; row < t.rows; ++row) {
        const double v = t.uniformity.values[row];
        if (t.converged(row) && v >= left && v < right) QVERIFY(u <= v);
      }
    }
    QVERIFY(opened >= 3);
  }

  // The figures tarnivel-batch gives the default die with `name` at `text`.
  double batchUniformity(const char* name, const QString& text, const QString& mode = QStringLiteral("shooting")) {
    QFile list(path(QStringLiteral("one-case.csv")));
    if (!list.open(QIODevice::WriteOnly)) return NAN;
    list.write(QByteArray(name) + "\n" + text.toUtf8() + "\n");
    list.close();
    batch({"--cases", "one-case.csv", "--mode", mode, "--csv", "one-case-out.csv"});
    const tarnivel::StudyTable t = tarnivel::ParseStudyTable(bytes(QStringLiteral("one-case-out.csv")).toStdString());
    return t.rows == 1 ? t.uniformity.values[0] : NAN;
  }

  // A slider's move solves the die again and draws it over the one before;
  // its figures are the batch's for the slider's text, in either mode.
  void sliderChangeSolvesAgainWithTheBatchsFigures_data() {
    QTest::addColumn<int>("modeIndex");
    QTest::newRow("shooting") << 0;
    QTest::newRow("precise") << 1;
  }
  void sliderChangeSolvesAgainWithTheBatchsFigures() {
    QFETCH(int, modeIndex);
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    page.resize(1200, 900);
    page.show();
    page.modeChoice()->setCurrentIndex(modeIndex);
    QVERIFY(Settled(page));
    const double first = page.shown()->result.uniformity;
    const int taper = tarnivel::FindParameter("TaperGamma");
    QSlider* slider = page.addSlider(taper);
    QCOMPARE(page.slider(taper), slider);
    slider->setValue(700);
    QVERIFY(Settled(page));
    const QString text = page.field(taper)->text();
    QCOMPARE(text.toStdString(), tarnivel::FormatNumber(page.sliderValue(taper, 700)));
    QCOMPARE(Exact(page.before()->result.uniformity), Exact(first));
    QCOMPARE(Exact(page.shown()->result.uniformity),
             Exact(batchUniformity("TaperGamma", text,
                                   modeIndex == 1 ? QStringLiteral("precise") : QStringLiteral("shooting"))));
    // Two dies on every chart, each named with its figures.
    for (const ChartKind kind : tarnivel::charts::kChartKinds) {
      QStringList names;
      for (QAbstractSeries* series : page.chart(kind)->series()) names << series->name();
      QVERIFY2(names.join(QLatin1Char('|')).contains(QStringLiteral("before: U ")), qPrintable(names.join(',')));
      QVERIFY(names.join(QLatin1Char('|')).contains(QStringLiteral("now: U ")));
    }
    QVERIFY(page.changeToDrawnMilliseconds() > 0);
  }

  // Hovering a chart finds the point under the cursor, of the series drawn
  // there, and none far from every curve.
  void hoverFindsThePointUnderTheCursor() {
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    page.resize(1200, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(Settled(page));
    QChartView* view = page.chartView(ChartKind::Pressures);
    QApplication::processEvents();
    for (const QString& name : {QStringLiteral("P1  cavity 1"), QStringLiteral("P2  cavity 2")}) {
      const QXYSeries* series = SeriesNamed(view->chart(), name);
      QVERIFY(series != nullptr);
      for (const int k : {0, 37, series->count() - 1}) {
        const QPointF scene = view->chart()->mapToPosition(series->at(k), const_cast<QXYSeries*>(series));
        const std::optional<tarnivel::ChartPoint> found =
            tarnivel::PointNear(*view, view->mapFromScene(view->chart()->mapToScene(scene)));
        QVERIFY(found.has_value());
        QCOMPARE(found->series, series);
        QCOMPARE(found->value, series->at(k));
      }
    }
    QVERIFY(!tarnivel::PointNear(*view, QPointF(5, 5)).has_value());
  }

  // Changes faster than the solves: the results overtaken are dropped, and
  // the die drawn in the end is that of the last texts.
  void resultsOvertakenByAChangeAreDropped() {
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Precise, QStringLiteral("default"));
    int shown = 0;
    connect(&page, &DiePage::solved, this, [&] { ++shown; });
    const int qin = tarnivel::FindParameter("Qin");
    QSlider* slider = page.addSlider(qin);
    for (int position = 0; position <= kSteps; position += kSteps / 20) slider->setValue(position);
    QVERIFY(Settled(page));
    QVERIFY2(shown < 21, qPrintable(QString::number(shown)));
    QCOMPARE(page.field(qin)->text().toStdString(), tarnivel::FormatNumber(page.sliderValue(qin, kSteps)));
    QCOMPARE(Exact(page.shown()->result.uniformity),
             Exact(tarnivel::SolveDie(page.texts(), tarnivel::SolveMode::Precise).result.uniformity));
  }

  // A text that is not a number marks its field and names it; the last die
  // stays drawn.  A die that does not solve shows its outcome and message
  // in place of the curves; a good text again draws again.
  void badTextsAndFailedDiesAreToldInPlace() {
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    page.show();
    QVERIFY(Settled(page));
    const double good = page.shown()->result.uniformity;
    QLineEdit* qin = page.field(tarnivel::FindParameter("Qin"));
    qin->selectAll();
    QTest::keyClicks(qin, QStringLiteral("3x"));
    QVERIFY(QTest::qWaitFor([&] { return !page.solving(); }, 10000));
    QVERIFY2(page.messageText().startsWith(QStringLiteral("Qin is not a number: ")), qPrintable(page.messageText()));
    QVERIFY(!qin->styleSheet().isEmpty());
    QVERIFY(page.field(0)->styleSheet().isEmpty());
    QCOMPARE(Exact(page.shown()->result.uniformity), Exact(good));
    QCOMPARE(page.failureShown(), QString());

    qin->selectAll();
    QTest::keyClicks(qin, QStringLiteral("-1"));
    QVERIFY(QTest::qWaitFor([&] { return !page.solving(); }, 10000));
    QVERIFY(qin->styleSheet().isEmpty());
    QVERIFY2(page.messageText().startsWith(QStringLiteral("fp-fault: ")), qPrintable(page.messageText()));
    QVERIFY(page.failureShown().contains(page.messageText()));

    qin->selectAll();
    QTest::keyClicks(qin, QStringLiteral("40"));
    QVERIFY(Settled(page));
    QCOMPARE(page.messageText(), QString());
    QCOMPARE(page.failureShown(), QString());
    QCOMPARE(Exact(page.shown()->result.uniformity), Exact(batchUniformity("Qin", QStringLiteral("40"))));
  }

  // A report with a thermal model opens onto a page that solves the die it
  // was solved from, its material and thermal file beside it: the exit and
  // cavity temperatures drawn below the exit flow, on a tab of their own
  // that a die at one temperature does not show, are the batch's
  // --temperatures-csv to the bit, and the page's saved report is the
  // batch's but for the thermal file's path, which the page names from the
  // report's folder.
  void thermalReportOpensWithItsTemperatures() {
    QFile zones(path(QStringLiteral("zones.toml")));
    QVERIFY(zones.open(QIODevice::WriteOnly));
    zones.write(
        "name = \"five heater zones\"\ninlet_temperature_C = 230.0\nheat_capacity_J_per_kg_K = 2300.0\n"
        "thermal_conductivity_W_per_m_K = 0.25\n[zones]\nx_cm = [0.0, 13.2, 26.4, 39.6, 52.8, 66.0]\n"
        "wall_C = [230.0, 232.0, 235.0, 232.0, 230.0]\n");
    zones.close();
    batch({"--material", "resin.toml", "--thermal", "zones.toml", "-o", "heated.txt", "--temperatures-csv",
           "heated.csv"});
    ReportViewer viewer;
    QString error;
    DiePage* page = viewer.openDieFile(path(QStringLiteral("heated.txt")), error);
    QVERIFY2(page != nullptr, qPrintable(error));
    QVERIFY(Settled(*page));
    QCOMPARE(page->messageText(), QString());
    QTabWidget* tabs = page->tabs();
    int heat = -1;
    for (int t = 0; t < tabs->count(); ++t) {
      if (tabs->tabText(t) == QStringLiteral("Temperatures")) heat = t;
    }
    QVERIFY(heat >= 0 && tabs->isTabVisible(heat));
    // On a laptop's screen and up, nothing cut short or drawn over another,
    // on the temperatures' tab and on the charts'.
    viewer.pages()->setCurrentWidget(page);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    for (const QSize size : {QSize(1280, 720), QSize(1600, 1000), QSize(2560, 1440)}) {
      viewer.resize(size);
      for (const int tab : {heat, 0}) {
        tabs->setCurrentIndex(tab);
        QTest::qWait(50);
        const QStringList faults = legibility::Faults(&viewer);
        QVERIFY2(
            faults.isEmpty(),
            qPrintable(QStringLiteral("%1 x %2, %3: ").arg(size.width()).arg(size.height()).arg(tabs->tabText(tab)) +
                       faults.join(QLatin1Char('\n'))));
      }
    }
    tabs->setCurrentIndex(heat);
    QVERIFY(page->chartView(ChartKind::Temperatures)->isVisible());
    // Beside the exit flow, from a laptop's screen up, nothing cut short or
    // drawn over another.
    viewer.pages()->setCurrentWidget(page);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    for (const QSize size : {QSize(1280, 720), QSize(1600, 1000), QSize(2560, 1440)}) {
      viewer.resize(size);
      QTest::qWait(50);
      QVERIFY(page->chartView(ChartKind::Temperatures)->isVisible());
      const QStringList faults = legibility::Faults(&viewer);
      QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 x %2: ").arg(size.width()).arg(size.height()) +
                                            faults.join(QLatin1Char('\n'))));
    }

    const QList<QByteArray> rows = bytes(QStringLiteral("heated.csv")).trimmed().split('\n');
    QCOMPARE(rows.size(), 101);
    const QList<QByteArray> header = rows[0].split(',');
    const std::pair<QString, const char*> curves[] = {
        {"exit (slot 2 outlet)", "exit_C"}, {"cavity 1", "cavity1_C"}, {"cavity 2", "cavity2_C"}};
    for (const auto& [name, column] : curves) {
      QXYSeries* series = SeriesNamed(page->chart(ChartKind::Temperatures), name);
      QVERIFY2(series != nullptr && series->count() == 100, qPrintable(name));
      const auto c = header.indexOf(QByteArray(column));
      for (int i = 1; i <= 100; ++i) {
        QCOMPARE(QByteArray::fromStdString(Exact(series->at(i - 1).y())), rows[i].split(',')[c]);
      }
    }

    QVERIFY(page->saveReport(path(QStringLiteral("page-heated.txt")), error));
    const QList<QByteArray> saved = bytes(QStringLiteral("page-heated.txt")).split('\n');
    const QList<QByteArray> printed = bytes(QStringLiteral("heated.txt")).split('\n');
    QCOMPARE(saved.size(), printed.size());
    for (qsizetype n = 0; n < saved.size(); ++n) {
      if (printed[n].startsWith("Thermal model = ")) {
        QCOMPARE(printed[n], QByteArray("Thermal model = zones.toml (five heater zones)\r"));
        QVERIFY(saved[n].endsWith(QByteArray("/zones.toml (five heater zones)\r")));
        continue;
      }
      QCOMPARE(saved[n], printed[n]);
    }

    DiePage* plain = viewer.openDieFile(path(QStringLiteral("resin.toml")), error);
    QVERIFY2(plain != nullptr, qPrintable(error));
    QVERIFY(Settled(*plain));
    QVERIFY(!plain->tabs()->isTabVisible(heat));
    QVERIFY(plain->chart(ChartKind::Temperatures)->series().isEmpty());
  }

  // The saved report is the bytes of tarnivel-batch -o for the same texts;
  // a data file of --write-data opened and saved again is the same bytes; a
  // report and a material file open onto a page too.
  void savedFilesAreTheBatchsAndFilesOpenOntoAPage() {
    ReportViewer viewer;
    QString error;
    DiePage* page = viewer.openDieFile(path(QStringLiteral("optimum-data.txt")), error);
    QVERIFY2(page != nullptr, qPrintable(error));
    QVERIFY(Settled(*page));
    QVERIFY(page->saveDataFile(path(QStringLiteral("saved-data.txt")), error));
    QCOMPARE(bytes(QStringLiteral("saved-data.txt")), bytes(QStringLiteral("optimum-data.txt")));
    QVERIFY(page->saveReport(path(QStringLiteral("saved-report.txt")), error));
    batch({"optimum-data.txt", "-o", "batch-report.txt"});
    QCOMPARE(bytes(QStringLiteral("saved-report.txt")), bytes(QStringLiteral("batch-report.txt")));
    QVERIFY(page->reportText()->toPlainText().contains(QStringLiteral("Uniformity (-)")));

    // The report's inputs as it prints them.
    DiePage* fromReport = viewer.openDieFile(path(QStringLiteral("batch-report.txt")), error);
    QVERIFY2(fromReport != nullptr, qPrintable(error));
    QVERIFY(Settled(*fromReport));
    const tarnivel::ReportReadResult read =
        tarnivel::ReadReport(path(QStringLiteral("batch-report.txt")).toStdString());
    for (int k = 0; k < tarnivel::kParameterCount; ++k) {
      QCOMPARE(fromReport->texts().parameters[static_cast<std::size_t>(k)],
               tarnivel::FormatNumber(read.contents.inputs[static_cast<std::size_t>(k)]));
    }

    DiePage* resin = viewer.openDieFile(path(QStringLiteral("resin.toml")), error);
    QVERIFY2(resin != nullptr, qPrintable(error));
    QVERIFY(Settled(*resin));
    QCOMPARE(resin->materialField()->text(), path(QStringLiteral("resin.toml")));
    QVERIFY(resin->saveReport(path(QStringLiteral("resin-report.txt")), error));
    batch({"--material", "resin.toml", "-o", "resin-batch.txt"});
    QCOMPARE(bytes(QStringLiteral("resin-report.txt")), bytes(QStringLiteral("resin-batch.txt")));
    const double drawn = resin->shown()->result.uniformity;
    QTest::keyClicks(resin->temperatureField(), QStringLiteral("hot"));
    QVERIFY(QTest::qWaitFor([&] { return !resin->solving(); }, 10000));
    QVERIFY2(resin->messageText().startsWith(QStringLiteral("the melt temperature is not a number: ")),
             qPrintable(resin->messageText()));
    QVERIFY(!resin->temperatureField()->styleSheet().isEmpty());
    QCOMPARE(Exact(resin->shown()->result.uniformity), Exact(drawn));

    // File > Export Charts writes the die page's charts.
    viewer.pages()->setCurrentWidget(resin);
    QVERIFY2(viewer.exportShown(path(QStringLiteral("resin.svg")), error), qPrintable(error));
    const QByteArray svg = bytes(QStringLiteral("resin.svg"));
    const std::string printed = tarnivel::charts::DieCurvesOf(*resin->shown()->state, "").uniformityText;
    QVERIFY2(svg.contains(QByteArray("uniformity ") + QByteArray::fromStdString(printed)), printed.c_str());

    // Each die page closes by its tab's button.
    const std::size_t open = viewer.diePages().size();
    auto* close = qobject_cast<QAbstractButton*>(
        viewer.pages()->tabBar()->tabButton(viewer.pages()->indexOf(resin), QTabBar::RightSide));
    QVERIFY(close != nullptr);
    close->click();
    QCOMPARE(viewer.diePages().size(), open - 1);
    QCOMPARE(viewer.pages()->indexOf(resin), -1);

    QVERIFY(viewer.openDieFile(path(QStringLiteral("grid.csv")), error) == nullptr);
    QVERIFY2(error.contains(QStringLiteral("grid.csv")), qPrintable(error));
  }

  // A study run from a die page writes the batch's CSV byte for byte, in
  // either mode, over the page's die (here with a parameter changed); a cell
  // of its map opens its die.
  void studyFromADiePageWritesTheBatchsCsv_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("twoAxes");
    QTest::newRow("shooting") << QStringLiteral("shooting") << true;
    QTest::newRow("precise") << QStringLiteral("precise") << true;
    QTest::newRow("one parameter") << QStringLiteral("shooting") << false;
  }
  void studyFromADiePageWritesTheBatchsCsv() {
    QFETCH(QString, mode);
    QFETCH(bool, twoAxes);
    ReportViewer viewer;
    viewer.resize(1200, 1000);
    DiePage* page =
        viewer.openDie(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    page->modeChoice()->setCurrentText(mode);
    QLineEdit* qin = page->field(tarnivel::FindParameter("Qin"));
    qin->selectAll();
    QTest::keyClicks(qin, QStringLiteral("30"));
    QVERIFY(Settled(*page));
    tarnivel::StudyRunPanel* study = page->studyPanel();
    study->setAxis(0, QStringLiteral("TaperGamma"), QStringLiteral("0"), QStringLiteral("0.3"), 7);
    study->setAxis(1, QStringLiteral("Lend1"), QStringLiteral("2"), QStringLiteral("3"), 5);
    study->axis(1).on->setChecked(twoAxes);
    page->tabs()->setCurrentWidget(study);
    QSignalSpy finished(study, &tarnivel::StudyRunPanel::finished);
    QVERIFY2(study->run(page->texts(), page->mode()), qPrintable(study->messageText()));
    QVERIFY(finished.wait(60000));
    QCOMPARE(study->finishedCases(), std::size_t{twoAxes ? 35u : 7u});
    QString error;
    QVERIFY(study->saveCsv(path(QStringLiteral("page-study.csv")), error));
    QStringList args{"--set", "Qin=30", "--sweep", "TaperGamma=0:0.3:7", "--mode", mode, "--csv", "batch-study.csv"};
    if (twoAxes)
      args << "--sweep"
           << "Lend1=2:3:5";
    batch(args);
    QCOMPARE(bytes(QStringLiteral("page-study.csv")), bytes(QStringLiteral("batch-study.csv")));
    if (!twoAxes) {
      QVERIFY(study->studyPage()->sweepView() != nullptr);
      return;
    }

    // The study's page draws the map; its cells open their dies (Qin = 30 from the page's die).
    StudyPage* drawn = study->studyPage();
    QVERIFY(drawn != nullptr && drawn->uniformityMap() != nullptr);
    QApplication::processEvents();
    tarnivel::MapView* map = drawn->uniformityMap();
    const int cell = 12;
    QTest::mouseClick(map, Qt::LeftButton, {}, CellCentre(*map, cell));
    QCOMPARE(viewer.diePages().size(), std::size_t{2});
    DiePage& die = *viewer.diePages().back();
    QVERIFY(Settled(die));
    QCOMPARE(die.texts().parameters[static_cast<std::size_t>(tarnivel::FindParameter("Qin"))], std::string("30"));
    const tarnivel::StudyTable& t = drawn->table();
    bool found = false;
    for (std::size_t row = 0; row < t.rows; ++row) {
      if (t.uniformity.values[row] == die.shown()->result.uniformity) found = true;
    }
    QVERIFY(found);
  }

  // Stop ends the run early: the rows finished are the batch's first rows.
  void stoppedStudyKeepsItsFirstRows() {
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    tarnivel::StudyRunPanel* study = page.studyPanel();
    study->setAxis(0, QStringLiteral("TaperGamma"), QStringLiteral("-0.5"), QStringLiteral("1.5"), 200);
    study->setAxis(1, QStringLiteral("Lend1"), QStringLiteral("1"), QStringLiteral("3"), 100);
    QSignalSpy drawn(study, &tarnivel::StudyRunPanel::rowsDrawn);
    QSignalSpy finished(study, &tarnivel::StudyRunPanel::finished);
    QVERIFY(study->run(page.texts(), page.mode()));
    QVERIFY(drawn.wait(60000));
    // The map fills as the cases finish: part of it is drawn already.
    const tarnivel::StudyTable& partial = study->studyPage()->table();
    QVERIFY(partial.rows > 0 && partial.rows < study->totalCases());
    QVERIFY(study->studyPage()->uniformityMap() != nullptr);
    study->stop();
    QVERIFY(finished.wait(60000));
    QString error;
    QVERIFY(study->saveCsv(path(QStringLiteral("stopped.csv")), error));
    const QByteArray stopped = bytes(QStringLiteral("stopped.csv"));
    batch({"--sweep", "TaperGamma=-0.5:1.5:200", "--sweep", "Lend1=1:3:100", "--csv", "full.csv"});
    const QByteArray full = bytes(QStringLiteral("full.csv"));
    QVERIFY(stopped.size() < full.size());
    QVERIFY(full.startsWith(stopped));
    QVERIFY(stopped.endsWith('\n'));
    QVERIFY2(study->messageText().startsWith(QStringLiteral("Stopped: ")), qPrintable(study->messageText()));
  }

  // Axes that make no study say why, and nothing runs.
  void axesThatMakeNoStudySayWhy_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("message");
    QTest::newRow("from") << QStringLiteral("Qin") << QStringLiteral("x")
                          << QStringLiteral("Qin: from \"x\" is not a number");
    QTest::newRow("twice") << QStringLiteral("Lend1") << QStringLiteral("1") << QStringLiteral("Lend1 is swept twice");
    QTest::newRow("temperature") << QStringLiteral("temperature") << QStringLiteral("190")
                                 << QStringLiteral(
                                        "temperature: the melt temperature is swept with a material file only");
  }
  void axesThatMakeNoStudySayWhy() {
    QFETCH(QString, name);
    QFETCH(QString, from);
    QFETCH(QString, message);
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    tarnivel::StudyRunPanel* study = page.studyPanel();
    study->setAxis(0, name, from, QStringLiteral("3"), 3);
    study->setAxis(1, QStringLiteral("Lend1"), QStringLiteral("1"), QStringLiteral("3"), 3);
    QVERIFY(!study->run(page.texts(), page.mode()));
    QCOMPARE(study->messageText(), message);
    QVERIFY(!study->running());
  }
  // An optimisation from a die page writes the batch's --optimise --csv
  // byte for byte (one thread, as -j 1), and its optimum opens on a page of
  // its own with the optimum's figures.
  void optimiseFromADiePageWritesTheBatchsTrace_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("objective");
    QTest::addColumn<QString>("limit");
    QTest::newRow("shooting") << QStringLiteral("shooting") << QStringLiteral("uniformity") << QString();
    QTest::newRow("precise, max-deviation")
        << QStringLiteral("precise") << QStringLiteral("max-deviation") << QString();
    QTest::newRow("pressure limit") << QStringLiteral("shooting") << QStringLiteral("uniformity")
                                    << QStringLiteral("0.125");
  }
  void optimiseFromADiePageWritesTheBatchsTrace() {
    QFETCH(QString, mode);
    QFETCH(QString, objective);
    QFETCH(QString, limit);
    ReportViewer viewer;
    DiePage* page =
        viewer.openDie(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    page->modeChoice()->setCurrentText(mode);
    QLineEdit* qin = page->field(tarnivel::FindParameter("Qin"));
    qin->selectAll();
    QTest::keyClicks(qin, QStringLiteral("30"));
    QVERIFY(Settled(*page));
    tarnivel::OptimiseRunPanel* optimise = page->optimisePanel();
    optimise->setParameter(0, QStringLiteral("TaperGamma"), QStringLiteral("-0.5:1.5"));
    optimise->setParameter(1, QStringLiteral("Lend1"), QStringLiteral("1:3"));
    optimise->objective()->setCurrentText(objective);
    optimise->pressureLimit()->setText(limit);
    optimise->maxEvaluations()->setValue(40);
    optimise->threads()->setValue(1);
    QSignalSpy finished(optimise, &tarnivel::OptimiseRunPanel::finished);
    QVERIFY2(optimise->run(page->texts(), page->mode()), qPrintable(optimise->messageText()));
    QVERIFY(optimise->running());
    QVERIFY(finished.wait(60000));
    QString error;
    QVERIFY(optimise->saveCsv(path(QStringLiteral("page-trace.csv")), error));
    QStringList args{"--set",
                     "Qin=30",
                     "--optimise",
                     "TaperGamma=-0.5:1.5",
                     "--optimise",
                     "Lend1=1:3",
                     "--mode",
                     mode,
                     "--objective",
                     objective,
                     "-j",
                     "1",
                     "--max-evaluations",
                     "40",
                     "--csv",
                     "batch-trace.csv"};
    if (!limit.isEmpty()) args << "--max-pressure" << limit;
    batch(args);
    QCOMPARE(bytes(QStringLiteral("page-trace.csv")), bytes(QStringLiteral("batch-trace.csv")));
    QCOMPARE(optimise->studyPage()->table().rows, static_cast<std::size_t>(optimise->result()->evaluations));
    QVERIFY(optimise->studyPage()->traceMap() != nullptr);
    QCOMPARE(optimise->progress()->value(), optimise->result()->evaluations);

    // The optimum opened on a page of its own, Qin = 30 from the page's die.
    QCOMPARE(viewer.diePages().size(), std::size_t{2});
    DiePage& optimum = *viewer.diePages().back();
    QVERIFY(Settled(optimum));
    const tarnivel::optimise::Point& best = optimise->result()->optimum;
    QCOMPARE(optimum.texts().parameters[static_cast<std::size_t>(tarnivel::FindParameter("TaperGamma"))],
             best.texts[0]);
    QCOMPARE(optimum.texts().parameters[static_cast<std::size_t>(tarnivel::FindParameter("Qin"))], std::string("30"));
    QCOMPARE(Exact(optimum.shown()->result.uniformity), Exact(best.evaluation.uniformity));
    if (!limit.isEmpty()) QVERIFY(optimum.shown()->result.entrancePressureMPa <= limit.toDouble());
  }

  // Stop ends the search as the batch's Ctrl-C does: the dies tried so far
  // are the batch's first rows, followed by the settling of the best
  // feasible die so far, which opens on its own page.
  void stoppedOptimisationKeepsTheBestDieSoFar() {
    ReportViewer viewer;
    DiePage* page =
        viewer.openDie(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    tarnivel::OptimiseRunPanel* optimise = page->optimisePanel();
    optimise->setParameter(2, QStringLiteral("A2"), QStringLiteral("2:4"));
    optimise->setParameter(3, QStringLiteral("Qin"), QStringLiteral("5:40"));
    optimise->maxEvaluations()->setValue(20000);
    optimise->threads()->setValue(1);
    QSignalSpy drawn(optimise, &tarnivel::OptimiseRunPanel::rowsDrawn);
    QSignalSpy finished(optimise, &tarnivel::OptimiseRunPanel::finished);
    QVERIFY2(optimise->run(page->texts(), page->mode()), qPrintable(optimise->messageText()));
    QVERIFY(drawn.wait(60000));
    optimise->stop();
    QVERIFY(finished.wait(60000));
    QCOMPARE(optimise->result()->status, tarnivel::optimise::Result::Status::Interrupted);
    QVERIFY2(optimise->messageText().contains(QStringLiteral("Stopped: the best feasible die so far")),
             qPrintable(optimise->messageText()));
    QString error;
    QVERIFY(optimise->saveCsv(path(QStringLiteral("stopped-trace.csv")), error));
    batch({"--optimise", "TaperGamma=-0.5:1.5", "--optimise", "Lend1=1:3", "--optimise", "A2=2:4", "--optimise",
           "Qin=5:40", "--mode", "shooting", "-j", "1", "--max-evaluations", "20000", "--csv", "full-trace.csv"});
    const QList<QByteArray> stopped = bytes(QStringLiteral("stopped-trace.csv")).split('\n');
    const QList<QByteArray> full = bytes(QStringLiteral("full-trace.csv")).split('\n');
    qsizetype same = 0;
    while (same < stopped.size() && same < full.size() && stopped[same] == full[same]) ++same;
    QVERIFY(same > 2 && same < full.size() - 1);
    for (qsizetype k = same; k < stopped.size() - 1; ++k) {
      QVERIFY2(stopped[k].contains(",rounding,") || stopped[k].contains(",report-digits,"), stopped[k].constData());
    }
    // The die opened is the best feasible one of the rows before the stop, settled to its digits.
    const tarnivel::StudyTable& t = optimise->studyPage()->table();
    double least = 1;
    for (std::size_t row = 0; row + 1 < static_cast<std::size_t>(same); ++row) {
      if (t.feasible[row] != 0) least = std::min(least, t.objective.values[row]);
    }
    const tarnivel::optimise::Point& best = optimise->result()->optimum;
    QVERIFY2(best.objective <= least * (1 + 1e-3), qPrintable(QString::number(best.objective)));
    QCOMPARE(viewer.diePages().size(), std::size_t{2});
    DiePage& opened = *viewer.diePages().back();
    QVERIFY(Settled(opened));
    QCOMPARE(opened.title(), QStringLiteral("best die so far"));
    QCOMPARE(Exact(opened.shown()->result.uniformity), Exact(best.evaluation.uniformity));
  }

  // Settings that make no search mark the field at fault, say why, and nothing runs.
  void badOptimiseSettingsMarkTheirField_data() {
    QTest::addColumn<QString>("bounds");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("message");
    QTest::newRow("from") << QStringLiteral("x:1.5") << QString()
                          << QStringLiteral("TaperGamma: FROM \"x\" is not a number");
    QTest::newRow("to") << QStringLiteral("-0.5:1,5") << QString()
                        << QStringLiteral("TaperGamma: TO \"1,5\" is not a number");
    QTest::newRow("no colon") << QStringLiteral("1.5") << QString()
                              << QStringLiteral("TaperGamma: the bounds \"1.5\" are not FROM:TO");
    QTest::newRow("reversed") << QStringLiteral("1.5:-0.5") << QString()
                              << QStringLiteral(
                                     "TaperGamma: the bounds 1.5:-0.5 are not a range (FROM must be below TO)");
    QTest::newRow("start outside") << QStringLiteral("0.5:1.5") << QString()
                                   << QStringLiteral("TaperGamma: the starting value 0.1 is outside 0.5:1.5");
    QTest::newRow("limit") << QStringLiteral("-0.5:1.5") << QStringLiteral("-1")
                           << QStringLiteral("the pressure limit must be a number of MPa above 0, got \"-1\"");
  }
  void badOptimiseSettingsMarkTheirField() {
    QFETCH(QString, bounds);
    QFETCH(QString, limit);
    QFETCH(QString, message);
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    tarnivel::OptimiseRunPanel* optimise = page.optimisePanel();
    optimise->setParameter(0, QStringLiteral("TaperGamma"), bounds);
    optimise->pressureLimit()->setText(limit);
    QVERIFY(!optimise->run(page.texts(), page.mode()));
    QCOMPARE(optimise->messageText(), message);
    QVERIFY(!optimise->running());
    QLineEdit* marked = limit.isEmpty() ? optimise->parameterRow(0).bounds : optimise->pressureLimit();
    QVERIFY(!marked->styleSheet().isEmpty());
    QVERIFY(optimise->parameterRow(1).bounds->styleSheet().isEmpty());
    // Mended, the field is clear again and the search runs.
    optimise->setParameter(0, QStringLiteral("TaperGamma"), QStringLiteral("-0.5:1.5"));
    optimise->pressureLimit()->clear();
    optimise->maxEvaluations()->setValue(20);
    QSignalSpy finished(optimise, &tarnivel::OptimiseRunPanel::finished);
    QVERIFY(optimise->run(page.texts(), page.mode()));
    QVERIFY(marked->styleSheet().isEmpty());
    QVERIFY(finished.wait(60000));
  }
  // A window run from a die page, evaluated or optimised over, writes the
  // batch's --window --csv and --points-csv byte for byte, and its page
  // shows each die across the points; an optimisation's optimum opens.
  void windowFromADiePageWritesTheBatchsCsvs_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("objective");  // empty: the die evaluated
    QTest::newRow("evaluated, shooting") << QStringLiteral("shooting") << QString();
    QTest::newRow("evaluated, precise") << QStringLiteral("precise") << QString();
    QTest::newRow("worst U") << QStringLiteral("shooting") << QStringLiteral("worst-uniformity");
    QTest::newRow("mean U, precise") << QStringLiteral("precise") << QStringLiteral("mean-uniformity");
  }
  void windowFromADiePageWritesTheBatchsCsvs() {
    QFETCH(QString, mode);
    QFETCH(QString, objective);
    ReportViewer viewer;
    DiePage* page =
        viewer.openDie(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    page->modeChoice()->setCurrentText(mode);
    QLineEdit* taper = page->field(tarnivel::FindParameter("TaperGamma"));
    taper->selectAll();
    QTest::keyClicks(taper, QStringLiteral("0.3"));
    QVERIFY(Settled(*page));
    tarnivel::OptimiseRunPanel* panel = page->optimisePanel();
    panel->windowFile()->setText(path(QStringLiteral("window.csv")));
    panel->setParameter(0, QStringLiteral("Lend1"), QStringLiteral("1:3"));
    panel->setParameter(1, QStringLiteral("A2"), QStringLiteral("2:4"));
    panel->maxEvaluations()->setValue(30);
    panel->threads()->setValue(1);
    QSignalSpy finished(panel, &tarnivel::OptimiseRunPanel::finished);
    QStringList args{"--set", "TaperGamma=0.3", "--window", "window.csv", "--mode", mode};
    if (objective.isEmpty()) {
      QVERIFY2(panel->evaluateWindow(page->texts(), page->mode()), qPrintable(panel->messageText()));
    } else {
      panel->objective()->setCurrentText(objective);
      QVERIFY2(panel->run(page->texts(), page->mode()), qPrintable(panel->messageText()));
      args << "--optimise"
           << "Lend1=1:3"
           << "--optimise"
           << "A2=2:4"
           << "--objective" << objective << "--max-evaluations"
           << "30"
           << "-j"
           << "1";
    }
    QVERIFY(finished.wait(120000));
    QString error;
    QVERIFY(panel->saveCsv(path(QStringLiteral("page-window.csv")), error));
    QVERIFY(panel->savePointsCsv(path(QStringLiteral("page-points.csv")), error));
    batch(args << "--csv"
               << "batch-window.csv"
               << "--points-csv"
               << "batch-points.csv");
    QCOMPARE(bytes(QStringLiteral("page-window.csv")), bytes(QStringLiteral("batch-window.csv")));
    QCOMPARE(bytes(QStringLiteral("page-points.csv")), bytes(QStringLiteral("batch-points.csv")));
    QVERIFY(panel->pointsPage() != nullptr && panel->pointsPage()->windowView() != nullptr);
    QCOMPARE(panel->pointsPage()->windowDies().size(), std::size_t{objective.isEmpty() ? 1u : 3u});
    QCOMPARE(viewer.diePages().size(), std::size_t{objective.isEmpty() ? 1u : 2u});
    if (objective.isEmpty()) return;
    QVERIFY(panel->studyPage()->traceMap() != nullptr);
    DiePage& optimum = *viewer.diePages().back();
    QVERIFY(Settled(optimum));
    QCOMPARE(optimum.texts().parameters[static_cast<std::size_t>(tarnivel::FindParameter("Lend1"))],
             panel->result()->optimum.texts[0]);
  }

  // A window that makes no run says why, its field marked.
  void windowsThatMakeNoRunSayWhy_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("varied");
    QTest::addColumn<QString>("objective");
    QTest::addColumn<QString>("message");
    QTest::newRow("clash") << QStringLiteral("window.csv") << QStringLiteral("Qin")
                           << QStringLiteral("worst-uniformity")
                           << QStringLiteral("parameter Qin is given by the bounds and by the window file");
    QTest::newRow("objective of a point")
        << QStringLiteral("window.csv") << QStringLiteral("Lend1") << QStringLiteral("uniformity")
        << QStringLiteral("over a window the objective is worst-uniformity or mean-uniformity");
    QTest::newRow("objective of a window")
        << QString() << QStringLiteral("Lend1") << QStringLiteral("mean-uniformity")
        << QStringLiteral("mean-uniformity is an objective over a window: open a window file");
  }
  void windowsThatMakeNoRunSayWhy() {
    QFETCH(QString, file);
    QFETCH(QString, varied);
    QFETCH(QString, objective);
    QFETCH(QString, message);
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    tarnivel::OptimiseRunPanel* panel = page.optimisePanel();
    panel->windowFile()->setText(file.isEmpty() ? QString() : path(file));
    panel->setParameter(0, varied, varied == QStringLiteral("Qin") ? QStringLiteral("10:60") : QStringLiteral("1:3"));
    panel->setParameter(1, QStringLiteral("A2"), QStringLiteral("2:4"), false);
    panel->objective()->setCurrentText(objective);
    QVERIFY(!panel->run(page.texts(), page.mode()));
    QCOMPARE(panel->messageText(), message);
    QVERIFY(!panel->running());
    QCOMPARE(panel->windowFile()->styleSheet().isEmpty(), varied != QStringLiteral("Qin"));
    // A missing file is the reader's own message; nothing to evaluate without one.
    panel->windowFile()->setText(path(QStringLiteral("no-such-window.csv")));
    QVERIFY(!panel->evaluateWindow(page.texts(), page.mode()));
    QVERIFY2(panel->messageText().contains(QStringLiteral("no-such-window.csv")), qPrintable(panel->messageText()));
    panel->windowFile()->clear();
    QVERIFY(!panel->evaluateWindow(page.texts(), page.mode()));
    QCOMPARE(panel->messageText(), QStringLiteral("open a window file to evaluate the die over"));
  }
  // A tolerance study from a die page writes the batch's --tolerance --csv
  // byte for byte, its histograms drawn.
  void toleranceFromADiePageWritesTheBatchsCsv_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("distribution");
    QTest::addColumn<QString>("seed");
    QTest::newRow("uniform") << QStringLiteral("shooting") << QStringLiteral("uniform") << QStringLiteral("1");
    QTest::newRow("normal, precise") << QStringLiteral("precise") << QStringLiteral("normal")
                                     << QStringLiteral("18446744073709551615");
  }
  void toleranceFromADiePageWritesTheBatchsCsv() {
    QFETCH(QString, mode);
    QFETCH(QString, distribution);
    QFETCH(QString, seed);
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    page.modeChoice()->setCurrentText(mode);
    QVERIFY(Settled(page));
    tarnivel::TolerancePanel* tolerance = page.tolerancePanel();
    tolerance->tolerances()->setPlainText(QStringLiteral("H1=0.0005\n\nQin=5%\nTaperGamma=0.05"));
    tolerance->samples()->setValue(60);
    tolerance->seed()->setText(seed);
    tolerance->distribution()->setCurrentText(distribution);
    tolerance->minUniformity()->setText(QStringLiteral("0.99"));
    QSignalSpy finished(tolerance, &tarnivel::TolerancePanel::finished);
    QVERIFY2(tolerance->run(page.texts(), page.mode()), qPrintable(tolerance->messageText()));
    QVERIFY(finished.wait(60000));
    QCOMPARE(tolerance->finishedCases(), std::size_t{60});
    QVERIFY2(tolerance->messageText().startsWith(QStringLiteral("60 of 60 dies solved")),
             qPrintable(tolerance->messageText()));
    QString error;
    QVERIFY(tolerance->saveCsv(path(QStringLiteral("page-tolerance.csv")), error));
    batch({"--tolerance", "H1=0.0005", "--tolerance", "Qin=5%", "--tolerance", "TaperGamma=0.05", "--samples", "60",
           "--seed", seed, "--distribution", distribution, "--min-uniformity", "0.99", "--mode", mode, "--csv",
           "batch-tolerance.csv"});
    QCOMPARE(bytes(QStringLiteral("page-tolerance.csv")), bytes(QStringLiteral("batch-tolerance.csv")));
    QVERIFY(tolerance->studyPage()->histogram(0) != nullptr);
  }

  // Stop ends a tolerance study early: the dies solved are the batch's first rows.
  void stoppedToleranceStudyKeepsItsFirstRows() {
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    tarnivel::TolerancePanel* tolerance = page.tolerancePanel();
    tolerance->tolerances()->setPlainText(QStringLiteral("H1=0.001\nLend1=0.2"));
    tolerance->samples()->setValue(60000);
    QSignalSpy drawn(tolerance, &tarnivel::TolerancePanel::rowsDrawn);
    QSignalSpy finished(tolerance, &tarnivel::TolerancePanel::finished);
    QVERIFY(tolerance->run(page.texts(), page.mode()));
    QVERIFY(drawn.wait(60000));
    tolerance->stop();
    QVERIFY(finished.wait(60000));
    QVERIFY2(tolerance->messageText().startsWith(QStringLiteral("Stopped: ")), qPrintable(tolerance->messageText()));
    QString error;
    QVERIFY(tolerance->saveCsv(path(QStringLiteral("stopped-tolerance.csv")), error));
    batch({"--tolerance", "H1=0.001", "--tolerance", "Lend1=0.2", "--samples", "60000", "--mode", "shooting", "--csv",
           "full-tolerance.csv"});
    const QByteArray stopped = bytes(QStringLiteral("stopped-tolerance.csv"));
    const QByteArray full = bytes(QStringLiteral("full-tolerance.csv"));
    QVERIFY(stopped.size() < full.size());
    QVERIFY(full.startsWith(stopped));
    QVERIFY(stopped.endsWith('\n'));
  }

  // Tolerances that make no study mark their field and say why.
  void badTolerancesMarkTheirField_data() {
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("message");
    QTest::newRow("no delta") << QStringLiteral("H1") << QStringLiteral("1")
                              << QStringLiteral("\"H1\" is not NAME=DELTA");
    QTest::newRow("name") << QStringLiteral("H9=0.1") << QStringLiteral("1")
                          << QStringLiteral(
                                 "H9 is not a parameter of the die, the temperature or a key of a material law");
    QTest::newRow("delta") << QStringLiteral("H1=0.001\nQin=-5%") << QStringLiteral("1")
                           << QStringLiteral("Qin: DELTA must be a number of at least 0, got \"-5%\"");
    QTest::newRow("twice") << QStringLiteral("H1=0.001\nH1=0.002") << QStringLiteral("1")
                           << QStringLiteral("H1 is given twice");
    QTest::newRow("seed") << QStringLiteral("H1=0.001") << QStringLiteral("-1")
                          << QStringLiteral(
                                 "the seed must be a whole number from 0 to 18446744073709551615, got \"-1\"");
  }
  void badTolerancesMarkTheirField() {
    QFETCH(QString, lines);
    QFETCH(QString, seed);
    QFETCH(QString, message);
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    tarnivel::TolerancePanel* tolerance = page.tolerancePanel();
    tolerance->tolerances()->setPlainText(lines);
    tolerance->seed()->setText(seed);
    QVERIFY(!tolerance->run(page.texts(), page.mode()));
    QCOMPARE(tolerance->messageText(), message);
    QVERIFY(!tolerance->running());
    QWidget* marked = seed == QStringLiteral("1") ? static_cast<QWidget*>(tolerance->tolerances()) : tolerance->seed();
    QVERIFY(!marked->styleSheet().isEmpty());
  }
};

QTEST_MAIN(DiePageTest)
#include "DiePageTest.moc"
