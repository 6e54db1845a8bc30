#include "viewer/WindowView.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QXYSeries>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "study/OperatingWindow.h"
#include "viewer/ChartPoints.h"
#include "viewer/ViewParts.h"

namespace tarnivel {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The name a window's die is shown by: as the batch's summary names it.
QString WindowDieName(std::string_view word, const QString& firstLabel) {
  if (word == kWindowDieStart) return QStringLiteral("start");
  if (word == kWindowDiePointOptimum) return QStringLiteral("optimum at point %1").arg(firstLabel);
  if (word == kWindowDieWindowOptimum) return QStringLiteral("window optimum");
  return Text(word);
}

// A row's point: its case number, 1 to the number of rows; kNone otherwise.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
std::size_t PointOf(const StudyTable& t, std::size_t row) {
  const double c = t.caseNumbers[row];
  return c >= 1 && c <= static_cast<double>(t.rows) && c == std::floor(c) ? static_cast<std::size_t>(c) - 1 : kNone;
}

// A die's figures over the window, by the study layer's summary: a point
// without a row, or without a weight, has not solved.
WindowSummary SummaryOf(const charts::WindowDie& die, const std::vector<double>& weights) {
  OperatingWindow window;
  std::vector<CaseResult> points(die.uniformity.size());
  window.points.resize(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) {
    window.points[k].weight = weights[k];
    if (!std::isfinite(die.uniformity[k]) || !std::isfinite(weights[k])) continue;
    points[k].outcome = Outcome::Converged;
    points[k].uniformity = die.uniformity[k];
    points[k].entrancePressureMPa = die.pressureMPa[k];
  }
  return SummariseWindow(window, points);
}

}  // namespace

WindowView::WindowView(const StudyTable& table, QWidget* parent) : QWidget(parent) {
  readDies(table);
  auto* layout = new QVBoxLayout(this);
  for (const charts::WindowQuantity quantity :
       {charts::WindowQuantity::Uniformity, charts::WindowQuantity::EntrancePressure}) {
    QChartView* view = NewChartView(charts::BuildWindowChart(quantity, labels_, dies_));
    ShowValuesOnHover(view);
    // A die's curve is named by the die (alone: "die"); x is the point.
    OnPointClicked(view, [this](const ChartPoint& point) {
      const std::string name = point.series->name().toStdString();
      const double x = point.value.x();
      for (std::size_t d = 0; d < dies_.size(); ++d) {
        if (dies_.size() > 1 && dies_[d].name != name) continue;
        if (x < 0 || x >= static_cast<double>(rows_[d].size())) return;
        if (const std::size_t row = rows_[d][static_cast<std::size_t>(x)]; row != kNone) emit rowPicked(row);
        return;
      }
    });
    views_[quantity == charts::WindowQuantity::Uniformity ? 0 : 1] = view;
    layout->addWidget(view);
    layout->setStretchFactor(view, 1);
  }
  failureLabel_ = new QLabel(failures_.join(QLatin1Char('\n')));
  failureLabel_->setStyleSheet(QStringLiteral("color: #a00000; padding: 4px;"));
  failureLabel_->setWordWrap(true);
  failureLabel_->setVisible(!failures_.isEmpty());
  layout->addWidget(failureLabel_);
  auto* limitRow = new QHBoxLayout;
  limitOn_ = new QCheckBox(QStringLiteral("Pressure limit (MPa)"));
  limitOn_->setToolTip(QStringLiteral("Judge each die by an entrance-pressure limit, as --max-pressure gives it"));
  limit_ = new QDoubleSpinBox;
  limit_->setDecimals(4);
  limit_->setRange(0, 1e6);
  limit_->setSingleStep(0.001);
  double highest = 0;
  for (const charts::WindowDie& die : dies_) highest = std::max(highest, SummaryOf(die, weights_).maxPressureMPa);
  limit_->setValue(highest);
  limitRow->addWidget(limitOn_);
  limitRow->addWidget(limit_);
  limitRow->addStretch(1);
  layout->addLayout(limitRow);
  summary_ = summaryTable();
  layout->addWidget(summary_);
  fillSummary();
  connect(limitOn_, &QCheckBox::toggled, this, [this] { fillSummary(); });
  connect(limit_, &QDoubleSpinBox::valueChanged, this, [this] {
    if (limitOn_->isChecked()) fillSummary();
  });
}

// The rows of each die by their point (the case number); a point's label and
// weight from its first row.
void WindowView::readDies(const StudyTable& t) {
  std::size_t points = 0;
  for (std::size_t row = 0; row < t.rows; ++row) {
    if (PointOf(t, row) != kNone) points = std::max(points, PointOf(t, row) + 1);
  }
  weights_.assign(points, kNaN);
  labels_.assign(points, std::string());
  for (std::size_t k = 0; k < points; ++k) labels_[k] = std::to_string(k + 1);
  std::vector<bool> named(points, false);
  for (std::size_t row = 0; row < t.rows; ++row) {
    const std::size_t k = PointOf(t, row);
    if (k == kNone || named[k]) continue;
    named[k] = true;
    labels_[k] = t.labels[row];
    weights_[k] = t.weights.values[row];
  }
  const std::size_t dieCount = t.die.words.empty() ? 1 : t.die.words.size();
  const QString firstLabel = points > 0 ? Text(labels_[0]) : QString();
  for (std::size_t d = 0; d < dieCount; ++d) {
    charts::WindowDie die;
    die.name = t.die.words.empty() ? std::string("die") : WindowDieName(t.die.words[d], firstLabel).toStdString();
    die.uniformity.assign(points, kNaN);
    die.pressureMPa.assign(points, kNaN);
    dies_.push_back(std::move(die));
  }
  rows_.assign(dieCount, std::vector<std::size_t>(points, kNone));
  for (const NumberColumn& c : t.dieParameters) dimensionNames_ << Text(c.name);
  dimensions_.assign(dieCount, std::vector<double>(t.dieParameters.size(), kNaN));
  for (std::size_t row = 0; row < t.rows; ++row) {
    const std::size_t d = t.die.words.empty() ? 0 : t.die.codes[row];
    for (std::size_t p = 0; p < t.dieParameters.size(); ++p) dimensions_[d][p] = t.dieParameters[p].values[row];
  }
  for (std::size_t row = 0; row < t.rows; ++row) {
    const std::size_t k = PointOf(t, row);
    if (k == kNone) continue;
    rows_[t.die.words.empty() ? 0 : t.die.codes[row]][k] = row;
    charts::WindowDie& die = dies_[t.die.words.empty() ? 0 : t.die.codes[row]];
    if (t.converged(row)) {
      die.uniformity[k] = t.uniformity.values[row];
      die.pressureMPa[k] = t.entrancePressureMPa.values[row];
    } else {
      failures_ << QStringLiteral("%1 at point %2: %3: %4")
                       .arg(Text(die.name), Text(labels_[k]), Text(t.outcomeOf(row)), Text(t.message(row)));
    }
  }
}

namespace {

const QStringList kSummaryRows = {QStringLiteral("worst U"),
                                  QStringLiteral("1 - worst U"),
                                  QStringLiteral("worst point"),
                                  QStringLiteral("weighted mean U"),
                                  QStringLiteral("1 - mean U"),
                                  QStringLiteral("spread of U"),
                                  QStringLiteral("highest entrance pressure (MPa)"),
                                  QStringLiteral("within the pressure limit")};
constexpr int kPressureRow = 6;  // of kSummaryRows, below the dies' dimensions
constexpr int kLimitRow = 7;

}  // namespace

// The table of each die's dimensions (a window optimisation's) and of the
// figures that judge it over the window, one column a die.
QTableWidget* WindowView::summaryTable() const {
  const QStringList rows = dimensionNames_ + kSummaryRows;
  auto* table = new QTableWidget(static_cast<int>(rows.size()), static_cast<int>(dies_.size()));
  table->setVerticalHeaderLabels(rows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (std::size_t d = 0; d < dies_.size(); ++d) {
    table->setHorizontalHeaderItem(static_cast<int>(d), new QTableWidgetItem(Text(dies_[d].name)));
  }
  return table;
}

// The figures with the digits the batch prints; with a limit set, whether
// each die keeps it, its pressure marked red when it does not.
void WindowView::fillSummary() {
  const bool limited = limitOn_->isChecked();
  const double limit = limit_->value();
  for (std::size_t d = 0; d < dies_.size(); ++d) {
    const int column = static_cast<int>(d);
    const WindowSummary s = SummaryOf(dies_[d], weights_);
    const bool over = limited && s.allSolved && s.maxPressureMPa > limit;
    const QString cells[] = {
        QString::asprintf("%.10f", s.worstUniformity),         QString::asprintf("%.4e", 1 - s.worstUniformity),
        s.allSolved ? Text(labels_[s.worstPoint]) : QString(), QString::asprintf("%.10f", s.meanUniformity),
        QString::asprintf("%.4e", 1 - s.meanUniformity),       QString::asprintf("%.4e", s.spread),
        QString::asprintf("%.6f", s.maxPressureMPa),           over ? QStringLiteral("no") : QStringLiteral("yes")};
    const int first = static_cast<int>(dimensionNames_.size());
    for (int p = 0; p < first; ++p) {
      summary_->setItem(p, column, new QTableWidgetItem(Number(dimensions_[d][static_cast<std::size_t>(p)], 15)));
    }
    for (int r = 0; r < static_cast<int>(kSummaryRows.size()); ++r) {
      auto* item = new QTableWidgetItem(s.allSolved ? cells[r] : QStringLiteral("(a point fails)"));
      if (over && (r == kPressureRow || r == kLimitRow)) item->setForeground(QColor(0xc0, 0, 0));
      summary_->setItem(first + r, column, item);
    }
  }
  summary_->setRowHidden(static_cast<int>(dimensionNames_.size()) + kLimitRow, !limited);
  summary_->resizeColumnsToContents();
  // All its rows where there is room; on a low screen the charts keep theirs
  // and the table scrolls.
  summary_->setMaximumHeight(summary_->verticalHeader()->length() + summary_->horizontalHeader()->sizeHint().height() +
                             2 * summary_->frameWidth() + summary_->horizontalScrollBar()->sizeHint().height());
  summary_->setMinimumHeight(summary_->horizontalHeader()->sizeHint().height() +
                             3 * summary_->verticalHeader()->defaultSectionSize());
  summary_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

std::vector<charts::WindowDie> WindowView::namedByUniformity() const {
  std::vector<charts::WindowDie> dies = dies_;
  for (charts::WindowDie& die : dies) {
    const WindowSummary s = SummaryOf(die, weights_);
    die.name += s.allSolved ? QString::asprintf(" (worst U %.10f)", s.worstUniformity).toStdString()
                            : std::string(" (a point fails)");
  }
  return dies;
}

QChart* WindowView::chart(charts::WindowQuantity quantity) const {
  return views_[quantity == charts::WindowQuantity::Uniformity ? 0 : 1]->chart();
}

QString WindowView::failureText() const { return failureLabel_->text(); }

}  // namespace tarnivel
