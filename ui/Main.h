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
#include <string_view>

#include "report/DataFile.h"
#include "solver/ModelState.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnivel {

class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;
class TFinishForm;
class TGroupBox;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 708;
  static constexpr int kClientHeight = 550;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The completion dialog shown after a calculation that succeeded.
  void setFinishForm(TFinishForm* finishForm) { finishForm_ = finishForm; }

  // The controls by role.
  // The field of parameter k (0-based, canonical order of kParameters).
  QLineEdit* parameterField(int k) const { return parameterFields_[k]; }
  // The field of the parameter named `name` in kParameters ("Rho", "Qin", ...).
  QLineEdit* parameterField(std::string_view name) const;
  QLineEdit* resultFileField() const { return Edit15; }
  QPushButton* okButton() const { return BitBtn1; }
  QPushButton* closeButton() const { return BitBtn2; }
  QPushButton* readDataFileButton() const { return BitBtn3; }
  TDriveComboBox* driveSelector() const { return DriveComboBox1; }
  TDirectoryListBox* folderList() const { return DirectoryListBox1; }
  TFileListBox* fileList() const { return FileListBox1; }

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
  // The folder last open on each volume (in the file system's bytes), where
  // choosing the volume returns.
  QHash<QString, QByteArray> driveFolders_;

  // The controls keep the names the window is known by; their roles:
  QFrame* Panel1 = nullptr;                        // the bevelled frame of the die picture
  QLabel* Image1 = nullptr;                        // the die picture
  TDriveComboBox* DriveComboBox1 = nullptr;        // the drive selector
  TDirectoryListBox* DirectoryListBox1 = nullptr;  // the folder list; opening a folder makes it current
  TFileListBox* FileListBox1 = nullptr;            // the files of the open folder
  QPushButton* BitBtn1 = nullptr;                  // OK: runs the calculation
  QPushButton* BitBtn2 = nullptr;                  // Close
  QPushButton* BitBtn3 = nullptr;                  // Read Data File: the data-file import
  TGroupBox* GroupBox4 = nullptr;                  // the Save File Name box around Edit15
  QLineEdit* Edit15 = nullptr;                     // the result file name
  // The parameter fields Edit1 ... Edit22 (but Edit15), in the canonical order
  // of kParameters; kRows in Main.cpp gives each one's name and parameter.
  std::array<QLineEdit*, kParameterCount> parameterFields_{};
};

}  // namespace tarnivel
