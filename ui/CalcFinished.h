// The completion dialog: shown modally at the end of every calculation whose
// steps all succeeded.  One instance lives from program start to program end.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace tarnivel {

class TFinishForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 334;
  static constexpr int kClientHeight = 205;

  explicit TFinishForm(QWidget* parent = nullptr);

  // Centres the dialog on the screen and shows it modally until it is closed
  // (OK, Enter or the close box, which all end it alike).
  void ShowModal();

 private:
  // The controls keep the names the dialog is known by; their roles:
  QFrame* Panel1;        // the raised panel around the message
  QLabel* Label1;        // the message
  QLabel* Label2;        // the date of the version
  QLabel* Label3;        // the copyright line
  QLabel* Label4;        // the program's name and version
  QPushButton* BitBtn1;  // OK: closes the dialog
};

}  // namespace tarnivel
