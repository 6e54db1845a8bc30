// The main window's keys: Tab through the enabled fields, Enter for OK,
// Alt+C, the Close button and the close box.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "MainWindowFixture.h"

using namespace tarnivel::test;

// Sends key and mouse events to the fixture's main window and checks focus, the written report or
// the window's visibility. Each test first activates the window and waits for it, because focus is
// only reliable in an active window.
class MainWindowKeyboardTest : public MainWindowFixture {
  Q_OBJECT

 private slots:
  void tabVisitsEnabledFieldsInOrder() {
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    field(1)->setFocus();
    QCOMPARE(QApplication::focusWidget(), field(1));

    QStringList visited;
    // Sixteen of the 22 fields are enabled, so sixteen Tabs make one full round from Edit1 back to
    // Edit1. Edit7 leads to Edit9, for instance, as Edit8 is disabled.
    for (int i = 0; i < 16; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    const QStringList expected{"Edit2",  "Edit3",  "Edit4",  "Edit5",  "Edit6",  "Edit7",  "Edit9",  "Edit17",
                               "Edit18", "Edit19", "Edit20", "Edit22", "Edit13", "Edit14", "Edit15", "Edit1"};
    QCOMPARE(visited, expected);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Edit15"));
  }

  void enterInAFieldRunsTheCalculation() {
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    field(18)->setFocus();
    // Return goes to a field, not to the OK button; Watch() closes the completion dialog this
    // opens.
    const QList<SeenDialog> shown = Watch([this] { QTest::keyClick(field(18), Qt::Key_Return); });
    QCOMPARE(Kinds(shown), QStringList{kFinishForm});
    QCOMPARE(Lines(ReadAll(QStringLiteral("Result.txt"))).size(), 236);
  }

  void closeButtonAltCAndCloseBoxCloseTheWindow_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Close button") << 0;
    QTest::newRow("Alt+C") << 1;
    QTest::newRow("close box") << 2;
  }

  void closeButtonAltCAndCloseBoxCloseTheWindow() {
    QFETCH(int, way);
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    field(4)->setFocus();
    switch (way) {
      case 0:
        QTest::mouseClick(form_->closeButton(), Qt::LeftButton);
        break;
      case 1:
        // Sent to the focused field, so the shortcut has to work from inside a text box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
        break;
      default:
        QVERIFY(form_->close());
        break;
    }
    // Retries while events are processed, as the window need not be hidden as soon as the event
    // returns.
    QTRY_VERIFY(!form_->isVisible());
    QVERIFY(!QFile::exists(QStringLiteral("Result.txt")));  // nothing saved on the way out
  }
};

QTEST_MAIN(MainWindowKeyboardTest)
#include "MainWindowKeyboardTest.moc"
