// A die page's die body, thermal model and windows of many melts, against
// tarnivel-batch itself: with the --die-body and --thermal files as fields the
// page solves the batch's die (its report the batch's bytes) and every run
// it starts (study, optimisation, window, tolerance study) writes the
// batch's CSV with the same options byte for byte; a file that is refused
// marks its field with the reader's message, keeps the last die drawn and
// starts no run; a study row's die_body cell opens with its die body; a
// window whose points name their own material runs from the page; Stop ends
// a window's run; and the dies an optimisation from the page tried are drawn
// across the bounds it searched.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "charts/MapPainter.h"
#include "report/DieBodyFile.h"
#include "report/ThermalFile.h"
#include "study/CsvText.h"
#include "study/StudyTable.h"
#include "viewer/DiePage.h"
#include "viewer/MapView.h"
#include "viewer/OptimiseRunPanel.h"
#include "viewer/ReportViewer.h"
#include "viewer/StudyPage.h"
#include "viewer/StudyRunPanel.h"
#include "viewer/TolerancePanel.h"

using tarnivel::DiePage;
using tarnivel::ReportViewer;

namespace {

// Opens under the entrance pressure: the die's figures move with the body.
constexpr char kBody[] = "[deflection]\nmodel = \"local\"\nslot2_per_P2_um_per_MPa = 2.0\n";
constexpr char kZones[] =
    "name = \"five heater zones\"\ninlet_temperature_C = 230.0\nheat_capacity_J_per_kg_K = 2300.0\n"
    "thermal_conductivity_W_per_m_K = 0.25\n[zones]\nx_cm = [0.0, 13.2, 26.4, 39.6, 52.8, 66.0]\n"
    "wall_C = [230.0, 232.0, 235.0, 232.0, 230.0]\n";
constexpr char kResin[] =
    "name = \"resin\"\nlaw = \"cross\"\neta0 = 2400.0\nlambda = 0.35\nn = 0.32\n[temperature]\n"
    "shift = \"arrhenius\"\nreference_C = 210.0\nactivation_energy_J_per_mol = 45000.0\n";
constexpr char kStiff[] =
    "name = \"stiff\"\nlaw = \"cross\"\neta0 = 5200.0\nlambda = 0.5\nn = 0.4\n[temperature]\n"
    "shift = \"arrhenius\"\nreference_C = 230.0\nactivation_energy_J_per_mol = 40000.0\n";

std::string Exact(double v) { return tarnivel::FormatNumber(v); }

bool Settled(DiePage& page) {
  return QTest::qWaitFor([&] { return !page.solving() && page.shown() != nullptr; }, 10000);
}

// Types `text` into a file field as a user does, ended by Return.
void Enter(QLineEdit* field, const QString& text) {
  field->selectAll();
  field->del();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

QPushButton* Button(QWidget& panel, const QString& text) {
  for (QPushButton* button : panel.findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

}  // namespace

class DiePageFilesTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString path(const QString& name) const { return dir_.filePath(name); }
  std::string file(const char* name) const { return path(QString::fromLatin1(name)).toStdString(); }

  void write(const QString& name, const QByteArray& text) {
    QFile f(path(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
  }

  void batch(const QStringList& args) {
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.start(QStringLiteral(TARNIVEL_BATCH_EXE), args);
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());
  }

  QByteArray bytes(const QString& name) const {
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // The page's melt and files as the fields take them, and the same as options.
  QStringList giveFiles(DiePage& page, bool body, bool thermal) {
    QStringList options;
    Enter(page.materialField(), path(QStringLiteral("resin.toml")));
    options << "--material" << path(QStringLiteral("resin.toml"));
    if (body) {
      Enter(page.dieBodyField(), path(QStringLiteral("body.toml")));
      options << "--die-body" << path(QStringLiteral("body.toml"));
    }
    if (thermal) {
      Enter(page.thermalField(), path(QStringLiteral("zones.toml")));
      options << "--thermal" << path(QStringLiteral("zones.toml"));
    }
    return options;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    write(QStringLiteral("body.toml"), kBody);
    write(QStringLiteral("zones.toml"), kZones);
    write(QStringLiteral("resin.toml"), kResin);
    write(QStringLiteral("stiff.toml"), kStiff);
    write(QStringLiteral("bad-body.toml"), "[deflection]\nmodel = \"springs\"\n");
  }

  // The page's die with a body and a thermal model is the batch's: its
  // report byte for byte, the thermal model's lines shown with the charts.
  void filesSolveTheBatchsDie_data() {
    QTest::addColumn<bool>("body");
    QTest::addColumn<bool>("thermal");
    QTest::addColumn<QString>("mode");
    QTest::newRow("die body") << true << false << QStringLiteral("shooting");
    QTest::newRow("thermal, precise") << false << true << QStringLiteral("precise");
    QTest::newRow("both") << true << true << QStringLiteral("shooting");
  }
  void filesSolveTheBatchsDie() {
    QFETCH(bool, body);
    QFETCH(bool, thermal);
    QFETCH(QString, mode);
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    page.modeChoice()->setCurrentText(mode);
    QStringList options = giveFiles(page, body, thermal);
    QVERIFY2(Settled(page), qPrintable(page.messageText()));
    QCOMPARE(page.messageText(), QString());
    QCOMPARE(page.temperatureField()->isEnabled(), !thermal);
    QCOMPARE(page.thermalLines()->isVisibleTo(&page), thermal);
    if (thermal) {
      QVERIFY2(page.thermalLines()->text().startsWith(QStringLiteral("Thermal model = ")),
               qPrintable(page.thermalLines()->text()));
      QVERIFY(page.reportText()->toPlainText().contains(page.thermalLines()->text().section(QLatin1Char('\n'), 0, 0)));
    }
    QString error;
    QVERIFY2(page.saveReport(path(QStringLiteral("page-report.txt")), error), qPrintable(error));
    batch(options << "--mode" << mode << "-o"
                  << "batch-report.txt");
    QCOMPARE(bytes(QStringLiteral("page-report.txt")), bytes(QStringLiteral("batch-report.txt")));
  }

  // Every run started from the page's buttons takes its files: the CSVs are
  // the batch's with the same options.
  void runsFromThePageTakeItsFiles() {
    ReportViewer viewer;
    DiePage* page =
        viewer.openDie(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    const QStringList files = giveFiles(*page, true, true) << "--mode"
                                                           << "shooting";
    QVERIFY(Settled(*page));
    QString error;

    tarnivel::StudyRunPanel* study = page->studyPanel();
    study->setAxis(0, QStringLiteral("Qin"), QStringLiteral("20"), QStringLiteral("40"), 3);
    study->axis(1).on->setChecked(false);
    QSignalSpy studied(study, &tarnivel::StudyRunPanel::finished);
    Button(*study, QStringLiteral("Run Study"))->click();
    QVERIFY2(studied.wait(60000), qPrintable(study->messageText()));
    QVERIFY(study->saveCsv(path(QStringLiteral("page-study.csv")), error));
    batch(QStringList(files) << "--sweep"
                             << "Qin=20:40:3"
                             << "--csv"
                             << "batch-study.csv");
    QCOMPARE(bytes(QStringLiteral("page-study.csv")), bytes(QStringLiteral("batch-study.csv")));
    // With a thermal model the melt enters at the file's inlet temperature: no sweep of it.
    study->setAxis(0, QStringLiteral("temperature"), QStringLiteral("200"), QStringLiteral("240"), 3);
    Button(*study, QStringLiteral("Run Study"))->click();
    QVERIFY(!study->running());
    QCOMPARE(study->messageText(),
             QStringLiteral("temperature: with a thermal model the melt enters at its inlet_temperature_C"));

    tarnivel::OptimiseRunPanel* optimise = page->optimisePanel();
    optimise->setParameter(0, QStringLiteral("TaperGamma"), QStringLiteral("-0.5:1.5"));
    optimise->setParameter(1, QStringLiteral("Lend1"), QStringLiteral("1:3"), false);
    optimise->maxEvaluations()->setValue(20);
    optimise->threads()->setValue(1);
    QSignalSpy optimised(optimise, &tarnivel::OptimiseRunPanel::finished);
    Button(*optimise, QStringLiteral("Optimise"))->click();
    QVERIFY2(optimised.wait(120000), qPrintable(optimise->messageText()));
    QVERIFY(optimise->saveCsv(path(QStringLiteral("page-trace.csv")), error));
    batch(QStringList(files) << "--optimise"
                             << "TaperGamma=-0.5:1.5"
                             << "--max-evaluations"
                             << "20"
                             << "-j"
                             << "1"
                             << "--csv"
                             << "batch-trace.csv");
    QCOMPARE(bytes(QStringLiteral("page-trace.csv")), bytes(QStringLiteral("batch-trace.csv")));

    write(QStringLiteral("flows.csv"), "label,Qin\nlow,20\nhigh,45\n");
    optimise->windowFile()->setText(path(QStringLiteral("flows.csv")));
    Button(*optimise, QStringLiteral("Evaluate over the window"))->click();
    QVERIFY2(optimised.wait(120000), qPrintable(optimise->messageText()));
    QVERIFY(optimise->saveCsv(path(QStringLiteral("page-window.csv")), error));
    batch(QStringList(files) << "--window" << path(QStringLiteral("flows.csv")) << "--csv"
                             << "batch-window.csv");
    QCOMPARE(bytes(QStringLiteral("page-window.csv")), bytes(QStringLiteral("batch-window.csv")));

    // A tolerance study goes without a thermal model, as the batch's does.
    tarnivel::TolerancePanel* tolerance = page->tolerancePanel();
    tolerance->tolerances()->setPlainText(QStringLiteral("Qin=5%"));
    tolerance->samples()->setValue(12);
    tolerance->seed()->setText(QStringLiteral("7"));
    tolerance->distribution()->setCurrentText(QStringLiteral("uniform"));
    QPushButton* runTolerance = Button(*tolerance, QStringLiteral("Run Tolerance Study"));
    runTolerance->click();
    QVERIFY(!tolerance->running());
    QVERIFY2(tolerance->messageText().startsWith(QStringLiteral("a tolerance study goes without a thermal model")),
             qPrintable(tolerance->messageText()));
    Enter(page->thermalField(), QString());
    QVERIFY(Settled(*page));
    QSignalSpy toleranced(tolerance, &tarnivel::TolerancePanel::finished);
    runTolerance->click();
    QVERIFY2(toleranced.wait(60000), qPrintable(tolerance->messageText()));
    QVERIFY(tolerance->saveCsv(path(QStringLiteral("page-tolerance.csv")), error));
    batch(QStringList(files.mid(0, 4)) << "--mode"
                                       << "shooting"
                                       << "--tolerance"
                                       << "Qin=5%"
                                       << "--samples"
                                       << "12"
                                       << "--seed"
                                       << "7"
                                       << "--distribution"
                                       << "uniform"
                                       << "--csv"
                                       << "batch-tolerance.csv");
    QCOMPARE(bytes(QStringLiteral("page-tolerance.csv")), bytes(QStringLiteral("batch-tolerance.csv")));
  }

  // A file that is refused marks its field, the message is the reader's,
  // the last good die stays drawn and no run starts; put right, the die
  // solves again.
  void refusedFilesAreToldInPlace_data() {
    QTest::addColumn<QString>("field");  // "body" or "thermal"
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("material");
    QTest::addColumn<QString>("message");  // empty: the reader's own
    QTest::newRow("bad die body") << QStringLiteral("body") << QStringLiteral("bad-body.toml") << QString()
                                  << QString();
    QTest::newRow("missing die body") << QStringLiteral("body") << QStringLiteral("no-body.toml") << QString()
                                      << QString();
    QTest::newRow("thermal without a material")
        << QStringLiteral("thermal") << QStringLiteral("zones.toml") << QString()
        << QStringLiteral(
               "the thermal model: the thermal model needs a material file (a material with a "
               "temperature shift)");
    QTest::newRow("thermal file that is not one")
        << QStringLiteral("thermal") << QStringLiteral("body.toml") << QStringLiteral("resin.toml") << QString();
  }
  void refusedFilesAreToldInPlace() {
    QFETCH(QString, field);
    QFETCH(QString, name);
    QFETCH(QString, material);
    QFETCH(QString, message);
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    if (!material.isEmpty()) Enter(page.materialField(), path(material));
    QVERIFY(Settled(page));
    const double good = page.shown()->result.uniformity;
    QLineEdit* edit = field == QStringLiteral("body") ? page.dieBodyField() : page.thermalField();
    Enter(edit, path(name));
    QVERIFY(QTest::qWaitFor([&] { return !page.solving(); }, 10000));
    if (message.isEmpty()) {
      const std::string file = path(name).toStdString();
      message =
          field == QStringLiteral("body")
              ? QStringLiteral("the die body: ") + QString::fromStdString(tarnivel::ReadDieBodyFile(file).message)
              : QStringLiteral("the thermal model: ") + QString::fromStdString(tarnivel::ReadThermalFile(file).message);
    }
    QCOMPARE(page.messageText(), message);
    QVERIFY(!edit->styleSheet().isEmpty());
    QVERIFY(page.summary()->text().contains(page.messageText().left(20).toHtmlEscaped()));
    QCOMPARE(Exact(page.shown()->result.uniformity), Exact(good));
    QCOMPARE(page.failureShown(), QString());
    QString error;
    QVERIFY(!page.saveReport(path(QStringLiteral("refused.txt")), error));
    QCOMPARE(error, page.messageText());
    QVERIFY(!QFile::exists(path(QStringLiteral("refused.txt"))));

    tarnivel::StudyRunPanel* study = page.studyPanel();
    Button(*study, QStringLiteral("Run Study"))->click();
    QVERIFY(!study->running());
    QCOMPARE(study->messageText(), page.messageText());

    Enter(edit, QString());
    QVERIFY(Settled(page));
    QCOMPARE(page.messageText(), QString());
    QVERIFY(edit->styleSheet().isEmpty());
  }

  // A profile beyond the die's width is refused for that die and accepted
  // again at a width it fits.
  void aDieBodyWiderThanTheDieIsRefused() {
    write(QStringLiteral("machined.toml"),
          "[machined]\nslot2_gap = { x_cm = [0.0, 33.0, 66.0], gap_cm = [0.0395, 0.04, 0.0401] }\n"
          "[deflection]\nmodel = \"local\"\nslot2_per_P2_um_per_MPa = 1.0\n");
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    Enter(page.dieBodyField(), path(QStringLiteral("machined.toml")));
    QVERIFY(Settled(page));
    QCOMPARE(page.messageText(), QString());
    QLineEdit* width = page.field(tarnivel::FindParameter("W"));
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("60"));
    QVERIFY(QTest::qWaitFor([&] { return !page.solving(); }, 10000));
    QVERIFY2(page.messageText().startsWith(QStringLiteral("the die body: ")) &&
                 page.messageText().contains(QStringLiteral("60")),
             qPrintable(page.messageText()));
    QVERIFY(!page.dieBodyField()->styleSheet().isEmpty());
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("66"));
    QVERIFY(Settled(page));
    QCOMPARE(page.messageText(), QString());
  }

  // A run that varies a gap the die body machines, or takes the die to a
  // width its profiles do not fit, says why (as the batch refuses it), and
  // nothing runs.
  void runsTheDieBodyRefusesSayWhy_data() {
    QTest::addColumn<QString>("run");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("message");
    const QString machined = QStringLiteral("H2: the die body's machined slot2_gap replaces it");
    QTest::newRow("study of H2") << QStringLiteral("study") << QStringLiteral("H2") << machined;
    QTest::newRow("study down to W 60") << QStringLiteral("study") << QStringLiteral("W")
                                        << QStringLiteral("the die body: ");
    QTest::newRow("optimisation of H2") << QStringLiteral("optimise") << QStringLiteral("H2") << machined;
    QTest::newRow("tolerance of H2") << QStringLiteral("tolerance") << QStringLiteral("H2") << machined;
    QTest::newRow("window of H2") << QStringLiteral("window") << QStringLiteral("H2") << machined;
    QTest::newRow("window at W 60") << QStringLiteral("window") << QStringLiteral("W")
                                    << QStringLiteral("the die body: ");
  }
  void runsTheDieBodyRefusesSayWhy() {
    QFETCH(QString, run);
    QFETCH(QString, parameter);
    QFETCH(QString, message);
    write(QStringLiteral("machined2.toml"),
          "[machined]\nslot2_gap = { x_cm = [0.0, 33.0, 66.0], gap_cm = [0.0395, 0.04, 0.0401] }\n"
          "[deflection]\nmodel = \"local\"\nslot2_per_P2_um_per_MPa = 1.0\n");
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    Enter(page.dieBodyField(), path(QStringLiteral("machined2.toml")));
    QVERIFY(Settled(page));
    QString told;
    bool running = false;
    if (run == QStringLiteral("study")) {
      tarnivel::StudyRunPanel* study = page.studyPanel();
      study->setAxis(0, parameter, parameter == QStringLiteral("W") ? QStringLiteral("60") : QStringLiteral("0.035"),
                     parameter == QStringLiteral("W") ? QStringLiteral("66") : QStringLiteral("0.045"), 3);
      study->axis(1).on->setChecked(false);
      Button(*study, QStringLiteral("Run Study"))->click();
      told = study->messageText();
      running = study->running();
    } else if (run == QStringLiteral("optimise")) {
      tarnivel::OptimiseRunPanel* optimise = page.optimisePanel();
      optimise->setParameter(0, parameter, QStringLiteral("0.035:0.045"));
      optimise->setParameter(1, QStringLiteral("Lend1"), QStringLiteral("1:3"), false);
      Button(*optimise, QStringLiteral("Optimise"))->click();
      told = optimise->messageText();
      running = optimise->running();
    } else if (run == QStringLiteral("window")) {
      write(QStringLiteral("gaps.csv"),
            parameter == QStringLiteral("W") ? "label,W\nnarrow,60\nwide,66\n" : "label,H2\nthin,0.039\nthick,0.041\n");
      tarnivel::OptimiseRunPanel* optimise = page.optimisePanel();
      optimise->windowFile()->setText(path(QStringLiteral("gaps.csv")));
      Button(*optimise, QStringLiteral("Evaluate over the window"))->click();
      told = optimise->messageText();
      running = optimise->running();
      QVERIFY(!optimise->windowFile()->styleSheet().isEmpty());
    } else {
      tarnivel::TolerancePanel* tolerance = page.tolerancePanel();
      tolerance->tolerances()->setPlainText(parameter + QStringLiteral("=0.0005"));
      Button(*tolerance, QStringLiteral("Run Tolerance Study"))->click();
      told = tolerance->messageText();
      running = tolerance->running();
    }
    QVERIFY(!running);
    QVERIFY2(told.startsWith(message), qPrintable(told));
    if (parameter == QStringLiteral("W")) QVERIFY2(told.contains(QStringLiteral("60")), qPrintable(told));
  }

  // A row of a study with a die_body column opens on a die page with its
  // die body (a rigid die for an empty cell), its figures the row's.
  void aRowOpensWithItsDieBody() {
    write(QStringLiteral("bodies.csv"), "Qin,die_body\n30,body.toml\n40,\n");
    batch({"--cases", "bodies.csv", "--csv", "bodies-out.csv"});
    ReportViewer viewer;
    viewer.addReports({path(QStringLiteral("bodies-out.csv"))});
    tarnivel::StudyPage* study = viewer.studies().front();
    const tarnivel::StudyTable& t = study->table();
    QCOMPARE(t.rows, std::size_t{2});
    for (std::size_t row = 0; row < t.rows; ++row) {
      emit study->dieRequested(row);
      DiePage& die = *viewer.diePages().back();
      QVERIFY(Settled(die));
      QCOMPARE(die.dieBodyField()->text(), row == 0 ? path(QStringLiteral("body.toml")) : QString());
      QCOMPARE(Exact(die.shown()->result.uniformity), Exact(t.uniformity.values[row]));
    }
  }

  // A window whose points name their own material runs from the page: the
  // CSVs are those of --window --csv --points-csv, evaluated or optimised.
  void windowOfMaterialsRunsFromThePage_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("objective");  // empty: the die evaluated
    QTest::addColumn<QString>("temperature");
    QTest::newRow("materials, their references")
        << QStringLiteral("label,material,Qin\nsoft,resin.toml,30\nstiff,stiff.toml,25\n") << QString() << QString();
    QTest::newRow("materials at the page's temperature")
        << QStringLiteral("label,material,Qin\nsoft,resin.toml,30\nstiff,stiff.toml,25\n") << QString()
        << QStringLiteral("220");
    QTest::newRow("materials and temperatures, optimised")
        << QStringLiteral("label,material,temperature\nsoft,resin.toml,200\nstiff,stiff.toml,240\n")
        << QStringLiteral("worst-uniformity") << QString();
  }
  void windowOfMaterialsRunsFromThePage() {
    QFETCH(QString, window);
    QFETCH(QString, objective);
    QFETCH(QString, temperature);
    write(QStringLiteral("melts.csv"), window.toLatin1());
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    QStringList args{"--window", path(QStringLiteral("melts.csv")), "--mode", "shooting"};
    if (!temperature.isEmpty()) {
      // The page's melt temperature is that of every point of its own material, as --temperature is.
      Enter(page.materialField(), path(QStringLiteral("resin.toml")));
      QTest::keyClicks(page.temperatureField(), temperature);
      args << "--material" << path(QStringLiteral("resin.toml")) << "--temperature" << temperature;
    }
    QVERIFY(Settled(page));
    tarnivel::OptimiseRunPanel* panel = page.optimisePanel();
    panel->windowFile()->setText(path(QStringLiteral("melts.csv")));
    panel->setParameter(0, QStringLiteral("TaperGamma"), QStringLiteral("-0.5:1.5"));
    panel->setParameter(1, QStringLiteral("Lend1"), QStringLiteral("1:3"), false);
    panel->maxEvaluations()->setValue(20);
    panel->threads()->setValue(1);
    QSignalSpy finished(panel, &tarnivel::OptimiseRunPanel::finished);
    if (objective.isEmpty()) {
      QVERIFY2(panel->evaluateWindow(page.texts(), page.mode()), qPrintable(panel->messageText()));
    } else {
      panel->objective()->setCurrentText(objective);
      QVERIFY2(panel->run(page.texts(), page.mode()), qPrintable(panel->messageText()));
      args << "--optimise"
           << "TaperGamma=-0.5:1.5"
           << "--objective" << objective << "--max-evaluations"
           << "20"
           << "-j"
           << "1";
    }
    QVERIFY(finished.wait(120000));
    QString error;
    QVERIFY(panel->saveCsv(path(QStringLiteral("page-melts.csv")), error));
    QVERIFY(panel->savePointsCsv(path(QStringLiteral("page-melt-points.csv")), error));
    batch(args << "--csv"
               << "batch-melts.csv"
               << "--points-csv"
               << "batch-melt-points.csv");
    QCOMPARE(bytes(QStringLiteral("page-melts.csv")), bytes(QStringLiteral("batch-melts.csv")));
    QCOMPARE(bytes(QStringLiteral("page-melt-points.csv")), bytes(QStringLiteral("batch-melt-points.csv")));
    QVERIFY(bytes(QStringLiteral("page-melt-points.csv")).contains("stiff.toml"));
  }

  // The melt columns a window cannot have over the page's die say why.
  void windowMeltsThatMakeNoRunSayWhy_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("message");
    QTest::newRow("temperature without a material")
        << QStringLiteral("label,temperature\nwarm,220\n")
        << QStringLiteral(
               "the window's temperature column needs a material: a material file on the die page or a "
               "material column");
    QTest::newRow("a melt parameter beside materials")
        << QStringLiteral("label,material,PowerN\nsoft,resin.toml,0.4\n") << QStringLiteral("column PowerN: ");
    QTest::newRow("a material that does not read")
        << QStringLiteral("label,material\nsoft,no-such.toml\n") << QStringLiteral("no-such.toml");
  }
  void windowMeltsThatMakeNoRunSayWhy() {
    QFETCH(QString, window);
    QFETCH(QString, message);
    write(QStringLiteral("bad-melts.csv"), window.toLatin1());
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    tarnivel::OptimiseRunPanel* panel = page.optimisePanel();
    panel->windowFile()->setText(path(QStringLiteral("bad-melts.csv")));
    QVERIFY(!panel->evaluateWindow(page.texts(), page.mode()));
    QVERIFY(!panel->running());
    QVERIFY2(panel->messageText().startsWith(message) || panel->messageText().contains(message),
             qPrintable(panel->messageText()));
    QVERIFY(!panel->windowFile()->styleSheet().isEmpty());
  }

  // Stop ends a window's run: an evaluation keeps nothing (a part of the
  // points would read as a whole window), an optimisation keeps the dies
  // tried so far, the first rows of the batch's trace, and its best die.
  void stopEndsAWindowRun() {
    QString points = QStringLiteral("label,Qin\n");
    for (int k = 0; k < 400; ++k) points += QStringLiteral("p%1,%2\n").arg(k).arg(20 + k % 30);
    write(QStringLiteral("many.csv"), points.toLatin1());
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    QVERIFY(Settled(page));
    tarnivel::OptimiseRunPanel* panel = page.optimisePanel();
    panel->windowFile()->setText(path(QStringLiteral("many.csv")));
    panel->threads()->setValue(1);
    QSignalSpy finished(panel, &tarnivel::OptimiseRunPanel::finished);
    QVERIFY2(panel->evaluateWindow(page.texts(), page.mode()), qPrintable(panel->messageText()));
    panel->stop();
    QVERIFY(finished.wait(60000));
    QVERIFY(!panel->running());
    QCOMPARE(panel->messageText(), QStringLiteral("Stopped: not every point was solved; nothing is kept."));
    QString error;
    QVERIFY(!panel->savePointsCsv(path(QStringLiteral("stopped-points.csv")), error));

    QString few = QStringLiteral("label,Qin\n");
    for (int k = 0; k < 20; ++k) few += QStringLiteral("p%1,%2\n").arg(k).arg(20 + k);
    write(QStringLiteral("twenty.csv"), few.toLatin1());
    panel->windowFile()->setText(path(QStringLiteral("twenty.csv")));
    panel->setParameter(0, QStringLiteral("TaperGamma"), QStringLiteral("-0.5:1.5"));
    panel->setParameter(1, QStringLiteral("Lend1"), QStringLiteral("1:3"));
    panel->objective()->setCurrentText(QStringLiteral("worst-uniformity"));
    panel->maxEvaluations()->setValue(200);
    QSignalSpy drawn(panel, &tarnivel::OptimiseRunPanel::rowsDrawn);
    QVERIFY2(panel->run(page.texts(), page.mode()), qPrintable(panel->messageText()));
    QVERIFY(drawn.wait(120000));
    panel->stop();
    QVERIFY(finished.wait(120000));
    QVERIFY2(panel->messageText().contains(QStringLiteral("Stopped: ")), qPrintable(panel->messageText()));
    QVERIFY(panel->result() != nullptr);
    QVERIFY(panel->result()->evaluations < 200);
    QVERIFY(panel->saveCsv(path(QStringLiteral("stopped-trace.csv")), error));
    batch({"--window", "twenty.csv", "--optimise", "TaperGamma=-0.5:1.5", "--optimise", "Lend1=1:3", "--objective",
           "worst-uniformity", "--max-evaluations", "200", "-j", "1", "--mode", "shooting", "--csv", "full-trace.csv"});
    const QByteArray stopped = bytes(QStringLiteral("stopped-trace.csv"));
    const QByteArray full = bytes(QStringLiteral("full-trace.csv"));
    QVERIFY(stopped.size() < full.size());
    // The dies tried after the stop are told as stopped, as the batch's
    // Ctrl-C tells them; the rows before are the batch's.
    const qsizetype cut = stopped.indexOf("stopped before every point was solved");
    const QByteArray solved = stopped.left(cut < 0 ? stopped.size() : stopped.lastIndexOf('\n', cut) + 1);
    QVERIFY(solved.count('\n') > 1);
    QVERIFY(solved.size() < full.size());
    QVERIFY(full.startsWith(solved));
    QVERIFY(stopped.endsWith('\n'));
  }

  // An optimisation from the page draws the dies it tried across the bounds
  // it searched (one parameter: the objective up, across the dies tried);
  // its trace CSV opened alone holds no bounds and spans the dies tried,
  // unless the viewer is given them (tarnivel-view --bounds) for its every
  // parameter.
  void traceIsDrawnAcrossItsBounds_data() {
    QTest::addColumn<bool>("two");
    QTest::newRow("two parameters") << true;
    QTest::newRow("one parameter") << false;
  }
  void traceIsDrawnAcrossItsBounds() {
    QFETCH(bool, two);
    DiePage page(tarnivel::FieldTexts::Defaults(), tarnivel::SolveMode::Shooting, QStringLiteral("default"));
    tarnivel::OptimiseRunPanel* panel = page.optimisePanel();
    panel->setParameter(0, QStringLiteral("TaperGamma"), QStringLiteral("-0.5:1.5"));
    panel->setParameter(1, QStringLiteral("Lend1"), QStringLiteral("1:3"), two);
    panel->maxEvaluations()->setValue(20);
    QSignalSpy finished(panel, &tarnivel::OptimiseRunPanel::finished);
    QVERIFY2(panel->run(page.texts(), page.mode()), qPrintable(panel->messageText()));
    QVERIFY(finished.wait(120000));
    const tarnivel::charts::MapFigure& drawn = panel->studyPage()->traceMap()->figure();
    QVERIFY(drawn.dataBox.has_value());
    QCOMPARE(drawn.dataBox->left(), -0.5);
    QCOMPARE(drawn.dataBox->right(), 1.5);
    if (two) {
      QCOMPARE(drawn.dataBox->top(), 1.0);
      QCOMPARE(drawn.dataBox->bottom(), 3.0);
    } else {
      QVERIFY(drawn.dataBox->height() > 0);
    }
    QString error;
    QVERIFY(panel->saveCsv(path(QStringLiteral("bounded-trace.csv")), error));
    ReportViewer viewer;
    viewer.addReports({path(QStringLiteral("bounded-trace.csv"))});
    const tarnivel::MapView* alone = viewer.studies().front()->traceMap();
    QVERIFY(alone != nullptr);
    QVERIFY(!alone->figure().dataBox.has_value());
    if (two) {
      viewer.setOptimisationBounds({{"TaperGamma", {-0.5, 1.5}}});  // Lend1's missing: still the dies tried
      QVERIFY(!viewer.studies().front()->traceMap()->figure().dataBox.has_value());
    }
    viewer.setOptimisationBounds({{"TaperGamma", {-0.5, 1.5}}, {"Lend1", {1.0, 3.0}}});
    const tarnivel::charts::MapFigure& given = viewer.studies().front()->traceMap()->figure();
    QVERIFY(given.dataBox.has_value());
    QCOMPARE(given.dataBox->left(), -0.5);
    QCOMPARE(given.dataBox->right(), 1.5);
    if (two) {
      QCOMPARE(given.dataBox->top(), 1.0);
      QCOMPARE(given.dataBox->bottom(), 3.0);
    }
  }
};

QTEST_MAIN(DiePageFilesTest)
#include "DiePageFilesTest.moc"
