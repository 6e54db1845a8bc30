#include "viewer/TraceViews.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

#include "charts/StudyCharts.h"
#include "optimise/Optimiser.h"
#include "viewer/ChartPoints.h"
#include "viewer/ViewParts.h"

namespace tarnivel {

namespace {

// The stage of an optimisation a trace's row names; a word of no stage is
// taken for the solves after the search.
optimise::Stage StageNamed(std::string_view word) {
  for (const optimise::Stage stage : {optimise::Stage::Start, optimise::Stage::Global, optimise::Stage::Local,
                                      optimise::Stage::Rounding, optimise::Stage::Report}) {
    if (optimise::StageName(stage) == word) return stage;
  }
  return optimise::Stage::Report;
}

optimise::Stage StageOf(const StudyTable& t, std::size_t row) { return StageNamed(t.stage.words[t.stage.codes[row]]); }

// The colours of the dies tried: the start black, the global search orange,
// the local one sky blue, the last solves of the optimum pink.
QColor StageColour(optimise::Stage stage) {
  switch (stage) {
    case optimise::Stage::Start:
      return {0x10, 0x10, 0x10};
    case optimise::Stage::Global:
      return {0xff, 0x8c, 0x1a};
    case optimise::Stage::Local:
      return {0x00, 0xc8, 0xff};
    case optimise::Stage::Rounding:
    case optimise::Stage::Report:
      break;
  }
  return {0xff, 0x30, 0xa0};
}

// Every die tried, the start, the path of the best feasible point so far
// and the optimum: the solve at the resolved texts when there is one and it
// keeps the limit, else the best feasible die.  A die above the pressure
// limit set in the viewer is infeasible too.  One parameter: the objective
// goes up.
charts::MapOverlay OverlayOf(const StudyTable& t, std::optional<double> limitMPa) {
  charts::MapOverlay o;
  for (const std::string& word : t.stage.words) o.stages.push_back({Text(word), StageColour(StageNamed(word))});
  auto yOf = [&](std::size_t row) {
    return t.parameters.size() >= 2 ? t.parameters[1].values[row] : t.objective.values[row];
  };
  double best = std::numeric_limits<double>::infinity();
  std::optional<QPointF> bestPoint, rounding;
  for (std::size_t row = 0; row < t.rows && !t.parameters.empty(); ++row) {
    const double x = t.parameters[0].values[row], y = yOf(row);
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    const optimise::Stage stage = StageOf(t, row);
    const bool overLimit = limitMPa && !(t.entrancePressureMPa.values[row] <= *limitMPa);
    const bool feasible = t.feasible[row] != 0 && !overLimit;
    o.points.push_back({x, y, t.stage.codes[row], feasible, row});
    if (stage == optimise::Stage::Start) o.start = QPointF(x, y);
    if (stage == optimise::Stage::Rounding && !overLimit) rounding = QPointF(x, y);
    if (stage == optimise::Stage::Report || stage == optimise::Stage::Rounding) continue;
    const double v = t.objective.values[row];
    if (feasible && std::isfinite(v) && v < best) {
      best = v;
      bestPoint = QPointF(x, y);
      o.bestPath.push_back(*bestPoint);
    }
  }
  o.optimum = rounding ? rounding : bestPoint;
  return o;
}

// The objective's axis title: 1 - U or max |Q_DIFF2|, told by the rows
// whose objective and U are both known.
QString ObjectiveTitle(const StudyTable& t) {
  bool uniformityObjective = true;
  for (std::size_t row = 0; row < t.rows; ++row) {
    if (StageOf(t, row) == optimise::Stage::Report) continue;
    if (std::isfinite(t.objective.values[row]) && std::isfinite(t.uniformity.values[row])) {
      uniformityObjective = std::abs(t.objective.values[row] - (1 - t.uniformity.values[row])) < 1e-12;
      break;
    }
  }
  if (t.windowTrace) {
    // Over a window the figures are the worst point's: the objective is 1 - that U, or 1 - the weighted mean U.
    return uniformityObjective ? QStringLiteral("1 - worst U over the window (-)")
                               : QStringLiteral("1 - mean U over the window (-)");
  }
  return uniformityObjective ? QStringLiteral("1 - U (-)") : QStringLiteral("max |Q_DIFF2| (%)");
}

// The best objective so far against the evaluations; a die beside the
// search (the report's digits) is none of its steps.
QChart* ConvergenceChart(const StudyTable& t) {
  std::vector<bool> feasible(t.rows);
  std::vector<double> objective(t.rows, std::numeric_limits<double>::quiet_NaN());
  for (std::size_t row = 0; row < t.rows; ++row) {
    feasible[row] = t.feasible[row] != 0;
    if (StageOf(t, row) != optimise::Stage::Report) objective[row] = t.objective.values[row];
  }
  return charts::BuildConvergenceChart(ObjectiveTitle(t), objective, feasible);
}

// A die tried, for its hover text: its evaluation, stage and dimensions, its
// U and entrance pressure and whether it kept the constraints, or its
// outcome and message.
QString DieText(const StudyTable& t, std::size_t row) {
  QStringList where;
  for (std::size_t p = 0; p < t.parameters.size(); ++p) {
    where << QStringLiteral("%1 = %2").arg(Text(t.parameterNames[p]), Number(t.parameters[p].values[row], 15));
  }
  QStringList lines;
  lines << QStringLiteral("die %1 (%2): %3")
               .arg(Number(t.caseNumbers[row], 15), Text(t.stage.words[t.stage.codes[row]]),
                    where.join(QStringLiteral(", ")));
  if (t.converged(row)) {
    lines << QStringLiteral("U = %1, 1 - U = %2, entrance pressure %3 MPa, %4")
                 .arg(QString::number(t.uniformity.values[row], 'f', 10),
                      QString::number(1 - t.uniformity.values[row], 'e', 4), Number(t.entrancePressureMPa.values[row]),
                      t.feasible[row] != 0 ? QStringLiteral("feasible") : QStringLiteral("infeasible"));
  } else {
    lines << QStringLiteral("%1: %2").arg(Text(t.outcomeOf(row)), Text(t.message(row)));
  }
  return lines.join(QLatin1Char('\n'));
}

// The box a trace alone is drawn over: its first parameter across its
// bounds; the second parameter across its own, or the objective across the
// dies tried.
std::optional<QRectF> BoundsBox(const charts::MapOverlay& overlay,
                                const std::vector<std::pair<double, double>>& bounds) {
  if (bounds.empty()) return std::nullopt;
  double y0 = 0, y1 = 1;
  if (bounds.size() >= 2) {
    std::tie(y0, y1) = bounds[1];
  } else if (!overlay.points.empty()) {
    y0 = y1 = overlay.points.front().y;
    for (const charts::MapOverlay::Point& p : overlay.points) {
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
  }
  return QRectF(QPointF(bounds[0].first, y0), QPointF(bounds[0].second, y1));
}

}  // namespace

TraceMapView::TraceMapView(const StudyTable& table, const QString& fileName, QWidget* parent)
    : MapView(parent),
      table_(table),
      fileName_(fileName),
      xName_(table.parameterNames.size() >= 1 ? table.parameterNames[0] : std::string()),
      yName_(table.parameterNames.size() >= 2 ? table.parameterNames[1] : table.objective.name) {
  setPointText([this](std::size_t row) { return DieText(table_, row); });
  connect(this, &MapView::clicked, this, [this](QPointF point) {
    if (const std::size_t row = rowAt(point); row != kNoDie) emit rowPicked(row);
  });
}

// The plot's corners in parameter values (the axes are linear), then the
// die tried drawn nearest.
std::size_t TraceMapView::rowAt(QPointF point, double reach) const {
  const QRectF area(rect());
  const QRectF plot = charts::MapPlotRect(area, figure());
  const std::optional<QPointF> low = charts::MapValueAt(area, figure(), plot.bottomLeft() + QPointF(0.5, -0.5));
  const std::optional<QPointF> high = charts::MapValueAt(area, figure(), plot.topRight() + QPointF(-0.5, 0.5));
  if (!low || !high || low->x() == high->x() || low->y() == high->y() || table_.parameters.empty()) return kNoDie;
  std::size_t nearest = kNoDie;
  double best = reach * reach;
  for (std::size_t row = 0; row < table_.rows; ++row) {
    const double x = table_.parameters[0].values[row];
    const double y = table_.parameters.size() >= 2 ? table_.parameters[1].values[row] : table_.objective.values[row];
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    const double px = plot.left() + 0.5 + (x - low->x()) / (high->x() - low->x()) * (plot.width() - 1);
    const double py = plot.bottom() - 0.5 - (y - low->y()) / (high->y() - low->y()) * (plot.height() - 1);
    const double d = (px - point.x()) * (px - point.x()) + (py - point.y()) * (py - point.y());
    if (d <= best) {  // the later of two dies on one spot: the one drawn on top
      best = d;
      nearest = row;
    }
  }
  return nearest;
}

void TraceMapView::draw(const charts::MapFigure* under, const QString& underName, std::optional<double> limitMPa,
                        const std::vector<std::pair<double, double>>& bounds) {
  charts::MapFigure f;
  if (under != nullptr) {
    f = *under;
    f.markBest = false;  // the optimum is the point to see here
    f.title = QStringLiteral("%1 over %2").arg(fileName_, underName).toStdString();
  } else {
    f.xName = xName_;
    f.yName = yName_;
    f.title = QStringLiteral("Dies tried  \u00b7  %1").arg(fileName_).toStdString();
  }
  f.overlay = OverlayOf(table_, limitMPa);
  if (under == nullptr) f.dataBox = BoundsBox(f.overlay, bounds);
  if (!f.hasGrid() && f.dataBox == std::nullopt && f.overlay.points.empty()) f.dataBox = QRectF(0, 0, 1, 1);
  charts::PrepareMap(f);
  setFigure(std::move(f));
}

ConvergenceView::ConvergenceView(const StudyTable& table, QWidget* parent)
    : QChartView(ConvergenceChart(table), parent) {
  StyleChartView(*this);
  ShowValuesOnHover(this);
}

}  // namespace tarnivel
