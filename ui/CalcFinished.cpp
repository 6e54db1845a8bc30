/*
 * Builds the completion dialog once from absolutely placed child widgets, then reuses it for every
 * run. The constructor fixes the client size and positions, so no layout ever moves the controls.
 * ShowModal only centres the window, sets the focus and blocks in a nested event loop until the
 * dialog closes.
 */
#include "ui/CalcFinished.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "ui/DieSchematic.h"
#include "ui/Fonts.h"

namespace tarnivel {

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QPoint at, int pixelSize, QColor color) {
  // The label has no layout to size it, so adjustSize must follow setFont; sized earlier, it would
  // be measured with the wrong face and could clip the text.
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(TahomaFont(pixelSize));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->adjustSize();
  label->move(at);
  return label;
}

}  // namespace

TFinishForm::TFinishForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("FinishForm"));
  setWindowTitle(QStringLiteral("Finsh"));
  setWindowIcon(ProgramIcon());
  setFont(TahomaFont(11));
  setFixedSize(kClientWidth, kClientHeight);
  setModal(true);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
  Panel1->setGeometry(24, 16, 289, 49);

  // Coordinates are relative to Panel1, so {26, 16} ends up at (50, 32) in the dialog.
  Label1 =
      MakeLabel(Panel1, "Label1", QStringLiteral("Calculation is successfully finished !"), {26, 16}, 15, Qt::blue);
  Label4 = MakeLabel(this, "Label4", QStringLiteral("Quellmark (Ver. 1.0)"), {38, 80}, 13, Qt::red);
  Label3 = MakeLabel(this, "Label3", QStringLiteral("Copyright (C) Tarnivel"), {123, 111}, 13, Qt::black);
  Label2 = MakeLabel(this, "Label2", QStringLiteral("2008.6.30"), {129, 133}, 13, Qt::black);

  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setFont(TahomaFont(13));
  BitBtn1->setGeometry(120, 159, 81, 34);
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TFinishForm::ShowModal() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Works from the fixed size: on a 1920x1080 area at the origin the centre is (959, 539), and
    // subtracting (167, 102) puts the dialog at (792, 437).
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  BitBtn1->setFocus();
  exec();
}

}  // namespace tarnivel
