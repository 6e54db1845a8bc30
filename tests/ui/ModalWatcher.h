// Drives the modal dialogs a command opens.  Create it before the click that
// opens them: it polls for the active modal widget, records what the dialog
// showed and closes it, so the click returns and the test can assert on the
// record afterwards.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>

class QFileDialog;

namespace tarnivel::test {

struct SeenDialog {
  QString className;  // QMessageBox, tarnivel::TFinishForm, QFileDialog, ...
  QString title;
  QRect geometry;                                // where it was shown
  QString text;                                  // message boxes only
  QMessageBox::Icon icon = QMessageBox::NoIcon;  // message boxes only
  QList<QString> buttons;                        // message boxes only
  bool closedAsAsked = true;                     // false when the watcher had to force it closed
};

class ModalWatcher : public QObject {
  Q_OBJECT

 public:
  // How the completion dialog is closed.
  enum class FinishClose { OkButton, EnterKey, CloseBox };

  // Answers a file dialog: select a file and accept, or reject.
  using FileDialogHandler = std::function<void(QFileDialog*)>;

  explicit ModalWatcher(FileDialogHandler onFileDialog = {}, FinishClose finishClose = FinishClose::OkButton);

  const QList<SeenDialog>& seen() const { return seen_; }
  // The class names of the dialogs seen, in order.
  QStringList kinds() const;

 private:
  void poll();

  QTimer timer_;
  FileDialogHandler onFileDialog_;
  FinishClose finishClose_;
  QList<SeenDialog> seen_;
};

}  // namespace tarnivel::test
