#include "viewer/ReportViewer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtCharts/QChartView>

#include "charts/DieCurvesOf.h"
#include "report/DieBodyFile.h"
#include "solver/DieBody.h"
#include "solver/Geometry.h"
#include "study/ResultCurve.h"
#include "study/RunKind.h"
#include "study/SolvedDie.h"
#include "study/StudyTable.h"
#include "viewer/ChartPoints.h"
#include "viewer/DiePage.h"
#include "viewer/LipPage.h"
#include "viewer/MaterialPage.h"
#include "viewer/StudyPage.h"
#include "viewer/ViewParts.h"

namespace tarnivel {

namespace {

// The charts page's charts, in the grid's order: the exit flow, beside it the
// temperatures of dies with a thermal model (shown only when a report has
// one), the slot-1 flow and the pressures, then the gaps of dies with a body
// (shown only when a report has one).
constexpr charts::ChartKind kShownCharts[] = {charts::ChartKind::ExitDeviation, charts::ChartKind::Temperatures,
                                              charts::ChartKind::SlotDeviation, charts::ChartKind::Pressures,
                                              charts::ChartKind::Gaps};
static_assert(std::size(kShownCharts) == 5, "one view a chart: ReportViewer::chartViews_");

QString PartialSuffix() { return QString::fromLatin1(kPartialCsvSuffix.data(), kPartialCsvSuffix.size()); }

enum SummaryColumn { kFileColumn, kTimeColumn, kPressureColumn, kUniformityColumn, kMeltColumn, kSummaryColumns };

QStringList LocalFiles(const QMimeData* mime) {
  QStringList files;
  if (mime == nullptr) return files;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  return files;
}

QFont ReportFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setFamily(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(13);
  return font;
}

QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

}  // namespace

// The melt of a report for the summary: "cross at 230 C", "cross" for a law
// without a shift, or the die's own law (parameters 16-19).
QString MeltText(const ReportContents& contents) {
  if (!contents.meltLaw) return QStringLiteral("power law with plateau (Eta0 .. GammaCr)");
  const QString law = QString::fromUtf8(std::string(LawName(contents.meltLaw->kind)).c_str());
  if (contents.meltLaw->shift.kind == ShiftKind::None) return law;
  return QStringLiteral("%1 at %2 C").arg(law).arg(contents.meltTemperatureC, 0, 'g', 6);
}

namespace {

// The die of a report with a thermal model solved again, for its
// temperatures; the reason in their place when that cannot be done.
void SolveThermalAgain(ReportViewer::Report& report) {
  report.solvedAgain.reset();
  report.thermalProblem.clear();
  if (!report.read.ok() || report.read.contents.thermalFile.empty()) return;
  SolvedReport again = SolveReportAgain(QFile::encodeName(report.path).toStdString(), report.read.contents);
  if (again.die) {
    report.solvedAgain = again.die->state;
  } else {
    report.thermalProblem =
        QStringLiteral("its temperatures are not drawn: %1").arg(QString::fromStdString(again.problem));
  }
}

}  // namespace

charts::DieCurves CurvesOfReport(const ReportContents& contents, const QString& name) {
  charts::DieCurves die;
  die.name = name.toStdString();
  die.W = contents.input("W");
  die.uniformityText = contents.uniformityText;
  die.entrancePressureText = contents.entrancePressureText;
  // The report prints stations 1 to 100 of the pressures.
  const std::vector<double> stations =
      ColumnPositions(ColumnSpan::Stations, die.W, IntervalMiddle::HalfStepFromStation);
  const std::vector<double> middles =
      ColumnPositions(ColumnSpan::Intervals, die.W, IntervalMiddle::HalfStepFromStation);
  for (int i = 1; i <= kIntervals; ++i) {
    die.qDiff2.x.push_back(middles[i - 1]);
    die.qDiff2.y.push_back(contents.column("Q_DIFF2")[i - 1]);
    die.qDiff1.x.push_back(middles[i - 1]);
    die.qDiff1.y.push_back(contents.column("Q_DIFF1")[i - 1]);
    die.p1.x.push_back(stations[i - 1]);
    die.p1.y.push_back(contents.column("P1")[i - 1] / kPaPerMPa);
    die.p2.x.push_back(stations[i - 1]);
    die.p2.y.push_back(contents.column("P2")[i - 1] / kPaPerMPa);
  }
  return die;
}

QString AddDieBodyGaps(const ReportContents& contents, const QString& reportPath, charts::DieCurves& die) {
  const QString named = QString::fromStdString(contents.dieBodyFile);
  const QString beside = QFileInfo(reportPath).dir().filePath(named);
  const QString path = QFileInfo(named).isAbsolute() || !QFileInfo::exists(beside) ? named : beside;
  const DieBodyResult read = ReadDieBodyFile(QFile::encodeName(path).toStdString());
  if (!read.ok()) return QStringLiteral("its die body is not drawn: %1").arg(QString::fromStdString(read.message));
  const double W = contents.input("W");
  const auto body =
      BodyAtStations(std::make_shared<const DieBody>(*read.body), W, contents.input("H1"), contents.input("H2"));
  constexpr double kUmPerCm = 1e4;
  charts::Curve* machined[] = {&die.machined1, &die.machined2};
  charts::Curve* loaded[] = {&die.loaded1, &die.loaded2};
  const char* columns[] = {"H1", "H2"};
  for (int i = 1; i <= kIntervals; ++i) {
    const double x = StationPosition(i, W);
    const Real P1 = contents.column("P1")[i - 1];
    const Real P2 = contents.column("P2")[i - 1];
    for (int k = 0; k < 2; ++k) {
      const double gap = body->machined[k][i].v;
      const double underLoad = body->model == DeflectionModel::Matrix
                                   ? contents.column(columns[k])[i - 1]
                                   : (Real(gap) + LocalOpening<Real>(*body, k, i, P1, P2)).v;
      machined[k]->x.push_back(x);
      machined[k]->y.push_back(gap * kUmPerCm);
      loaded[k]->x.push_back(x);
      loaded[k]->y.push_back(underLoad * kUmPerCm);
    }
  }
  return {};
}

ReportViewer::ReportViewer(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Tarnivel report viewer"));
  setAcceptDrops(true);

  summary_ = new QTableWidget(0, kSummaryColumns);
  summary_->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Time"),
                                       QStringLiteral("Entrance pressure (MPa)"), QStringLiteral("Uniformity (-)"),
                                       QStringLiteral("Melt")});
  summary_->verticalHeader()->hide();
  summary_->setSelectionBehavior(QAbstractItemView::SelectRows);
  summary_->setSelectionMode(QAbstractItemView::SingleSelection);
  summary_->setAcceptDrops(false);
  connect(summary_, &QTableWidget::currentCellChanged, this, [this] { showText(); });

  messages_ = new QLabel;
  messages_->setStyleSheet(QStringLiteral("color: #a00000; padding: 4px;"));
  messages_->setWordWrap(true);
  messages_->hide();

  auto* chartsPage = new QWidget;
  auto* chartsLayout = new QVBoxLayout(chartsPage);
  chartsLayout->setContentsMargins(0, 0, 0, 0);
  chartsLayout->addWidget(messages_);
  // Stacked on a tall window, two side by side on a wide one.
  auto* chartGrid = new ChartGrid;
  for (QChartView*& view : chartViews_) {
    view = NewChartView(new QChart);
    ShowValuesOnHover(view);
    chartGrid->add(view);
  }
  chartsLayout->addWidget(chartGrid, 1);
  chartGrid_ = chartGrid;
  // Until a report with a thermal model or a die body is drawn.
  chartGrid_->setShown(chartViewOf(charts::ChartKind::Temperatures), false);
  chartGrid_->setShown(chartViewOf(charts::ChartKind::Gaps), false);

  text_ = new QPlainTextEdit;
  text_->setReadOnly(true);
  text_->setAcceptDrops(false);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(ReportFont());

  auto* tabs = new QTabWidget;
  tabs->setObjectName(QStringLiteral("reportTabs"));
  tabs->addTab(chartsPage, QStringLiteral("Charts"));
  tabs->addTab(text_, QStringLiteral("Report text"));

  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->addWidget(summary_);
  splitter->addWidget(tabs);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({110, 990});
  // Reports on the first page; each study or trace on a page of its own.  The
  // page tabs show only once there is more than one page.
  pages_ = new QTabWidget;
  pages_->setTabBarAutoHide(true);
  pages_->addTab(splitter, QStringLiteral("Reports"));
  setCentralWidget(pages_);
  // 1100 x 1100, or the screen's available area less room for the window's
  // frame (not known before it is shown) where that is smaller.
  const QRect area = screen()->availableGeometry();
  resize(QSize(1100, 1100).boundedTo(area.size() - QSize(16, 48)));
  move(area.topLeft() + QPoint((area.width() - width()) / 2, (area.height() - height()) / 2));

  buildMenus();
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &ReportViewer::fileChanged);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &ReportViewer::folderChanged);
  showReports();
}

ReportViewer::~ReportViewer() = default;

void ReportViewer::buildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  QAction* open = file->addAction(QStringLiteral("&Open..."), this, &ReportViewer::openDialog);
  open->setShortcut(QKeySequence::Open);
  QAction* exportAction = file->addAction(QStringLiteral("&Export Charts..."), this, &ReportViewer::exportDialog);
  exportAction->setToolTip(QStringLiteral("Write the charts or the map shown as PNG or SVG"));
  exportAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
  file->addAction(QStringLiteral("&Close Reports"), this, &ReportViewer::closeReports);
  file->addSeparator();
  QAction* newDie = file->addAction(QStringLiteral("&New Die Page"), this, [this] {
    openDie(FieldTexts::Defaults(), SolveMode::Shooting, QStringLiteral("Default die"));
  });
  newDie->setToolTip(QStringLiteral("The default die, solved as you change it"));
  newDie->setShortcut(QKeySequence::New);
  file->addAction(QStringLiteral("Open &Die Page..."), this, &ReportViewer::openDieDialog)
      ->setToolTip(QStringLiteral("The die of a data file, a report or a material file, solved as you change it"));
  file->addAction(QStringLiteral("Study's &Base Die..."), this, &ReportViewer::baseDieDialog)
      ->setToolTip(QStringLiteral("The data file (or material) the study shown was run on: the dies its rows open "
                                  "take their other parameters from it"));
  file->addSeparator();
  QAction* quit = file->addAction(QStringLiteral("&Quit"), this, &QWidget::close);
  quit->setShortcut(QKeySequence::Quit);
}

void ReportViewer::openDialog() {
  const QStringList files = QFileDialog::getOpenFileNames(
      this, QStringLiteral("Open reports, studies, traces and materials"), QString(),
      QStringLiteral("Reports, studies, traces and materials (*.txt *.csv *.toml);;Reports (*.txt);;Studies, traces "
                     "and windows (*.csv);;Material files (*.toml);;All files (*)"));
  addReports(files);
}

void ReportViewer::openDieDialog() {
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("Open a die"), QString(),
                                   QStringLiteral("Data files, reports and materials (*.txt *.toml);;All files (*)"));
  QString error;
  if (!path.isEmpty() && openDieFile(path, error) == nullptr) {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("Cannot open a die from \"%1\": %2").arg(path, error));
  }
}

DiePage* ReportViewer::openDie(const FieldTexts& texts, SolveMode mode, const QString& title) {
  auto* page = new DiePage(texts, mode, title);
  connect(page, &DiePage::dieRequested, this, &ReportViewer::openDie);
  diePages_.push_back(page);
  const int tab = pages_->addTab(page, title);
  // Clicks open many dies: each page closes on its own.
  auto* close = new QToolButton;
  close->setText(QStringLiteral("\u00d7"));
  close->setAutoRaise(true);
  close->setToolTip(QStringLiteral("Close this die page"));
  connect(close, &QToolButton::clicked, this, [this, page] { closeDie(page); });
  pages_->tabBar()->setTabButton(tab, QTabBar::RightSide, close);
  pages_->setCurrentWidget(page);
  return page;
}

void ReportViewer::closeDie(DiePage* page) {
  const auto it = std::find(diePages_.begin(), diePages_.end(), page);
  if (it == diePages_.end()) return;
  diePages_.erase(it);
  pages_->removeTab(pages_->indexOf(page));
  page->deleteLater();  // its close button's signal is still running
}

void ReportViewer::baseDieDialog() {
  auto* page = qobject_cast<StudyPage*>(pages_->currentWidget());
  if (page == nullptr) {
    QMessageBox::information(this, windowTitle(), QStringLiteral("Show a study's page first."));
    return;
  }
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("The base die of %1").arg(page->name()), QString(),
                                   QStringLiteral("Data files, reports and materials (*.txt *.toml);;All files (*)"));
  QString error;
  if (!path.isEmpty() && !setBaseDie(page, path, error)) {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("Cannot take the die of \"%1\": %2").arg(path, error));
  }
}

bool ReportViewer::setBaseDie(StudyPage* page, const QString& path, QString& error) {
  FieldTexts texts = FieldTexts::Defaults();
  std::string why;
  if (!ReadDieFile(QFile::encodeName(path).toStdString(), texts, why)) {
    error = QString::fromStdString(why);
    return false;
  }
  page->setBaseDie(texts);
  return true;
}

DiePage* ReportViewer::openDieFile(const QString& path, QString& error) {
  FieldTexts texts = FieldTexts::Defaults();
  std::string why;
  if (!ReadDieFile(QFile::encodeName(path).toStdString(), texts, why)) {
    error = QString::fromStdString(why);
    return nullptr;
  }
  // As the batch would solve the file's die: a die with a material in precise mode.
  return openDie(texts, DefaultSolveMode(RunKind::Case, !texts.material.empty()), QFileInfo(path).fileName());
}

// A row's die on a page of its own, titled by its case (and a window's
// point) and the file.
void ReportViewer::openRow(const StudyPage* page, std::size_t row) {
  const StudyTable& t = page->table();
  QString title = QStringLiteral("case %1").arg(t.caseNumbers[row], 0, 'g', 15);
  if (row < t.labels.size()) title += QStringLiteral(" (%1)").arg(QString::fromStdString(t.labels[row]));
  if (!t.die.codes.empty()) title = QString::fromStdString(t.die.words[t.die.codes[row]]) + QLatin1Char(' ') + title;
  openDie(page->rowTexts(row), ModeOf(t), QStringLiteral("%1 of %2").arg(title, page->name()));
}

void ReportViewer::exportDialog() {
  QString filter;
  QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export charts"), QStringLiteral("charts.png"),
                                              QStringLiteral("PNG image (*.png);;SVG image (*.svg)"), &filter);
  if (path.isEmpty()) return;
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix != QLatin1String("png") && suffix != QLatin1String("svg")) {
    path += filter.contains(QLatin1String("svg")) ? QStringLiteral(".svg") : QStringLiteral(".png");
  }
  QString error;
  if (!exportShown(path, error)) {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("Cannot export \"%1\": %2").arg(path, error));
  }
}

bool ReportViewer::exportCharts(const QString& path, QString& error) const {
  std::vector<charts::DieCurves> dies = drawnDies();
  if (dies.empty()) {
    error = QStringLiteral("no report is drawn");
    return false;
  }
  // A figure of several dies names each by its U (one die has it in the title).
  if (dies.size() > 1) {
    for (charts::DieCurves& die : dies) die.name += " (U " + die.uniformityText + ")";
  }
  return charts::WriteChartsFile(dies, path, charts::FormatOfPath(path), error);
}

bool ReportViewer::exportShown(const QString& path, QString& error) const {
  for (const StudyPage* study : studies_) {
    if (pages_->currentWidget() == study) return study->exportView(path, error);
  }
  for (const MaterialPage* material : materials_) {
    if (pages_->currentWidget() == material) return material->exportView(path, error);
  }
  for (const DiePage* die : diePages_) {
    if (pages_->currentWidget() == die) return die->exportCharts(path, error);
  }
  return exportCharts(path, error);
}

namespace {

// A study, a trace or a window starts "case," or "die,case,"; a report never does.
bool IsStudyFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray start = file.read(9);
  return LooksLikeStudyTable(std::string_view(start.constData(), static_cast<std::size_t>(start.size())));
}

// The study a path names: FILE for FILE.partial (the rows so far of a study
// the batch is writing), and for FILE while only its partial file exists;
// empty when the path is no study.
QString StudyPath(const QString& path) {
  const QString suffix = PartialSuffix();
  if (path.endsWith(suffix) && IsStudyFile(path)) return path.chopped(suffix.size());
  if (IsStudyFile(path) || (!QFileInfo::exists(path) && IsStudyFile(path + suffix))) return path;
  return {};
}

}  // namespace

void ReportViewer::addStudy(const QString& path) {
  auto same = [&](const StudyPage* page) { return page->path() == path; };
  auto it = std::find_if(studies_.begin(), studies_.end(), same);
  StudyPage* page = nullptr;
  if (it != studies_.end()) {
    page = *it;
    page->read();
  } else {
    page = new StudyPage(path);
    studies_.push_back(page);
    pages_->addTab(page, page->name());
    pages_->setTabToolTip(pages_->indexOf(page), page->path());
    connect(page, &StudyPage::mapChanged, this, &ReportViewer::linkTraces);
    connect(page, &StudyPage::dieRequested, this, [this, page](std::size_t row) { openRow(page, row); });
  }
  watch(path);
  giveTraceItsBounds(*page);
  linkTraces();
  pages_->setCurrentWidget(page);
}

void ReportViewer::setOptimisationBounds(std::map<std::string, std::pair<double, double>> bounds) {
  optimisationBounds_ = std::move(bounds);
  for (StudyPage* page : studies_) giveTraceItsBounds(*page);
}

void ReportViewer::giveTraceItsBounds(StudyPage& page) {
  if (page.table().kind != TableKind::Trace || optimisationBounds_.empty()) return;
  std::vector<std::pair<double, double>> bounds;
  for (const std::string& name : page.table().parameterNames) {
    const auto it = optimisationBounds_.find(name);
    if (it == optimisationBounds_.end()) return;  // bounds for some of its parameters only: the dies tried
    bounds.push_back(it->second);
  }
  page.setTraceBounds(std::move(bounds));
}

void ReportViewer::addMaterial(const QString& path) {
  auto same = [&](const MaterialPage* page) { return page->path() == path; };
  auto it = std::find_if(materials_.begin(), materials_.end(), same);
  MaterialPage* page = nullptr;
  if (it != materials_.end()) {
    page = *it;
    page->read();
  } else {
    page = new MaterialPage(path);
    materials_.push_back(page);
    pages_->addTab(page, page->name());
    pages_->setTabToolTip(pages_->indexOf(page), page->path());
  }
  watch(path);
  pages_->setCurrentWidget(page);
}

void ReportViewer::addLip(const QString& path) {
  auto it = std::find_if(lips_.begin(), lips_.end(), [&](const LipPage* page) { return page->path() == path; });
  LipPage* page = nullptr;
  if (it != lips_.end()) {
    page = *it;
    page->read();
  } else {
    page = new LipPage(path);
    lips_.push_back(page);
    pages_->addTab(page, page->name());
    pages_->setTabToolTip(pages_->indexOf(page), page->path());
  }
  watch(path);
  pages_->setCurrentWidget(page);
}

// Each trace draws over the first open study of the same box, if any.
void ReportViewer::linkTraces() {
  for (StudyPage* trace : studies_) {
    if (trace->table().kind != TableKind::Trace) continue;
    const StudyPage* under = nullptr;
    for (const StudyPage* study : studies_) {
      if (under == nullptr && SameBox(*trace, *study)) under = study;
    }
    trace->setUnderlyingStudy(under);
  }
}

void ReportViewer::addReports(const QStringList& paths) {
  bool anyReport = false;
  for (const QString& given : paths) {
    const QString path = QFileInfo(given).absoluteFilePath();
    if (const QString study = StudyPath(path); !study.isEmpty()) {
      addStudy(study);
      continue;
    }
    if (IsMaterialFileName(path)) {
      addMaterial(path);
      continue;
    }
    if (IsLipBoltTableFile(path)) {
      addLip(path);
      continue;
    }
    anyReport = true;
    auto same = [&](const Report& r) { return r.path == path; };
    auto it = std::find_if(reports_.begin(), reports_.end(), same);
    if (it == reports_.end()) {
      reports_.push_back({path, QFileInfo(path).fileName(), {}, {}, {}, {}, {}, {}});
      it = reports_.end() - 1;
    }
    readReport(*it);
    watch(path);
  }
  showReports();
  if (anyReport) {
    summary_->selectRow(static_cast<int>(reports_.size()) - 1);
    pages_->setCurrentIndex(0);
  }
}

void ReportViewer::closeReports() {
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  quietTimers_.clear();
  reports_.clear();
  for (StudyPage* study : studies_) {
    pages_->removeTab(pages_->indexOf(study));
    delete study;
  }
  studies_.clear();
  for (MaterialPage* material : materials_) {
    pages_->removeTab(pages_->indexOf(material));
    delete material;
  }
  materials_.clear();
  while (!diePages_.empty()) closeDie(diePages_.back());
  for (LipPage* lip : lips_) {
    pages_->removeTab(pages_->indexOf(lip));
    delete lip;
  }
  lips_.clear();
  showReports();
}

void ReportViewer::readReport(Report& report) {
  std::string bytes;
  report.read = ReadReport(QFile::encodeName(report.path).toStdString(), &bytes);
  report.modified = QFileInfo(report.path).lastModified();
  report.message = QString::fromStdString(ReportReadMessage(report.read, report.name.toStdString()));
  // The text view shows the file as its columns were laid out: a Greek letter
  // keeps the two columns it takes in code page 932.
  report.text = QString::fromStdString(Cp932ToUtf8(bytes, true));
  report.text.remove(QLatin1Char('\r'));
  SolveThermalAgain(report);
}

// The file itself, and its folder: a file replaced by a rename drops out of
// the watcher and is only seen again through its folder.
void ReportViewer::watch(const QString& path) {
  if (!watcher_.files().contains(path) && QFileInfo::exists(path)) watcher_.addPath(path);
  const QString partial = path + PartialSuffix();  // a study being written
  if (!watcher_.files().contains(partial) && QFileInfo::exists(partial)) watcher_.addPath(partial);
  const QString folder = QFileInfo(path).absolutePath();
  if (!watcher_.directories().contains(folder)) watcher_.addPath(folder);
}

void ReportViewer::fileChanged(const QString& path) {
  scheduleReread(path.endsWith(PartialSuffix()) ? path.chopped(PartialSuffix().size()) : path);
}

void ReportViewer::folderChanged(const QString& folder) {
  for (const Report& report : reports_) {
    if (QFileInfo(report.path).absolutePath() != folder) continue;
    const QFileInfo now(report.path);
    const bool replaced =
        !watcher_.files().contains(report.path) || !now.exists() || now.lastModified() != report.modified;
    if (replaced) scheduleReread(report.path);
  }
  auto check = [&](const QString& path, const QDateTime& modified) {
    if (QFileInfo(path).absolutePath() != folder) return;
    const QFileInfo now(path);
    if (!watcher_.files().contains(path) || !now.exists() || now.lastModified() != modified) scheduleReread(path);
  };
  for (const StudyPage* study : studies_) {
    check(study->path(), study->modified());
    // A new run of the study started beside the finished file.
    const QString partial = study->path() + PartialSuffix();
    if (!study->running() && QFileInfo::exists(partial) && !watcher_.files().contains(partial)) {
      scheduleReread(study->path());
    }
  }
  for (const MaterialPage* material : materials_) check(material->path(), material->modified());
  for (const LipPage* lip : lips_) check(lip->path(), lip->modified());
}

// Every change restarts the file's quiet period; it is read when the period
// runs out without another change, or once the first change not read has
// waited the longest wait: a study's writer is never quiet for long.
void ReportViewer::scheduleReread(const QString& path) {
  std::unique_ptr<QTimer>& timer = quietTimers_[path];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    connect(timer.get(), &QTimer::timeout, this, [this, path] { reread(path); });
  }
  QElapsedTimer& since = waitingSince_[path];
  if (!timer->isActive() || !since.isValid()) since.start();
  if (since.elapsed() >= longestWaitMilliseconds_) {
    timer->stop();
    reread(path);
    return;
  }
  timer->start(quietMilliseconds_);
}

// A study that grows while it runs is read again each time it has been quiet
// for a moment, so its map fills as it goes.
void ReportViewer::reread(const QString& path) {
  waitingSince_[path].invalidate();
  for (StudyPage* study : studies_) {
    if (study->path() != path) continue;
    study->read();
    watch(path);
    linkTraces();
    return;
  }
  for (MaterialPage* material : materials_) {
    if (material->path() != path) continue;
    material->read();
    watch(path);
    return;
  }
  for (LipPage* lip : lips_) {
    if (lip->path() != path) continue;
    lip->read();
    watch(path);
    return;
  }
  auto it = std::find_if(reports_.begin(), reports_.end(), [&](const Report& r) { return r.path == path; });
  if (it == reports_.end()) return;
  readReport(*it);
  watch(path);
  showReports();
}

std::vector<charts::DieCurves> ReportViewer::drawnDies() const {
  std::vector<charts::DieCurves> dies;
  for (const Report& report : reports_) {
    if (!report.read.ok()) continue;
    dies.push_back(CurvesOfReport(report.read.contents, report.name));
    if (!report.read.contents.dieBodyFile.empty()) AddDieBodyGaps(report.read.contents, report.path, dies.back());
    if (report.solvedAgain) charts::AddTemperatures(*report.solvedAgain, dies.back());
  }
  return dies;
}

void ReportViewer::showReports() {
  showSummary();
  showCharts();
  showText();
  emit reportsChanged();
}

void ReportViewer::showSummary() {
  const int selected = summary_->currentRow();
  summary_->clearSpans();
  summary_->setRowCount(static_cast<int>(reports_.size()));
  for (int row = 0; row < static_cast<int>(reports_.size()); ++row) {
    const Report& r = reports_[row];
    summary_->setItem(row, kFileColumn, Cell(r.name));
    summary_->item(row, kFileColumn)->setToolTip(r.path);
    summary_->setItem(row, kTimeColumn, Cell(r.modified.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    if (r.read.ok()) {
      summary_->setItem(row, kPressureColumn, Cell(QString::fromStdString(r.read.contents.entrancePressureText)));
      summary_->setItem(row, kUniformityColumn, Cell(QString::fromStdString(r.read.contents.uniformityText)));
      summary_->setItem(row, kMeltColumn, Cell(MeltText(r.read.contents)));
    } else {
      summary_->setItem(row, kPressureColumn, Cell(r.message));
      summary_->item(row, kPressureColumn)->setForeground(QColor(0xa0, 0, 0));
      summary_->item(row, kPressureColumn)->setToolTip(QString::fromStdString(r.read.reason));
      summary_->setItem(row, kUniformityColumn, Cell(QString()));
      summary_->setItem(row, kMeltColumn, Cell(QString()));
      summary_->setSpan(row, kPressureColumn, 1, 2);
    }
  }
  summary_->resizeColumnsToContents();
  if (selected >= 0 && selected < summary_->rowCount()) summary_->selectRow(selected);
}

void ReportViewer::showCharts() {
  const std::vector<charts::DieCurves> dies = drawnDies();
  for (std::size_t k = 0; k < std::size(kShownCharts); ++k) {
    QChart* previous = chartViews_[k]->chart();
    // An empty chart stands in until a report reads: never part of one.
    chartViews_[k]->setChart(dies.empty() ? new QChart : charts::BuildChart(kShownCharts[k], dies));
    FitChartToView(*chartViews_[k]);
    delete previous;
  }
  // The temperatures beside the exit flow and the gaps below the three
  // charts, only when a die has them.
  chartGrid_->setShown(chartViewOf(charts::ChartKind::Temperatures), charts::AnyThermal(dies));
  chartGrid_->setShown(chartViewOf(charts::ChartKind::Gaps), charts::AnyDieBody(dies));
  QStringList lines;
  for (const Report& report : reports_) {
    if (!report.read.ok()) lines << report.message;
    if (!report.thermalProblem.isEmpty()) lines << QStringLiteral("%1: %2").arg(report.name, report.thermalProblem);
    if (report.read.ok() && !report.read.contents.dieBodyFile.empty()) {
      charts::DieCurves unused;
      const QString problem = AddDieBodyGaps(report.read.contents, report.path, unused);
      if (!problem.isEmpty()) lines << QStringLiteral("%1: %2").arg(report.name, problem);
    }
  }
  if (reports_.empty()) lines << QStringLiteral("Open a report with File \u25b8 Open or drop it here.");
  messages_->setText(lines.join(QLatin1Char('\n')));
  messages_->setVisible(!lines.isEmpty());
}

void ReportViewer::showText() {
  const int row = summary_->currentRow();
  text_->setPlainText(row >= 0 && row < static_cast<int>(reports_.size()) ? reports_[row].text : QString());
}

QChartView* ReportViewer::chartViewOf(charts::ChartKind kind) const {
  for (std::size_t k = 0; k < std::size(kShownCharts); ++k) {
    if (kShownCharts[k] == kind) return chartViews_[k];
  }
  return nullptr;
}

QChart* ReportViewer::chart(charts::ChartKind kind) const {
  QChartView* view = chartViewOf(kind);
  return view != nullptr ? view->chart() : nullptr;
}

QString ReportViewer::messageText() const { return messages_->isHidden() ? QString() : messages_->text(); }

void ReportViewer::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void ReportViewer::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  addReports(files);
}

}  // namespace tarnivel
