// The main window's layout: every control where its table puts it, with its
// caption, font and colour; the group box frames around their rows; the
// window's minimum size; the face of the Greek letters.
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <algorithm>

#include "MainWindowFixture.h"
#include "ui/Fonts.h"
#include "ui/GroupBox.h"

using namespace tarnivel::test;

// Compares the freshly opened main window with tables of expected texts, positions, fonts and
// colours, then resizes it and examines what it paints. The fixture opens new windows for each
// test and each table row, so a resize in one test cannot reach another. Positions are checked
// through widget geometry; the schematic, the group box frames and the Greek letters are checked
// through pixels or glyph runs, because geometry says nothing about what is drawn.
class MainWindowLayoutTest : public MainWindowFixture {
  Q_OBJECT

 private slots:
  void fieldsStartWithTheirDefaults_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    // Rows are named after their field, so a failure reads as "Edit17". The caption comes as a
    // QString because it can hold Greek letters; the other two strings are plain ASCII, which
    // fromLatin1() keeps as it is.
    auto row = [](const char* label, const QString& caption, int edit, const char* text, bool enabled) {
      QTest::newRow(qPrintable(FieldName(edit)))
          << QString::fromLatin1(label) << caption << edit << QString::fromLatin1(text) << enabled;
    };
    row("Label1", u"Entrance cross sectional area   Ain1 (cm2)"_qs, 1, "4.1804", true);
    row("Label2", u"Cavity taper factor   γ (-)"_qs, 2, "0.1", true);
    row("Label3", u"Entrance cavity perimeter   Pein1 (cm)"_qs, 3, "8.5558", true);
    row("Label4", u"Entrance slot length   Lin1 (cm)"_qs, 4, "3.0", true);
    row("Label5", u"End slot length   Lend1 (cm)"_qs, 5, "2.5", true);
    row("Label14", u"Die width   W (cm)"_qs, 6, "66.0", true);
    row("Label15", u"Slot gap   H1 (cm)"_qs, 7, "0.04", true);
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

  // Takes one row at a time and checks the field, its label and the parameter it stands for.
  // Edit15, the result file name, has no row because it is no parameter.
  void fieldsStartWithTheirDefaults() {
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(int, edit);
    QFETCH(QString, text);
    QFETCH(bool, enabled);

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
    // Edit13 is the one field set a pixel lower than its label: it is at y 81, so its label is
    // expected at 80.
    QCOMPARE(edit_->y(), label_->y() + (edit == 13 ? 1 : 0));
    QCOMPARE(label_->palette().color(QPalette::WindowText), QColor(Qt::black));

    if (!enabled) {
      // Greyed, and never a focus target.
      QVERIFY(edit_->palette().color(QPalette::Disabled, QPalette::Text) !=
              edit_->palette().color(QPalette::Active, QPalette::Text));
      // Qt gives no focus to a disabled widget, so this request must have no effect.
      edit_->setFocus();
      QVERIFY(!edit_->hasFocus());
    }

    // The window hands this field's text to the calculation as its parameter.
    const int k = int(std::find(std::begin(kFieldOfParameter), std::end(kFieldOfParameter), edit) -
                      std::begin(kFieldOfParameter));
    QCOMPARE(form_->parameterField(k), edit_);
  }

  // Each rectangle is x, y, width and height relative to the widget's parent, not to the window.
  // Image1 at (2, 2) lies in Panel1 at (32, 8), so it appears at (34, 10) in the window. Moving a
  // box therefore changes its own row but none of the rows of the controls inside it.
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
    // The OK and Close colours are read from the window's palette, so these two buttons must keep
    // the default colour whatever the desktop's theme is. The other rows give fixed colours.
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
      // Stays empty for a widget that is none of the three kinds below, so an entry of another
      // kind with a text would fail the comparison.
      QString text;
      if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
      if (auto* box = qobject_cast<QGroupBox*>(widget)) text = box->title();
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
      QCOMPARE(text, e.text);
      QCOMPARE(widget->font().pixelSize(), e.pixelSize);
      // Asks for the Active group by name, so the result does not depend on whether the window has
      // the focus at this moment.
      QCOMPARE(widget->palette().color(QPalette::Active, e.role), e.color);
    }
    QVERIFY(child<QPushButton>(QStringLiteral("BitBtn1"))->isDefault());
    QCOMPARE(form_->font().pixelSize(), 11);
    // The family can only be checked where this font file is installed. QFontInfo reports the face
    // really in use, whereas QFont would only repeat the name asked for.
    if (QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) {
      QCOMPARE(QFontInfo(form_->font()).family(), QStringLiteral("Tahoma"));
    }
  }

  void dieSchematic() {
    auto* image = child<QLabel>(QStringLiteral("Image1"));
    QCOMPARE(image->parentWidget(), child(QStringLiteral("Panel1")));
    const QImage picture = image->pixmap().toImage();
    QCOMPARE(picture.size(), QSize(296, 159));
    QCOMPARE(picture.pixelColor(0, 0), QColor(255, 255, 185));
    QCOMPARE(picture.pixelColor(295, 158), QColor(255, 255, 185));
    // The two counts cannot overlap: this orange has a red value of 255, and black needs all three
    // channels below 60. Orange must match exactly, while black leaves room for dark shades at the
    // edges of lines.
    int orange = 0, black = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (c == QColor(255, 102, 0)) ++orange;
        if (c.red() < 60 && c.green() < 60 && c.blue() < 60) ++black;
      }
    }
    // Arrows and outline both drawn, neither flooding the picture.
    QVERIFY2(orange > 300 && orange < 5000, qPrintable(QString::number(orange)));
    QVERIFY2(black > 500 && black < 10000, qPrintable(QString::number(black)));
    // The picture is 296 by 159 and its label 293 by 157. Aligned to the top left and unscaled, it
    // loses up to three columns on the right and two rows at the bottom instead of being shrunk.
    QCOMPARE(image->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QVERIFY(!image->hasScaledContents());
  }

  void resizingWidensOnlyFileListAndSaveBox() {
    // Holds all descendants, nested ones included, so a control that moves inside a group box is
    // noticed as well.
    QHash<QWidget*, QRect> before;
    for (QWidget* w : form_->findChildren<QWidget*>()) before.insert(w, w->geometry());

    // The window grows by 100 in width and 70 in height. The three stretching controls take the
    // whole 100, such as 185 to 285 for the file list, and nothing takes the extra height.
    form_->resize(808, 620);
    QTRY_COMPARE(form_->size(), QSize(808, 620));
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

    // Going back must restore the first widths exactly, so the stretching may not build up an
    // error from one resize to the next.
    form_->resize(708, 550);
    QTRY_COMPARE(form_->size(), QSize(708, 550));
    QCOMPARE(child(QStringLiteral("FileListBox1"))->width(), 185);
    QCOMPARE(child(QStringLiteral("GroupBox4"))->width(), 185);
    QCOMPARE(child(QStringLiteral("Edit15"))->width(), 137);
  }

  void windowCannotShrinkBelowItsDesignedSize() {
    QCOMPARE(form_->minimumSize(), QSize(708, 550));
    // resize() itself limits the size to the minimum, so the result can be compared at once,
    // without waiting.
    form_->resize(100, 100);
    QCOMPARE(form_->size(), QSize(708, 550));
    for (QPushButton* button : {form_->okButton(), form_->closeButton()}) {
      QVERIFY(form_->rect().contains(button->geometry()));
    }
  }

  // The frame's top line runs through the caption's middle, so the first
  // row, 16 pixels down, sits inside the frame: the line neither crosses the
  // labels nor the nested boxes' captions.
  void groupBoxFramesHoldTheirFirstRow() {
    const QList<tarnivel::TGroupBox*> boxes = form_->findChildren<tarnivel::TGroupBox*>();
    // GroupBox1 to GroupBox9; the search is recursive and so finds the boxes nested in the two
    // zones.
    QCOMPARE(boxes.size(), 9);
    for (tarnivel::TGroupBox* box : boxes) {
      const QString name = box->objectName();
      // Starts at the box's height, so a box without any child control fails the first check below
      // instead of passing unnoticed.
      int firstRowTop = box->height();
      // Only direct children count, because the y of a deeper control is relative to its own box.
      // For GroupBox6 the first row is the nested GroupBox1 at y 16.
      for (QWidget* control : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        firstRowTop = std::min(firstRowTop, control->y());
      }
      QVERIFY2(firstRowTop < box->height(), qPrintable(name));
      const QRect frame = box->frameRect();
      const QRect caption = box->captionRect();
      QVERIFY2(caption.top() <= frame.top() && frame.top() <= caption.bottom(), qPrintable(name));
      QVERIFY2(caption.bottom() < firstRowTop, qPrintable(name));
      // The groove is two lines thick; the row starts below both.
      QVERIFY2(frame.top() + 2 <= firstRowTop, qPrintable(name));
      // QRect::bottom() is the last row inside the rectangle, so in GroupBox4, 57 high, the frame
      // has to end at row 56.
      QCOMPARE(frame.bottom(), box->height() - 1);

      // The drawing follows: down the right side, the first pixel that is not
      // background is the frame's top line.
      const QImage image = box->grab().toImage();
      // Four pixels in from the right edge, the column is clear of the frame's right side and
      // meets the top line alone. Image pixels are used as widget coordinates, which holds at a
      // device pixel ratio of 1.
      const int x = image.width() - 4;
      // Row 0 serves as the background sample, so the frame's line must not lie there. If no other
      // colour follows, the loop stops at the image's height and the comparison fails.
      const QColor background = image.pixelColor(x, 0);
      int lineTop = 0;
      while (lineTop < image.height() && image.pixelColor(x, lineTop) == background) ++lineTop;
      QVERIFY2(lineTop == frame.top(), qPrintable(QStringLiteral("%1: line at %2").arg(name).arg(lineTop)));
      // The caption breaks the line: no line pixels under the caption's middle.
      QCOMPARE(image.pixelColor(caption.left() + 1, frame.top()), background);
    }
  }

  void greekLettersComeFromTheFaceThatMatchesTahoma() {
    if (!QFontDatabase::hasFamily(tarnivel::GreekFallbackFamily())) {
      QSKIP("the face for the Greek letters is not installed (make deps)");
    }
    auto* label = child<QLabel>(QStringLiteral("Label6"));  // ... viscous friction   λ1 (-)
    // A label does not tell which faces it draws with, so its text is laid out again in the same
    // font. Glyph runs are only available once a line has been created and the layout ended.
    QTextLayout layout(label->text(), label->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // The letter is at index 36 here. One character must give exactly one run, whose raw font is
    // the face Qt really chose for it.
    const int lambda = int(label->text().indexOf(u'\u03bb'));
    const QList<QGlyphRun> greek = layout.glyphRuns(lambda, 1);
    QCOMPARE(greek.size(), 1);
    QCOMPARE(greek.constFirst().rawFont().familyName(), tarnivel::GreekFallbackFamily());
    // The Latin letters are only compared where RegisterTahoma() returns true; the Greek check
    // above does not depend on it.
    if (tarnivel::RegisterTahoma()) {
      const QList<QGlyphRun> latin = layout.glyphRuns(0, 5);  // "Shape"
      QCOMPARE(latin.size(), 1);
      QCOMPARE(latin.constFirst().rawFont().familyName(), QStringLiteral("Tahoma"));
    }
  }
};

// The generated main() finds test functions through the meta-object, which includes inherited
// slots. That is how the fixture's init() and cleanup() run around each test here although they
// are private there.
QTEST_MAIN(MainWindowLayoutTest)
#include "MainWindowLayoutTest.moc"
