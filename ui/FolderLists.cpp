#include "FolderLists.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace tarnivel {

namespace {

// Fixed item heights (the lists were laid out for them) and, for the
// directory list, the indent of each level.
class ListItemDelegate : public QStyledItemDelegate {
 public:
  ListItemDelegate(int itemHeight, QObject* parent) : QStyledItemDelegate(parent), itemHeight_(itemHeight) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem shifted = option;
    shifted.rect.adjust(Indent(index), 0, 0, 0);
    QStyledItemDelegate::paint(painter, shifted, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    return {natural.width() + Indent(index), itemHeight_};
  }

 private:
  static int Indent(const QModelIndex& index) {
    return index.data(TDirectoryListBox::kLevelRole).toInt() * TDirectoryListBox::kIndent;
  }

  int itemHeight_;
};

}  // namespace

// ---------------------------------------------------------------- drives

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  refreshDrives();
  showDriveOf(QDir::currentPath());
  connect(this, &QComboBox::activated, this, [this](int index) { emit driveChosen(itemData(index).toString()); });
}

QString TDriveComboBox::drive() const { return currentData().toString(); }

QString TDriveComboBox::driveOf(const QString& directory) {
  const QStorageInfo volume(directory);
  return volume.isValid() ? volume.rootPath() : QDir::rootPath();
}

int TDriveComboBox::addDrive(const QString& rootPath, const QString& name) {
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
  const QString shown = drive();
  const QSignalBlocker block(this);
  clear();
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (volume.isValid() && volume.isReady()) addDrive(volume.rootPath(), volume.name());
  }
  // Qt leaves pseudo file systems (tmpfs) out of the list; the volume the
  // program works in must be there all the same.
  addDrive(driveOf(QDir::currentPath()), QString());
  if (!shown.isEmpty()) setCurrentIndex(addDrive(shown, QString()));
}

void TDriveComboBox::showDriveOf(const QString& directory) {
  const QSignalBlocker block(this);
  setCurrentIndex(addDrive(driveOf(directory), QString()));
}

void TDriveComboBox::showPopup() {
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
  setDirectory(QDir::currentPath());
}

void TDirectoryListBox::setDirectory(const QString& path) {
  const QFileInfo info(path);
  directory_ = info.canonicalFilePath().isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : info.canonicalFilePath();
  clear();

  const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
  auto add = [this](const QIcon& icon, const QString& text, const QString& fullPath, int level) {
    auto* item = new QListWidgetItem(icon, text, this);
    item->setData(kPathRole, fullPath);
    item->setData(kLevelRole, level);
    item->setToolTip(fullPath);
    return item;
  };

  // The open path, one level per folder.
  QStringList parts = directory_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString walked = QDir::rootPath();
  QListWidgetItem* open = add(openIcon, walked, walked, 0);
  for (int level = 0; level < parts.size(); ++level) {
    walked = QDir::cleanPath(walked + QLatin1Char('/') + parts[level]);
    open = add(openIcon, parts[level], walked, level + 1);
  }

  // The subfolders of the open folder.
  const QDir dir(directory_);
  const QStringList subfolders =
      dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
  for (const QString& name : subfolders) add(closedIcon, name, dir.filePath(name), int(parts.size()) + 1);

  setCurrentItem(open);
  scrollToItem(open, QAbstractItemView::PositionAtCenter);
}

bool TDirectoryListBox::openFolder(const QString& path) {
  if (!QDir::setCurrent(path)) return false;
  setDirectory(QDir::currentPath());
  emit directoryChanged(directory_);
  return true;
}

void TDirectoryListBox::openItem(QListWidgetItem* item) {
  if (item == nullptr) return;
  openFolder(item->data(kPathRole).toString());
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    openItem(currentItem());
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
  setDirectory(QDir::currentPath());
}

void TFileListBox::setDirectory(const QString& path) {
  directory_ = path;
  refresh();
}

void TFileListBox::refresh() {
  clear();
  // Every ordinary file; hidden ones stay hidden, as in any file manager here.
  const QStringList files =
      QDir(directory_).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
  addItems(files);
}

}  // namespace tarnivel
