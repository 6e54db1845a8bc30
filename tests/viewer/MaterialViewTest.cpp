// The viewer's page of a material file, on files tarnivel-fit writes from
// rheometer data at three temperatures: the fitted law's curve and the data's
// points per temperature, the data found beside the material file by the name
// the fit records, the law alone when the data are gone or do not read, the
// reader's message in place of a file that does not read, and the export,
// which is the very drawing of tarnivel-fit --plot.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <cmath>

#include "report/MaterialFile.h"
#include "viewer/MaterialPage.h"
#include "viewer/ReportViewer.h"

using tarnivel::MaterialPage;
using tarnivel::ReportViewer;

namespace {

template <typename Series>
QList<Series*> SeriesOf(QChart* chart) {
  QList<Series*> found;
  for (QAbstractSeries* series : chart->series()) {
    if (auto* s = qobject_cast<Series*>(series)) found << s;
  }
  return found;
}

// The data: a Cross law with an Arrhenius shift about 210 C, written out
// here from its formula, nine shear rates at each of three temperatures.
constexpr double kTemperatures[] = {190, 210, 230};
constexpr double kShearRates[] = {0.1, 0.3, 1, 3, 10, 30, 100, 300, 1000};

double CrossViscosity(double shearRate, double temperatureC) {
  const double aT = std::exp(45000.0 / 8.314462618 * (1 / (temperatureC + 273.15) - 1 / (210 + 273.15)));
  return aT * 2400 / (1 + std::pow(0.35 * aT * shearRate, 1 - 0.32));
}

// The curve's viscosity at `rate`, between its two points around it (both
// axes logarithmic, as drawn).
double CurveAt(const QLineSeries* curve, double rate) {
  for (int k = 1; k < curve->count(); ++k) {
    const QPointF a = curve->at(k - 1), b = curve->at(k);
    if (rate < a.x() || rate > b.x()) continue;
    const double t = std::log(rate / a.x()) / std::log(b.x() / a.x());
    return std::exp(std::log(a.y()) + t * std::log(b.y() / a.y()));
  }
  return std::nan("");
}

}  // namespace

class MaterialViewTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString path(const QString& name) const { return dir_.filePath(name); }

  void write(const QString& name, const QByteArray& content) {
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  QByteArray read(const QString& name) const {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // tarnivel-fit on `data` into the scratch folder.
  void fit(const QStringList& args) {
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.start(QStringLiteral(TARNIVEL_FIT_EXE), args);
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QByteArray data = "shear_rate_1_s,viscosity_Pa_s,temperature_C\n";
    for (const double t : kTemperatures) {
      for (const double rate : kShearRates) {
        data += QByteArray::number(rate, 'g', 17) + "," + QByteArray::number(CrossViscosity(rate, t), 'g', 17) + "," +
                QByteArray::number(t) + "\n";
      }
    }
    write(QStringLiteral("melt data.csv"), data);
    fit({"melt data.csv", "--law", "cross", "--shift", "arrhenius", "-o", "resin.toml", "--plot", "fit.svg"});
  }

  // Each temperature: its nine points as measured and the law's curve
  // through them, one colour, on log-log axes.
  void fittedLawIsDrawnWithItsDataPerTemperature() {
    ReportViewer viewer;
    viewer.addReports({path(QStringLiteral("resin.toml"))});
    QCOMPARE(viewer.materials().size(), std::size_t{1});
    QVERIFY(viewer.studies().empty());
    MaterialPage* page = viewer.materials().front();
    QCOMPARE(viewer.pages()->currentWidget(), page);
    QCOMPARE(page->messageText(), QString());
    QCOMPARE(page->dataPath(), QFileInfo(path(QStringLiteral("melt data.csv"))).absoluteFilePath());
    QCOMPARE(page->dataNote(), QStringLiteral("Data: melt data.csv, 27 points."));
    QVERIFY(page->lawText().contains(QStringLiteral("cross law, eta0 = ")));
    QVERIFY(page->lawText().contains(QStringLiteral("arrhenius shift, reference_C = 210 ")));

    QChart* chart = page->chart();
    QVERIFY(chart != nullptr);
    QVERIFY(qobject_cast<QLogValueAxis*>(chart->axes(Qt::Horizontal).front()) != nullptr);
    QVERIFY(qobject_cast<QLogValueAxis*>(chart->axes(Qt::Vertical).front()) != nullptr);
    const QList<QScatterSeries*> points = SeriesOf<QScatterSeries>(chart);
    const QList<QLineSeries*> curves = SeriesOf<QLineSeries>(chart);
    QCOMPARE(points.size(), 3);
    QCOMPARE(curves.size(), 3);
    for (int k = 0; k < 3; ++k) {
      const QString temperature = QStringLiteral("%1 C").arg(kTemperatures[k]);
      QCOMPARE(points[k]->name(), QStringLiteral("data  ") + temperature);
      QCOMPARE(points[k]->count(), 9);
      QLineSeries* curve = nullptr;
      for (QLineSeries* c : curves) {
        if (c->name() == QStringLiteral("fitted law  ") + temperature) curve = c;
      }
      QVERIFY(curve != nullptr);
      QCOMPARE(curve->color(), points[k]->color());
      for (int i = 0; i < 9; ++i) {
        QCOMPARE(points[k]->at(i).x(), kShearRates[i]);
        QCOMPARE(points[k]->at(i).y(), CrossViscosity(kShearRates[i], kTemperatures[k]));
        // The law was fitted to exact data: its curve runs through the points.
        const double drawn = CurveAt(curve, kShearRates[i]);
        QVERIFY2(std::abs(drawn / points[k]->at(i).y() - 1) < 2e-3,
                 qPrintable(QStringLiteral("%1 at %2 1/s: curve %3, point %4")
                                .arg(temperature)
                                .arg(kShearRates[i])
                                .arg(drawn)
                                .arg(points[k]->at(i).y())));
      }
    }
  }

  // One drawing for both: the export is tarnivel-fit's own plot.
  void exportIsTheFitsPlot() {
    ReportViewer viewer;
    viewer.addReports({path(QStringLiteral("resin.toml"))});
    QString error;
    QVERIFY2(viewer.exportShown(path(QStringLiteral("viewer.svg")), error), qPrintable(error));
    QCOMPARE(read(QStringLiteral("viewer.svg")), read(QStringLiteral("fit.svg")));
    QVERIFY2(viewer.exportShown(path(QStringLiteral("viewer.png")), error), qPrintable(error));
    QCOMPARE(read(QStringLiteral("viewer.png")).mid(1, 3), QByteArray("PNG"));
  }

  // Without its data the law is drawn alone at the temperatures its fit
  // covered, and the page says why.
  void lawIsDrawnAloneWhenItsDataAreGoneOrDoNotRead() {
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("elsewhere")));
    QVERIFY(QFile::copy(path(QStringLiteral("resin.toml")), path(QStringLiteral("elsewhere/resin.toml"))));
    QByteArray broken = read(QStringLiteral("melt data.csv"));
    broken.replace(broken.indexOf(",190\n"), 4, ",hot");

    ReportViewer viewer;
    viewer.addReports({path(QStringLiteral("elsewhere/resin.toml"))});
    MaterialPage* page = viewer.materials().front();
    QCOMPARE(page->messageText(), QString());
    QCOMPARE(page->dataPath(), QString());
    QCOMPARE(
        page->dataNote(),
        QStringLiteral("The law was fitted to melt data.csv, which is not beside resin.toml: the law alone is drawn."));
    QVERIFY(SeriesOf<QScatterSeries>(page->chart()).isEmpty());
    QStringList names;
    for (QLineSeries* curve : SeriesOf<QLineSeries>(page->chart())) names << curve->name();
    QCOMPARE(names, QStringList({"fitted law  190 C", "fitted law  210 C", "fitted law  230 C"}));
    // The curves span the shear rates of the fit, from half the lowest to twice the highest.
    const QLineSeries* first = SeriesOf<QLineSeries>(page->chart()).front();
    QCOMPARE(first->at(0).x(), 0.05);
    QCOMPARE(first->at(first->count() - 1).x(), 2000.0);

    write(QStringLiteral("elsewhere/melt data.csv"), broken);
    viewer.addReports({path(QStringLiteral("elsewhere/resin.toml"))});  // read again
    QCOMPARE(viewer.materials().size(), std::size_t{1});
    QVERIFY2(page->dataNote().contains(QStringLiteral("\"hot\" is not a number")), qPrintable(page->dataNote()));
    QVERIFY(page->dataNote().endsWith(QStringLiteral(": the law alone is drawn.")));
    QVERIFY(SeriesOf<QScatterSeries>(page->chart()).isEmpty());
  }

  // A data sheet's cross-wlf law has no reference temperature: alone it is
  // drawn 130 K above its T*, where its viscosity at rest is D1 aT.
  void crossWlfLawIsDrawnAboveItsGlassTransition() {
    write(QStringLiteral("ps.toml"),
          "name = \"GPPS\"\nlaw = \"cross-wlf\"\nn = 0.25\ntau_star_Pa = 3.0e4\nD1_Pa_s = 4.8e10\nD2_K = "
          "373.15\nD3_K_per_Pa = 1.5e-7\nA1 = 25.7\nA2_K = 61.06\n");
    ReportViewer viewer;
    viewer.addReports({path(QStringLiteral("ps.toml"))});
    MaterialPage* page = viewer.materials().front();
    QCOMPARE(page->messageText(), QString());
    QVERIFY2(page->lawText().contains(QStringLiteral("cross-wlf law, n = 0.25")), qPrintable(page->lawText()));
    QCOMPARE(page->curves().size(), std::size_t{1});
    const tarnivel::MeltCurve& curve = page->curves().front();
    const double atRest = 4.8e10 * std::exp(-25.7 * 130.0 / (61.06 + 130.0));  // 1221 Pa.s
    const double lowest = atRest / (1 + std::pow(atRest * curve.shearRate.front() / 3.0e4, 0.75));
    QVERIFY(std::abs(curve.viscosity.front() / lowest - 1) < 1e-9);
    QVERIFY(curve.viscosity.back() < curve.viscosity.front());
  }

  // A file that does not read shows the reader's message and no chart.
  void materialThatDoesNotReadShowsTheReadersMessage() {
    const QByteArray bad = "name = \"bad\"\nlaw = \"cross\"\neta0 = -2400.0\nlambda = 0.35\nn = 0.32\n";
    write(QStringLiteral("bad.toml"), bad);
    ReportViewer viewer;
    viewer.addReports({path(QStringLiteral("bad.toml")), path(QStringLiteral("missing.toml"))});
    QCOMPARE(viewer.materials().size(), std::size_t{2});
    MaterialPage* page = viewer.materials().front();
    const tarnivel::MaterialResult expected = tarnivel::ParseMaterial(bad.toStdString(), "bad.toml");
    QVERIFY(!expected.ok());
    QCOMPARE(page->messageText(), QString::fromStdString(expected.message));
    QVERIFY(page->messageText().startsWith(QStringLiteral("bad.toml: key 'eta0'")));
    QVERIFY(page->chart() == nullptr);
    QCOMPARE(viewer.materials().back()->messageText(), QStringLiteral("missing.toml cannot be read"));
    QString error;
    QVERIFY(!viewer.exportShown(path(QStringLiteral("nothing.svg")), error));
    QVERIFY(!QFile::exists(path(QStringLiteral("nothing.svg"))));
  }
};

QTEST_MAIN(MaterialViewTest)
#include "MaterialViewTest.moc"
