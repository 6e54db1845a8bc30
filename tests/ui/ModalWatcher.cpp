#include "ModalWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>

namespace tarnivel::test {

ModalWatcher::ModalWatcher(FileDialogHandler onFileDialog, FinishClose finishClose)
    : onFileDialog_(std::move(onFileDialog)), finishClose_(finishClose) {
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, &ModalWatcher::poll);
  timer_.start();
}

QStringList ModalWatcher::kinds() const {
  QStringList kinds;
  for (const SeenDialog& dialog : seen_) kinds << dialog.className;
  return kinds;
}

void ModalWatcher::poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) return;

  SeenDialog seen;
  seen.className = QString::fromLatin1(modal->metaObject()->className());
  seen.title = modal->windowTitle();
  seen.geometry = modal->geometry();

  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
    seen_ << seen;
    box->buttons().constFirst()->click();
    return;
  }
  if (auto* fileDialog = qobject_cast<QFileDialog*>(modal)) {
    seen_ << seen;
    if (onFileDialog_) {
      onFileDialog_(fileDialog);
    } else {
      fileDialog->reject();
    }
    if (fileDialog->isVisible()) fileDialog->reject();  // never leave a test hanging
    return;
  }
  if (seen.className == QLatin1String("tarnivel::TFinishForm")) {
    switch (finishClose_) {
      case FinishClose::OkButton:
        if (auto* ok = modal->findChild<QPushButton*>(QStringLiteral("BitBtn1"))) ok->click();
        break;
      case FinishClose::EnterKey:
        QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Return);
        break;
      case FinishClose::CloseBox:
        modal->close();
        break;
    }
  }
  seen.closedAsAsked = !modal->isVisible();
  seen_ << seen;
  if (modal->isVisible()) modal->close();
}

}  // namespace tarnivel::test
