// The main window: the die picture, the 21 parameter fields grouped by die
// zone, the result file name, the folder lists and the three commands (OK
// calculates, Read Data File imports parameters, Close ends the program).
// Controls keep fixed positions; widening the window widens only the file
// list and the Save File Name box with its field.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <array>

#include "DataFile.h"
#include "ModelState.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnivel {

class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;
class TFinishForm;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 708;
  static constexpr int kClientHeight = 550;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The completion dialog shown after a calculation that succeeded.
  void setFinishForm(TFinishForm* finishForm) { finishForm_ = finishForm; }

  // The field of parameter k (0-based, canonical order of kParameters).
  QLineEdit* parameterField(int k) const { return parameterFields_[k]; }
  ModelState& modelState() { return state_; }
  char decimalSeparator() const { return decimalSeparator_; }

 public slots:
  void BitBtn1Click();  // the calculation command
  void BitBtn2Click();  // Close
  void BitBtn3Click();  // Read Data File

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void CreateParameterRows();
  void LinkFolderLists();
  // Puts the values of the data lines read last into the enabled fields, or
  // none of them when a line is not "text = value".
  void ParseDataLines();

  void ShowMessage(const QString& text);
  void ShowErrorBox(const QString& text);

  ModelState state_;  // the one model state, for the life of the program
  const char decimalSeparator_;
  TFinishForm* finishForm_ = nullptr;

  // The import's own state, kept until the next import.
  QString dataFileName_;
  DataLines dataLines_;
  // The folder last open on each volume, where choosing the volume returns.
  QHash<QString, QString> driveFolders_;

  QFrame* Panel1 = nullptr;
  QLabel* Image1 = nullptr;
  TDriveComboBox* DriveComboBox1 = nullptr;
  TDirectoryListBox* DirectoryListBox1 = nullptr;
  TFileListBox* FileListBox1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QPushButton* BitBtn3 = nullptr;
  QGroupBox* GroupBox4 = nullptr;
  QLineEdit* Edit15 = nullptr;
  std::array<QLineEdit*, kParameterCount> parameterFields_{};
};

}  // namespace tarnivel
