// The program as started by main(): both windows are created once, the main
// window runs until it is closed, and the program then ends with status 0.
// A guarded evaluation that fails inside the solver ends only the calculation.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "ModalWatcher.h"
#include "ui/CalcFinished.h"
#include "ui/Main.h"
#include "ui/Program.h"

using tarnivel::test::ModalWatcher;

namespace {

int CountLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return int(file.readAll().count('\n'));
}

template <typename T>
int CountTopLevel() {
  int count = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) count += qobject_cast<T*>(w) != nullptr;
  return count;
}

// Runs the program; `act` is called on the shown, active main window once no
// dialog is open, and again after each of its own steps, until it returns
// false.  Returns the program's exit status, or 99 when it did not end.
int RunProgram(const std::function<bool(tarnivel::TForm1*)>& act) {
  QTimer driver;
  driver.setInterval(20);
  bool acting = true;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    tarnivel::TForm1* form = tarnivel::Form1;
    if (!acting || form == nullptr || !form->isVisible() || QApplication::activeModalWidget() != nullptr) return;
    if (QApplication::activeWindow() != form) {
      form->activateWindow();
      return;
    }
    acting = act(form);
  });
  driver.start();
  QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
  return tarnivel::RunTarnivel();
}

}  // namespace

class ProgramTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  QString startDir_;

 private slots:
  void initTestCase() { startDir_ = QDir::currentPath(); }

  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
  }

  void cleanup() {
    QDir::setCurrent(startDir_);
    dir_.reset();
  }

  void closingTheMainWindowEndsTheProgram_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("calculateFirst");
    QTest::newRow("Close button") << 0 << false;
    QTest::newRow("Alt+C") << 1 << false;
    QTest::newRow("close box") << 2 << false;
    QTest::newRow("Close right after a calculation") << 0 << true;
  }

  void closingTheMainWindowEndsTheProgram() {
    QFETCH(int, way);
    QFETCH(bool, calculateFirst);
    int forms = -1;
    int dialogs = -1;
    bool dialogHidden = false;
    int step = 0;
    ModalWatcher watcher;  // closes the completion dialog

    const int status = RunProgram([&](tarnivel::TForm1* form) {
      if (step == 0) {
        forms = CountTopLevel<tarnivel::TForm1>();
        dialogs = CountTopLevel<tarnivel::TFinishForm>();
        dialogHidden = tarnivel::FinishForm != nullptr && !tarnivel::FinishForm->isVisible();
        step = 1;
        if (calculateFirst) {
          form->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
          return true;
        }
      }
      switch (way) {
        case 0:
          QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
          break;
        case 1:
          QTest::keyClick(form->focusWidget() ? form->focusWidget() : form, Qt::Key_C, Qt::AltModifier);
          break;
        default:
          form->close();
          break;
      }
      return false;
    });

    QCOMPARE(status, 0);
    QCOMPARE(forms, 1);
    QCOMPARE(dialogs, 1);
    QVERIFY(dialogHidden);
    QVERIFY(tarnivel::Form1 == nullptr);
    QCOMPARE(CountTopLevel<tarnivel::TForm1>(), 0);
    QCOMPARE(CountTopLevel<tarnivel::TFinishForm>(), 0);
    if (calculateFirst) {
      QCOMPARE(watcher.kinds(), QStringList{QStringLiteral("tarnivel::TFinishForm")});
      QCOMPARE(CountLines(QStringLiteral("Result.txt")), 236);
    } else {
      QVERIFY(watcher.seen().isEmpty());
    }
  }

  void guardedFailureEndsOnlyTheCalculation() {
    ModalWatcher watcher;
    bool stillShown = false;
    int step = 0;
    const int status = RunProgram([&](tarnivel::TForm1* form) {
      if (step++ == 0) {
        // A slot-1 gap this wide makes the guarded slot-1 leak fail.
        form->findChild<QLineEdit*>(QStringLiteral("Edit7"))->setText(QStringLiteral("1000"));
        form->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        return true;
      }
      // The message has been closed: the window is still there, with its texts.
      stillShown =
          form->isVisible() && form->findChild<QLineEdit*>(QStringLiteral("Edit7"))->text() == QStringLiteral("1000");
      form->close();
      return false;
    });
    QCOMPARE(status, 0);
    QVERIFY(stillShown);
    QCOMPARE(watcher.kinds(), QStringList{QStringLiteral("QMessageBox")});
    QCOMPARE(watcher.seen().constFirst().text, QStringLiteral("Sorry, this case does not converge (Code-001) !"));
    QCOMPARE(watcher.seen().constFirst().icon, QMessageBox::NoIcon);
    QCOMPARE(CountLines(QStringLiteral("Result.txt")), 23);  // the input section only
  }
};

QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
