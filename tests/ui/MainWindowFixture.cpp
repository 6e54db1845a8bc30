/*
 * Puts up and takes down the windows under test and gives the tests ways to drive them. For each
 * test, init() makes a temporary folder, enters it and opens both windows there; cleanup() undoes
 * this in reverse. Clicks that open dialogs run under a ModalWatcher, whose list of what it saw
 * goes back to the test. The free functions handle files and build a report to compare with.
 */
#include "MainWindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "study/Calculation.h"

namespace tarnivel::test {

QString FieldName(int edit) { return QStringLiteral("Edit%1").arg(edit); }

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A final LF ends the last line and starts no new one: "a\nb\n" gives two lines, "a\n\n" gives "a"
// and an empty one.
QList<QByteArray> Lines(const QByteArray& bytes) {
  QList<QByteArray> lines = bytes.split('\n');
  if (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
  return lines;
}

QStringList Kinds(const QList<SeenDialog>& seen) {
  QStringList kinds;
  for (const SeenDialog& dialog : seen) kinds << dialog.className;
  return kinds;
}

QByteArray ReferenceReport(const FieldTexts& texts, const QString& path) {
  FieldTexts withPath = texts;
  withPath.resultFileName = QFile::encodeName(path).toStdString();
  ModelState state;
  RunCalculation(state, withPath);
  return ReadAll(path);
}

MainWindowFixture::MainWindowFixture() = default;
MainWindowFixture::~MainWindowFixture() = default;

QLineEdit* MainWindowFixture::field(int edit) const { return child<QLineEdit>(FieldName(edit)); }

QLineEdit* MainWindowFixture::parameterField(const char* name) const {
  QLineEdit* field = form_->parameterField(name);
  if (field == nullptr) qWarning("no field of parameter %s", name);
  return field;
}

// Canonical, so that it compares equal to QDir::currentPath() when the temporary path leads
// through a symbolic link.
QString MainWindowFixture::here() const { return QFileInfo(dir_->path()).canonicalFilePath(); }

QStringList MainWindowFixture::allFieldTexts() const {
  QStringList texts;
  for (int edit = 1; edit <= 22; ++edit) texts << field(edit)->text();
  return texts;
}

// The old main window goes first, because it was given a pointer to the old finish_, which the
// next assignment destroys.
void MainWindowFixture::reopenWindows() {
  form_.reset();
  finish_ = std::make_unique<TFinishForm>();
  form_ = std::make_unique<TForm1>();
  form_->setFinishForm(finish_.get());
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

QList<SeenDialog> MainWindowFixture::Watch(const std::function<void()>& action, ModalWatcher::FinishClose finishClose) {
  // The watcher must exist before the action, since a modal dialog holds the click until something
  // closes it.
  ModalWatcher watcher({}, finishClose);
  action();
  return watcher.seen();
}

QList<SeenDialog> MainWindowFixture::pressOk(ModalWatcher::FinishClose finishClose) {
  return Watch([this] { QTest::mouseClick(form_->okButton(), Qt::LeftButton); }, finishClose);
}

QList<SeenDialog> MainWindowFixture::runImport(const QString& path) {
  ModalWatcher watcher([path](QFileDialog* dialog) {
    if (path.isEmpty()) {
      dialog->reject();
      return;
    }
    // Typed into the file name box, as a user would; selectFile() leaves
    // that box alone while it has the focus.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name != nullptr);
    name->setText(path);
    // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs the
    // file dialog's version.
    static_cast<QDialog*>(dialog)->accept();  // as the Open button does
  });
  QTest::mouseClick(form_->readDataFileButton(), Qt::LeftButton);
  return watcher.seen();
}

void MainWindowFixture::initTestCase() {
  // Closing a window here must not quit the test runner; the program test
  // covers that closing the main window ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  startDir_ = QDir::currentPath();
}

void MainWindowFixture::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  // Must come before the windows open, as their lists start from the current directory.
  QVERIFY(QDir::setCurrent(dir_->path()));
  reopenWindows();
}

void MainWindowFixture::cleanup() {
  form_.reset();
  finish_.reset();
  // Leaves the temporary folder before dir_ removes it.
  QDir::setCurrent(startDir_);
  dir_.reset();
}

}  // namespace tarnivel::test
