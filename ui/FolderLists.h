// The drive selector, the directory list and the file list of the main
// window.  The directory list changes the process's current directory when a
// folder is opened, so a relative result file name lands in the folder the
// user sees.  Listings are read synchronously: folders are small and the
// lists must be complete as soon as a folder is opened.  The lists keep paths
// as the file system's bytes (LocalFolders.h), so folders and files whose
// names are not valid UTF-8 are listed (escaped) and can be entered.
#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QHash>
#include <QListWidget>
#include <QString>

namespace tarnivel {

// The mounted volumes, shown by their root paths.
class TDriveComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TDriveComboBox(QWidget* parent = nullptr);

  // Root path of the volume shown.
  QString drive() const;
  // Shows the volume that holds `directory`, without emitting driveChosen.
  void showDriveOf(const QString& directory);
  // Re-reads the mounted volumes, keeping the volume shown.
  void refreshDrives();

  static QString driveOf(const QString& directory);
  // The same for a path in the file system's bytes.
  static QString driveOfLocal(const QByteArray& directory);

 signals:
  void driveChosen(const QString& rootPath);

 protected:
  void showPopup() override;

 private:
  int addDrive(const QString& rootPath, const QString& name);
};

// The path from the root down to the open folder, then the open folder's
// subfolders, indented like a tree.  Double-click (or Enter) opens a folder.
class TDirectoryListBox : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kItemHeight = 16;
  static constexpr int kIndent = 10;
  static constexpr int kPathRole = Qt::UserRole;  // the item's folder, in the file system's bytes
  static constexpr int kLevelRole = Qt::UserRole + 1;

  explicit TDirectoryListBox(QWidget* parent = nullptr);

  // The open folder (absolute, canonical); bytes that are not UTF-8 read as U+FFFD.
  QString directory() const;
  // The open folder in the file system's bytes.
  QByteArray localDirectory() const { return directory_; }
  // Shows `path` as the open folder without touching the current directory.
  void setDirectory(const QString& path);
  void setLocalDirectory(const QByteArray& path);
  // Makes `path` the process's current directory and shows it; false (and
  // nothing changes) when the folder cannot be entered.
  bool openFolder(const QString& path);
  bool openLocalFolder(const QByteArray& path);

 signals:
  void directoryChanged(const QByteArray& localPath);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void openItem(QListWidgetItem* item);

  QByteArray directory_;
};

// The files of one folder, by name.
class TFileListBox : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kItemHeight = 13;

  explicit TFileListBox(QWidget* parent = nullptr);

  QByteArray localDirectory() const { return directory_; }
  void setDirectory(const QString& path);
  void setLocalDirectory(const QByteArray& path);
  void refresh();

 private:
  QByteArray directory_;
};

}  // namespace tarnivel
