// The main window and the completion dialog, driven as a user would: fields,
// buttons, keys, folder lists and the dialogs they open.  Each test runs in a
// fresh temporary current directory with a fresh pair of windows.
#include <QApplication>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "CalcFinished.h"
#include "Calculation.h"
#include "FolderLists.h"
#include "Main.h"
#include "ModalWatcher.h"
#include "NumberText.h"

using tarnivel::TFinishForm;
using tarnivel::TForm1;
using tarnivel::test::ModalWatcher;
using tarnivel::test::SeenDialog;

namespace {

// Class names as ModalWatcher reports them in SeenDialog::className. TFinishForm needs its
// namespace here because the comparison is on the whole string.
const QString kFinishForm = QStringLiteral("tarnivel::TFinishForm");
const QString kMessageBox = QStringLiteral("QMessageBox");
const QString kFileDialog = QStringLiteral("QFileDialog");

// The field of each parameter, in the canonical order of the report and the
// data file (the screen order differs).
const int kFieldOfParameter[tarnivel::kParameterCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 18,
                                                           19, 20, 21, 22, 10, 11, 12, 16, 13, 14};

// Builds the object name through which child() finds a field, so 17 gives "Edit17". The numbers
// identify controls and follow neither the screen order nor the parameter order.
QString FieldName(int edit) { return QStringLiteral("Edit%1").arg(edit); }

// Gives an empty array both for a file that cannot be opened and for one with no content, so a
// test that needs the difference asks QFile::exists(). A relative path is resolved against the
// current directory at the time of the call, and some tests change that directory.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Reduces the dialogs to their class names in the order they appeared. Comparing the result with a
// list checks number, order and type at once: an unexpected second message box fails the same
// comparison as a missing completion dialog.
QStringList Kinds(const QList<SeenDialog>& seen) {
  QStringList kinds;
  for (const SeenDialog& dialog : seen) kinds << dialog.className;
  return kinds;
}

// Splits at '\n' only, so a CRLF file keeps '\r' at the end of each line. Text ending in a newline
// gives one empty last piece, which is dropped: "a\r\nb\r\n" becomes "a\r" and "b\r", two lines.
// Only one such piece goes, so further blank lines at the end still count.
QList<QByteArray> Lines(const QByteArray& bytes) {
  QList<QByteArray> lines = bytes.split('\n');
  if (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
  return lines;
}

// Replaces any earlier content and is true only if the file opened and the full length was
// accepted. A missing parent folder makes the open fail, so callers create folders first.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A report written by the calculation itself, without windows.
QByteArray ReferenceReport(const tarnivel::FieldTexts& texts, const QString& path) {
  // Only the output path differs from the caller's texts, so a copy is changed. The state is new
  // for each call, which keeps a reference report independent of earlier calculations. The folder
  // in the path has to exist already; if no file results, ReadAll() returns an empty array and the
  // caller's comparison fails.
  tarnivel::FieldTexts withPath = texts;
  withPath.resultFileName = QFile::encodeName(path).toStdString();
  tarnivel::ModelState state;
  tarnivel::RunCalculation(state, withPath);
  return ReadAll(path);
}

}  // namespace

// Qt Test runs each private slot as a test, calling init() before and cleanup() after every one
// and again for every data row. A slot ending in _data fills the table for the slot of the same
// name, which reads its row with QFETCH. Helpers therefore have to stay outside the slots section,
// or they would be run as tests.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Owns the folder that is the current directory during a test; destroying it deletes the folder
  // with its content.
  std::unique_ptr<QTemporaryDir> dir_;
  // Directory the runner was started in, to which cleanup() returns.
  QString startDir_;
  // Declared before form_ because the main window is given a plain pointer to this dialog. Members
  // are destroyed in reverse order, so the window goes before the dialog it points to.
  std::unique_ptr<TFinishForm> finish_;
  std::unique_ptr<TForm1> form_;

  // Looks up a control by type and object name at any depth below the window. A name that exists
  // with another type also gives null, for instance a QLabel asked for as a QLineEdit. The warning
  // names the control, which helps when a caller uses the result without a check of its own.
  template <typename T = QWidget>
  T* child(const QString& name) const {
    T* widget = form_->findChild<T*>(name);
    if (widget == nullptr) qWarning("no control %s", qPrintable(name));
    return widget;
  }
  QLineEdit* field(int edit) const { return child<QLineEdit>(FieldName(edit)); }
  // Temporary folder with symbolic links resolved. Paths reported by the process and the folder
  // lists are compared as strings, and these would differ if the temporary location were reached
  // through a link.
  QString here() const { return QFileInfo(dir_->path()).canonicalFilePath(); }

  // Snapshot of Edit1 to Edit22, which covers the 21 parameters and also Edit15, the result file
  // name. Comparing two snapshots shows that an action left all of them alone.
  QStringList allFieldTexts() const {
    QStringList texts;
    for (int edit = 1; edit <= 22; ++edit) texts << field(edit)->text();
    return texts;
  }

  void clickOk() { QTest::mouseClick(child<QPushButton>(QStringLiteral("BitBtn1")), Qt::LeftButton); }

  // Clicks OK and returns the dialogs it showed, each closed again.
  static QList<SeenDialog> Watch(const std::function<void()>& action,
                                 ModalWatcher::FinishClose finishClose = ModalWatcher::FinishClose::OkButton) {
    // The watcher has to exist before the action starts, because the dialogs open and are closed
    // again inside that call. The empty first argument means that no answer for a file dialog is
    // supplied; runImport() is the helper for that case.
    ModalWatcher watcher({}, finishClose);
    action();
    return watcher.seen();
  }
  QList<SeenDialog> pressOk(ModalWatcher::FinishClose finishClose = ModalWatcher::FinishClose::OkButton) {
    return Watch([this] { clickOk(); }, finishClose);
  }

  // Runs the import, answering the file dialog with `path` (empty: cancel).
  QList<SeenDialog> runImport(const QString& path) {
    // Handler for the file dialog, called while the click below is still in progress. It holds its
    // own copy of the path.
    ModalWatcher watcher([path](QFileDialog* dialog) {
      if (path.isEmpty()) {
        dialog->reject();
        return;
      }
      // Typed into the file name box, as a user would; selectFile() leaves
      // that box alone while it has the focus.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      // Inside a lambda a failed QVERIFY records the failure but returns from the lambda only, so
      // the code after the click still runs.
      QVERIFY(name != nullptr);
      name->setText(path);
      // QFileDialog declares accept() as protected, while it is public in QDialog. The call is
      // virtual, so through the base pointer it still runs the file dialog's own handling of the
      // typed name.
      static_cast<QDialog*>(dialog)->accept();  // as the Open button does
    });
    QTest::mouseClick(child<QPushButton>(QStringLiteral("BitBtn3")), Qt::LeftButton);
    return watcher.seen();
  }

 private slots:
  void initTestCase() {
    // Closing a window here must not quit the test runner; the program test
    // covers that closing the main window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Has to be read before the first init(), which moves the process into a temporary folder.
    startDir_ = QDir::currentPath();
  }

  // The order matters: the current directory is changed before the window is built, because the
  // window's folder lists start in the directory that is current at that moment. Waiting for
  // exposure makes sure that the window is really shown before a test sends it clicks or keys.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
    form_ = std::make_unique<TForm1>();
    finish_ = std::make_unique<TFinishForm>();
    // Passes a plain pointer; ownership stays with finish_, which must outlive the window's use of
    // it.
    form_->setFinishForm(finish_.get());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  // Undoes init() in a safe order. The window goes before the dialog it refers to, and the process
  // leaves the temporary folder before that folder is deleted, since some platforms refuse to
  // remove a directory that is in use as the current one.
  void cleanup() {
    form_.reset();
    finish_.reset();
    QDir::setCurrent(startDir_);
    dir_.reset();
  }

  // ---------------------------------------------------------------- layout

  void fieldsStartWithTheirDefaults_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    // Names each row after its field, so a failure report shows for example "Edit17".
    auto row = [](const char* label, const QString& caption, int edit, const char* text, bool enabled) {
      QTest::newRow(qPrintable(FieldName(edit))) << QString::fromLatin1(label) << caption << edit
                                                 << QString::fromLatin1(text) << enabled;
    };
    // The captions are UTF-16 literals because Greek letters such as γ and λ do not exist in
    // Latin-1, which is enough for the label names and the default texts.
    row("Label1", u"Entrance cross sectional area   Ain1 (cm2)"_qs, 1, "4.1804", true);
    row("Label2", u"Cavity taper factor   γ (-)"_qs, 2, "0.1", true);
    row("Label3", u"Entrance cavity perimeter   Pein1 (cm)"_qs, 3, "8.5558", true);
    row("Label4", u"Entrance slot length   Lin1 (cm)"_qs, 4, "3.0", true);
    row("Label5", u"End slot length   Lend1 (cm)"_qs, 5, "2.5", true);
    row("Label14", u"Die width   W (cm)"_qs, 6, "66.0", true);
    row("Label15", u"Slot gap   H1 (cm)"_qs, 7, "0.04", true);
    // One of six fields that start disabled: 8, 21, 10, 11, 12 and 16. The import and tab order
    // tests depend on the same set.
    row("Label6", u"Shape factor for viscous friction   λ1 (-)"_qs, 8, "14.6", false);
    row("Label12", u"Shape factor for inertia   α1 (-)"_qs, 9, "1.3", true);
    row("Label8", u"Cross sectional area   A2 (cm2)"_qs, 17, "3.0", true);
    row("Label18", u"Cavity perimeter   Pe2(cm)"_qs, 18, "7.1056", true);
    row("Label19", u"Slot length   L2 (cm)"_qs, 19, "2.5", true);
    row("Label22", u"Slot gap   H2 (cm)"_qs, 20, "0.04", true);
    row("Label23", u"Shape factor for viscous friction   λ2 (-)"_qs, 21, "14.8", false);
    row("Label24", u"Shape factor for inertia   α2 (-)"_qs, 22, "1.3", true);
    row("Label9", u"Reference viscosity   η0 (Pa.s)"_qs, 10, "10.0", false);
    row("Label10", u"Reference shear rate   γ0 (1/s)"_qs, 11, "1.0", false);
    row("Label11", u"Power-law index   n (-)"_qs, 12, "0.5", false);
    row("Label13", u"Critical shear rate   γcr (1/s)"_qs, 16, "50.0", false);
    row("Label16", u"Density   ρ  (g/cm3)"_qs, 13, "1.2", true);
    row("Label7", u"Initial flow rate   Qin (cm3/s)"_qs, 14, "33.0", true);
  }

  void fieldsStartWithTheirDefaults() {
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(int, edit);
    QFETCH(QString, text);
    QFETCH(bool, enabled);

    // Null is checked first, since the comparisons after it use the pointer.
    QLineEdit* edit_ = field(edit);
    QVERIFY(edit_ != nullptr);
    QCOMPARE(edit_->text(), text);
    QCOMPARE(edit_->isEnabled(), enabled);
    QCOMPARE(edit_->size(), QSize(65, 21));
    QCOMPARE(edit_->font().pixelSize(), 11);

    // The label sits on the same row as its field, in the same group box.
    QLabel* label_ = child<QLabel>(label);
    QVERIFY(label_ != nullptr);
    QCOMPARE(label_->text(), caption);
    QCOMPARE(label_->parentWidget(), edit_->parentWidget());
    QCOMPARE(label_->x(), 16);
    // Edit13 sits one pixel lower than its label: the geometry table puts it at y = 81, so its
    // label is expected at y = 80. The other fields share the exact y of their label.
    QCOMPARE(edit_->y(), label_->y() + (edit == 13 ? 1 : 0));
    QCOMPARE(label_->palette().color(QPalette::WindowText), QColor(Qt::black));

    if (!enabled) {
      // Greyed, and never a focus target.
      QVERIFY(edit_->palette().color(QPalette::Disabled, QPalette::Text) !=
              edit_->palette().color(QPalette::Active, QPalette::Text));
      // Qt does not give the focus to a disabled widget, so the request must have no effect.
      edit_->setFocus();
      QVERIFY(!edit_->hasFocus());
    }

    // The window hands this field's text to the calculation as its parameter.
    const int k = int(std::find(std::begin(kFieldOfParameter), std::end(kFieldOfParameter), edit) -
                      std::begin(kFieldOfParameter));
    QCOMPARE(form_->parameterField(k), edit_);
  }

  // Each rectangle is relative to the control's parent and not to the window. Edit15 at (24, 20)
  // therefore lies inside GroupBox4, whose own corner is at (512, 176).
  void windowAndControlGeometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    auto row = [](const char* name, QRect r) { QTest::newRow(name) << QString::fromLatin1(name) << r; };
    row("Panel1", {32, 8, 297, 161});
    row("Image1", {2, 2, 293, 157});
    row("DriveComboBox1", {352, 8, 145, 19});
    row("DirectoryListBox1", {352, 32, 145, 137});
    row("FileListBox1", {512, 8, 185, 161});
    row("BitBtn3", {360, 184, 120, 40});
    row("GroupBox4", {512, 176, 185, 57});
    row("Edit15", {24, 20, 137, 21});
    row("GroupBox6", {8, 184, 337, 233});
    row("GroupBox1", {16, 16, 305, 137});
    row("GroupBox5", {16, 160, 305, 65});
    row("GroupBox7", {360, 240, 337, 185});
    row("GroupBox8", {16, 16, 305, 97});
    row("GroupBox9", {16, 120, 305, 57});
    row("GroupBox3", {8, 424, 337, 113});
    row("GroupBox2", {360, 436, 337, 45});
    row("BitBtn1", {392, 496, 120, 40});
    row("BitBtn2", {560, 496, 120, 40});
    row("Edit1", {224, 16, 65, 21});
    row("Edit22", {224, 32, 65, 21});
    row("Edit16", {256, 64, 65, 21});
    row("Edit13", {256, 81, 65, 21});
    row("Edit14", {256, 16, 65, 21});
  }

  void windowAndControlGeometry() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // Title and window size are checked again with each row, because the positions below only hold
    // for the window at its initial size.
    QCOMPARE(form_->windowTitle(), QStringLiteral("Tarnivel"));
    QCOMPARE(form_->size(), QSize(708, 550));
    QWidget* widget = child(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->geometry(), geometry);
  }

  void captionsFontsAndColours() {
    struct Expect {
      const char* name;
      QString text;
      int pixelSize;
      QPalette::ColorRole role;
      QColor color;
    };
    // The OK and Close buttons are expected in the window's own button colour, read from its
    // palette, so the check does not depend on the desktop theme. The other entries have fixed
    // colours.
    const Expect expected[] = {
        {"BitBtn1", QStringLiteral("OK"), 15, QPalette::ButtonText, form_->palette().color(QPalette::ButtonText)},
        {"BitBtn2", QStringLiteral("Close(&C)"), 15, QPalette::ButtonText,
         form_->palette().color(QPalette::ButtonText)},
        {"BitBtn3", QStringLiteral("Read Data File"), 13, QPalette::ButtonText, Qt::red},
        {"GroupBox6", QStringLiteral("First Zone"), 11, QPalette::WindowText, QColor(128, 0, 0)},
        {"GroupBox1", QStringLiteral("Die Shape"), 11, QPalette::WindowText, Qt::blue},
        {"GroupBox5", QStringLiteral("Shape Factors"), 11, QPalette::WindowText, Qt::blue},
        {"GroupBox7", QStringLiteral("Second Zone"), 11, QPalette::WindowText, QColor(128, 0, 0)},
        {"GroupBox8", QStringLiteral("Die Shape"), 11, QPalette::WindowText, Qt::blue},
        {"GroupBox9", QStringLiteral("Shape Factors"), 11, QPalette::WindowText, Qt::blue},
        {"GroupBox3", QStringLiteral("Material Properties"), 11, QPalette::WindowText, QColor(128, 0, 0)},
        {"GroupBox2", QStringLiteral("Operating Condition"), 11, QPalette::WindowText, QColor(128, 0, 0)},
        {"GroupBox4", QStringLiteral("Save File Name"), 11, QPalette::WindowText, Qt::red},
        {"Edit15", QStringLiteral("Result.txt"), 11, QPalette::Text, Qt::black},
    };
    for (const Expect& e : expected) {
      QWidget* widget = child(QString::fromLatin1(e.name));
      QVERIFY2(widget != nullptr, e.name);
      // A widget matches one of the three casts, and that one supplies the text. A control of
      // another kind leaves it empty and fails the comparison.
      QString text;
      if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
      if (auto* box = qobject_cast<QGroupBox*>(widget)) text = box->title();
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
      QCOMPARE(text, e.text);
      QCOMPARE(widget->font().pixelSize(), e.pixelSize);
      QCOMPARE(widget->palette().color(QPalette::Active, e.role), e.color);
    }
    QVERIFY(child<QPushButton>(QStringLiteral("BitBtn1"))->isDefault());
    QCOMPARE(form_->font().pixelSize(), 11);
    // The family can only be checked where this font file is installed. Elsewhere QFontInfo
    // reports whatever font the system put in its place.
    if (QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) {
      QCOMPARE(QFontInfo(form_->font()).family(), QStringLiteral("Tahoma"));
    }
  }

  void dieSchematic() {
    auto* image = child<QLabel>(QStringLiteral("Image1"));
    QCOMPARE(image->parentWidget(), child(QStringLiteral("Panel1")));
    // Reads the pixmap held by the label, so the test sees the whole drawing, including what the
    // smaller label cuts off.
    const QImage picture = image->pixmap().toImage();
    // The picture is 296 by 159 while the label measures 293 by 157, so 3 columns and 2 rows are
    // not visible. That is why alignment and scaling are checked at the end: scaling or centring
    // would shift or distort the drawing.
    QCOMPARE(picture.size(), QSize(296, 159));
    QCOMPARE(picture.pixelColor(0, 0), QColor(255, 255, 185));
    QCOMPARE(picture.pixelColor(295, 158), QColor(255, 255, 185));
    int orange = 0, black = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        // Orange has to match exactly, whereas black accepts any pixel with all three channels
        // below 60, which also counts the dark shades at the edges of lines.
        if (c == QColor(255, 102, 0)) ++orange;
        if (c.red() < 60 && c.green() < 60 && c.blue() < 60) ++black;
      }
    }
    // Arrows and outline both drawn, neither flooding the picture.
    QVERIFY2(orange > 300 && orange < 5000, qPrintable(QString::number(orange)));
    QVERIFY2(black > 500 && black < 10000, qPrintable(QString::number(black)));
    QCOMPARE(image->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QVERIFY(!image->hasScaledContents());
  }

  void resizingWidensOnlyFileListAndSaveBox() {
    // Geometry of every descendant before the resize, as the reference for the loop below.
    QHash<QWidget*, QRect> before;
    for (QWidget* w : form_->findChildren<QWidget*>()) before.insert(w, w->geometry());

    form_->resize(808, 620);
    // The window system may apply a resize later, so the size is polled until it arrives.
    QTRY_COMPARE(form_->size(), QSize(808, 620));
    // The window grows by 100 and these three grow with it: 185 to 285 for the list and the box,
    // 137 to 237 for the field inside the box. The right margin stays the same: 708 - 512 - 185 =
    // 11, and 808 - 512 - 285 = 11. The 70 extra pixels of height change no control.
    QCOMPARE(child(QStringLiteral("FileListBox1"))->geometry(), QRect(512, 8, 285, 161));
    QCOMPARE(child(QStringLiteral("GroupBox4"))->geometry(), QRect(512, 176, 285, 57));
    QCOMPARE(child(QStringLiteral("Edit15"))->geometry(), QRect(24, 20, 237, 21));
    const QSet<QString> stretching{QStringLiteral("FileListBox1"), QStringLiteral("GroupBox4"),
                                   QStringLiteral("Edit15")};
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
      QWidget* w = it.key();
      // The window's own controls; Qt's internals of the list views follow
      // their own widths.
      const QString name = w->objectName();
      if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || stretching.contains(name)) continue;
      QVERIFY2(w->geometry() == it.value(), qPrintable(name));
    }

    // Going back to the first size must restore the first widths, so the stretching may not
    // accumulate over several resizes.
    form_->resize(708, 550);
    QTRY_COMPARE(form_->size(), QSize(708, 550));
    QCOMPARE(child(QStringLiteral("FileListBox1"))->width(), 185);
    QCOMPARE(child(QStringLiteral("GroupBox4"))->width(), 185);
    QCOMPARE(child(QStringLiteral("Edit15"))->width(), 137);
  }

  // -------------------------------------------------------------- keyboard

  void tabVisitsEnabledFieldsInOrder() {
    // Keyboard focus exists only in an active window; without this wait focusWidget() could be
    // null or belong to another window.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    field(1)->setFocus();
    QCOMPARE(QApplication::focusWidget(), field(1));

    QStringList visited;
    // Sixteen steps make one full round: 15 enabled parameter fields plus Edit15. Starting from
    // Edit1, the last step has to return to Edit1, which also shows that buttons, lists and
    // disabled fields are not stops.
    for (int i = 0; i < 16; ++i) {
      // The key goes to whichever widget has the focus now, so each step continues from the result
      // of the one before.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    const QStringList expected{"Edit2",  "Edit3",  "Edit4",  "Edit5",  "Edit6",  "Edit7",  "Edit9",  "Edit17",
                               "Edit18", "Edit19", "Edit20", "Edit22", "Edit13", "Edit14", "Edit15", "Edit1"};
    QCOMPARE(visited, expected);

    // From Edit1 the backward step wraps round to Edit15, the last stop of the forward order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Edit15"));
  }

  void enterInAFieldRunsTheCalculation() {
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    field(18)->setFocus();
    // The key is sent to a field and not to the button. The calculation can start from there
    // because OK is the window's default button, which captionsFontsAndColours() checks.
    const QList<SeenDialog> shown = Watch([this] { QTest::keyClick(field(18), Qt::Key_Return); });
    QCOMPARE(Kinds(shown), QStringList{kFinishForm});
    QCOMPARE(Lines(ReadAll(QStringLiteral("Result.txt"))).size(), 236);
  }

  void closeButtonAltCAndCloseBoxCloseTheWindow_data() {
    QTest::addColumn<int>("way");
    // The numbers are the cases of the switch in the test; any value other than 0 and 1 takes the
    // close() branch.
    QTest::newRow("Close button") << 0;
    QTest::newRow("Alt+C") << 1;
    QTest::newRow("close box") << 2;
  }

  void closeButtonAltCAndCloseBoxCloseTheWindow() {
    QFETCH(int, way);
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    field(4)->setFocus();
    switch (way) {
      case 0:
        QTest::mouseClick(child<QPushButton>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        break;
      case 1:
        // The shortcut comes from the "&C" in the button's caption "Close(&C)". It is sent to the
        // focused field, so it also has to work while a text field has the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
        break;
      default:
        QVERIFY(form_->close());
        break;
    }
    // Polled, because the window may disappear only after further events have been processed.
    QTRY_VERIFY(!form_->isVisible());
    QVERIFY(!QFile::exists(QStringLiteral("Result.txt")));  // nothing saved on the way out
  }

  // ------------------------------------------------------------ calculation

  void okWithDefaultsWritesTheReportAndShowsCompletion() {
    const QList<SeenDialog> shown = pressOk();
    QCOMPARE(Kinds(shown), QStringList{kFinishForm});
    QCOMPARE(shown.constFirst().title, QStringLiteral("Finsh"));

    const QByteArray report = ReadAll(QDir(here()).filePath(QStringLiteral("Result.txt")));
    const QList<QByteArray> lines = Lines(report);
    QCOMPARE(lines.size(), 236);
    // Lines() splits at '\n' and leaves '\r' in place, so this proves a CRLF ending on each line.
    for (const QByteArray& line : lines) QVERIFY(line.endsWith('\r'));
    QCOMPARE(lines[1], QByteArray("[INPUT DATA]\r"));
    // The parameters begin at index 2 of the report, so index 7 holds the sixth one, the die
    // width. Its field text "66.0" is printed with two decimals.
    QVERIFY(lines[7].endsWith("=  66.00\r"));
    // The reference gets a folder of its own, so that writing it cannot replace the window's
    // Result.txt, while both files keep the same plain name.
    QDir().mkdir(QStringLiteral("reference"));
    QCOMPARE(report, ReferenceReport(tarnivel::FieldTexts::Defaults(), QStringLiteral("reference/Result.txt")));
    // The file list has to show the new file without any action by the user, and exactly once.
    QVERIFY(child<QListWidget>(QStringLiteral("FileListBox1"))
                ->findItems(QStringLiteral("Result.txt"), Qt::MatchExactly)
                .size() == 1);

    // Again: the file is emptied and written anew, not appended to.
    QVERIFY(WriteFile(QStringLiteral("Result.txt"), QByteArray(100000, 'x')));
    const QList<SeenDialog> shownAgain = pressOk();
    QCOMPARE(Kinds(shownAgain), QStringList{kFinishForm});
    QCOMPARE(ReadAll(QStringLiteral("Result.txt")), report);
  }

  void everyFieldReachesItsParameter() {
    // Distinct texts in every enabled field (a case that still converges);
    // a field wired to the wrong parameter shows up in the report.
    const char* texts[tarnivel::kParameterCount] = {"4.2",  "0.12", "8.6", "3.1",  "2.4", "65.0", "0.041",
                                                    "14.6", "1.25", "3.1", "7.2",  "2.6", "0.039", "14.8",
                                                    "1.35", "10.0", "1.0", "0.5",  "50.0", "1.1",  "30.0"};
    tarnivel::FieldTexts expected;
    for (int k = 0; k < tarnivel::kParameterCount; ++k) {
      // Stored for disabled fields as well, so that the reference calculation gets a complete set
      // of parameters.
      expected.parameters[k] = texts[k];
      QLineEdit* edit = field(kFieldOfParameter[k]);
      if (edit->isEnabled()) edit->setText(QString::fromLatin1(texts[k]));
    }
    // A name with a blank is taken as it is.
    field(15)->setText(QStringLiteral("case 1.txt"));

    const QList<SeenDialog> shown = pressOk();
    QCOMPARE(Kinds(shown), QStringList{kFinishForm});
    QDir().mkdir(QStringLiteral("reference"));
    const QByteArray report = ReadAll(QStringLiteral("case 1.txt"));
    QCOMPARE(Lines(report).size(), 236);
    QCOMPARE(report, ReferenceReport(expected, QStringLiteral("reference/case 1.txt")));
    // The edited name has to replace the default one; no second file may appear under the old
    // name.
    QVERIFY(!QFile::exists(QStringLiteral("Result.txt")));
  }

  void badFieldShowsConversionErrorAndKeepsTheReport_data() {
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("text");
    QTest::newRow("first field emptied") << 1 << QString();
    QTest::newRow("Qin emptied") << 14 << QString();
    QTest::newRow("letters in H2") << 20 << QStringLiteral("abc");
    QTest::newRow("tab in Rho") << 13 << QStringLiteral("\t1.2");
    // The message quotes the whole text: a NUL byte does not end it.
    QTest::newRow("NUL in Qin") << 14 << QString::fromUtf8("33\0x", 4);
  }

  void badFieldShowsConversionErrorAndKeepsTheReport() {
    QFETCH(int, edit);
    QFETCH(QString, text);
    {
      const QList<SeenDialog> shown = pressOk();
      QCOMPARE(Kinds(shown), QStringList{kFinishForm});
    }
    const QByteArray earlier = ReadAll(QStringLiteral("Result.txt"));
    QCOMPARE(Lines(earlier).size(), 236);

    field(edit)->setText(text);
    const QList<SeenDialog> shown = pressOk();
    // A single message box also means that no completion dialog followed the error.
    QCOMPARE(Kinds(shown), QStringList{kMessageBox});
    const auto& box = shown.constFirst();
    QCOMPARE(box.icon, QMessageBox::Critical);
    // The text is quoted unchanged. An emptied field gives two quotes with nothing between them.
    QCOMPARE(box.text, QStringLiteral("'") + text + QStringLiteral("' is not a valid floating point value"));
    // The bytes must be the same as before, so a bad text has to be noticed before the result file
    // is opened for writing and thereby emptied.
    QCOMPARE(ReadAll(QStringLiteral("Result.txt")), earlier);
    QVERIFY(form_->isVisible());
  }

  void unopenableResultFileSaysFileCanNotOpenOnce_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("missing folder") << QStringLiteral("no-such-folder/Result.txt");
    QTest::newRow("empty name") << QString();
  }

  void unopenableResultFileSaysFileCanNotOpenOnce() {
    QFETCH(QString, name);
    field(15)->setText(name);
    const QList<SeenDialog> shown = pressOk();
    QCOMPARE(Kinds(shown), QStringList{kMessageBox});
    QCOMPARE(shown.constFirst().text, QStringLiteral("File can not open!"));
    QCOMPARE(shown.constFirst().icon, QMessageBox::NoIcon);
    QCOMPARE(shown.constFirst().buttons.size(), 1);
    // The failure may leave nothing behind, neither an empty file nor the missing folder.
    QVERIFY(QDir(here()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  }

  void solverFailuresEndTheCommandAfterTheInputSection_data() {
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("restore");
    // Only the sign of the default slot gap 0.04 in Edit20 is changed. The restore column holds
    // the default text, which the test puts back for its second calculation.
    QTest::newRow("does not converge")
        << 20 << QStringLiteral("-0.04") << QStringLiteral("Sorry, this case does not converge.")
        << int(QMessageBox::NoIcon) << QStringLiteral("0.04");
    // A fault outside the guarded leak evaluations: error box, program goes on.
    QTest::newRow("floating-point fault") << 7 << QStringLiteral("-66") << QString() << int(QMessageBox::Critical)
                                          << QStringLiteral("0.04");
  }

  void solverFailuresEndTheCommandAfterTheInputSection() {
    QFETCH(int, edit);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, icon);
    QFETCH(QString, restore);
    field(edit)->setText(text);
    const QList<SeenDialog> shown = pressOk();
    QCOMPARE(Kinds(shown), QStringList{kMessageBox});
    QCOMPARE(int(shown.constFirst().icon), icon);
    if (!message.isEmpty()) QCOMPARE(shown.constFirst().text, message);
    QVERIFY(!shown.constFirst().text.isEmpty());
    // The report stops after the input section: two lines at the top plus 21 parameters make 23,
    // against 236 for a complete report.
    QCOMPARE(Lines(ReadAll(QStringLiteral("Result.txt"))).size(), 23);
    QVERIFY(form_->isVisible());

    // The window still works: the next calculation completes.
    field(edit)->setText(restore);
    // Completing now shows that the failed calculation left nothing behind that disturbs the next
    // one.
    const QList<SeenDialog> shownNext = pressOk();
    QCOMPARE(Kinds(shownNext), QStringList{kFinishForm});
  }

  // ---------------------------------------------------------- folder lists

  void openingAFolderMakesItTheCurrentDirectory() {
    QVERIFY(QDir().mkpath(QStringLiteral("cases/one")));
    QVERIFY(WriteFile(QStringLiteral("cases/b.txt"), "b"));
    QVERIFY(WriteFile(QStringLiteral("cases/A.dat"), "a"));
    QVERIFY(WriteFile(QStringLiteral("top.txt"), "t"));
    // A window opened now lists what is there.
    form_ = std::make_unique<TForm1>();
    form_->setFinishForm(finish_.get());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    auto* dirs = child<tarnivel::TDirectoryListBox>(QStringLiteral("DirectoryListBox1"));
    auto* files = child<QListWidget>(QStringLiteral("FileListBox1"));

    // At start the lists show the start-up directory.
    QCOMPARE(dirs->directory(), here());
    // The selected entry shows only the last part of the path, which is the name of the temporary
    // folder.
    QCOMPARE(dirs->currentItem()->text(), QFileInfo(here()).fileName());
    // Only files of the folder itself are listed; the subfolder "cases" belongs to the directory
    // list.
    QCOMPARE(files->count(), 1);
    QCOMPARE(files->item(0)->text(), QStringLiteral("top.txt"));

    const auto openByDoubleClick = [dirs](const QString& name) {
      const QList<QListWidgetItem*> items = dirs->findItems(name, Qt::MatchExactly);
      QVERIFY(!items.isEmpty());
      // The list also holds the folders on the path above the open one. If a name occurs more than
      // once, the last match is taken, which is the lowest in the list.
      const QPoint at = dirs->visualItemRect(items.constLast()).center();
      // What a platform delivers for a double-click.
      QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, at);
      QTest::mousePress(dirs->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseRelease(dirs->viewport(), Qt::LeftButton, {}, at);
    };
    openByDoubleClick(QStringLiteral("cases"));
    const QString cases = QDir(here()).filePath(QStringLiteral("cases"));
    // Opening a folder has to change the directory of the process as well as the display, since
    // plain file names are resolved against it.
    QCOMPARE(QDir::currentPath(), cases);
    QCOMPARE(dirs->directory(), cases);
    QStringList listed;
    for (int i = 0; i < files->count(); ++i) listed << files->item(i)->text();
    // "top.txt" must be gone, and the subfolder "one" may not appear among the files.
    QCOMPARE(listed, (QStringList{"A.dat", "b.txt"}));
    QVERIFY(!dirs->findItems(QStringLiteral("one"), Qt::MatchExactly).isEmpty());

    // Selecting a file changes nothing.
    const QStringList fieldsBefore = allFieldTexts();
    // Row 1 is "b.txt". In particular the result file name in Edit15 must not take over the
    // selected name.
    files->setCurrentRow(1);
    QCOMPARE(allFieldTexts(), fieldsBefore);

    // A plain result file name lands in the opened folder.
    const QList<SeenDialog> shown = pressOk();
    QCOMPARE(Kinds(shown), QStringList{kFinishForm});
    QVERIFY(QFile::exists(QDir(cases).filePath(QStringLiteral("Result.txt"))));
    QVERIFY(!QFile::exists(QDir(here()).filePath(QStringLiteral("Result.txt"))));

    // And back up through the path shown above the open folder.
    openByDoubleClick(QFileInfo(here()).fileName());
    QCOMPARE(QDir::currentPath(), here());
  }

  void driveSelectorFollowsAndLeadsTheDirectoryList() {
    auto* drives = child<tarnivel::TDriveComboBox>(QStringLiteral("DriveComboBox1"));
    auto* dirs = child<tarnivel::TDirectoryListBox>(QStringLiteral("DirectoryListBox1"));
    // Root of the volume that holds the temporary folder; this depends on the machine, so it is
    // asked for and not written down.
    const QString volume = QStorageInfo(here()).rootPath();
    QCOMPARE(drives->drive(), volume);

    QVERIFY(QDir().mkpath(QStringLiteral("sub")));
    const QString sub = QDir(here()).filePath(QStringLiteral("sub"));
    QVERIFY(dirs->openFolder(sub));
    // Something else moves the process elsewhere; choosing the volume brings
    // back the folder last open on it and makes it current again.
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    // Sent directly, because choosing the entry that is already current does not change the index.
    // The selector therefore has to react to activated() and not just to an index change.
    emit drives->activated(drives->currentIndex());
    QCOMPARE(QDir::currentPath(), sub);
    QCOMPARE(dirs->directory(), sub);
    QCOMPARE(drives->drive(), volume);
  }

  // ---------------------------------------------------------------- import

  void importingReportLinesSetsTheEnabledFields() {
    // A report of another case, with other values in the disabled
    // parameters too: those lines are read but not applied.
    tarnivel::FieldTexts other;
    // Each value differs from its default, so a field that was skipped by the import would still
    // show its old text.
    const char* texts[tarnivel::kParameterCount] = {"5",   "0.2", "9",  "3.5", "2",    "70",  "0.05",
                                                    "15",  "1.4", "4",  "8",   "3",    "0.03", "15.5",
                                                    "1.1", "12",  "2",  "0.6", "40",   "0.9", "25"};
    for (int k = 0; k < tarnivel::kParameterCount; ++k) other.parameters[k] = texts[k];
    QDir().mkdir(QStringLiteral("other"));
    const QList<QByteArray> report = Lines(ReferenceReport(other, QStringLiteral("other/Result.txt")));
    // Guards the indexing below, which reads up to report[22]; a failed reference calculation
    // would give fewer lines.
    QVERIFY(report.size() >= 23);
    QByteArray data;
    // Indexes 2 to 22 are the 21 parameter lines. Lines() removed the '\n' and kept the '\r', so
    // adding '\n' restores the original line ending.
    for (int line = 2; line < 23; ++line) data += report[line] + '\n';
    // Contains no "=", so it would be rejected if the import treated it as data.
    data += "Lines after the 21st are comments.\r\n";
    QVERIFY(WriteFile(QStringLiteral("other/case.txt"), data));

    const QString result = field(15)->text();
    const auto seen = runImport(QDir(here()).filePath(QStringLiteral("other/case.txt")));
    QCOMPARE(seen.size(), 1);  // the file dialog, no message
    QCOMPARE(seen[0].className, kFileDialog);

    // The printed values, as the report formats them; disabled fields keep
    // their texts.
    const QHash<int, QString> expected{
        {1, "5.0000"},  {2, "0.2000"}, {3, "9.0000"},  {4, "3.50"},   {5, "2.00"},  {6, "70.00"},
        {7, "0.0500"},  {8, "14.6"},   {9, "1.400"},   {17, "4.0000"}, {18, "8.0000"}, {19, "3.00"},
        {20, "0.0300"}, {21, "14.8"},  {22, "1.100"},  {10, "10.0"},  {11, "1.0"},  {12, "0.5"},
        {16, "50.0"},   {13, "0.900"}, {14, "25.00"},
    };
    // Goes through the fields in no particular order, which does not matter because each check
    // stands alone.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) QCOMPARE(field(it.key())->text(), it.value());
    QCOMPARE(field(15)->text(), result);
    QVERIFY(!QFile::exists(QStringLiteral("Result.txt")));  // nothing calculated
  }

  void fileDialogStartsInTheListedFolder() {
    QVERIFY(QDir().mkpath(QStringLiteral("data")));
    const QString data = QDir(here()).filePath(QStringLiteral("data"));
    auto* dirs = child<tarnivel::TDirectoryListBox>(QStringLiteral("DirectoryListBox1"));
    QVERIFY(dirs->openFolder(data));

    QString shownFolder;
    QStringList filters;
    // Starts with a value that the final check rejects, so the test cannot pass if the handler was
    // never called.
    QFileDialog::FileMode mode = QFileDialog::Directory;
    // The settings are copied out while the dialog is open, since it may no longer exist after the
    // click returns. Capturing by reference works because the variables are declared before the
    // watcher and outlive it.
    ModalWatcher watcher([&](QFileDialog* dialog) {
      // Made canonical to be comparable with a path built from here().
      shownFolder = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
      filters = dialog->nameFilters();
      mode = dialog->fileMode();
      dialog->reject();
    });
    QTest::mouseClick(child<QPushButton>(QStringLiteral("BitBtn3")), Qt::LeftButton);
    QCOMPARE(shownFolder, data);
    QCOMPARE(filters, QStringList{QStringLiteral("Text File (*.txt)")});
    QCOMPARE(mode, QFileDialog::AnyFile);  // a typed name need not exist
  }

  void importFailuresChangeNoField_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    // Nineteen lines that are correct by themselves. In the two file format rows the fault comes
    // only after them, so an import that filled the fields while reading would already have
    // changed some before noticing it.
    QByteArray good19;
    for (int k = 1; k <= 19; ++k) good19 += "value " + QByteArray::number(k) + " = " + QByteArray::number(k) + "\r\n";
    QTest::newRow("cancelled") << QString() << QByteArray() << QStringLiteral("Select one data file! Please try again.");
    QTest::newRow("no such file") << QStringLiteral("missing.txt") << QByteArray()
                                  << QStringLiteral("Data file can not open!");
    // The file has 21 lines, but the 20th has no "=" and so no value can be taken from it.
    QTest::newRow("20th line without =") << QStringLiteral("bad20.txt") << good19 + "Rho 1.3\r\nQin = 20\r\n"
                                         << QStringLiteral("\"%1\" is not a correct data file!");
    // 19 + 1 = 20 correct lines, one fewer than the 21 parameters.
    QTest::newRow("only 20 lines") << QStringLiteral("short.txt") << good19 + "Rho = 1.3\n"
                                   << QStringLiteral("\"%1\" is not a correct data file!");
  }

  void importFailuresChangeNoField() {
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // The rows "cancelled" and "no such file" have no content, so no file is created for them.
    if (!content.isEmpty()) QVERIFY(WriteFile(file, content));
    // An empty name has to stay an empty path, because runImport() takes that as the order to
    // cancel; joined with the folder it would become a real path.
    const QString path = file.isEmpty() ? QString() : QDir(here()).filePath(file);
    const QStringList before = allFieldTexts();

    const auto seen = runImport(path);
    // First the file dialog, then one message. Cancelling also leads to a message.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].className, kFileDialog);
    QCOMPARE(seen[1].className, kMessageBox);
    // Where the message has a placeholder, it must show the full path as it was typed into the
    // dialog.
    QCOMPARE(seen[1].text, message.contains(QLatin1String("%1")) ? message.arg(path) : message);
    QCOMPARE(allFieldTexts(), before);
  }

  void importedTextsAreCheckedOnlyByTheCalculation() {
    // "Qin =" with nothing after it empties the field; the import accepts it
    // and the next calculation reports the empty text.
    QByteArray data;
    // The field ends up with "1.5": the blank before the value and the unit behind it are not
    // taken over.
    for (int k = 1; k <= 20; ++k) data += "p" + QByteArray::number(k) + " = 1.5 cm\r\n";
    data += "Qin =\r\n";
    QVERIFY(WriteFile(QStringLiteral("empty-qin.txt"), data));
    const auto seen = runImport(QDir(here()).filePath(QStringLiteral("empty-qin.txt")));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(field(14)->text(), QString());
    QCOMPARE(field(1)->text(), QStringLiteral("1.5"));
    // Disabled, so its line in the file was read but the default text stays.
    QCOMPARE(field(8)->text(), QStringLiteral("14.6"));

    const QList<SeenDialog> shown = pressOk();
    QCOMPARE(Kinds(shown), QStringList{kMessageBox});
    // Critical is the icon of the conversion error; the message for a file that cannot be opened
    // has none.
    QCOMPARE(shown.constFirst().icon, QMessageBox::Critical);
    QVERIFY(!QFile::exists(QStringLiteral("Result.txt")));
  }

  // ------------------------------------------------------ completion dialog

  void completionDialogLayout() {
    // Checked directly and without being shown, so these values hold from construction.
    TFinishForm& dialog = *finish_;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Finsh"));
    QCOMPARE(dialog.size(), QSize(334, 205));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());  // fixed size
    QVERIFY(!(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);

    struct Expect {
      const char* name;
      QString text;
      QPoint at;
      int pixelSize;
      QColor color;
    };
    const Expect labels[] = {
        {"Label1", QStringLiteral("Calculation is successfully finished !"), {26, 16}, 15, Qt::blue},
        {"Label4", QStringLiteral("Quellmark (Ver. 1.0)"), {38, 80}, 13, Qt::red},
        {"Label3", QStringLiteral("Copyright (C) Tarnivel"), {123, 111}, 13, Qt::black},
        {"Label2", QStringLiteral("2008.6.30"), {129, 133}, 13, Qt::black},
    };
    for (const Expect& e : labels) {
      auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(e.name));
      QVERIFY2(label != nullptr, e.name);
      QCOMPARE(label->text(), e.text);
      // Positions are relative to the parent. For Label1 that is Panel1, as checked below, so (26,
      // 16) lies inside the panel.
      QCOMPARE(label->pos(), e.at);
      QCOMPARE(label->font().pixelSize(), e.pixelSize);
      QCOMPARE(label->palette().color(QPalette::WindowText), e.color);
      QVERIFY(label->width() >= label->sizeHint().width());  // sized to its text
    }
    auto* panel = dialog.findChild<QWidget*>(QStringLiteral("Panel1"));
    QCOMPARE(panel->geometry(), QRect(24, 16, 289, 49));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Label1"))->parentWidget(), panel);
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    QCOMPARE(ok->geometry(), QRect(120, 159, 81, 34));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
  }

  void completionDialogClosesEveryWayAndIsCentred_data() {
    QTest::addColumn<int>("way");
    // Stored as int so that the table needs no registered type for the enum; the test converts it
    // back.
    QTest::newRow("OK button") << int(ModalWatcher::FinishClose::OkButton);
    QTest::newRow("Enter") << int(ModalWatcher::FinishClose::EnterKey);
    QTest::newRow("close box") << int(ModalWatcher::FinishClose::CloseBox);
  }

  void completionDialogClosesEveryWayAndIsCentred() {
    QFETCH(int, way);
    // The second round shows that closing the dialog in this way only hides it and leaves it
    // usable.
    for (int run = 0; run < 2; ++run) {  // the one dialog is shown again each time
      const QList<SeenDialog> shown = pressOk(ModalWatcher::FinishClose(way));
      QCOMPARE(Kinds(shown), QStringList{kFinishForm});
      // Separates a dialog that closed in the requested way from one that ended by other means.
      QVERIFY(shown.constFirst().closedAsAsked);
      QVERIFY(!finish_->isVisible());
      // The available area leaves out space reserved by the desktop, such as a task bar, so its
      // centre can differ from that of the whole screen.
      const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
      // Uses the geometry that the watcher recorded, because the dialog is hidden again by now.
      const QPoint offCentre = shown.constFirst().geometry.center() - screen.center();
      // Within the few pixels a window frame may add.
      QVERIFY2(std::abs(offCentre.x()) <= 3 && std::abs(offCentre.y()) <= 3,
               qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    }
  }
};

// Supplies main() with a QApplication, which widgets need before they can be created. The moc file
// is included below because a class with Q_OBJECT that is defined in a .cpp file needs its
// generated code in the same translation unit.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
