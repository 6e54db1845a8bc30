/*
 * Fills the volume, folder and file lists from the file system and keeps each in step with the
 * folder it is given. The widgets never call one another: they start from the process's current
 * directory and report user choices through driveChosen and directoryChanged. Opening a folder
 * first changes the current directory, then rebuilds the directory list, then emits the signal.
 * Folder paths stay raw bytes in the directory and file lists, while the volume list works with
 * decoded QString paths.
 */
#include "ui/FolderLists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

#include "ui/LocalFolders.h"

namespace tarnivel {

namespace {

// Fixed item heights (the lists were laid out for them) and, for the
// directory list, the indent of each level.
class ListItemDelegate : public QStyledItemDelegate {
 public:
  ListItemDelegate(int itemHeight, QObject* parent) : QStyledItemDelegate(parent), itemHeight_(itemHeight) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem shifted = option;
    // Only the copied option is shifted, so icon, text and selection highlight all start at the
    // indent.
    shifted.rect.adjust(Indent(index), 0, 0, 0);
    QStyledItemDelegate::paint(painter, shifted, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    // The width includes the indent, so horizontal scrolling can reach the end of deeply nested
    // names.
    return {natural.width() + Indent(index), itemHeight_};
  }

 private:
  static int Indent(const QModelIndex& index) {
    // Level 3 gives 30 pixels. Items without a level, such as those in the file list, yield an
    // invalid variant that converts to 0 and stay unindented.
    return index.data(TDirectoryListBox::kLevelRole).toInt() * TDirectoryListBox::kIndent;
  }

  int itemHeight_;
};

}  // namespace

// ---------------------------------------------------------------- drives

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  refreshDrives();
  // The first refresh finds no earlier choice to restore, so the starting volume is selected
  // explicitly.
  setCurrentIndex(addDrive(driveOfLocal(CurrentFolder()), QString()));
  // activated fires only on a user's choice, so selecting an index in code does not emit
  // driveChosen.
  connect(this, &QComboBox::activated, this, [this](int index) { emit driveChosen(itemData(index).toString()); });
}

QString TDriveComboBox::drive() const { return currentData().toString(); }

QString TDriveComboBox::driveOf(const QString& directory) {
  const QStorageInfo volume(directory);
  return volume.isValid() ? volume.rootPath() : QDir::rootPath();
}

QString TDriveComboBox::driveOfLocal(const QByteArray& directory) {
  // The nearest enclosing folder whose name Qt can pass on: a mount point
  // whose name is not UTF-8 is not worth more than this.
  QByteArray folder = directory;
  // A name that survives decoding and encoding unchanged is usable. Otherwise the last component
  // is cut: a bad byte in "b" turns "/a/b/c" into "/a/b" and then "/a". The minimum length of 1
  // keeps the leading slash, so an absolute path ends at "/" at worst.
  while (QFile::encodeName(QFile::decodeName(folder)) != folder) {
    folder.truncate(std::max(qsizetype(1), folder.lastIndexOf('/')));
  }
  return driveOf(QFile::decodeName(folder));
}

int TDriveComboBox::addDrive(const QString& rootPath, const QString& name) {
  // Finds or inserts, so callers may pass a volume already listed; its existing text is then kept.
  // The returned index holds only until the next insertion, which may shift it.
  const int existing = findData(rootPath);
  if (existing >= 0) return existing;
  const QString text = name.isEmpty() ? rootPath : QStringLiteral("%1  [%2]").arg(rootPath, name);
  // Keep the volumes sorted by path, so "/" comes first.
  int at = 0;
  while (at < count() && itemData(at).toString() < rootPath) ++at;
  insertItem(at, style()->standardIcon(QStyle::SP_DriveHDIcon), text, rootPath);
  return at;
}

void TDriveComboBox::refreshDrives() {
  // Must be read before clear() empties the list. The blocker hides the passing index changes from
  // listeners while the list is rebuilt.
  const QString shown = drive();
  const QSignalBlocker block(this);
  clear();
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (volume.isValid() && volume.isReady()) addDrive(volume.rootPath(), volume.name());
  }
  // Qt leaves pseudo file systems (tmpfs) out of the list; the volume the
  // program works in must be there all the same.
  addDrive(driveOfLocal(CurrentFolder()), QString());
  // A volume that has since been unmounted is added again here, so the selection does not jump to
  // another one.
  if (!shown.isEmpty()) setCurrentIndex(addDrive(shown, QString()));
}

void TDriveComboBox::showDriveOf(const QString& directory) {
  const QSignalBlocker block(this);
  setCurrentIndex(addDrive(driveOf(directory), QString()));
}

void TDriveComboBox::showPopup() {
  // Reading the volumes at each opening picks up those mounted since the last time.
  refreshDrives();
  QComboBox::showPopup();
}

// ------------------------------------------------------------- directories

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new ListItemDelegate(kItemHeight, this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  connect(this, &QListWidget::itemDoubleClicked, this, &TDirectoryListBox::openItem);
  setLocalDirectory(CurrentFolder());
}

QString TDirectoryListBox::directory() const { return QFile::decodeName(directory_); }

void TDirectoryListBox::setDirectory(const QString& path) {
  setLocalDirectory(QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath())));
}

void TDirectoryListBox::setLocalDirectory(const QByteArray& path) {
  // Fills the rows from the canonical path. For "/home/user" these are "/" at level 0, "home" at
  // 1, "user" at 2, and the subfolders at 3. Emits no directoryChanged; that is left to
  // openLocalFolder.
  directory_ = CanonicalFolder(path);
  clear();

  const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
  auto add = [this](const QIcon& icon, const QByteArray& name, const QByteArray& fullPath, int level) {
    auto* item = new QListWidgetItem(icon, DisplayName(name), this);
    // The exact bytes are stored because the displayed name may be escaped and could not be used
    // to enter the folder.
    item->setData(kPathRole, fullPath);
    item->setData(kLevelRole, level);
    item->setToolTip(DisplayName(fullPath));
    return item;
  };

  // The open path, one level per folder.
  const QList<QByteArray> parts = directory_.split('/');
  QByteArray walked("/");
  QListWidgetItem* open = add(openIcon, walked, walked, 0);
  int level = 0;
  for (const QByteArray& part : parts) {
    if (part.isEmpty()) continue;
    walked = ChildPath(walked, part);
    open = add(openIcon, part, walked, ++level);
  }

  // The subfolders of the open folder.
  for (const QByteArray& name : ListFolder(directory_, EntryKind::Folder)) {
    add(closedIcon, name, ChildPath(directory_, name), level + 1);
  }

  setCurrentItem(open);
  scrollToItem(open, QAbstractItemView::PositionAtCenter);
}

bool TDirectoryListBox::openFolder(const QString& path) { return openLocalFolder(QFile::encodeName(path)); }

bool TDirectoryListBox::openLocalFolder(const QByteArray& path) {
  // Entering comes first, so a failure leaves the list and directory_ as they were. The path is
  // then read back from the process, and the signal goes out last, so receivers already see the
  // new folder.
  if (!EnterFolder(path)) return false;
  setLocalDirectory(CurrentFolder());
  emit directoryChanged(directory_);
  return true;
}

void TDirectoryListBox::openItem(QListWidgetItem* item) {
  if (item == nullptr) return;
  // Opening a folder clears the list and deletes this item, so it must not be used after the call;
  // the path passed on is a separate value.
  openLocalFolder(item->data(kPathRole).toByteArray());
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    openItem(currentItem());
    // Accepting the key keeps it from travelling on to the parent window. With no current row,
    // openItem does nothing.
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

// ------------------------------------------------------------------- files

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new ListItemDelegate(kItemHeight, this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setLocalDirectory(CurrentFolder());
}

void TFileListBox::setDirectory(const QString& path) { setLocalDirectory(QFile::encodeName(path)); }

void TFileListBox::setLocalDirectory(const QByteArray& path) {
  // Kept as given, without the canonical form the directory list applies.
  directory_ = path;
  refresh();
}

void TFileListBox::refresh() {
  // Drops the selection too, even when the folder is unchanged.
  clear();
  // Every ordinary file; hidden ones stay hidden, as in any file manager here.
  for (const QByteArray& name : ListFolder(directory_, EntryKind::File)) addItem(DisplayName(name));
}

}  // namespace tarnivel
