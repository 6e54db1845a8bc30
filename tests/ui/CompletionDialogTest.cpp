// The completion dialog shown after a calculation: its layout, the ways to
// close it and its place on the screen.
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>

#include "MainWindowFixture.h"

using namespace tarnivel::test;
using tarnivel::TFinishForm;

class CompletionDialogTest : public MainWindowFixture {
  Q_OBJECT

 private slots:
  void completionDialogLayout() {
    TFinishForm& dialog = *finish_;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Finsh"));
    QCOMPARE(dialog.size(), QSize(334, 205));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());  // fixed size
    QVERIFY(!(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);

    struct Expect {
      const char* name;
      QString text;
      QPoint at;
      int pixelSize;
      QColor color;
    };
    const Expect labels[] = {
        {"Label1", QStringLiteral("Calculation is successfully finished !"), {26, 16}, 15, Qt::blue},
        {"Label4", QStringLiteral("Quellmark (Ver. 1.0)"), {38, 80}, 13, Qt::red},
        {"Label3", QStringLiteral("Copyright (C) Tarnivel"), {123, 111}, 13, Qt::black},
        {"Label2", QStringLiteral("2008.6.30"), {129, 133}, 13, Qt::black},
    };
    for (const Expect& e : labels) {
      auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(e.name));
      QVERIFY2(label != nullptr, e.name);
      QCOMPARE(label->text(), e.text);
      QCOMPARE(label->pos(), e.at);
      QCOMPARE(label->font().pixelSize(), e.pixelSize);
      QCOMPARE(label->palette().color(QPalette::WindowText), e.color);
      QVERIFY(label->width() >= label->sizeHint().width());  // sized to its text
    }
    auto* panel = dialog.findChild<QWidget*>(QStringLiteral("Panel1"));
    QCOMPARE(panel->geometry(), QRect(24, 16, 289, 49));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Label1"))->parentWidget(), panel);
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    QCOMPARE(ok->geometry(), QRect(120, 159, 81, 34));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
  }

  void completionDialogClosesEveryWayAndIsCentred_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("OK button") << int(ModalWatcher::FinishClose::OkButton);
    QTest::newRow("Enter") << int(ModalWatcher::FinishClose::EnterKey);
    QTest::newRow("close box") << int(ModalWatcher::FinishClose::CloseBox);
  }

  void completionDialogClosesEveryWayAndIsCentred() {
    QFETCH(int, way);
    for (int run = 0; run < 2; ++run) {  // the one dialog is shown again each time
      const QList<SeenDialog> shown = pressOk(ModalWatcher::FinishClose(way));
      QCOMPARE(Kinds(shown), QStringList{kFinishForm});
      QVERIFY(shown.constFirst().closedAsAsked);
      QVERIFY(!finish_->isVisible());
      const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
      const QPoint offCentre = shown.constFirst().geometry.center() - screen.center();
      // Within the few pixels a window frame may add.
      QVERIFY2(std::abs(offCentre.x()) <= 3 && std::abs(offCentre.y()) <= 3,
               qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    }
  }
};

QTEST_MAIN(CompletionDialogTest)
#include "CompletionDialogTest.moc"
