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
  QFrame* Panel1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QPushButton* BitBtn1;
};

}  // namespace tarnivel
