// The drive selector, the folder list and the file list of the main window:
// opening a folder makes it the current directory, also one whose name is
// not valid UTF-8.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QStorageInfo>
#include <QTest>

#include <climits>

#include "MainWindowFixture.h"
#include "ui/FolderLists.h"
#include "ui/LocalFolders.h"

using namespace tarnivel::test;

namespace {

// Opens the folder listed as `name` (the last such item: the path above the
// open folder comes first) by what a platform delivers for a double-click.
void OpenByDoubleClick(tarnivel::TDirectoryListBox* dirs, const QString& name) {
  const QList<QListWidgetItem*> items = dirs->findItems(name, Qt::MatchExactly);
  QVERIFY2(!items.isEmpty(), qPrintable(name));
  const QPoint at = dirs->visualItemRect(items.constLast()).center();
  QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, at);
  QTest::mousePress(dirs->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(dirs->viewport(), Qt::LeftButton, {}, at);
}

// The process's current directory as the file system's bytes.
QByteArray WorkingFolder() {
  char path[PATH_MAX];
  return ::getcwd(path, sizeof path) != nullptr ? QByteArray(path) : QByteArray();
}

// A folder made under a name of raw bytes, removed with its files at the end
// (QTemporaryDir cannot remove what Qt cannot name).
class RawFolder {
 public:
  explicit RawFolder(QByteArray path) : path_(std::move(path)) { made_ = ::mkdir(path_.constData(), 0755) == 0; }
  ~RawFolder() {
    if (DIR* dir = ::opendir(path_.constData())) {
      while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_DIR) ::unlink((path_ + '/' + entry->d_name).constData());
      }
      ::closedir(dir);
    }
    ::rmdir(path_.constData());
  }
  bool made() const { return made_; }
  const QByteArray& path() const { return path_; }

 private:
  QByteArray path_;
  bool made_ = false;
};

QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

}  // namespace

class FolderListsTest : public MainWindowFixture {
  Q_OBJECT

 private slots:
  void openingAFolderMakesItTheCurrentDirectory() {
    QVERIFY(QDir().mkpath(QStringLiteral("cases/one")));
    QVERIFY(WriteFile(QStringLiteral("cases/b.txt"), "b"));
    QVERIFY(WriteFile(QStringLiteral("cases/A.dat"), "a"));
    QVERIFY(WriteFile(QStringLiteral("top.txt"), "t"));
    reopenWindows();  // windows opened now list what is there
    tarnivel::TDirectoryListBox* dirs = form_->folderList();
    tarnivel::TFileListBox* files = form_->fileList();

    // At start the lists show the start-up directory.
    QCOMPARE(dirs->directory(), here());
    QCOMPARE(dirs->currentItem()->text(), QFileInfo(here()).fileName());
    QCOMPARE(files->count(), 1);
    QCOMPARE(files->item(0)->text(), QStringLiteral("top.txt"));

    OpenByDoubleClick(dirs, QStringLiteral("cases"));
    const QString cases = QDir(here()).filePath(QStringLiteral("cases"));
    QCOMPARE(QDir::currentPath(), cases);
    QCOMPARE(dirs->directory(), cases);
    QCOMPARE(Texts(files), (QStringList{"A.dat", "b.txt"}));
    QVERIFY(!dirs->findItems(QStringLiteral("one"), Qt::MatchExactly).isEmpty());

    // Selecting a file changes nothing.
    const QStringList fieldsBefore = allFieldTexts();
    files->setCurrentRow(1);
    QCOMPARE(allFieldTexts(), fieldsBefore);

    // A plain result file name lands in the opened folder.
    const QList<SeenDialog> shown = pressOk();
    QCOMPARE(Kinds(shown), QStringList{kFinishForm});
    QVERIFY(QFile::exists(QDir(cases).filePath(QStringLiteral("Result.txt"))));
    QVERIFY(!QFile::exists(QDir(here()).filePath(QStringLiteral("Result.txt"))));

    // And back up through the path shown above the open folder.
    OpenByDoubleClick(dirs, QFileInfo(here()).fileName());
    QCOMPARE(QDir::currentPath(), here());
  }

  void driveSelectorFollowsAndLeadsTheDirectoryList() {
    tarnivel::TDriveComboBox* drives = form_->driveSelector();
    tarnivel::TDirectoryListBox* dirs = form_->folderList();
    const QString volume = QStorageInfo(here()).rootPath();
    QCOMPARE(drives->drive(), volume);

    QVERIFY(QDir().mkpath(QStringLiteral("sub")));
    const QString sub = QDir(here()).filePath(QStringLiteral("sub"));
    QVERIFY(dirs->openFolder(sub));
    // Something else moves the process elsewhere; choosing the volume brings
    // back the folder last open on it and makes it current again.
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    emit drives->activated(drives->currentIndex());
    QCOMPARE(QDir::currentPath(), sub);
    QCOMPARE(dirs->directory(), sub);
    QCOMPARE(drives->drive(), volume);
  }

  // Names as a Latin-1 or Shift-JIS system wrote them: Qt alone can neither
  // list nor enter such a folder.
  void folderWhoseNameIsNotUtf8IsListedAndCanBeEntered() {
    const QByteArray top = QFile::encodeName(here());
    const RawFolder made(top + "/caf\xE9");
    QVERIFY(made.made());
    const QByteArray& folder = made.path();
    const QByteArray file = folder + "/r\xE9sum\xE9.txt";
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    QVERIFY(QDir().mkpath(QStringLiteral("caf\u00e9/.hidden")));  // the same name in UTF-8, and a hidden folder
    reopenWindows();
    tarnivel::TDirectoryListBox* dirs = form_->folderList();
    tarnivel::TFileListBox* files = form_->fileList();
    tarnivel::TDriveComboBox* drives = form_->driveSelector();

    // Listed beside its UTF-8 twin, escaped.
    QStringList subfolders = Texts(dirs).mid(dirs->currentRow() + 1);
    subfolders.sort();
    QCOMPARE(subfolders, (QStringList{QStringLiteral("caf\\xE9"), u"caf\u00e9"_qs}));

    OpenByDoubleClick(dirs, QStringLiteral("caf\\xE9"));
    QCOMPARE(WorkingFolder(), folder);
    QCOMPARE(dirs->localDirectory(), folder);
    QCOMPARE(dirs->currentItem()->text(), QStringLiteral("caf\\xE9"));
    QCOMPARE(Texts(files), QStringList{QStringLiteral("r\\xE9sum\\xE9.txt")});

    // The report of a plain name lands there.
    QCOMPARE(Kinds(pressOk()), QStringList{kFinishForm});
    QCOMPARE(::access((folder + "/Result.txt").constData(), F_OK), 0);
    QVERIFY(!files->findItems(QStringLiteral("Result.txt"), Qt::MatchExactly).isEmpty());

    // Choosing the volume comes back to it.
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    emit drives->activated(drives->currentIndex());
    QCOMPARE(WorkingFolder(), folder);

    // And up again; the UTF-8 twin opens as itself, and hides its hidden folder.
    OpenByDoubleClick(dirs, QFileInfo(here()).fileName());
    QCOMPARE(WorkingFolder(), top);
    OpenByDoubleClick(dirs, u"caf\u00e9"_qs);
    QCOMPARE(WorkingFolder(), top + "/caf\xC3\xA9");
    QCOMPARE(dirs->currentRow(), dirs->count() - 1);  // no subfolder listed
  }

  void namesShowUndecodableBytesEscaped_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("Cases 2024") << QStringLiteral("Cases 2024");
    QTest::newRow("UTF-8 of 2, 3 and 4 bytes")
        << QByteArray("\xCE\xBB-\xE2\x82\xAC-\xF0\x9F\x93\x81") << u"\u03bb-\u20ac-\U0001F4C1"_qs;
    QTest::newRow("Latin-1") << QByteArray("caf\xE9") << QStringLiteral("caf\\xE9");
    QTest::newRow("Shift-JIS") << QByteArray("\x83\x66\x81\x5B\x83\x5E") << QStringLiteral("\\x83f\\x81[\\x83^");
    QTest::newRow("cut sequence") << QByteArray("a\xE2\x82") << QStringLiteral("a\\xE2\\x82");
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << QStringLiteral("\\xC0\\xAF");
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QStringLiteral("\\xED\\xA0\\x80");
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QStringLiteral("\\xF4\\x90\\x80\\x80");
    QTest::newRow("lone continuation, then valid") << QByteArray("\x80\xC3\xA9") << u"\\x80\u00e9"_qs;
  }

  void namesShowUndecodableBytesEscaped() {
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QCOMPARE(tarnivel::DisplayName(name), shown);
  }
};

QTEST_MAIN(FolderListsTest)
#include "FolderListsTest.moc"
