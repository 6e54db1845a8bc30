// The viewer's pages for studies, optimisation traces and operating windows,
// on CSVs written by tarnivel-batch itself: a one-parameter study with failed
// cases, grids of two and three parameters with failures, an optimisation
// trace alone and over the study of its box, a list of cases, a window
// optimisation's points and trace and a window with a point that fails; what each view
// draws (series, points, the failed cells, the best cell, the optimum, the
// window's dies and labels), the hover texts of failed cases, the messages of
// cut files, a study that grows while it is open, and the export of every
// view.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <cmath>

#include "Legibility.h"
#include "study/Percentile.h"
#include "study/StudyTable.h"
#include "viewer/DistributionView.h"
#include "viewer/MapView.h"
#include "viewer/MapViews.h"
#include "viewer/ReportViewer.h"
#include "viewer/StudyPage.h"
#include "viewer/WindowView.h"

using tarnivel::ReportViewer;
using tarnivel::StudyPage;
using tarnivel::charts::SweepQuantity;

namespace {

template <typename Series>
QList<Series*> SeriesOf(QChart* chart) {
  QList<Series*> found;
  for (QAbstractSeries* series : chart->series()) {
    if (auto* s = qobject_cast<Series*>(series)) found << s;
  }
  return found;
}

QAbstractSeries* Named(QChart* chart, const QString& name) {
  for (QAbstractSeries* series : chart->series()) {
    if (series->name() == name) return series;
  }
  return nullptr;
}

// The index of the cell of parameter values (x, y) in a map.
int CellOf(const tarnivel::charts::MapFigure& f, double x, double y) {
  const auto i = std::find(f.x.begin(), f.x.end(), x) - f.x.begin();
  const auto j = std::find(f.y.begin(), f.y.end(), y) - f.y.begin();
  if (i == static_cast<long>(f.x.size()) || j == static_cast<long>(f.y.size())) return -1;
  return static_cast<int>(j * static_cast<long>(f.x.size()) + i);
}

// The first difference between two maps as drawn (their cells' values,
// failures, colours, contours, best cell and colour range; the titles name
// their files), or nothing.
QString MapDifference(const tarnivel::charts::MapFigure& a, const tarnivel::charts::MapFigure& b) {
  auto same = [](double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); };
  if (a.x != b.x || a.y != b.y) return QStringLiteral("the axes");
  if (a.values.size() != b.values.size() || a.failure != b.failure) return QStringLiteral("the failed cells");
  for (std::size_t k = 0; k < a.values.size(); ++k) {
    if (!same(a.values[k], b.values[k])) return QStringLiteral("the value of cell %1").arg(k);
  }
  if (a.cells != b.cells) return QStringLiteral("the colours");
  if (a.contours.size() != b.contours.size()) return QStringLiteral("the contour levels");
  for (std::size_t k = 0; k < a.contours.size(); ++k) {
    if (a.contours[k].level != b.contours[k].level || a.contours[k].segments != b.contours[k].segments) {
      return QStringLiteral("contour %1").arg(k);
    }
  }
  if (a.bestCell != b.bestCell || a.low != b.low || a.high != b.high)
    return QStringLiteral("the best cell or the range");
  return {};
}

// Every series of a chart as text: its name and points (an area's outline),
// and the ranges of its value axes.
QStringList ChartText(QChart* chart) {
  QStringList text;
  for (QAbstractAxis* axis : chart->axes()) {
    if (auto* values = qobject_cast<QValueAxis*>(axis)) {
      text << QStringLiteral("%1: %2 to %3")
                  .arg(values->titleText())
                  .arg(values->min(), 0, 'g', 17)
                  .arg(values->max(), 0, 'g', 17);
    }
  }
  for (QAbstractSeries* series : chart->series()) {
    QString line = series->name() + QLatin1Char(':');
    auto* area = qobject_cast<QAreaSeries*>(series);
    auto* xy = area != nullptr ? area->upperSeries() : qobject_cast<QXYSeries*>(series);
    for (const QPointF& p : xy != nullptr ? xy->points() : QList<QPointF>()) {
      line += QStringLiteral(" %1,%2").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
    }
    text << line;
  }
  return text;
}

}  // namespace

class StudyViewTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

  // Runs tarnivel-batch in the scratch folder; the CSV it writes is the
  // fixture, what it prints is kept in `printed`.
  void batch(const QStringList& args, QByteArray* printed = nullptr) {
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.start(QStringLiteral(TARNIVEL_BATCH_EXE), args);
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());
    if (printed != nullptr) *printed = process.readAllStandardOutput();
  }

  void write(const char* name, const QByteArray& content) {
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  QByteArray windowSummary_;     // what the window optimisation printed
  QByteArray toleranceSummary_;  // what the tolerance study printed

  QByteArray bytes(const char* name) const {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // Qin = -2 and 0 fail with floating-point faults.
    batch({"--sweep", "Qin=-2:10:7", "--csv", "one.csv"});
    // A2 = 0.01 finds no solution, Qin = -1 faults; precise mode.
    batch({"--sweep", "A2=0.01:0.5:4", "--sweep", "Qin=-1:40:3", "--mode", "precise", "--csv", "two.csv"});
    batch({"--sweep", "TaperGamma=0:0.4:3", "--sweep", "Qin=10:40:4", "--sweep", "W=60:70:2", "--csv", "three.csv"});
    batch({"--sweep", "TaperGamma=0:0.4:2", "--sweep", "Qin=10:40:2", "--sweep", "W=60:70:2", "--sweep", "Lend1=2:3:2",
           "--csv", "four.csv"});
    batch({"--optimise", "TaperGamma=-0.5:1.5", "--optimise", "Lend1=1:3", "--max-evaluations", "40", "--csv",
           "trace.csv", "-o", "optimum.txt"});
    batch({"--sweep", "TaperGamma=-0.5:1.5:6", "--sweep", "Lend1=1:3:5", "--csv", "box.csv"});
    QFile cases(path("list.csv"));
    QVERIFY(cases.open(QIODevice::WriteOnly));
    cases.write("Qin,H1\n");
    for (int k = 0; k < 40; ++k)
      cases.write(QByteArray::number(20 + k % 13) + "," + QByteArray::number(0.039 + 0.0001 * (k % 7)) + "\n");
    cases.write("-1,0.04\n");
    cases.close();
    batch({"--cases", "list.csv", "--csv", "cases.csv"});
    write("window.csv", "label,Qin,PowerN,weight\nnominal,33,0.5,2\n\"low, thin\",15,0.4,1\nhigh,60,0.6,1\n");
    batch({"--window", "window.csv", "--optimise", "TaperGamma=-0.5:1.5", "--optimise", "Lend1=1:3",
           "--max-evaluations", "30", "--points-csv", "window-points.csv", "--csv", "window-trace.csv"},
          &windowSummary_);
    write("resin.toml",
          "name = \"resin\"\nlaw = \"cross\"\neta0 = 2400.0\nlambda = 0.35\nn = 0.32\n"
          "[temperature]\nshift = \"arrhenius\"\nreference_C = 210.0\n"
          "activation_energy_J_per_mol = 45000.0\n");
    batch({"--material", "resin.toml", "--sweep", "temperature=190:230:3", "--sweep", "Qin=20:40:3", "--csv",
           "material.csv"});
    write("failing-window.csv", "label,Qin\nok,33\nbroken,-1\nhigh,60\n");
    batch({"--window", "failing-window.csv", "--csv", "failing-window-rows.csv"});
    batch({"--tolerance", "H1=0.001", "--tolerance", "H2=0.001", "--samples", "300", "--csv", "tolerance.csv"},
          &toleranceSummary_);
  }

  // Every view of every kind of file, from a laptop's 1280 x 720 to a large
  // screen: the window takes the size asked for, no title, tick label or
  // legend entry of a chart is cut short or drawn over another, and the
  // window's table scrolls rather than squeeze its charts.
  void everyViewIsReadableAtEverySize_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280 x 720") << QSize(1280, 720);
    QTest::newRow("1600 x 1000") << QSize(1600, 1000);
    QTest::newRow("2560 x 1440") << QSize(2560, 1440);
  }

  void everyViewIsReadableAtEverySize() {
    QFETCH(QSize, size);
    ReportViewer viewer;
    viewer.addReports({path("one.csv"), path("two.csv"), path("four.csv"), path("trace.csv"), path("cases.csv"),
                       path("window-points.csv"), path("tolerance.csv")});
    viewer.resize(size);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QCOMPARE(viewer.size(), size);
    QStringList faults;
    for (StudyPage* page : viewer.studies()) {
      viewer.pages()->setCurrentWidget(page);
      for (int view = 0; view < page->views()->count(); ++view) {
        page->views()->setCurrentIndex(view);
        QTest::qWait(20);
        for (const QString& fault : legibility::Faults(page->views()->currentWidget())) {
          faults << QStringLiteral("%1, %2: %3").arg(page->name(), page->views()->tabText(view), fault);
        }
      }
    }
    faults.removeDuplicates();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QTableWidget* table = viewer.studies()[5]->windowSummary();
    QVERIFY(table->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    for (const QChart* chart : {viewer.studies()[5]->windowChart(tarnivel::charts::WindowQuantity::Uniformity),
                                viewer.studies()[5]->windowChart(tarnivel::charts::WindowQuantity::EntrancePressure)}) {
      QVERIFY(chart->plotArea().height() >= 100);
    }
  }

  // A map's texts stay apart and within the map from its least size up,
  // whatever its labels: tick labels thinned where they would touch, the
  // best cell's label clear of the colour bar's title.
  void mapTextsStayApartFromTheLeastSizeUp_data() {
    QTest::addColumn<double>("scale");  // of the parameter values: long tick labels
    QTest::addColumn<QSize>("size");
    for (const QSize size : {QSize(500, 380), QSize(800, 600), QSize(1200, 900)}) {
      for (const double scale : {1.0, 1e-4, 1e5}) {
        QTest::newRow(
            qPrintable(QStringLiteral("%1 x %2, values x %3").arg(size.width()).arg(size.height()).arg(scale)))
            << scale << size;
      }
    }
  }

  void mapTextsStayApartFromTheLeastSizeUp() {
    QFETCH(double, scale);
    QFETCH(QSize, size);
    ReportViewer viewer;
    viewer.addReports({path("box.csv")});
    tarnivel::charts::MapFigure f = viewer.studies().front()->uniformityMap()->figure();
    for (double& x : f.x) x = 1.234567 + x * scale;
    for (double& y : f.y) y *= scale;
    tarnivel::charts::PrepareMap(f);
    QVERIFY(f.bestCell >= 0);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    std::vector<legibility::ShownText> texts;
    QStringList faults;
    for (const tarnivel::charts::MapText& t : tarnivel::charts::MapTextsDrawn(area, f)) {
      texts.push_back({t.text, t.box});
      if (!area.contains(t.box)) faults << QStringLiteral("outside \"%1\"").arg(t.text);
    }
    QVERIFY(texts.size() > 10);
    legibility::Overlaps(QStringLiteral("map"), texts, faults);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
  }

  // The histograms mark the percentiles the batch printed for the same dies,
  // to its ten digits.
  void histogramPercentilesAreTheBatchSummarys_data() {
    QTest::addColumn<int>("histogram");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("printed");  // the row of the batch's summary
    QTest::newRow("U minimum") << 0 << "min"
                               << "uniformity U, minimum";
    QTest::newRow("U 1st") << 0 << "1 %"
                           << "uniformity U, 1st percentile";
    QTest::newRow("U 5th") << 0 << "5 %"
                           << "uniformity U, 5th percentile";
    QTest::newRow("U median") << 0 << "50 %"
                              << "uniformity U, median";
    QTest::newRow("pressure 99th") << 1 << "99 %"
                                   << "entrance pressure (MPa), 99th";
  }

  void histogramPercentilesAreTheBatchSummarys() {
    QFETCH(int, histogram);
    QFETCH(QString, mark);
    QFETCH(QString, printed);
    const QRegularExpression row(QRegularExpression::escape(printed) + QStringLiteral(R"(\s+([0-9.]+))"));
    const QRegularExpressionMatch m = row.match(QString::fromUtf8(toleranceSummary_));
    QVERIFY2(m.hasMatch(), toleranceSummary_.constData());
    const double batch = m.captured(1).toDouble();
    const int digits = m.captured(1).section(QLatin1Char('.'), 1).size();
    ReportViewer viewer;
    viewer.addReports({path("tolerance.csv")});
    QChart* chart = viewer.studies().front()->histogram(histogram);
    QLineSeries* line = nullptr;
    for (QLineSeries* series : SeriesOf<QLineSeries>(chart)) {
      if (series->name().startsWith(mark + QStringLiteral("  "))) line = series;
    }
    QVERIFY(line != nullptr);
    QVERIFY2(std::abs(line->at(0).x() - batch) <= 0.5 * std::pow(10.0, -digits),
             qPrintable(QStringLiteral("%1 against %2").arg(line->at(0).x(), 0, 'g', 12).arg(batch, 0, 'g', 12)));
  }

  // Hovering a failed case's marker tells its parameter value, outcome and
  // message.
  void oneParameterStudyTellsAFailedCaseOnHover() {
    ReportViewer viewer;
    viewer.show();
    viewer.addReports({path("one.csv")});
    StudyPage* page = viewer.studies().front();
    const tarnivel::StudyTable& t = page->table();
    QCOMPARE(t.outcomeOf(0), std::string_view("fp-fault"));  // Qin = -2
    const QString message = QString::fromStdString(std::string(t.message(0)));
    QVERIFY(!message.isEmpty());
    for (const SweepQuantity quantity : tarnivel::charts::kSweepQuantities) {
      QScatterSeries* markers = SeriesOf<QScatterSeries>(page->sweepChart(quantity)).front();
      emit markers->hovered(markers->at(0), true);
      QCOMPARE(QToolTip::text(), QStringLiteral("Qin = -2: fp-fault\n%1").arg(message));
      emit markers->hovered(markers->at(0), false);
      QTRY_VERIFY(QToolTip::text().isEmpty());
    }
  }

  // The start, the optimum at the first point and the window optimum at each
  // point, named as the batch's summary names them; the table beside them
  // gives the batch's own figures.
  void windowOptimisationDrawsTheThreeDiesAtEveryPoint() {
    ReportViewer viewer;
    viewer.addReports({path("window-points.csv")});
    QCOMPARE(viewer.studies().size(), std::size_t{1});
    StudyPage* page = viewer.studies().front();
    QCOMPARE(page->messageText(), QString());
    QCOMPARE(page->views()->count(), 1);
    QCOMPARE(page->views()->tabText(0), QStringLiteral("Operating window"));
    const QStringList labels = {"nominal", "low, thin", "high"};
    const QStringList dies = {"start", "optimum at point nominal", "window optimum"};
    const tarnivel::StudyTable& t = page->table();
    QCOMPARE(t.rows, std::size_t{9});
    for (const auto quantity :
         {tarnivel::charts::WindowQuantity::Uniformity, tarnivel::charts::WindowQuantity::EntrancePressure}) {
      QChart* chart = page->windowChart(quantity);
      QVERIFY(chart != nullptr);
      auto* axis = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).front());
      QVERIFY(axis != nullptr);
      QCOMPARE(axis->categoriesLabels(), labels);
      const QList<QLineSeries*> lines = SeriesOf<QLineSeries>(chart);
      QCOMPARE(lines.size(), 3);
      for (int d = 0; d < 3; ++d) {
        QCOMPARE(lines[d]->name(), dies[d]);
        QCOMPARE(lines[d]->count(), 3);
        for (int k = 0; k < 3; ++k) {
          // Rows come die by die, point by point.
          const std::size_t row = static_cast<std::size_t>(3 * d + k);
          const double expected = quantity == tarnivel::charts::WindowQuantity::Uniformity
                                      ? t.uniformity.values[row]
                                      : t.entrancePressureMPa.values[row];
          QCOMPARE(lines[d]->at(k), QPointF(k, expected));
        }
      }
    }
    QCOMPARE(page->windowFailureText(), QString());

    // Each die's dimensions come with it.
    QCOMPARE(t.dieParameters.size(), std::size_t{2});
    QCOMPARE(t.dieParameters[0].name, std::string("TaperGamma"));
    QCOMPARE(t.dieParameters[1].name, std::string("Lend1"));
    QCOMPARE(t.dieParameters[0].values[0], 0.1);  // the start
    // Each row of the batch's summary, "  worst U   a   b   c" and the dies'
    // dimensions above it, is a row of the table.
    QTableWidget* table = page->windowSummary();
    QCOMPARE(table->verticalHeaderItem(0)->text(), QStringLiteral("TaperGamma"));
    for (int d = 0; d < 3; ++d) QCOMPARE(table->horizontalHeaderItem(d)->text(), dies[d]);
    int compared = 0;
    for (const QByteArray& line : windowSummary_.split('\n')) {
      for (int r = 0; r < table->rowCount(); ++r) {
        const QString name = table->verticalHeaderItem(r)->text();
        const QString text = QString::fromUtf8(line);
        if (!text.startsWith(QStringLiteral("  ") + name + QStringLiteral("  "))) continue;
        // Columns are two or more blanks apart; a label may hold one ("low, thin").
        const QStringList printed =
            text.mid(name.size() + 2).split(QRegularExpression(QStringLiteral(" {2,}")), Qt::SkipEmptyParts);
        QCOMPARE(printed.size(), 3);
        for (int d = 0; d < 3; ++d) QCOMPARE(table->item(r, d)->text(), printed[d]);
        ++compared;
      }
    }
    int shown = 0;
    for (int r = 0; r < table->rowCount(); ++r) shown += table->isRowHidden(r) ? 0 : 1;
    QCOMPARE(compared, shown);

    // A pressure limit between the dies' highest pressures: each die is
    // judged by it, the one above it marked.
    const int pressureRow = 8, limitRow = 9;  // below the dies' TaperGamma and Lend1
    QCOMPARE(table->verticalHeaderItem(limitRow)->text(), QStringLiteral("within the pressure limit"));
    QVERIFY(table->isRowHidden(limitRow));
    std::vector<double> highest;
    for (int d = 0; d < 3; ++d) highest.push_back(table->item(pressureRow, d)->text().toDouble());
    const double limit =
        (*std::min_element(highest.begin(), highest.end()) + *std::max_element(highest.begin(), highest.end())) / 2;
    page->windowView()->limit()->setValue(limit);
    page->windowView()->limitOn()->setChecked(true);
    QVERIFY(!table->isRowHidden(limitRow));
    for (int d = 0; d < 3; ++d) {
      QCOMPARE(table->item(limitRow, d)->text(), highest[static_cast<std::size_t>(d)] > limit ? "no" : "yes");
    }
  }

  // The trace of an optimisation over a window: the dies tried, judged by
  // their worst point, and the convergence of 1 - the worst U.
  void windowOptimisationTraceShowsItsDiesAndConvergence() {
    ReportViewer viewer;
    viewer.addReports({path("window-trace.csv")});
    StudyPage* page = viewer.studies().front();
    QCOMPARE(page->messageText(), QString());
    const tarnivel::StudyTable& t = page->table();
    QCOMPARE(t.kind, tarnivel::TableKind::Trace);
    QVERIFY(t.windowTrace);
    QVERIFY(t.rows >= 20 && t.rows <= 30);
    QCOMPARE(page->traceMap()->figure().overlay.points.size(), t.rows);
    QCOMPARE(*page->traceMap()->figure().overlay.start, QPointF(0.1, 2.5));
    for (std::size_t row = 0; row < t.rows; ++row) {
      if (t.converged(row)) QVERIFY(t.meanUniformity.values[row] >= t.uniformity.values[row]);  // worst <= mean
    }
    QCOMPARE(page->convergence()->axes(Qt::Vertical).front()->titleText(),
             QStringLiteral("1 - worst U over the window (-)"));
  }

  // A point that fails leaves a gap, is named with its message, and leaves
  // the die without figures over the window.
  void windowPointThatFailsIsNamedWithItsMessage() {
    ReportViewer viewer;
    viewer.addReports({path("failing-window-rows.csv")});
    StudyPage* page = viewer.studies().front();
    QLineSeries* line = SeriesOf<QLineSeries>(page->windowChart(tarnivel::charts::WindowQuantity::Uniformity)).front();
    QCOMPARE(line->count(), 2);
    QCOMPARE(line->at(0).x(), 0.0);
    QCOMPARE(line->at(1).x(), 2.0);
    QCOMPARE(page->windowFailureText(), QStringLiteral("die at point broken: fp-fault: %1")
                                            .arg(QString::fromStdString(std::string(page->table().message(1)))));
    QCOMPARE(page->windowSummary()->item(0, 0)->text(), QStringLiteral("(a point fails)"));
  }

  void oneParameterStudyDrawsItsCurvesAndMarksTheFailures() {
    ReportViewer viewer;
    viewer.addReports({path("one.csv")});
    QCOMPARE(viewer.studies().size(), std::size_t{1});
    StudyPage* page = viewer.studies().front();
    QCOMPARE(viewer.pages()->currentWidget(), page);
    QCOMPARE(page->messageText(), QString());
    QCOMPARE(page->views()->tabText(0), QStringLiteral("Against Qin"));
    QVERIFY(page->uniformityMap() == nullptr);

    for (const SweepQuantity quantity : tarnivel::charts::kSweepQuantities) {
      QChart* chart = page->sweepChart(quantity);
      QVERIFY(chart != nullptr);
      const QList<QLineSeries*> lines = SeriesOf<QLineSeries>(chart);
      const QList<QScatterSeries*> markers = SeriesOf<QScatterSeries>(chart);
      // The five converged cases, Qin = 2 to 10; the two faults on the axis.
      QCOMPARE(lines.size(), 1);
      QLineSeries* curve = lines.front();
      QCOMPARE(curve->count(), 5);
      QCOMPARE(curve->at(0).x(), 2.0);
      QCOMPARE(markers.size(), 1);
      QCOMPARE(markers[0]->name(), QStringLiteral("fp-fault (2)"));
      QCOMPARE(markers[0]->at(0).x(), -2.0);
      QCOMPARE(markers[0]->at(1).x(), 0.0);
    }
    const tarnivel::StudyTable& t = page->table();
    QChart* uniformity = page->sweepChart(SweepQuantity::Uniformity);
    QCOMPARE(SeriesOf<QLineSeries>(uniformity)[0]->at(4).y(), t.uniformity.values[6]);
    // U is never shown past 1.
    auto* uAxis = qobject_cast<QValueAxis*>(uniformity->axes(Qt::Vertical).front());
    QVERIFY(uAxis != nullptr && uAxis->max() <= 1.0 && uAxis->max() >= t.uniformity.values[2]);
    // 1 - U spans less than a decade: the logarithms on an axis labelled at
    // both ends and between them, each label at the logarithm of its value.
    QChart* unevenness = page->sweepChart(SweepQuantity::Unevenness);
    auto* log = qobject_cast<QCategoryAxis*>(unevenness->axes(Qt::Vertical).front());
    QVERIFY(log != nullptr);
    const QStringList labels = log->categoriesLabels();
    QVERIFY2(labels.size() >= 3, qPrintable(labels.join(QLatin1Char(' '))));
    for (const QString& label : labels) QVERIFY(std::abs(log->endValue(label) - std::log10(label.toDouble())) < 2e-3);
    QVERIFY(std::abs(log->endValue(labels.front()) - log->min()) < 1e-3);
    QVERIFY(std::abs(log->endValue(labels.back()) - log->max()) < 1e-3);
    QCOMPARE(SeriesOf<QLineSeries>(unevenness)[0]->at(0).y(), std::log10(1 - t.uniformity.values[2]));
    QChart* deviation = page->sweepChart(SweepQuantity::MaxDeviation);
    QCOMPARE(SeriesOf<QLineSeries>(deviation)[0]->at(0).y(),
             std::max(std::abs(t.qDiff2MinPct.values[2]), std::abs(t.qDiff2MaxPct.values[2])));
  }

  void twoParameterStudyMapsTheGridWithItsFailuresAndBestCell() {
    ReportViewer viewer;
    viewer.addReports({path("two.csv")});
    StudyPage* page = viewer.studies().front();
    QVERIFY(page->uniformityMap() != nullptr);
    const tarnivel::charts::MapFigure& u = page->uniformityMap()->figure();
    QCOMPARE(u.xName, std::string("A2"));
    QCOMPARE(u.yName, std::string("Qin"));
    QCOMPARE(u.x.size(), std::size_t{4});
    QCOMPARE(u.y, (std::vector<double>{-1, 19.5, 40}));
    QCOMPARE(u.valueName, std::string("log10(1 - U)"));

    // The failed cells by outcome: Qin = -1 faults for every A2, A2 = 0.01
    // has no solution for the other two.
    const auto named = [&](const char* name) {
      return std::find(u.failureNames.begin(), u.failureNames.end(), name) - u.failureNames.begin();
    };
    const auto fault = named("fp-fault");
    const auto none = named("no-solution");
    QVERIFY(fault < static_cast<long>(u.failureNames.size()) && none < static_cast<long>(u.failureNames.size()));
    QCOMPARE(u.failureCounts[static_cast<std::size_t>(fault)], 4);
    QCOMPARE(u.failureCounts[static_cast<std::size_t>(none)], 2);
    for (const double a2 : u.x) QCOMPARE(u.failure[static_cast<std::size_t>(CellOf(u, a2, -1))], fault);
    QCOMPARE(u.failure[static_cast<std::size_t>(CellOf(u, 0.01, 19.5))], none);
    QCOMPARE(u.failure[static_cast<std::size_t>(CellOf(u, 0.5, 40))], -1);
    // A failed cell is grey under its hatch, and its hover text says why.
    const QPoint failedPixel(0, 2);  // A2 = 0.01, Qin = -1: the bottom row of the image
    QCOMPARE(QColor(u.cells.pixel(failedPixel)), QColor(0xe8, 0xe8, 0xe8));
    QVERIFY(QImage(u.failureMasks[static_cast<std::size_t>(fault)]).pixelColor(failedPixel).alpha() == 255);

    // The best cell is the row of highest U, whichever value is coloured.
    const tarnivel::StudyTable& t = page->table();
    std::size_t best = 0;
    for (std::size_t row = 0; row < t.rows; ++row) {
      if (t.converged(row) && (!t.converged(best) || t.uniformity.values[row] > t.uniformity.values[best])) best = row;
    }
    const int bestCell = CellOf(u, t.parameters[0].values[best], t.parameters[1].values[best]);
    QCOMPARE(u.bestCell, bestCell);
    QCOMPARE(u.values[static_cast<std::size_t>(bestCell)], std::log10(1 - t.uniformity.values[best]));
    page->mapValueChoice()->setCurrentIndex(1);
    QCOMPARE(page->uniformityMap()->figure().valueName, std::string("U"));
    QCOMPARE(page->uniformityMap()->figure().bestCell, bestCell);
    QCOMPARE(page->uniformityMap()->figure().values[static_cast<std::size_t>(bestCell)], t.uniformity.values[best]);

    // The pressure map draws the limit's contour once one is given.
    const tarnivel::charts::MapFigure* p = &page->pressureMap()->figure();
    QVERIFY(!p->limit);
    const double limit = (p->low + p->high) / 2;
    page->pressureLimit()->setValue(limit);
    page->pressureLimitOn()->setChecked(true);
    p = &page->pressureMap()->figure();
    QVERIFY(p->limit && std::abs(*p->limit - limit) < 1e-4);
    QVERIFY(!p->contours.empty() && p->contours.back().limit);
    QVERIFY(!p->contours.back().segments.empty());
  }

  // A pressure limit set in its box binds the uniformity map: the best cell
  // is the best die within it, the cells above it are hatched, and the
  // optimum of a trace drawn over the map keeps it too.
  void pressureLimitBindsTheBestCellAndTheOptimum() {
    ReportViewer viewer;
    viewer.addReports({path("trace.csv"), path("box.csv")});
    StudyPage* trace = viewer.studies().front();
    StudyPage* box = viewer.studies().back();
    QCOMPARE(trace->underlyingStudy(), box);
    const tarnivel::StudyTable& t = box->table();
    const tarnivel::charts::MapFigure* u = &box->uniformityMap()->figure();
    const int unlimited = u->bestCell;
    QVERIFY(unlimited >= 0);
    QCOMPARE(u->overLimitCount, 0);
    // Just below the best die's pressure: the best cell must move.
    const std::size_t bestRow = box->uniformityView()->slice().rows[static_cast<std::size_t>(unlimited)];
    const double limit = t.entrancePressureMPa.values[bestRow] - 2e-4;
    box->pressureLimit()->setValue(limit);
    box->pressureLimitOn()->setChecked(true);
    const double set = box->pressureLimit()->value();  // as the box rounds it
    u = &box->uniformityMap()->figure();
    std::size_t best = tarnivel::kNoRow;
    int above = 0;
    for (std::size_t row = 0; row < t.rows; ++row) {
      if (!t.converged(row)) continue;
      if (t.entrancePressureMPa.values[row] > set) {
        ++above;
        continue;
      }
      if (best == tarnivel::kNoRow || t.uniformity.values[row] > t.uniformity.values[best]) best = row;
    }
    QVERIFY(best != tarnivel::kNoRow && above > 0);
    QCOMPARE(u->bestCell, CellOf(*u, t.parameters[0].values[best], t.parameters[1].values[best]));
    QVERIFY(u->bestCell != unlimited);
    QCOMPARE(u->overLimitCount, above);
    QVERIFY(u->overLimit[static_cast<std::size_t>(unlimited)]);

    // The trace's optimum is a die of the trace within the limit, and every
    // die above it is drawn hollow.
    const tarnivel::StudyTable& d = trace->table();
    const tarnivel::charts::MapFigure& over = trace->traceMap()->figure();
    QVERIFY(over.overlay.optimum.has_value());
    bool optimumWithin = false;
    for (std::size_t row = 0; row < d.rows; ++row) {
      const QPointF at(d.parameters[0].values[row], d.parameters[1].values[row]);
      const bool within = d.entrancePressureMPa.values[row] <= set;
      if (at == *over.overlay.optimum && within && d.feasible[row]) optimumWithin = true;
      if (!within) QVERIFY(!over.overlay.points[row].feasible);
    }
    QVERIFY(optimumWithin);
    box->pressureLimitOn()->setChecked(false);
    QCOMPARE(box->uniformityMap()->figure().bestCell, unlimited);
  }

  // A study with a material file maps its swept values; the material's
  // path, a column of its own, is no axis.
  void materialStudyMapsTheTemperatureAndTheFlowRate() {
    ReportViewer viewer;
    viewer.addReports({path("material.csv")});
    StudyPage* page = viewer.studies().front();
    QCOMPARE(page->messageText(), QString());
    QCOMPARE(page->table().parameterNames, (std::vector<std::string>{"Qin", "temperature_C"}));
    QVERIFY(page->uniformityMap() != nullptr);
    const tarnivel::charts::MapFigure& u = page->uniformityMap()->figure();
    QCOMPARE(u.x, (std::vector<double>{20, 30, 40}));
    QCOMPARE(u.y, (std::vector<double>{190, 210, 230}));
    int drawn = 0;
    for (const double v : u.values) drawn += std::isfinite(v) ? 1 : 0;
    int converged = 0;
    for (std::size_t row = 0; row < page->table().rows; ++row) converged += page->table().converged(row) ? 1 : 0;
    QCOMPARE(drawn, converged);
    QVERIFY(converged > 0);
  }

  void moreThanTwoParametersAreSlicedBySliders() {
    ReportViewer viewer;
    viewer.addReports({path("three.csv")});
    StudyPage* page = viewer.studies().front();
    QCOMPARE(page->sliders().size(), std::size_t{1});  // W
    const tarnivel::StudyTable& t = page->table();
    auto expected = [&](double w) {
      std::vector<double> values;
      for (std::size_t row = 0; row < t.rows; ++row) {
        if (t.parameters[2].values[row] == w) values.push_back(std::log10(1 - t.uniformity.values[row]));
      }
      std::sort(values.begin(), values.end());
      return values;
    };
    auto drawn = [&] {
      std::vector<double> values = page->uniformityMap()->figure().values;
      std::sort(values.begin(), values.end());
      return values;
    };
    QCOMPARE(page->uniformityMap()->figure().values.size(), std::size_t{12});
    QCOMPARE(drawn(), expected(60));
    page->sliders().front()->setValue(1);
    QCOMPARE(drawn(), expected(70));
    // Every slice is coloured on the whole study's range, both maps, so that
    // the slider's positions compare; or on its own when asked.
    auto range = [&](bool all, double w, auto value) {
      std::vector<double> values;
      for (std::size_t row = 0; row < t.rows; ++row) {
        if (t.converged(row) && (all || t.parameters[2].values[row] == w)) values.push_back(value(row));
      }
      return std::make_pair(*std::min_element(values.begin(), values.end()),
                            *std::max_element(values.begin(), values.end()));
    };
    auto logUnevenness = [&](std::size_t row) { return std::log10(1 - t.uniformity.values[row]); };
    auto pressure = [&](std::size_t row) { return t.entrancePressureMPa.values[row]; };
    auto shown = [](const tarnivel::MapView* map) { return std::make_pair(map->figure().low, map->figure().high); };
    for (const int slice : {0, 1}) {
      page->sliders().front()->setValue(slice);
      QCOMPARE(shown(page->uniformityMap()), range(true, 0, logUnevenness));
      QCOMPARE(shown(page->pressureMap()), range(true, 0, pressure));
    }
    page->uniformityView()->sliceColours()->setChecked(true);
    QCOMPARE(shown(page->uniformityMap()), range(false, 70, logUnevenness));
    QCOMPARE(shown(page->pressureMap()), range(false, 70, pressure));
    QVERIFY(range(false, 70, pressure) != range(true, 0, pressure));
    // Other axes: W across, Qin up, TaperGamma sliced.
    page->setMapAxes(2, 1);
    QCOMPARE(page->uniformityMap()->figure().xName, std::string("W"));
    QCOMPARE(page->uniformityMap()->figure().x, (std::vector<double>{60, 70}));
    QCOMPARE(page->sliders().size(), std::size_t{1});
  }

  // The Across and Up menus rebuild the page, menus included, so the rebuild
  // waits until the menu's signal has returned: when the key press or the
  // click that picked an axis is over, the menu still lives and the map is
  // the old one; the next turn of the event loop draws the new axes.
  // The pressure map shows the slice the uniformity map's slider picks, and
  // a file read again keeps what was picked in its views: the value
  // coloured, the slider, the limit and the scatter's column.  New axes
  // start the sliders again.
  void mapViewsShareTheSliceAndKeepWhatWasPickedWhenReadAgain() {
    ReportViewer viewer;
    viewer.addReports({path("three.csv")});
    StudyPage* page = viewer.studies().front();
    const QPointer<tarnivel::UniformityMapView> uniformity = page->uniformityView();
    tarnivel::PressureMapView* pressure = page->pressureView();
    QVERIFY(uniformity != nullptr && pressure != nullptr);
    const tarnivel::StudyTable& t = page->table();
    auto pressures = [&](double w) {
      std::vector<double> values;
      for (std::size_t row = 0; row < t.rows; ++row) {
        if (t.converged(row) && t.parameters[2].values[row] == w) values.push_back(t.entrancePressureMPa.values[row]);
      }
      std::sort(values.begin(), values.end());
      return values;
    };
    auto drawn = [&] {
      std::vector<double> values;
      for (const double v : page->pressureMap()->figure().values) {
        if (std::isfinite(v)) values.push_back(v);
      }
      std::sort(values.begin(), values.end());
      return values;
    };
    QCOMPARE(drawn(), pressures(60));
    uniformity->sliders().front()->setValue(1);
    QCOMPARE(drawn(), pressures(70));
    uniformity->valueChoice()->setCurrentIndex(tarnivel::UniformityMapView::kUniformity);
    pressure->limit()->setValue(1.25);
    pressure->limitOn()->setChecked(true);
    page->distributionView()->scatterColumnChoice()->setCurrentIndex(2);

    page->read();
    QVERIFY(uniformity == nullptr);  // rebuilt
    QCOMPARE(page->sliders().front()->value(), 1);
    QCOMPARE(drawn(), pressures(70));
    QCOMPARE(page->mapValueChoice()->currentIndex(), 1);
    QCOMPARE(page->uniformityMap()->figure().valueName, std::string("U"));
    QVERIFY(page->pressureLimitOn()->isChecked());
    QCOMPARE(*page->pressureMap()->figure().limit, 1.25);
    QCOMPARE(page->scatterColumnChoice()->currentIndex(), 2);

    page->setMapAxes(2, 1);  // W across, TaperGamma sliced from its first value
    QCOMPARE(page->sliders().front()->value(), 0);
    QCOMPARE(page->mapValueChoice()->currentIndex(), 1);
  }

  void axisMenusRebuildThePageOnlyAfterTheirSignalReturned_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("axis");  // 0: Across, 1: Up
    QTest::addColumn<bool>("byMouse");
    QTest::addColumn<QString>("xName");
    QTest::addColumn<QString>("yName");
    // Down from Qin (Up) is W; from TaperGamma (Across) it is Qin, the Up
    // axis, which the page refuses; the mouse picks the last parameter.
    QTest::newRow("3 parameters, Up, keyboard") << "three.csv" << 1 << false << "TaperGamma"
                                                << "W";
    QTest::newRow("3 parameters, Across, mouse") << "three.csv" << 0 << true << "W"
                                                 << "Qin";
    QTest::newRow("4 parameters, Up, keyboard") << "four.csv" << 1 << false << "TaperGamma"
                                                << "W";
    QTest::newRow("4 parameters, Up, mouse") << "four.csv" << 1 << true << "TaperGamma"
                                             << "Lend1";
    QTest::newRow("4 parameters, Across, mouse") << "four.csv" << 0 << true << "Lend1"
                                                 << "Qin";
  }

  void axisMenusRebuildThePageOnlyAfterTheirSignalReturned() {
    QFETCH(QString, file);
    QFETCH(int, axis);
    QFETCH(bool, byMouse);
    ReportViewer viewer;
    viewer.resize(1200, 1000);
    viewer.addReports({dir_.filePath(file)});
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    StudyPage* page = viewer.studies().front();
    page->views()->setCurrentIndex(0);
    const QPointer<QComboBox> menu = page->axisChoice(axis);
    QVERIFY(menu != nullptr);
    QVERIFY(menu->isVisible());
    int activated = 0;
    connect(menu, &QComboBox::activated, menu, [&] { ++activated; });
    if (byMouse) {
      QTest::mouseClick(menu, Qt::LeftButton);
      QAbstractItemView* list = menu->view();
      QTRY_VERIFY(list->isVisible());
      // The open list ignores a release as quick as a double click's.
      QTest::qWait(QApplication::doubleClickInterval() + 50);
      const QPoint last = list->visualRect(list->model()->index(menu->count() - 1, 0)).center();
      QTest::mouseMove(list->viewport(), last);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, last);
    } else {
      menu->setFocus();
      QTest::keyClick(menu, Qt::Key_Down);
    }
    QCOMPARE(activated, 1);
    QVERIFY(menu != nullptr);
    QCOMPARE(page->axisChoice(axis), menu.data());
    QCOMPARE(page->uniformityMap()->figure().xName, std::string("TaperGamma"));
    QCOMPARE(page->uniformityMap()->figure().yName, std::string("Qin"));
    QTRY_VERIFY(menu == nullptr);  // rebuilt: the new menus show the axes
    QFETCH(QString, xName);
    QFETCH(QString, yName);
    QCOMPARE(page->uniformityMap()->figure().xName, xName.toStdString());
    QCOMPARE(page->uniformityMap()->figure().yName, yName.toStdString());
    QCOMPARE(page->pressureMap()->figure().xName, xName.toStdString());
    QCOMPARE(page->sliders().size(), page->grid().axes.size() - 2);
    QCOMPARE(page->axisChoice(0)->currentText(), xName);
    QCOMPARE(page->axisChoice(1)->currentText(), yName);
  }

  void traceShowsItsDiesAloneAndOverTheStudyOfItsBox() {
    ReportViewer viewer;
    viewer.addReports({path("trace.csv")});
    StudyPage* trace = viewer.studies().front();
    QVERIFY(trace->traceMap() != nullptr);
    const tarnivel::StudyTable& t = trace->table();
    {
      const tarnivel::charts::MapFigure& f = trace->traceMap()->figure();
      QVERIFY(!f.hasGrid());
      QCOMPARE(f.overlay.points.size(), t.rows);
      QCOMPARE(*f.overlay.start, QPointF(0.1, 2.5));
      // The optimum is the solve at the resolved texts; the path of the best
      // so far ends next to it.
      std::size_t rounding = 0;
      for (std::size_t row = 0; row < t.rows; ++row) {
        if (t.stage.words[t.stage.codes[row]] == "rounding") rounding = row;
      }
      QCOMPARE(*f.overlay.optimum, QPointF(t.parameters[0].values[rounding], t.parameters[1].values[rounding]));
      QVERIFY(f.overlay.bestPath.size() >= 2);
      QCOMPARE(f.overlay.bestPath.front(), *f.overlay.start);
      int hollow = 0;
      for (const auto& point : f.overlay.points) hollow += point.feasible ? 0 : 1;
      int infeasible = 0;
      for (const std::uint8_t feasible : t.feasible) infeasible += feasible ? 0 : 1;
      QCOMPARE(hollow, infeasible);
      // Alone, the plot takes in every die tried; hovering one tells its U
      // or its outcome.
      trace->traceMap()->resize(800, 600);
      const QRectF area(trace->traceMap()->rect());
      const QRectF plot = tarnivel::charts::MapPlotRect(area, f);
      std::size_t told = 0;
      for (const auto& point : f.overlay.points) {
        const std::optional<QPointF> at = tarnivel::charts::MapPositionOf(area, f, point.x, point.y);
        QVERIFY(at && plot.contains(*at));
        const QString text = trace->traceMap()->textAt(*at);
        QVERIFY2(text.startsWith(QStringLiteral("die ")), qPrintable(text));
        if (t.converged(point.id) &&
            text.contains(QStringLiteral("U = %1").arg(t.uniformity.values[point.id], 0, 'f', 10)))
          ++told;
      }
      QVERIFY(told * 2 > f.overlay.points.size());  // a die drawn over another hides it
    }
    // The convergence: the best so far never rises, on a log axis.
    QChart* convergence = trace->convergence();
    auto* best = qobject_cast<QLineSeries*>(Named(convergence, QStringLiteral("best so far")));
    QVERIFY(best != nullptr && best->count() >= 2);
    for (int k = 1; k < best->count(); ++k) QVERIFY(best->at(k).y() <= best->at(k - 1).y());
    QVERIFY(qobject_cast<QLogValueAxis*>(convergence->axes(Qt::Vertical).front()) != nullptr);

    // Opening a study of the same box puts the dies over its map.
    viewer.addReports({path("box.csv")});
    StudyPage* box = viewer.studies().back();
    QCOMPARE(trace->underlyingStudy(), box);
    const tarnivel::charts::MapFigure& over = trace->traceMap()->figure();
    QVERIFY(over.hasGrid());
    QCOMPARE(over.x, box->uniformityMap()->figure().x);
    QCOMPARE(over.overlay.points.size(), t.rows);
    // A study of another box does not.
    ReportViewer other;
    other.addReports({path("trace.csv"), path("two.csv")});
    QVERIFY(other.studies().front()->underlyingStudy() == nullptr);
  }

  void caseListGetsHistogramsWithPercentilesAndAScatter() {
    ReportViewer viewer;
    viewer.addReports({path("cases.csv")});
    StudyPage* page = viewer.studies().front();
    QCOMPARE(page->views()->count(), 1);
    QCOMPARE(page->views()->tabText(0), QStringLiteral("Distribution"));
    const tarnivel::StudyTable& t = page->table();
    QCOMPARE(t.rows, std::size_t{41});
    std::vector<double> u;
    for (std::size_t row = 0; row < t.rows; ++row) {
      if (t.converged(row)) u.push_back(t.uniformity.values[row]);
    }
    QCOMPARE(u.size(), std::size_t{40});  // Qin = -1 fails
    QChart* histogram = page->histogram(0);
    QCOMPARE(SeriesOf<QAreaSeries>(histogram).front()->name(), QStringLiteral("40 cases"));
    const double fifth = tarnivel::Percentile(u, 5);
    auto* mark = qobject_cast<QLineSeries*>(Named(histogram, QStringLiteral("5 %  %1").arg(fifth, 0, 'g', 6)));
    QVERIFY(mark != nullptr);
    QCOMPARE(mark->at(0).x(), fifth);
    QVERIFY(Named(page->histogram(1), QStringLiteral("max  %1").arg(
                                          tarnivel::Percentile(std::vector<double>(t.entrancePressureMPa.values), 100),
                                          0, 'g', 6)) != nullptr);
    // U against a column of the user's choice.
    page->scatterColumnChoice()->setCurrentText(QStringLiteral("H1"));
    QScatterSeries* points = SeriesOf<QScatterSeries>(page->scatter()).front();
    QCOMPARE(points->count(), 40);
    QCOMPARE(page->scatter()->title(), QStringLiteral("U against H1"));
  }

  void cutAndForeignFilesSayWhichLineStoppedThem() {
    const QByteArray whole = bytes("two.csv");
    const int cut = whole.indexOf('\n', whole.indexOf("\n6,") + 1) + 8;  // into the row of case 7
    QFile file(path("cut.csv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(whole.left(cut));
    file.close();
    ReportViewer viewer;
    viewer.addReports({path("cut.csv")});
    StudyPage* page = viewer.studies().front();
    QCOMPARE(page->messageText(),
             QStringLiteral("cut.csv stops at line 8: the last row is cut short (it has no line end).  The 6 rows "
                            "before it are shown."));
    QVERIFY(page->uniformityMap() != nullptr);  // the rows that read, drawn

    QFile foreign(path("foreign.csv"));
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.write("case,Qin,result\n1,2,3\n");
    foreign.close();
    viewer.addReports({path("foreign.csv")});
    QCOMPARE(viewer.studies().back()->messageText(),
             QStringLiteral("foreign.csv is not a study or an optimisation trace: the first line is not the header "
                            "of a study or an optimisation trace"));
    QCOMPARE(viewer.studies().back()->views()->count(), 0);
  }

  void growingStudyIsReadAgainWhenQuiet() {
    const QByteArray whole = bytes("box.csv");
    int half = 0;
    for (int k = 0; k < 16; ++k) half = whole.indexOf('\n', half) + 1;  // the header and 15 rows
    QFile file(path("growing.csv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(whole.left(half));
    file.close();
    ReportViewer viewer;
    viewer.setQuietMilliseconds(50);
    viewer.addReports({path("growing.csv")});
    StudyPage* page = viewer.studies().front();
    QCOMPARE(page->table().rows, std::size_t{15});
    auto filled = [&] {
      int n = 0;
      for (const double v : page->uniformityMap()->figure().values) n += std::isfinite(v) ? 1 : 0;
      return n;
    };
    const int before = filled();
    QVERIFY(file.open(QIODevice::Append));
    file.write(whole.mid(half));
    file.close();
    QTRY_COMPARE_WITH_TIMEOUT(page->table().rows, std::size_t{30}, 10000);
    QVERIFY(filled() > before);
  }

  // A study followed as it is written, the rows handed to its page a few at
  // a time (as a run from a die page hands them), draws at every step what
  // the file read whole up to there draws: the maps (of the slice the
  // sliders pick, the pressure map on its hidden tab), the curves, the
  // histograms and the scatter (filled before the rows came), while its
  // views stay the same widgets once the rows call for no others.
  void studyFollowedInPiecesDrawsWhatTheFileReadWholeDraws_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("step");
    QTest::newRow("one parameter, a row at a time") << QStringLiteral("one.csv") << 1;
    QTest::newRow("two parameters with failures, two rows") << QStringLiteral("two.csv") << 2;
    QTest::newRow("three parameters, five rows") << QStringLiteral("three.csv") << 5;
    QTest::newRow("a list of cases, seven rows") << QStringLiteral("cases.csv") << 7;
  }
  void studyFollowedInPiecesDrawsWhatTheFileReadWholeDraws() {
    QFETCH(QString, name);
    QFETCH(int, step);
    const QByteArray whole = bytes(name.toLatin1().constData());
    QList<qsizetype> lineEnds;
    for (qsizetype at = whole.indexOf('\n') + 1; at > 0 && at <= whole.size(); at = whole.indexOf('\n', at) + 1) {
      lineEnds << at;
    }
    write("followed.csv", whole.left(lineEnds.front()));
    StudyPage followed(path("followed.csv"));
    followed.reserveRows(static_cast<std::size_t>(lineEnds.size() - 1));
    QPointer<QWidget> firstViews;
    for (qsizetype k = 0; k + 1 < lineEnds.size();) {
      const qsizetype next = std::min<qsizetype>(k + step, lineEnds.size() - 1);
      QWidget* views = followed.views()->widget(0);
      if (k > 0 && followed.distributionView() != nullptr) QVERIFY(followed.histogram(0) != nullptr);  // filled
      followed.appendRows(
          (whole.left(lineEnds.front()) + whole.mid(lineEnds[k], lineEnds[next] - lineEnds[k])).toStdString());
      if (views == followed.views()->widget(0)) firstViews = views;
      k = next;
      write("prefix.csv", whole.left(lineEnds[k]));
      StudyPage read(path("prefix.csv"));
      QCOMPARE(followed.table().rows, read.table().rows);
      QCOMPARE(followed.views()->count(), read.views()->count());
      QCOMPARE(followed.grid().index, read.grid().index);
      QCOMPARE(followed.uniformityMap() != nullptr, read.uniformityMap() != nullptr);
      if (read.uniformityMap() != nullptr) {
        const QString uniformity = MapDifference(followed.uniformityMap()->figure(), read.uniformityMap()->figure());
        QVERIFY2(uniformity.isEmpty(), qPrintable(QStringLiteral("uniformity map: ") + uniformity));
        const QString pressure = MapDifference(followed.pressureMap()->figure(), read.pressureMap()->figure());
        QVERIFY2(pressure.isEmpty(), qPrintable(QStringLiteral("pressure map: ") + pressure));
      }
      for (const SweepQuantity quantity : tarnivel::charts::kSweepQuantities) {
        QCOMPARE(followed.sweepChart(quantity) != nullptr, read.sweepChart(quantity) != nullptr);
        if (read.sweepChart(quantity) != nullptr) {
          QCOMPARE(ChartText(followed.sweepChart(quantity)), ChartText(read.sweepChart(quantity)));
        }
      }
      for (int h = 0; h < 2; ++h) QCOMPARE(ChartText(followed.histogram(h)), ChartText(read.histogram(h)));
      QCOMPARE(ChartText(followed.scatter()), ChartText(read.scatter()));
    }
    // The rows of the last steps called for no other views: drawn in place.
    QVERIFY(!firstViews.isNull());
    QCOMPARE(followed.views()->widget(0), firstViews.data());
  }

  // A study the batch is writing: its rows so far stand in FILE.partial,
  // which the viewer follows under FILE's name even when the writer is
  // never quiet, until the rename puts FILE in its place.
  void studyBeingWrittenIsFollowedUntilItsRename() {
    const QByteArray whole = bytes("box.csv");
    QList<int> lineEnds;
    for (int at = whole.indexOf('\n'); at >= 0; at = whole.indexOf('\n', at + 1)) lineEnds << at + 1;
    QCOMPARE(lineEnds.size(), 31);  // the header and 30 rows
    const QString partial = path("running.csv.partial");
    QFile file(partial);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(whole.left(lineEnds[15]));
    file.flush();
    ReportViewer viewer;
    viewer.setQuietMilliseconds(300);
    viewer.setLongestWaitMilliseconds(600);
    viewer.addReports({partial});  // the partial file's own name opens the study too
    QCOMPARE(viewer.studies().size(), std::size_t{1});
    StudyPage* page = viewer.studies().front();
    QCOMPARE(page->path(), path("running.csv"));
    QVERIFY(page->running());
    QCOMPARE(page->table().rows, std::size_t{15});
    QCOMPARE(page->messageText(), QStringLiteral("running.csv is being written: the 15 rows so far are shown."));
    ReportViewer byName;  // and so does the name the study will have
    byName.addReports({path("running.csv")});
    QVERIFY(byName.studies().size() == 1 && byName.studies().front()->running());
    // A row every 100 ms: never quiet for 300 ms.
    std::size_t seenWhileWriting = 0;
    for (int row = 16; row <= 30; ++row) {
      file.write(whole.mid(lineEnds[row - 2], lineEnds[row - 1] - lineEnds[row - 2]));
      file.flush();
      QTest::qWait(100);
      seenWhileWriting = std::max(seenWhileWriting, page->table().rows);
    }
    file.close();
    QVERIFY2(seenWhileWriting > 15, qPrintable(QString::number(seenWhileWriting)));
    QVERIFY(QFile::rename(partial, path("running.csv")));
    QTRY_VERIFY_WITH_TIMEOUT(!page->running(), 10000);
    QCOMPARE(page->table().rows, std::size_t{30});
    QCOMPARE(page->messageText(), QString());
    QCOMPARE(viewer.studies().size(), std::size_t{1});

    // The study run again: its new partial file is followed in turn.
    QTest::qWait(1100);  // a modification time the finished file's is not
    QFile again(partial);
    QVERIFY(again.open(QIODevice::WriteOnly));
    again.write(whole.left(lineEnds[10]));
    again.close();
    QTRY_VERIFY_WITH_TIMEOUT(page->running(), 10000);
    QCOMPARE(page->table().rows, std::size_t{10});
  }

  void everyViewExportsToPngAndSvg() {
    ReportViewer viewer;
    viewer.resize(1000, 800);
    viewer.addReports({path("two.csv")});
    viewer.show();
    StudyPage* page = viewer.studies().front();
    for (int view = 0; view < page->views()->count(); ++view) {
      page->views()->setCurrentIndex(view);
      for (const char* suffix : {"png", "svg"}) {
        const QString file = path("export-%1.%2").arg(view).arg(suffix);
        QString error;
        QVERIFY2(viewer.exportShown(file, error), qPrintable(error));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray start = written.read(64);
        if (QLatin1String(suffix) == QLatin1String("png")) {
          QVERIFY(start.mid(1, 3) == "PNG");
          const QImage image(file);
          QVERIFY(image.width() >= 900);
        } else {
          QVERIFY(start.contains("<?xml"));
        }
      }
    }
    // A map goes out at the size of a map file.
    page->views()->setCurrentIndex(0);
    QString error;
    QVERIFY(viewer.exportShown(path("map.png"), error));
    QCOMPARE(QImage(path("map.png")).size(), QSize(tarnivel::charts::kMapWidth, tarnivel::charts::kMapHeight));

    // A page of charts goes out as a figure: its charts where they stand,
    // without the menu above the scatter.
    page->views()->setCurrentWidget(page->distributionView());
    QComboBox* menu = page->scatterColumnChoice();
    QTest::qWait(20);
    QVERIFY(viewer.exportShown(path("distribution.png"), error));
    const QImage figure(path("distribution.png"));
    QCOMPARE(figure.size(), page->distributionView()->size().expandedTo(QSize(900, 600)));
    const QRect where(menu->mapTo(page->distributionView(), QPoint(0, 0)), menu->size());
    for (int y = where.top(); y <= where.bottom(); ++y) {
      for (int x = where.left(); x <= where.right(); ++x) QCOMPARE(figure.pixelColor(x, y), QColor(Qt::white));
    }
  }

  // A window's page goes out as the batch plots a window, each die named
  // with its worst U over the window, as the table gives it.
  void windowExportNamesEachDieByItsWorstU() {
    ReportViewer viewer;
    viewer.addReports({path("window-points.csv")});
    StudyPage* page = viewer.studies().front();
    QString error;
    QVERIFY2(viewer.exportShown(path("window.svg"), error), qPrintable(error));
    QFile file(path("window.svg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString svg = QString::fromUtf8(file.readAll());
    QTableWidget* table = page->windowSummary();
    int worst = 0;
    while (table->verticalHeaderItem(worst)->text() != QStringLiteral("worst U")) ++worst;
    for (int d = 0; d < table->columnCount(); ++d) {
      const QString named =
          QStringLiteral("%1 (worst U %2)").arg(table->horizontalHeaderItem(d)->text(), table->item(worst, d)->text());
      QVERIFY2(svg.contains(named), qPrintable(named));
    }
  }
};

QTEST_MAIN(StudyViewTest)
#include "StudyViewTest.moc"
