#include "viewer/DiePage.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtCharts/QChartView>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <memory>

#include "charts/DieCurvesOf.h"
#include "report/DataFile.h"
#include "report/DieBodyFile.h"
#include "report/ReportReader.h"
#include "solver/NumberText.h"
#include "study/Calculation.h"
#include "study/CaseMaterial.h"
#include "study/CaseThermal.h"
#include "study/CsvText.h"
#include "study/DieBodyRequest.h"
#include "viewer/ChartPoints.h"
#include "viewer/OptimiseRunPanel.h"
#include "viewer/RunPanel.h"
#include "viewer/StudyRunPanel.h"
#include "viewer/TolerancePanel.h"
#include "viewer/ViewParts.h"

namespace tarnivel {

namespace {

// "U = 0.998131 (1 - U = 1.87e-03), entrance pressure 0.123 MPa": the
// figures a die's curves are labelled with.
QString FiguresText(const CaseResult& result) {
  return QStringLiteral("U = %1 (1 - U = %2), entrance pressure %3 MPa")
      .arg(QString::number(result.uniformity, 'f', 6), QString::number(1 - result.uniformity, 'e', 2),
           Number(result.entrancePressureMPa));
}

QString ModeName(SolveMode mode) { return Text(SolveModeName(mode)); }

// "U 0.998131, 0.1232 MPa": a die's curves' label, short enough for a legend.
QString CurveLabel(const char* which, const CaseResult& result) {
  return QStringLiteral("%1U %2, %3 MPa")
      .arg(QString::fromLatin1(which), QString::number(result.uniformity, 'f', 6),
           QString::number(result.entrancePressureMPa, 'g', 4));
}

}  // namespace

DiePage::DiePage(const FieldTexts& texts, SolveMode mode, const QString& title, QWidget* parent)
    : QWidget(parent), title_(title), texts_(texts), mode_(mode) {
  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(buildFields());
  splitter->addWidget(buildResults());
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);
  connect(&watcher_, &QFutureWatcher<SolvedDie>::finished, this, &DiePage::finished);
  fieldsChanged();
}

DiePage::~DiePage() { watcher_.waitForFinished(); }

// The die's texts, one field each, the melt and the mode; below them the
// sliders the user adds.
QWidget* DiePage::buildFields() {
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  for (int k = 0; k < kParameterCount; ++k) {
    const ParameterInfo& p = kParameters[static_cast<std::size_t>(k)];
    auto* field = new QLineEdit(QString::fromStdString(texts_.parameters[static_cast<std::size_t>(k)]));
    field->setToolTip(QStringLiteral("%1 (%2)").arg(Text(p.meaning), Text(p.unit)));
    connect(field, &QLineEdit::textEdited, this, &DiePage::fieldsChanged);
    form->addRow(QStringLiteral("%1 (%2)").arg(Text(p.name), Text(p.unit)), field);
    fields_[static_cast<std::size_t>(k)] = field;
  }
  material_ = new QLineEdit(QString::fromStdString(texts_.material));
  material_->setPlaceholderText(QStringLiteral("parameters 16-19"));
  material_->setToolTip(QStringLiteral("A material file (.toml) in place of parameters 16-19"));
  form->addRow(QStringLiteral("Material"), fileRow(material_, QStringLiteral("material")));
  dieBody_ = new QLineEdit(QString::fromStdString(texts_.dieBodyFile));
  dieBody_->setPlaceholderText(QStringLiteral("none (rigid)"));
  dieBody_->setToolTip(QStringLiteral("A die-body file (.toml), as tarnivel-batch --die-body reads it"));
  form->addRow(QStringLiteral("Die body"), fileRow(dieBody_, QStringLiteral("die-body")));
  thermal_ = new QLineEdit(QString::fromStdString(texts_.thermalFile));
  thermal_->setPlaceholderText(QStringLiteral("none (isothermal)"));
  thermal_->setToolTip(QStringLiteral("A thermal file (.toml), as tarnivel-batch --thermal reads it; with a material"));
  form->addRow(QStringLiteral("Thermal model"), fileRow(thermal_, QStringLiteral("thermal")));
  temperature_ = new QLineEdit(QString::fromStdString(texts_.temperature));
  temperature_->setPlaceholderText(QStringLiteral("the material's reference"));
  connect(temperature_, &QLineEdit::textEdited, this, &DiePage::fieldsChanged);
  form->addRow(QStringLiteral("Melt temperature (C)"), temperature_);
  modeChoice_ = new QComboBox;
  for (const SolveMode mode : {SolveMode::Shooting, SolveMode::Precise}) modeChoice_->addItem(ModeName(mode));
  modeChoice_->setCurrentText(ModeName(mode_));
  connect(modeChoice_, &QComboBox::currentIndexChanged, this, &DiePage::fieldsChanged);
  form->addRow(QStringLiteral("Mode"), modeChoice_);

  auto* column = new QVBoxLayout;
  column->addLayout(form);
  column->addWidget(buildSliderChoice());
  column->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidget(LaidOut(column));
  scroll->setWidgetResizable(true);
  scroll->setMinimumWidth(330);
  return scroll;
}

// A file field and its browse button; the page solves again when the field
// names another file.
QHBoxLayout* DiePage::fileRow(QLineEdit* field, const QString& what) {
  connect(field, &QLineEdit::editingFinished, this, [this, field] {
    if (field->isModified()) {
      field->setModified(false);
      fieldsChanged();
    }
  });
  auto* browse = new QPushButton(QStringLiteral("..."));
  browse->setToolTip(QStringLiteral("Pick a %1 file").arg(what));
  browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(browse->text()) + 24);  // the field takes the room
  connect(browse, &QPushButton::clicked, this, [this, field, what] {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("The %1 file").arg(what), QString(),
                                                      QStringLiteral("TOML files (*.toml);;All files (*)"));
    if (path.isEmpty()) return;
    field->setText(path);
    fieldsChanged();
  });
  auto* row = new QHBoxLayout;
  row->addWidget(field, 1);
  row->addWidget(browse);
  return row;
}

QWidget* DiePage::buildSliderChoice() {
  sliderChoice_ = new QComboBox;
  for (const ParameterInfo& p : kParameters) sliderChoice_->addItem(Text(p.name));
  auto* add = new QPushButton(QStringLiteral("Add slider"));
  add->setToolTip(QStringLiteral("A slider for the parameter picked, across half its value either side"));
  connect(add, &QPushButton::clicked, this, [this] { addSlider(sliderChoice_->currentIndex()); });
  auto* pick = new QHBoxLayout;
  pick->addWidget(sliderChoice_, 1);
  pick->addWidget(add);
  sliderRows_ = new QVBoxLayout;
  auto* box = new QVBoxLayout;
  box->setContentsMargins(0, 0, 0, 0);
  box->addLayout(pick);
  box->addLayout(sliderRows_);
  return LaidOut(box);
}

// The summary above the charts, the charts (or the failure in their place)
// and the report text; the save buttons at the bottom.
QWidget* DiePage::buildResults() {
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(13);
  summary_ = new QLabel;
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  thermalLines_ = new QLabel;
  thermalLines_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  thermalLines_->setFont(mono);
  thermalLines_->hide();
  failure_ = new QLabel;
  failure_->setWordWrap(true);
  failure_->setAlignment(Qt::AlignCenter);
  failure_->setStyleSheet(QStringLiteral("color: #a00000; font-size: 15px; padding: 20px;"));
  auto* chartsLayout = new QVBoxLayout;
  chartsLayout->setContentsMargins(0, 0, 0, 0);
  for (QChartView*& view : views_) {
    view = NewChartView(new QChart);
    view->setMinimumHeight(200);
    ShowValuesOnHover(view);
  }
  for (std::size_t k = 0; k < std::size(charts::kChartKinds); ++k) chartsLayout->addWidget(views_[k], 1);
  // A thermal model's temperatures on a tab of their own, below the exit flow
  // drawn again, each as wide as the charts: beside the three, a laptop's
  // screen would cut their texts short.
  auto* heatLayout = new QVBoxLayout;
  heatLayout->setContentsMargins(0, 0, 0, 0);
  heatLayout->addWidget(views_[kExitBesideTemperatures], 1);
  heatLayout->addWidget(views_[kTemperatureView], 1);
  temperatures_ = LaidOut(heatLayout);
  curves_ = new QStackedWidget;
  curves_->addWidget(LaidOut(chartsLayout));
  curves_->addWidget(failure_);
  report_ = new QPlainTextEdit;
  report_->setReadOnly(true);
  report_->setLineWrapMode(QPlainTextEdit::NoWrap);
  report_->setFont(mono);
  tabs_ = new QTabWidget;
  tabs_->setDocumentMode(true);
  tabs_->addTab(curves_, QStringLiteral("Charts"));
  tabs_->addTab(temperatures_, QStringLiteral("Temperatures"));
  tabs_->setTabVisible(tabs_->indexOf(temperatures_), false);  // until a die with a thermal model is drawn
  tabs_->addTab(report_, QStringLiteral("Report text"));
  addRunTabs();

  auto* saveReport = new QPushButton(QStringLiteral("Save Report..."));
  saveReport->setToolTip(QStringLiteral("The report of this die, as tarnivel-batch -o writes it"));
  connect(saveReport, &QPushButton::clicked, this, &DiePage::saveReportDialog);
  auto* saveData = new QPushButton(QStringLiteral("Save Data File..."));
  saveData->setToolTip(QStringLiteral("The 21 parameters as a data file, as tarnivel-batch --write-data writes it"));
  connect(saveData, &QPushButton::clicked, this, &DiePage::saveDataDialog);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(saveReport);
  buttons->addWidget(saveData);

  auto* layout = new QVBoxLayout;
  layout->addWidget(summary_);
  layout->addWidget(thermalLines_);
  layout->addWidget(tabs_, 1);
  layout->addLayout(buttons);
  return LaidOut(layout);
}

// The runs of the page's die: each takes the page's texts (runTexts), or is
// told why there are none.
void DiePage::addRunTabs() {
  study_ = new StudyRunPanel;
  connect(study_, &StudyRunPanel::runAsked, this,
          [this] { startRun(*study_, [this](const FieldTexts& texts) { study_->run(texts, mode_); }); });
  connect(study_, &StudyRunPanel::dieRequested, this, &DiePage::dieRequested);
  tabs_->addTab(study_, QStringLiteral("Study"));
  optimise_ = new OptimiseRunPanel;
  connect(optimise_, &OptimiseRunPanel::runAsked, this,
          [this] { startRun(*optimise_, [this](const FieldTexts& texts) { optimise_->run(texts, mode_); }); });
  connect(optimise_, &OptimiseRunPanel::evaluateAsked, this, [this] {
    startRun(*optimise_, [this](const FieldTexts& texts) { optimise_->evaluateWindow(texts, mode_); });
  });
  connect(optimise_, &OptimiseRunPanel::dieRequested, this, &DiePage::dieRequested);
  tabs_->addTab(optimise_, QStringLiteral("Optimise"));
  tolerance_ = new TolerancePanel;
  connect(tolerance_, &TolerancePanel::runAsked, this,
          [this] { startRun(*tolerance_, [this](const FieldTexts& texts) { tolerance_->run(texts, mode_); }); });
  connect(tolerance_, &TolerancePanel::dieRequested, this, &DiePage::dieRequested);
  tabs_->addTab(tolerance_, QStringLiteral("Tolerances"));
}

void DiePage::startRun(RunPanel& panel, const std::function<void(const FieldTexts&)>& run) {
  QString why;
  if (const std::optional<FieldTexts> texts = runTexts(why)) {
    run(*texts);
  } else {
    panel.tell(why);
  }
}

QSlider* DiePage::addSlider(int parameter) {
  if (parameter < 0 || parameter >= kParameterCount) return nullptr;
  if (QSlider* made = slider(parameter)) return made;
  const std::optional<double> value =
      TryTextToFloat(fields_[static_cast<std::size_t>(parameter)]->text().toStdString());
  const double v = value && std::isfinite(*value) ? *value : 0;
  const double half = v != 0 ? std::abs(v) / 2 : 1;
  Slider s{new QSlider(Qt::Horizontal), new QLabel, v - half, v + half};
  s.slider->setRange(0, kSliderSteps);
  s.slider->setValue(kSliderSteps / 2);
  s.label->setText(Text(kParameters[static_cast<std::size_t>(parameter)].name));
  s.label->setMinimumWidth(80);
  s.slider->setToolTip(QStringLiteral("%1 from %2 to %3").arg(s.label->text(), Number(s.low), Number(s.high)));
  connect(s.slider, &QSlider::valueChanged, this, [this, parameter](int position) {
    fields_[static_cast<std::size_t>(parameter)]->setText(
        QString::fromStdString(FormatNumber(sliderValue(parameter, position))));
    fieldsChanged();
  });
  auto* row = new QHBoxLayout;
  row->addWidget(s.label);
  row->addWidget(s.slider, 1);
  sliderRows_->addLayout(row);
  sliders_.emplace(parameter, s);
  return s.slider;
}

QSlider* DiePage::slider(int parameter) const {
  const auto it = sliders_.find(parameter);
  return it != sliders_.end() ? it->second.slider : nullptr;
}

double DiePage::sliderValue(int parameter, int position) const {
  const Slider& s = sliders_.at(parameter);
  return s.low + (s.high - s.low) * position / kSliderSteps;
}

// The fields' texts become the die's; a material file is read once, when
// its field names another one.
void DiePage::fieldsChanged() {
  sinceChange_.start();
  for (int k = 0; k < kParameterCount; ++k) {
    texts_.parameters[static_cast<std::size_t>(k)] = fields_[static_cast<std::size_t>(k)]->text().toStdString();
  }
  texts_.material = material_->text().trimmed().toStdString();
  texts_.temperature = temperature_->text().trimmed().toStdString();
  mode_ = ParseSolveMode(modeChoice_->currentText().toStdString()).value_or(SolveMode::Shooting);
  // A file that did not read is read again: it may have been put right.
  const MaterialFiles::Entry* read = texts_.materials ? texts_.materials->Find(texts_.material) : nullptr;
  if (!texts_.material.empty() && (read == nullptr || read->material == nullptr)) {
    texts_.materials.reset();
    ReadMaterials(texts_);
  }
  readDieBody();
  readThermal();
  ++generation_;
  if (!watcher_.isRunning()) solve();
}

// The die-body file, read when its field names another file or the one that
// was refused (it may have been put right since); its profiles checked
// against the die's width at every change.
void DiePage::readDieBody() {
  const std::string path = dieBody_->text().trimmed().toStdString();
  std::string problem;
  if (path != texts_.dieBodyFile || (!path.empty() && !texts_.dieBody)) {
    texts_.dieBodyFile = path;
    texts_.dieBody.reset();
    if (!path.empty()) problem = ReadRunDieBody(texts_, path);
  }
  const std::optional<double> W = TryTextToFloat(texts_.parameters[static_cast<std::size_t>(FindParameter("W"))]);
  if (problem.empty() && texts_.dieBody && W) problem = CheckDieBodyWidth(*texts_.dieBody, *W);
  dieBodyProblem_ = Text(problem);
}

// The thermal file, read as the die body's is, and again when the material
// that gives its heat changed; its inlet temperature is the melt's, so the
// temperature field rests while there is one.
void DiePage::readThermal() {
  const std::string path = thermal_->text().trimmed().toStdString();
  temperature_->setEnabled(path.empty());
  std::string problem;
  if (path != texts_.thermalFile || (!path.empty() && !texts_.thermal) || thermalMaterial_ != texts_.material) {
    texts_.thermalFile = path;
    texts_.thermal.reset();
    thermalMaterial_ = texts_.material;
    if (!path.empty()) problem = ReadRunThermal(texts_, path);
  }
  if (texts_.thermal) texts_.temperature = FormatNumber(texts_.thermal->inletC);
  thermalProblem_ = Text(problem);
}

QString DiePage::fileProblem() const {
  if (!dieBodyProblem_.isEmpty()) return QStringLiteral("the die body: %1").arg(dieBodyProblem_);
  if (!thermalProblem_.isEmpty()) return QStringLiteral("the thermal model: %1").arg(thermalProblem_);
  return {};
}

// The batch's base for the same options: without --temperature its melt is
// at the material's reference temperature, which its CSVs name.
std::optional<FieldTexts> DiePage::runTexts(QString& why) const {
  why = fileProblem();
  if (!why.isEmpty()) return std::nullopt;
  FieldTexts texts = texts_;
  if (texts.material.empty() || !texts.temperature.empty()) return texts;
  const MaterialFiles::Entry read = MaterialOf(texts);
  std::string error;
  if (read.material == nullptr) return texts;  // each case tells the material's problem
  if (const std::optional<double> reference = MeltTemperature(read.material->law(), "", error)) {
    texts.temperature = FormatNumber(*reference);
  }
  return texts;
}

// A file that is refused keeps the last good die drawn, its field marked and
// the reader's message told; nothing is solved.
void DiePage::refuseFiles() {
  told_ = running_;
  message_ = fileProblem();
  markUnreadable();
  summary_->setText(QStringLiteral("<span style='color:#a00000'>%1</span>").arg(message_.toHtmlEscaped()));
  changeToDrawn_ = static_cast<double>(sinceChange_.nsecsElapsed()) / 1e6;
  emit solved();
}

void DiePage::solve() {
  running_ = generation_;
  if (!fileProblem().isEmpty()) {
    refuseFiles();
    return;
  }
  watcher_.setFuture(QtConcurrent::run([texts = texts_, mode = mode_] { return SolveDie(texts, mode); }));
}

// A result the fields have moved on from is dropped: the newest texts are
// solved instead.
void DiePage::finished() {
  SolvedDie die = watcher_.result();
  if (running_ != generation_) {
    solve();
    return;
  }
  told_ = running_;
  if (die.result.converged()) {
    showDie(std::move(die));
  } else {
    showFailure(die);
  }
  changeToDrawn_ = static_cast<double>(sinceChange_.nsecsElapsed()) / 1e6;
  emit solved();
}

void DiePage::showDie(SolvedDie die) {
  message_.clear();
  markUnreadable();
  if (current_) previous_ = std::move(current_);
  current_ = std::move(die);
  const CaseResult& r = current_->result;
  QString summary = QStringLiteral("<b>%1</b> (%2 mode, %3 sweeps)").arg(FiguresText(r), ModeName(mode_)).arg(r.sweeps);
  if (previous_) summary += QStringLiteral("<br>before the last change: %1").arg(FiguresText(previous_->result));
  summary_->setText(summary);
  std::string bytes;
  for (const std::string& line : current_->reportLines) bytes += line + '\n';
  report_->setPlainText(QString::fromStdString(Cp932ToUtf8(bytes, true)));
  std::string thermal;
  for (const std::string& line : current_->thermalLines) thermal += (thermal.empty() ? "" : "\n") + line;
  thermalLines_->setText(QString::fromStdString(Cp932ToUtf8(thermal, true)));
  thermalLines_->setVisible(!thermal.empty());
  curves_->setCurrentIndex(0);
  redraw();
}

// A text that is not a number keeps the last good die drawn, its field
// marked; any other failure shows in place of the curves.
void DiePage::showFailure(const SolvedDie& die) {
  const QString outcome = Text(OutcomeName(die.result.outcome));
  const QString why = Text(die.result.message);
  const QStringList unreadable = markUnreadable();
  if (die.result.outcome == Outcome::NotANumber && !unreadable.isEmpty()) {
    message_ = QStringLiteral("%1 is not a number: %2").arg(unreadable.join(QStringLiteral(", ")), why);
    summary_->setText(QStringLiteral("<span style='color:#a00000'>%1</span>").arg(message_.toHtmlEscaped()));
    return;
  }
  message_ = QStringLiteral("%1: %2").arg(outcome, why);
  summary_->setText(QStringLiteral("<span style='color:#a00000'><b>%1</b></span>").arg(message_.toHtmlEscaped()));
  failure_->setText(QStringLiteral("The die did not solve (%1 mode)\n\n%2").arg(ModeName(mode_), message_));
  curves_->setCurrentIndex(1);
  tabs_->setTabVisible(tabs_->indexOf(temperatures_), false);  // no temperatures of a die that did not solve
  report_->clear();
  thermalLines_->hide();
}

// Marks the fields whose texts the solver's reading refuses (an empty melt
// temperature is the material's reference) and names them.
QStringList DiePage::markUnreadable() {
  QStringList names;
  const auto mark = [&](QLineEdit* field, bool bad, const QString& name) {
    field->setStyleSheet(bad ? QString::fromLatin1(kUnreadableStyle) : QString());
    if (bad) names << name;
  };
  for (int k = 0; k < kParameterCount; ++k) {
    mark(fields_[static_cast<std::size_t>(k)], !TryTextToFloat(texts_.parameters[static_cast<std::size_t>(k)]),
         Text(kParameters[static_cast<std::size_t>(k)].name));
  }
  // Without a material file the temperature is not read.
  mark(temperature_,
       texts_.thermalFile.empty() && !texts_.material.empty() && !texts_.temperature.empty() &&
           !TryTextToFloat(texts_.temperature),
       QStringLiteral("the melt temperature"));
  // A refused file is told by its own message, not named here.
  dieBody_->setStyleSheet(dieBodyProblem_.isEmpty() ? QString() : QString::fromLatin1(kUnreadableStyle));
  thermal_->setStyleSheet(thermalProblem_.isEmpty() ? QString() : QString::fromLatin1(kUnreadableStyle));
  return names;
}

QString DiePage::messageText() const { return message_; }

QString DiePage::failureShown() const { return curves_->currentWidget() == failure_ ? failure_->text() : QString(); }

// The die before the last change and the die now, overlaid, each labelled
// with its figures; drawn before the call returns.
std::vector<charts::DieCurves> DiePage::drawnDies() const {
  std::vector<charts::DieCurves> dies;
  if (!current_) return dies;
  if (previous_)
    dies.push_back(charts::DieCurvesOf(*previous_->state, CurveLabel("before: ", previous_->result).toStdString()));
  dies.push_back(
      charts::DieCurvesOf(*current_->state, CurveLabel(previous_ ? "now: " : "", current_->result).toStdString()));
  return dies;
}

void DiePage::redraw() {
  const std::vector<charts::DieCurves> dies = drawnDies();
  tabs_->setTabVisible(tabs_->indexOf(temperatures_), charts::AnyThermal(dies));
  for (std::size_t k = 0; k < views_.size(); ++k) {
    QChart* old = views_[k]->chart();
    const charts::ChartKind kind = k == kTemperatureView          ? charts::ChartKind::Temperatures
                                   : k == kExitBesideTemperatures ? charts::ChartKind::ExitDeviation
                                                                  : charts::kChartKinds[k];
    views_[k]->setChart(charts::BuildChart(kind, dies));
    delete old;
    if (views_[k]->isVisible()) views_[k]->repaint();
  }
}

QChart* DiePage::chart(charts::ChartKind kind) const { return chartView(kind)->chart(); }

QChartView* DiePage::chartView(charts::ChartKind kind) const {
  return views_[kind == charts::ChartKind::Temperatures ? kTemperatureView : static_cast<std::size_t>(kind)];
}

bool DiePage::exportCharts(const QString& path, QString& error) const {
  const std::vector<charts::DieCurves> dies = drawnDies();
  if (dies.empty()) {
    error = QStringLiteral("no die is drawn");
    return false;
  }
  return charts::WriteChartsFile(dies, path, charts::FormatOfPath(path), error);
}

bool DiePage::saveReport(const QString& path, QString& error) {
  if (error = fileProblem(); !error.isEmpty()) return false;
  FieldTexts texts = texts_;
  texts.resultFileName = QFile::encodeName(path).toStdString();
  auto state = std::make_unique<ModelState>();
  const CalculationOutcome outcome = RunCalculation(*state, texts, '.', mode_);
  if (outcome.completed()) return true;
  error = Text(outcome.message);
  return false;
}

bool DiePage::saveDataFile(const QString& path, QString& error) const {
  const std::optional<MaterialRecord> material = MaterialRecordOf(texts_, QFile::encodeName(path).toStdString());
  const std::string text = DataFileText(texts_.parameters, material ? &*material : nullptr);
  return charts::WriteWholeFile(path, QByteArray::fromStdString(text), error);
}

void DiePage::saveReportDialog() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save report"), QStringLiteral("Result.txt"),
                                                    QStringLiteral("Reports (*.txt);;All files (*)"));
  QString error;
  if (!path.isEmpty() && !saveReport(path, error)) {
    QMessageBox::warning(this, title_, QStringLiteral("Cannot save the report \"%1\": %2").arg(path, error));
  }
}

void DiePage::saveDataDialog() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save data file"), QStringLiteral("die.txt"),
                                                    QStringLiteral("Data files (*.txt);;All files (*)"));
  QString error;
  if (!path.isEmpty() && !saveDataFile(path, error)) {
    QMessageBox::warning(this, title_, QStringLiteral("Cannot save the data file \"%1\": %2").arg(path, error));
  }
}

}  // namespace tarnivel
