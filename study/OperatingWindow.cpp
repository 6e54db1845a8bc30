#include "study/OperatingWindow.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "report/CsvLines.h"
#include "solver/ModelState.h"
#include "solver/NumberText.h"
#include "study/CaseMaterial.h"
#include "study/CsvText.h"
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
        return "column '" + column.name + "' is neither a parameter name nor " + std::string(kWindowLabelColumn) +
               ", " + std::string(kWindowWeightColumn) + ", " + std::string(kWindowMaterialColumn) + " or " +
               std::string(kWindowTemperatureColumn) + "; the parameter names are " + ParameterNames();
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
      point.extras.emplace_back(column.name, MaterialPathBeside(path, text));
      continue;
    }
    const std::optional<double> value = TryTextToFloat(text, '.');
    if (column.kind == WindowColumn::Kind::Weight) {
      if (!value || !std::isfinite(*value) || !(*value > 0)) {
        return "the weight '" + text + "' is not a positive number";
      }
      point.weight = *value;
    } else {
      if (!value) return column.name + " '" + text + "' is not a number (use a point as the decimal separator)";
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

}  // namespace

OperatingWindow ParseOperatingWindow(std::string_view content, const std::string& path) {
  OperatingWindow window;
  std::vector<WindowColumn> columns;
  bool header = true;
  std::vector<std::string> fields;
  CsvLines lines(content);
  for (std::string_view line; lines.Next(line);) {
    const std::size_t lineNumber = lines.number();
    if (line.find_first_not_of(' ') == std::string_view::npos) continue;
    const std::string where = Where(path) + ", line " + std::to_string(lineNumber) + ": ";
    if (!SplitCsvLine(line, fields)) {
      window.error = where + "a quote is not closed";
      return window;
    }
    if (header) {
      header = false;
      if (const std::string error = ReadHeader(fields, columns); !error.empty()) {
        window.error = where + error;
        return window;
      }
      continue;
    }
    if (fields.size() != columns.size()) {
      window.error =
          where + std::to_string(fields.size()) + " values for " + std::to_string(columns.size()) + " columns";
      return window;
    }
    if (window.points.size() >= static_cast<std::size_t>(kMaxCases)) {
      window.error = Where(path) + " has more than " + std::to_string(kMaxCases) + " points";
      return window;
    }
    Scenario point;
    if (const std::string error = ReadPoint(columns, fields, window.points.size() + 1, path, point); !error.empty()) {
      window.error = where + error;
      return window;
    }
    window.points.push_back(std::move(point));
  }
  if (header) {
    window.error = Where(path) + ": the file is empty; its first line names the columns";
  } else if (window.points.empty()) {
    window.error = Where(path) + ": the file names its columns but holds no point";
  }
  for (const WindowColumn& column : columns) {
    if (column.kind == WindowColumn::Kind::Parameter) window.parameters.push_back(column.parameter);
    if (column.kind == WindowColumn::Kind::Material || column.kind == WindowColumn::Kind::Temperature) {
      window.extras.push_back(column.name);
    }
    window.labelled = window.labelled || column.kind == WindowColumn::Kind::Label;
    window.weighted = window.weighted || column.kind == WindowColumn::Kind::Weight;
  }
  return window;
}

OperatingWindow ReadOperatingWindow(const std::string& path) {
  const std::optional<std::string> content = ReadWholeFile(path);
  if (!content) {
    OperatingWindow window;
    window.error = "--window: cannot read \"" + path + "\"";
    window.unreadable = true;
    return window;
  }
  return ParseOperatingWindow(*content, path);
}

bool WindowHasColumn(const OperatingWindow& window, std::string_view name) {
  return std::find(window.extras.begin(), window.extras.end(), name) != window.extras.end();
}

bool WindowUsesMaterial(const OperatingWindow& window, const FieldTexts& base) {
  return !base.material.empty() || WindowHasColumn(window, kWindowMaterialColumn);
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
  double weightedSum = 0;
  double weights = 0;
  double best = points.front().uniformity;
  s.worstUniformity = points.front().uniformity;
  s.maxPressureMPa = points.front().entrancePressureMPa;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const CaseResult& r = points[k];
    const double w = window.points[k].weight;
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

// A window's rows: a study's in `mode`, with the die body's columns when the base has one.
RowShape WindowShape(const FieldTexts& base, SolveMode mode) {
  RowShape shape{mode};
  shape.dieBody = base.dieBody != nullptr;
  return shape;
}

}  // namespace

std::string WindowCsvHeader(const OperatingWindow& window, const FieldTexts& base, SolveMode mode) {
  std::string line =
      std::string(kCaseNumberColumn) + "," + std::string(kWindowLabelColumn) + "," + std::string(kWindowWeightColumn);
  for (const int k : window.parameters) line += "," + std::string(kParameters[k].name);
  if (WindowUsesMaterial(window, base)) {
    line += "," + std::string(kCaseMaterialColumn) + "," + std::string(kCaseTemperatureColumn);
  }
  return line + CaseRowHeader(WindowShape(base, mode)) + "\n";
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
  return line + CaseRowFields(CaseRow{r}, WindowShape(base, mode)) + "\n";
}

std::string WindowPointsCsvHeader(const OperatingWindow& window, const FieldTexts& base, SolveMode mode) {
  return std::string(kWindowDieColumn) + "," + WindowCsvHeader(window, base, mode);
}

std::string WindowPointsCsvRows(const OperatingWindow& window, const FieldTexts& base, std::string_view die,
                                const std::vector<CaseResult>& points, SolveMode mode) {
  std::string rows;
  for (std::size_t k = 0; k < points.size() && k < window.points.size(); ++k) {
    rows += std::string(die) + "," + WindowCsvRow(window, base, k, points[k], mode);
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
