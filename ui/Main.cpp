#include "ui/Main.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "study/Calculation.h"
#include "ui/CalcFinished.h"
#include "ui/DieSchematic.h"
#include "ui/FolderLists.h"
#include "ui/Fonts.h"
#include "ui/GroupBox.h"

namespace tarnivel {

namespace {

const QColor kMaroon(128, 0, 0);
const QString kTitle = QStringLiteral("Tarnivel");

// Controls that only widen with the window; everything else keeps its place.
constexpr int kFileListWidth = 185;
constexpr int kSaveBoxWidth = 185;
constexpr int kSaveFieldWidth = 137;

// The group boxes, containers first.  The field column of a box's rows sits
// further right in the boxes with wider captions.
struct GroupLayout {
  const char* name;
  const char* parent;  // nullptr: the window
  QRect geometry;
  const char* title;
  QColor color;
  int fieldLeft;  // left of the parameter fields in the box; 0: no parameter rows
};

const GroupLayout kGroups[] = {
    {"GroupBox6", nullptr, {8, 184, 337, 233}, "First Zone", kMaroon, 0},
    {"GroupBox1", "GroupBox6", {16, 16, 305, 137}, "Die Shape", Qt::blue, 224},
    {"GroupBox5", "GroupBox6", {16, 160, 305, 65}, "Shape Factors", Qt::blue, 224},
    {"GroupBox7", nullptr, {360, 240, 337, 185}, "Second Zone", kMaroon, 0},
    {"GroupBox8", "GroupBox7", {16, 16, 305, 97}, "Die Shape", Qt::blue, 224},
    {"GroupBox9", "GroupBox7", {16, 120, 305, 57}, "Shape Factors", Qt::blue, 224},
    {"GroupBox3", nullptr, {8, 424, 337, 113}, "Material Properties", kMaroon, 256},
    {"GroupBox2", nullptr, {360, 436, 337, 45}, "Operating Condition", kMaroon, 256},
    {"GroupBox4", nullptr, {512, 176, 185, 57}, "Save File Name", Qt::red, 0},
};

const GroupLayout& GroupNamed(const char* name) {
  return *std::find_if(std::begin(kGroups), std::end(kGroups),
                       [name](const GroupLayout& group) { return std::string_view(group.name) == name; });
}

// One label and one field per parameter, in screen order, which is also the
// Tab order.  The captions differ from the report's labels on purpose.
struct RowLayout {
  const char* group;
  const char* label;
  const char16_t* caption;
  int labelTop;
  int fieldTop;  // the density field sits one pixel lower than its label
  int edit;      // the field is EditN
  const char* parameter;
};

// clang-format off
const RowLayout kRows[] = {
    {"GroupBox1", "Label1",  u"Entrance cross sectional area   Ain1 (cm2)",            16,  16,  1, "Ain1"},
    {"GroupBox1", "Label2",  u"Cavity taper factor   \u03b3 (-)",                      32,  32,  2, "TaperGamma"},
    {"GroupBox1", "Label3",  u"Entrance cavity perimeter   Pein1 (cm)",                48,  48,  3, "Pein1"},
    {"GroupBox1", "Label4",  u"Entrance slot length   Lin1 (cm)",                      64,  64,  4, "Lin1"},
    {"GroupBox1", "Label5",  u"End slot length   Lend1 (cm)",                          80,  80,  5, "Lend1"},
    {"GroupBox1", "Label14", u"Die width   W (cm)",                                    96,  96,  6, "W"},
    {"GroupBox1", "Label15", u"Slot gap   H1 (cm)",                                   112, 112,  7, "H1"},
    {"GroupBox5", "Label6",  u"Shape factor for viscous friction   \u03bb1 (-)",       16,  16,  8, "Lambda1"},
    {"GroupBox5", "Label12", u"Shape factor for inertia   \u03b11 (-)",                32,  32,  9, "Alpha1"},
    {"GroupBox8", "Label8",  u"Cross sectional area   A2 (cm2)",                       16,  16, 17, "A2"},
    {"GroupBox8", "Label18", u"Cavity perimeter   Pe2(cm)",                            32,  32, 18, "Pe2"},
    {"GroupBox8", "Label19", u"Slot length   L2 (cm)",                                 48,  48, 19, "L2"},
    {"GroupBox8", "Label22", u"Slot gap   H2 (cm)",                                    64,  64, 20, "H2"},
    {"GroupBox9", "Label23", u"Shape factor for viscous friction   \u03bb2 (-)",       16,  16, 21, "Lambda2"},
    {"GroupBox9", "Label24", u"Shape factor for inertia   \u03b12 (-)",                32,  32, 22, "Alpha2"},
    {"GroupBox3", "Label9",  u"Reference viscosity   \u03b70 (Pa.s)",                  16,  16, 10, "Eta0"},
    {"GroupBox3", "Label10", u"Reference shear rate   \u03b30 (1/s)",                  32,  32, 11, "Gamma0"},
    {"GroupBox3", "Label11", u"Power-law index   n (-)",                               48,  48, 12, "PowerN"},
    {"GroupBox3", "Label13", u"Critical shear rate   \u03b3cr (1/s)",                  64,  64, 16, "GammaCr"},
    {"GroupBox3", "Label16", u"Density   \u03c1  (g/cm3)",                              80,  81, 13, "Rho"},
    {"GroupBox2", "Label7",  u"Initial flow rate   Qin (cm3/s)",                       16,  16, 14, "Qin"},
};
// clang-format on

// The locale's decimal symbol, as the field conversion and the report use
// it; a point when the locale's symbol is not a single ASCII character.
char LocaleDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  if (point.size() == 1 && point.at(0).unicode() > 0x20 && point.at(0).unicode() < 0x7f) {
    return static_cast<char>(point.at(0).unicode());
  }
  return '.';
}

void SetTextColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = widget->palette();
  // Disabled controls keep the style's grey.
  palette.setColor(QPalette::Active, role, color);
  palette.setColor(QPalette::Inactive, role, color);
  widget->setPalette(palette);
}

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromView(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), decimalSeparator_(LocaleDecimalSeparator()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(kTitle);
  setWindowIcon(ProgramIcon());
  setFont(TahomaFont(11));
  resize(kClientWidth, kClientHeight);
  // Smaller, the window would hide OK and Close: it can only grow.
  setMinimumSize(kClientWidth, kClientHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - QPoint(kClientWidth / 2, kClientHeight / 2));
  }

  CreateControls();
  CreateParameterRows();
  LinkFolderLists();
  parameterFields_[0]->setFocus();
}

TForm1::~TForm1() = default;

QLineEdit* TForm1::parameterField(std::string_view name) const {
  const int k = FindParameter(name);
  return k >= 0 ? parameterFields_[k] : nullptr;
}

void TForm1::CreateControls() {
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(2);
  Panel1->setGeometry(32, 8, 297, 161);

  // The picture is not scaled: it is drawn from its top-left corner and the
  // panel's bevel clips what does not fit.
  Image1 = new QLabel(Panel1);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(2, 2, 293, 157);
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1->setPixmap(QPixmap::fromImage(DrawDieSchematic()));

  DriveComboBox1 = new TDriveComboBox(this);
  DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
  DriveComboBox1->setGeometry(352, 8, 145, 19);
  DriveComboBox1->setFocusPolicy(Qt::ClickFocus);

  DirectoryListBox1 = new TDirectoryListBox(this);
  DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
  DirectoryListBox1->setGeometry(352, 32, 145, 137);
  DirectoryListBox1->setFocusPolicy(Qt::ClickFocus);

  FileListBox1 = new TFileListBox(this);
  FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
  FileListBox1->setGeometry(512, 8, kFileListWidth, 161);
  FileListBox1->setFocusPolicy(Qt::ClickFocus);

  BitBtn3 = new QPushButton(QStringLiteral("Read Data File"), this);
  BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
  BitBtn3->setGeometry(360, 184, 120, 40);
  BitBtn3->setFont(TahomaFont(13));
  SetTextColor(BitBtn3, QPalette::ButtonText, Qt::red);
  BitBtn3->setFocusPolicy(Qt::NoFocus);
  connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);

  for (const GroupLayout& group : kGroups) {
    QWidget* parent = this;
    if (group.parent != nullptr) parent = findChild<TGroupBox*>(QString::fromLatin1(group.parent));
    auto* box = new TGroupBox(QString::fromLatin1(group.title), parent);
    box->setObjectName(QString::fromLatin1(group.name));
    box->setGeometry(group.geometry);
    box->setFont(TahomaFont(11));
    SetTextColor(box, QPalette::WindowText, group.color);
  }

  GroupBox4 = findChild<TGroupBox*>(QStringLiteral("GroupBox4"));
  Edit15 = new QLineEdit(FromView(kDefaultResultFileName), GroupBox4);
  Edit15->setObjectName(QStringLiteral("Edit15"));
  Edit15->setGeometry(24, 20, kSaveFieldWidth, 21);
  Edit15->setFont(TahomaFont(11));

  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(392, 496, 120, 40);
  BitBtn1->setFont(TahomaFont(15));
  BitBtn1->setDefault(true);
  BitBtn1->setFocusPolicy(Qt::NoFocus);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);

  // "&C" gives the button its Alt+C shortcut.
  BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Close(&C)"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn2->setGeometry(560, 496, 120, 40);
  BitBtn2->setFont(TahomaFont(15));
  BitBtn2->setFocusPolicy(Qt::NoFocus);
  connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
}

void TForm1::CreateParameterRows() {
  QLineEdit* previousInTabOrder = nullptr;
  for (const RowLayout& row : kRows) {
    auto* box = findChild<TGroupBox*>(QString::fromLatin1(row.group));
    const int k = FindParameter(row.parameter);
    Q_ASSERT(box != nullptr && k >= 0);
    const ParameterInfo& parameter = kParameters[k];

    auto* label = new QLabel(QString::fromUtf16(row.caption), box);
    label->setObjectName(QString::fromLatin1(row.label));
    label->setFont(TahomaFont(11));
    SetTextColor(label, QPalette::WindowText, Qt::black);
    label->adjustSize();
    label->move(16, row.labelTop);

    auto* field = new QLineEdit(FromView(parameter.defaultText), box);
    field->setObjectName(QStringLiteral("Edit%1").arg(row.edit));
    field->setFont(TahomaFont(11));
    field->setGeometry(GroupNamed(row.group).fieldLeft, row.fieldTop, 65, 21);
    field->setEnabled(parameter.enabled);
    parameterFields_[k] = field;

    if (!parameter.enabled) {
      field->setFocusPolicy(Qt::NoFocus);
      continue;
    }
    if (previousInTabOrder != nullptr) setTabOrder(previousInTabOrder, field);
    previousInTabOrder = field;
  }
  // The Tab cycle ends in the file name and wraps to the first field: no
  // other control takes Tab focus.
  setTabOrder(previousInTabOrder, resultFileField());
}

void TForm1::LinkFolderLists() {
  const QByteArray startFolder = folderList()->localDirectory();
  driveFolders_.insert(TDriveComboBox::driveOfLocal(startFolder), startFolder);
  connect(folderList(), &TDirectoryListBox::directoryChanged, this, [this](const QByteArray& folder) {
    fileList()->setLocalDirectory(folder);
    const QString drive = TDriveComboBox::driveOfLocal(folder);
    driveSelector()->showDriveOf(drive);
    driveFolders_.insert(drive, folder);
  });
  connect(driveSelector(), &TDriveComboBox::driveChosen, this, [this](const QString& root) {
    // A volume whose last folder has gone falls back to its root; one that
    // cannot be entered at all leaves everything as it was.
    if (folderList()->openLocalFolder(driveFolders_.value(root, QFile::encodeName(root)))) return;
    if (folderList()->openFolder(root)) return;
    driveSelector()->showDriveOf(TDriveComboBox::driveOfLocal(folderList()->localDirectory()));
  });
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int widening = width() - kClientWidth;
  fileList()->resize(std::max(0, kFileListWidth + widening), fileList()->height());
  GroupBox4->resize(std::max(0, kSaveBoxWidth + widening), GroupBox4->height());
  resultFileField()->resize(std::max(0, kSaveFieldWidth + widening), resultFileField()->height());
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Enter that no control wanted (a field passes it on) runs OK, the
  // window's default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    okButton()->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ------------------------------------------------------------------ commands

void TForm1::BitBtn1Click() {
  FieldTexts texts;
  for (int k = 0; k < kParameterCount; ++k) texts.parameters[k] = parameterFields_[k]->text().toStdString();
  texts.resultFileName = LocalPath(resultFileField()->text());

  // The whole command runs here, on the window's thread; it takes
  // milliseconds, and every dialog it shows is modal.
  const CalculationOutcome outcome = RunCalculation(state_, texts, decimalSeparator_);
  fileList()->refresh();  // the report may be new in the folder shown

  if (outcome.completed()) {
    if (finishForm_ != nullptr) finishForm_->ShowModal();
    return;
  }
  const QString message = QString::fromStdString(outcome.message);
  // A guarded evaluation that fails (Code-001, Code-002) ends the command like
  // any case that does not converge; the program and the user's texts stay.
  if (outcome.isErrorBox()) {
    ShowErrorBox(message);
  } else {
    ShowMessage(message);
  }
}

void TForm1::BitBtn2Click() { close(); }

void TForm1::BitBtn3Click() {
  QFileDialog dialog(this, QStringLiteral("Open"), folderList()->directory(), QStringLiteral("Text File (*.txt)"));
  dialog.setObjectName(QStringLiteral("OpenFileDialog"));
  // Qt's own dialog behaves the same on every desktop.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name is taken as it is, existing or not; opening it tells.
  dialog.setFileMode(QFileDialog::AnyFile);

  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1) {
    ShowMessage(FromView(kSelectOneDataFile));
    return;
  }
  dataFileName_ = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
  if (!ReadDataLines(LocalPath(dataFileName_), dataLines_)) {
    ShowMessage(FromView(kDataFileCanNotOpen));
    return;
  }
  ParseDataLines();
}

void TForm1::ParseDataLines() {
  DataLines values;
  if (!tarnivel::ParseDataFileLines(dataLines_, values)) {
    ShowMessage(QString::fromStdString(NotCorrectDataFileMessage(dataFileName_.toStdString())));
    return;
  }
  for (int k = 0; k < kParameterCount; ++k) {
    if (parameterFields_[k]->isEnabled()) parameterFields_[k]->setText(QString::fromStdString(values[k]));
  }
}

// ------------------------------------------------------------------ messages

void TForm1::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kTitle, text, QMessageBox::Ok, this);
  box.exec();
}

void TForm1::ShowErrorBox(const QString& text) {
  QMessageBox box(QMessageBox::Critical, kTitle, text, QMessageBox::Ok, this);
  box.exec();
}

}  // namespace tarnivel
