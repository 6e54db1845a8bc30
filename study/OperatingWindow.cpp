#include "study/OperatingWindow.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "solver/ModelState.h"
#include "solver/NumberText.h"
#include "study/CaseMaterial.h"
#include "study/CsvText.h"
#include "study/ListFile.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"

namespace tarnivel {

namespace {

// What one column of the file holds.
struct WindowColumn {
  enum class Kind { Parameter, Label, Weight, Material, Temperature } kind = Kind::Parameter;
  int parameter = -1;
  std::string name;
};

std::string ReadHeader(const std::vector<std::string>& fields, std::vector<WindowColumn>& columns) {
  for (const std::string& field : fields) {
    WindowColumn column;
    column.name = TrimBlanks(field);
    if (column.name == kWindowLabelColumn) {
      column.kind = WindowColumn::Kind::Label;
    } else if (column.name == kWindowWeightColumn) {
      column.kind = WindowColumn::Kind::Weight;
    } else if (column.name == kWindowMaterialColumn) {
      column.kind = WindowColumn::Kind::Material;
    } else if (column.name == kWindowTemperatureColumn) {
      column.kind = WindowColumn::Kind::Temperature;
    } else {
      column.parameter = FindParameter(column.name);
      if (column.parameter < 0) {
        return "column " + QuotedCell(column.name) + " is neither a parameter name nor " +
               std::string(kWindowLabelColumn) + ", " + std::string(kWindowWeightColumn) + ", " +
               std::string(kWindowMaterialColumn) + " or " + std::string(kWindowTemperatureColumn) +
               "; the parameter names are " + ParameterNames();
      }
    }
    for (const WindowColumn& seen : columns) {
      if (seen.name == column.name) return "column " + column.name + " is given more than once";
    }
    columns.push_back(column);
  }
  return std::string();
}

// Point `number`'s row of the window file `path`, or an error.
std::string ReadPoint(const std::vector<WindowColumn>& columns, const std::vector<std::string>& fields,
                      std::size_t number, const std::string& path, Scenario& point) {
  point.label = std::to_string(number);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const WindowColumn& column = columns[c];
    const std::string& text = fields[c];
    if (column.kind == WindowColumn::Kind::Label) {
      point.label = text;
      continue;
    }
    if (column.kind == WindowColumn::Kind::Material) {
      if (std::string problem = MaterialCellProblem(text); !problem.empty()) return problem;
      point.extras.emplace_back(column.name, MaterialPathBeside(path, text));
      continue;
    }
    const std::optional<double> value = TryTextToFloat(text, '.');
    if (column.kind == WindowColumn::Kind::Weight) {
      if (!value || !std::isfinite(*value) || !(*value > 0)) {
        return "the weight " + QuotedCell(text) + " is not a positive number";
      }
      point.weight = *value;
    } else {
      if (!value) {
        return column.name + " " + QuotedCell(text) + " is not a number (use a point as the decimal separator)";
      }
      if (column.kind == WindowColumn::Kind::Temperature) {
        point.extras.emplace_back(column.name, text);
      } else {
        point.parameters.emplace_back(column.parameter, text);
      }
    }
  }
  return std::string();
}

std::string Where(const std::string& path) { return "--window \"" + path + "\""; }

// The rules of a window file at `path`; its points go to `window`, the
// columns of its header to `columns`.
ListRules WindowRules(const std::string& path, OperatingWindow& window, std::vector<WindowColumn>& columns) {
  ListRules rules;
  rules.option = "--window";
  rules.header = "the columns";
  rules.rows = "points";
  rules.takeHeader = [&columns](const std::vector<std::string>& fields) { return ReadHeader(fields, columns); };
  rules.takeRow = [&window, &columns, path](std::vector<std::string>& fields) {
    Scenario point;
    std::string error = ReadPoint(columns, fields, window.points.size() + 1, path, point);
    if (error.empty()) window.points.push_back(std::move(point));
    return error;
  };
  return rules;
}

// The window's columns once every line is read.
void TakeColumns(const std::vector<WindowColumn>& columns, OperatingWindow& window) {
  for (const WindowColumn& column : columns) {
    if (column.kind == WindowColumn::Kind::Parameter) window.parameters.push_back(column.parameter);
    if (column.kind == WindowColumn::Kind::Material || column.kind == WindowColumn::Kind::Temperature) {
      window.extras.push_back(column.name);
    }
    window.labelled = window.labelled || column.kind == WindowColumn::Kind::Label;
    window.weighted = window.weighted || column.kind == WindowColumn::Kind::Weight;
  }
}

// The window of a list read by `read`.
OperatingWindow WindowRead(const std::function<ListRead(const ListRules&)>& read, const std::string& path) {
  OperatingWindow window;
  std::vector<WindowColumn> columns;
  const ListRead done = read(WindowRules(path, window, columns));
  window.error = done.error;
  window.unreadable = done.unreadable;
  if (done.ok() && window.points.empty()) {
    window.error = Where(path) + ": the file names its columns but holds no point";
  }
  TakeColumns(columns, window);
  return window;
}

}  // namespace

OperatingWindow ParseOperatingWindow(std::string_view content, const std::string& path) {
  return WindowRead([&](const ListRules& rules) { return ParseListFile(content, path, rules); }, path);
}

OperatingWindow ReadOperatingWindow(const std::string& path) {
  return WindowRead([&](const ListRules& rules) { return ReadListFile(path, rules); }, path);
}

bool WindowHasColumn(const OperatingWindow& window, std::string_view name) {
  return std::find(window.extras.begin(), window.extras.end(), name) != window.extras.end();
}

bool WindowUsesMaterial(const OperatingWindow& window, const FieldTexts& base) {
  return !base.material.empty() || WindowHasColumn(window, kWindowMaterialColumn);
}

std::vector<std::string> WindowMaterials(const OperatingWindow& window) {
  std::vector<std::string> paths;
  for (const Scenario& point : window.points) {
    for (const auto& [name, text] : point.extras) {
      if (name == kWindowMaterialColumn) paths.push_back(text);
    }
  }
  return paths;
}

void GivePointsTheirTemperature(OperatingWindow& window, const FieldTexts& texts,
                                const std::optional<std::string>& runTemperature) {
  if (!WindowHasColumn(window, kWindowMaterialColumn) || WindowHasColumn(window, kWindowTemperatureColumn)) return;
  for (Scenario& point : window.points) {
    for (std::size_t e = 0, n = point.extras.size(); e < n; ++e) {
      if (point.extras[e].first != kWindowMaterialColumn) continue;
      const std::string temperature = RowTemperatureText(texts, point.extras[e].second, runTemperature);
      point.extras.emplace_back(kWindowTemperatureColumn, temperature);
    }
  }
}

FieldTexts ScenarioTexts(const FieldTexts& base, const Scenario& scenario) {
  FieldTexts texts = base;
  for (const auto& [k, text] : scenario.parameters) texts.parameters[k] = text;
  for (const auto& [name, text] : scenario.extras) {
    if (name == kWindowMaterialColumn) texts.material = text;
    if (name == kWindowTemperatureColumn) texts.temperature = text;
  }
  return texts;
}

CaseResult SolveScenario(ModelState& state, const FieldTexts& base, const Scenario& scenario, SolveMode mode) {
  return SolveCase(state, ScenarioTexts(base, scenario), mode);
}

WindowSummary SummariseWindow(const OperatingWindow& window, const std::vector<CaseResult>& points) {
  WindowSummary s;
  s.allSolved = !points.empty();
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (points[k].outcome != Outcome::Converged) {
      s.allSolved = false;
      s.worstPoint = k;
      return s;
    }
  }
  // The weights are scaled by the power of two just above the largest, so
  // that the sums stay in range for any finite positive weights: two weights
  // of 1e308 overflow their sum, two of 4.9e-324 make w U round to w or 0.
  // A power of two scales exactly: for weights whose sums were in range the
  // mean is the same double as unscaled.
  double largest = 0;
  for (const Scenario& point : window.points) largest = std::max(largest, point.weight);
  int scale = 0;
  std::frexp(largest, &scale);
  double weightedSum = 0;
  double weights = 0;
  double best = points.front().uniformity;
  s.worstUniformity = points.front().uniformity;
  s.maxPressureMPa = points.front().entrancePressureMPa;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const CaseResult& r = points[k];
    const double w = std::ldexp(window.points[k].weight, -scale);
    weightedSum += w * r.uniformity;
    weights += w;
    if (r.uniformity < s.worstUniformity) {
      s.worstUniformity = r.uniformity;
      s.worstPoint = k;
    }
    best = std::max(best, r.uniformity);
    s.maxPressureMPa = std::max(s.maxPressureMPa, r.entrancePressureMPa);
  }
  s.meanUniformity = weightedSum / weights;
  s.spread = best - s.worstUniformity;
  return s;
}

WindowEvaluation EvaluateWindow(const FieldTexts& base, const OperatingWindow& window, SolveMode mode, int threads,
                                const std::atomic<bool>* stop) {
  WindowEvaluation evaluation;
  evaluation.points.resize(window.points.size());
  StudySettings settings;
  settings.threads = std::max(1, std::min(threads, static_cast<int>(window.points.size())));
  settings.mode = mode;
  settings.stop = stop;
  settings.onRow = [&](std::size_t k, const CaseResult& r) {
    evaluation.points[k] = r;
    return true;
  };
  const StudySummary done = RunCases(
      window.points.size(), [&](std::size_t k) { return ScenarioTexts(base, window.points[k]); }, settings);
  evaluation.complete = done.complete();
  evaluation.summary = SummariseWindow(window, evaluation.points);
  if (!evaluation.complete) evaluation.summary.allSolved = false;
  return evaluation;
}

namespace {

// A window's rows: a study's in `mode`, with the die body's columns when the
// base has one and the material's when a point has one.
RowShape WindowShape(const OperatingWindow& window, const FieldTexts& base, SolveMode mode) {
  return {.mode = mode, .dieBody = base.dieBody != nullptr, .material = WindowUsesMaterial(window, base)};
}

}  // namespace

std::string WindowCsvHeader(const OperatingWindow& window, const FieldTexts& base, SolveMode mode) {
  std::string line =
      std::string(kCaseNumberColumn) + "," + std::string(kWindowLabelColumn) + "," + std::string(kWindowWeightColumn);
  for (const int k : window.parameters) line += "," + std::string(kParameters[k].name);
  if (WindowUsesMaterial(window, base)) {
    line += "," + std::string(kCaseMaterialColumn) + "," + std::string(kCaseTemperatureColumn);
  }
  return line + CaseRowHeader(WindowShape(window, base, mode)) + "\n";
}

std::string WindowCsvRow(const OperatingWindow& window, const FieldTexts& base, std::size_t k, const CaseResult& r,
                         SolveMode mode) {
  const Scenario& point = window.points[k];
  std::string line =
      std::to_string(k + 1) + "," + CsvField(EscapeControlBytes(point.label)) + "," + FormatNumber(point.weight);
  for (const auto& [parameter, text] : point.parameters) line += "," + CsvField(text);
  if (WindowUsesMaterial(window, base)) {
    const FieldTexts texts = ScenarioTexts(base, point);
    line += "," + CsvField(EscapeControlBytes(texts.material)) + "," + CsvField(texts.temperature);
  }
  return line + CaseRowFields(CaseRow{r}, WindowShape(window, base, mode)) + "\n";
}

std::string WindowPointsCsvHeader(const OperatingWindow& window, const FieldTexts& base, SolveMode mode,
                                  const std::vector<int>& varied) {
  std::string header = std::string(kWindowDieColumn) + "," + WindowCsvHeader(window, base, mode);
  header.pop_back();  // the line end
  for (const int k : varied) header += "," + DieParameterColumn(kParameters[k].name);
  return header + "\n";
}

std::string WindowPointsCsvRows(const OperatingWindow& window, const FieldTexts& base, std::string_view die,
                                const std::vector<CaseResult>& points, SolveMode mode,
                                const std::vector<std::string>& dimensions) {
  std::string dieFields;
  for (const std::string& text : dimensions) dieFields += "," + CsvField(text);
  std::string rows;
  for (std::size_t k = 0; k < points.size() && k < window.points.size(); ++k) {
    std::string row = std::string(die) + "," + WindowCsvRow(window, base, k, points[k], mode);
    row.pop_back();  // the line end
    rows += row + dieFields + "\n";
  }
  return rows;
}

int WindowClashParameter(const OperatingWindow& window, const std::vector<int>& alsoGiven) {
  for (const int k : window.parameters) {
    if (std::find(alsoGiven.begin(), alsoGiven.end(), k) != alsoGiven.end()) return k;
  }
  return -1;
}

std::string WindowClash(const OperatingWindow& window, const std::vector<int>& alsoGiven, std::string_view by) {
  const int k = WindowClashParameter(window, alsoGiven);
  if (k < 0) return std::string();
  return "parameter " + std::string(kParameters[k].name) + " is given by " + std::string(by) +
         " and by the window file";
}

}  // namespace tarnivel
