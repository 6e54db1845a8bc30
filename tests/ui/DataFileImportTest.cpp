// Read Data File in the main window: the parameter fields it sets, the
// file dialog it opens and the messages of a file it cannot use.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "MainWindowFixture.h"
#include "ui/FolderLists.h"

using namespace tarnivel::test;

class DataFileImportTest : public MainWindowFixture {
  Q_OBJECT

 private slots:
  void importingReportLinesSetsTheEnabledFields() {
    // A report of another case, with other values in the disabled
    // parameters too: those lines are read but not applied.
    tarnivel::FieldTexts other;
    const char* texts[tarnivel::kParameterCount] = {"5",   "0.2", "9", "3.5", "2",  "70",   "0.05",
                                                    "15",  "1.4", "4", "8",   "3",  "0.03", "15.5",
                                                    "1.1", "12",  "2", "0.6", "40", "0.9",  "25"};
    for (int k = 0; k < tarnivel::kParameterCount; ++k) other.parameters[k] = texts[k];
    QDir().mkdir(QStringLiteral("other"));
    const QList<QByteArray> report = Lines(ReferenceReport(other, QStringLiteral("other/Result.txt")));
    QVERIFY(report.size() >= 23);
    QByteArray data;
    for (int line = 2; line < 23; ++line) data += report[line] + '\n';
    data += "Lines after the 21st are comments.\r\n";
    QVERIFY(WriteFile(QStringLiteral("other/case.txt"), data));

    const QString result = form_->resultFileField()->text();
    const auto seen = runImport(QDir(here()).filePath(QStringLiteral("other/case.txt")));
    QCOMPARE(seen.size(), 1);  // the file dialog, no message
    QCOMPARE(seen[0].className, kFileDialog);

    // The printed values, as the report formats them; disabled fields keep
    // their texts.
    const QHash<int, QString> expected{
        {1, "5.0000"}, {2, "0.2000"}, {3, "9.0000"},  {4, "3.50"},    {5, "2.00"},  {6, "70.00"},   {7, "0.0500"},
        {8, "14.6"},   {9, "1.400"},  {17, "4.0000"}, {18, "8.0000"}, {19, "3.00"}, {20, "0.0300"}, {21, "14.8"},
        {22, "1.100"}, {10, "10.0"},  {11, "1.0"},    {12, "0.5"},    {16, "50.0"}, {13, "0.900"},  {14, "25.00"},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) QCOMPARE(field(it.key())->text(), it.value());
    QCOMPARE(form_->resultFileField()->text(), result);
    QVERIFY(!QFile::exists(QStringLiteral("Result.txt")));  // nothing calculated
  }

  void fileDialogStartsInTheListedFolder() {
    QVERIFY(QDir().mkpath(QStringLiteral("data")));
    const QString data = QDir(here()).filePath(QStringLiteral("data"));
    QVERIFY(form_->folderList()->openFolder(data));

    QString shownFolder;
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::Directory;
    ModalWatcher watcher([&](QFileDialog* dialog) {
      shownFolder = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
      filters = dialog->nameFilters();
      mode = dialog->fileMode();
      dialog->reject();
    });
    QTest::mouseClick(form_->readDataFileButton(), Qt::LeftButton);
    QCOMPARE(shownFolder, data);
    QCOMPARE(filters, QStringList{QStringLiteral("Text File (*.txt)")});
    QCOMPARE(mode, QFileDialog::AnyFile);  // a typed name need not exist
  }

  void importFailuresChangeNoField_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    QByteArray good19;
    for (int k = 1; k <= 19; ++k) good19 += "value " + QByteArray::number(k) + " = " + QByteArray::number(k) + "\r\n";
    QTest::newRow("cancelled") << QString() << QByteArray()
                               << QStringLiteral("Select one data file! Please try again.");
    QTest::newRow("no such file") << QStringLiteral("missing.txt") << QByteArray()
                                  << QStringLiteral("Data file can not open!");
    QTest::newRow("20th line without =") << QStringLiteral("bad20.txt") << good19 + "Rho 1.3\r\nQin = 20\r\n"
                                         << QStringLiteral("\"%1\" is not a correct data file!");
    QTest::newRow("only 20 lines") << QStringLiteral("short.txt") << good19 + "Rho = 1.3\n"
                                   << QStringLiteral("\"%1\" is not a correct data file!");
  }

  void importFailuresChangeNoField() {
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    if (!content.isEmpty()) QVERIFY(WriteFile(file, content));
    const QString path = file.isEmpty() ? QString() : QDir(here()).filePath(file);
    const QStringList before = allFieldTexts();

    const auto seen = runImport(path);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].className, kFileDialog);
    QCOMPARE(seen[1].className, kMessageBox);
    QCOMPARE(seen[1].text, message.contains(QLatin1String("%1")) ? message.arg(path) : message);
    QCOMPARE(allFieldTexts(), before);
  }

  void importedTextsAreCheckedOnlyByTheCalculation() {
    // "Qin =" with nothing after it empties the field; the import accepts it
    // and the next calculation reports the empty text.
    QByteArray data;
    for (int k = 1; k <= 20; ++k) data += "p" + QByteArray::number(k) + " = 1.5 cm\r\n";
    data += "Qin =\r\n";
    QVERIFY(WriteFile(QStringLiteral("empty-qin.txt"), data));
    const auto seen = runImport(QDir(here()).filePath(QStringLiteral("empty-qin.txt")));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(parameterField("Qin")->text(), QString());
    QCOMPARE(parameterField("Ain1")->text(), QStringLiteral("1.5"));
    QCOMPARE(parameterField("Lambda1")->text(), QStringLiteral("14.6"));  // disabled: left alone

    const QList<SeenDialog> shown = pressOk();
    QCOMPARE(Kinds(shown), QStringList{kMessageBox});
    QCOMPARE(shown.constFirst().icon, QMessageBox::Critical);
    QVERIFY(!QFile::exists(QStringLiteral("Result.txt")));
  }
};

QTEST_MAIN(DataFileImportTest)
#include "DataFileImportTest.moc"
