// OK in the main window: the report it writes, the fields it reads and the
// messages of a calculation that cannot run or does not converge.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "MainWindowFixture.h"
#include "ui/FolderLists.h"

using namespace tarnivel::test;

class CalculationCommandTest : public MainWindowFixture {
  Q_OBJECT

 private slots:
  void okWithDefaultsWritesTheReportAndShowsCompletion() {
    const QList<SeenDialog> shown = pressOk();
    QCOMPARE(Kinds(shown), QStringList{kFinishForm});
    QCOMPARE(shown.constFirst().title, QStringLiteral("Finsh"));

    const QByteArray report = ReadAll(QDir(here()).filePath(QStringLiteral("Result.txt")));
    const QList<QByteArray> lines = Lines(report);
    QCOMPARE(lines.size(), 236);
    for (const QByteArray& line : lines) QVERIFY(line.endsWith('\r'));
    QCOMPARE(lines[1], QByteArray("[INPUT DATA]\r"));
    QVERIFY(lines[7].endsWith("=  66.00\r"));
    QDir().mkdir(QStringLiteral("reference"));
    QCOMPARE(report, ReferenceReport(tarnivel::FieldTexts::Defaults(), QStringLiteral("reference/Result.txt")));
    QCOMPARE(form_->fileList()->findItems(QStringLiteral("Result.txt"), Qt::MatchExactly).size(), 1);

    // Again: the file is emptied and written anew, not appended to.
    QVERIFY(WriteFile(QStringLiteral("Result.txt"), QByteArray(100000, 'x')));
    const QList<SeenDialog> shownAgain = pressOk();
    QCOMPARE(Kinds(shownAgain), QStringList{kFinishForm});
    QCOMPARE(ReadAll(QStringLiteral("Result.txt")), report);
  }

  void everyFieldReachesItsParameter() {
    // Distinct texts in every enabled field (a case that still converges);
    // a field wired to the wrong parameter shows up in the report.
    const char* texts[tarnivel::kParameterCount] = {"4.2",  "0.12", "8.6", "3.1", "2.4",  "65.0",  "0.041",
                                                    "14.6", "1.25", "3.1", "7.2", "2.6",  "0.039", "14.8",
                                                    "1.35", "10.0", "1.0", "0.5", "50.0", "1.1",   "30.0"};
    tarnivel::FieldTexts expected;
    for (int k = 0; k < tarnivel::kParameterCount; ++k) {
      expected.parameters[k] = texts[k];
      QLineEdit* edit = field(kFieldOfParameter[k]);
      if (edit->isEnabled()) edit->setText(QString::fromLatin1(texts[k]));
    }
    // A name with a blank is taken as it is.
    form_->resultFileField()->setText(QStringLiteral("case 1.txt"));

    const QList<SeenDialog> shown = pressOk();
    QCOMPARE(Kinds(shown), QStringList{kFinishForm});
    QDir().mkdir(QStringLiteral("reference"));
    const QByteArray report = ReadAll(QStringLiteral("case 1.txt"));
    QCOMPARE(Lines(report).size(), 236);
    QCOMPARE(report, ReferenceReport(expected, QStringLiteral("reference/case 1.txt")));
    QVERIFY(!QFile::exists(QStringLiteral("Result.txt")));
  }

  void badFieldShowsConversionErrorAndKeepsTheReport_data() {
    QTest::addColumn<QByteArray>("parameter");
    QTest::addColumn<QString>("text");
    QTest::newRow("first field emptied") << QByteArray("Ain1") << QString();
    QTest::newRow("Qin emptied") << QByteArray("Qin") << QString();
    QTest::newRow("letters in H2") << QByteArray("H2") << QStringLiteral("abc");
    QTest::newRow("tab in Rho") << QByteArray("Rho") << QStringLiteral("\t1.2");
    // The message quotes the whole text: a NUL byte does not end it.
    QTest::newRow("NUL in Qin") << QByteArray("Qin") << QString::fromUtf8("33\0x", 4);
  }

  void badFieldShowsConversionErrorAndKeepsTheReport() {
    QFETCH(QByteArray, parameter);
    QFETCH(QString, text);
    {
      const QList<SeenDialog> shown = pressOk();
      QCOMPARE(Kinds(shown), QStringList{kFinishForm});
    }
    const QByteArray earlier = ReadAll(QStringLiteral("Result.txt"));
    QCOMPARE(Lines(earlier).size(), 236);

    parameterField(parameter)->setText(text);
    const QList<SeenDialog> shown = pressOk();
    QCOMPARE(Kinds(shown), QStringList{kMessageBox});
    const auto& box = shown.constFirst();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, QStringLiteral("'") + text + QStringLiteral("' is not a valid floating point value"));
    QCOMPARE(ReadAll(QStringLiteral("Result.txt")), earlier);
    QVERIFY(form_->isVisible());
  }

  void unopenableResultFileSaysFileCanNotOpenOnce_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("missing folder") << QStringLiteral("no-such-folder/Result.txt");
    QTest::newRow("empty name") << QString();
  }

  void unopenableResultFileSaysFileCanNotOpenOnce() {
    QFETCH(QString, name);
    form_->resultFileField()->setText(name);
    const QList<SeenDialog> shown = pressOk();
    QCOMPARE(Kinds(shown), QStringList{kMessageBox});
    QCOMPARE(shown.constFirst().text, QStringLiteral("File can not open!"));
    QCOMPARE(shown.constFirst().icon, QMessageBox::NoIcon);
    QCOMPARE(shown.constFirst().buttons.size(), 1);
    QVERIFY(QDir(here()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  }

  void solverFailuresEndTheCommandAfterTheInputSection_data() {
    QTest::addColumn<QByteArray>("parameter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("restore");
    QTest::newRow("does not converge") << QByteArray("H2") << QStringLiteral("-0.04")
                                       << QStringLiteral("Sorry, this case does not converge.")
                                       << int(QMessageBox::NoIcon) << QStringLiteral("0.04");
    // A fault outside the guarded leak evaluations: error box, program goes on.
    QTest::newRow("floating-point fault") << QByteArray("H1") << QStringLiteral("-66") << QString()
                                          << int(QMessageBox::Critical) << QStringLiteral("0.04");
  }

  void solverFailuresEndTheCommandAfterTheInputSection() {
    QFETCH(QByteArray, parameter);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, icon);
    QFETCH(QString, restore);
    parameterField(parameter)->setText(text);
    const QList<SeenDialog> shown = pressOk();
    QCOMPARE(Kinds(shown), QStringList{kMessageBox});
    QCOMPARE(int(shown.constFirst().icon), icon);
    if (!message.isEmpty()) QCOMPARE(shown.constFirst().text, message);
    QVERIFY(!shown.constFirst().text.isEmpty());
    QCOMPARE(Lines(ReadAll(QStringLiteral("Result.txt"))).size(), 23);
    QVERIFY(form_->isVisible());

    // The window still works: the next calculation completes.
    parameterField(parameter)->setText(restore);
    const QList<SeenDialog> shownNext = pressOk();
    QCOMPARE(Kinds(shownNext), QStringList{kFinishForm});
  }
};

QTEST_MAIN(CalculationCommandTest)
#include "CalculationCommandTest.moc"
