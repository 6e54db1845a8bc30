#include "cli/WindowRun.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <ostream>

#include "cli/BatchOutput.h"
#include "cli/DieBodyCheck.h"
#include "cli/OptimiseRun.h"
#include "cli/OutputFile.h"
#include "solver/NumberText.h"
#include "study/Calculation.h"
#include "study/CaseMaterial.h"
#include "study/CaseThermal.h"
#include "study/CsvText.h"
#include "study/MeltWarnings.h"
#include "study/StudyCsv.h"

namespace tarnivel::batch {

namespace {

using optimise::WindowDesign;
using optimise::WindowOptimisation;

// A line of fixed-width columns: the first `first` wide, the others `width`.
std::string Columns(const std::vector<std::string>& cells, std::size_t first, std::size_t width) {
  std::string line = "  ";
  for (std::size_t k = 0; k < cells.size(); ++k) {
    line += cells[k];
    const std::size_t end = 2 + first + k * width;
    line.resize(std::max(line.size() + 1, end), ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

std::string Label(const OperatingWindow& window, std::size_t k) { return EscapeControlBytes(window.points[k].label); }

std::string PointRow(const OperatingWindow& window, std::size_t k, const CaseResult& r) {
  std::vector<std::string> cells{Label(window, k), FormatNumber(window.points[k].weight)};
  if (r.outcome != Outcome::Converged) {
    cells.push_back("(" + std::string(OutcomeName(r.outcome)) + ") " + EscapeControlBytes(r.message));
  } else {
    cells.push_back(Printf("%.10f", r.uniformity));
    cells.push_back(Printf("%.4e", 1.0 - r.uniformity));
    cells.push_back(Printf("%.6f", std::max(std::fabs(r.qDiff2Min), std::fabs(r.qDiff2Max))));
    cells.push_back(Printf("%.6f", r.entrancePressureMPa));
  }
  return Columns(cells, 16, 19);
}

// The worst point, the weighted mean and the spread, or which point failed.
std::string SummaryLines(const OperatingWindow& window, const WindowEvaluation& e) {
  const WindowSummary& s = e.summary;
  if (!e.complete) return "Not every point was solved.\n";
  if (!s.allSolved) {
    return "Point " + Label(window, s.worstPoint) + " does not solve: the die has no worst U over the window.\n";
  }
  return "Worst point: " + Label(window, s.worstPoint) + ", U = " + Printf("%.10f", s.worstUniformity) +
         ", 1 - U = " + Printf("%.4e", 1.0 - s.worstUniformity) + "\n" +
         "Weighted mean U: " + Printf("%.10f", s.meanUniformity) +
         ", 1 - U = " + Printf("%.4e", 1.0 - s.meanUniformity) + "\n" +
         "Spread of U (largest - smallest): " + Printf("%.4e", s.spread) + "\n" +
         "Highest entrance pressure: " + Printf("%.6f", s.maxPressureMPa) + " MPa\n";
}

std::vector<std::string> Labels(const OperatingWindow& window) {
  std::vector<std::string> labels;
  for (std::size_t k = 0; k < window.points.size(); ++k) labels.push_back(Label(window, k));
  return labels;
}

PlottedWindowDie PlottedOf(const WindowEvaluation& e, std::string name) {
  PlottedWindowDie die;
  die.name = std::move(name);
  for (const CaseResult& r : e.points) {
    const bool solved = r.outcome == Outcome::Converged;
    die.uniformity.push_back(solved ? r.uniformity : NAN);
    die.pressureMPa.push_back(solved ? r.entrancePressureMPa : NAN);
  }
  return die;
}

int WritePlot(const Options& options, const OperatingWindow& window, const std::vector<PlottedWindowDie>& dies,
              PendingFile& file, BatchIo& io) {
  std::string bytes;
  std::string error;
  if (!io.windowPlot(Labels(window), dies, options.plotFormat, bytes, error)) {
    Say(io.err, "cannot write \"" + *options.plotFile + "\": " + error);
    return kExitOutput;
  }
  if (!file.Write(bytes, error) || !file.Commit(error)) {
    Say(io.err, error);
    return kExitOutput;
  }
  io.out << "Plot: " << EscapeControlBytes(*options.plotFile) << "\n";
  return kExitOk;
}

int Threads(const Options& options, const BatchIo& io) {
  return options.threads > 0 ? options.threads : static_cast<int>(std::max(io.cores, 1u));
}

bool CanPlot(const Options& options, BatchIo& io) {
  if (!options.plotFile || io.windowPlot) return true;
  io.err << kCannotDrawPlots << "\n";
  return false;
}

// --points-csv: the figures of each die at every point, one die after the other.
// An optimisation's dies carry the texts of the parameters it varied.
struct NamedEvaluation {
  std::string_view die;
  const WindowEvaluation* evaluation;
  std::vector<std::string> dimensions;
};

int WritePointsCsv(const Options& options, const FieldTexts& base, const OperatingWindow& window,
                   const std::vector<NamedEvaluation>& dies, SolveMode mode, PendingFile& file, BatchIo& io) {
  std::vector<int> varied;
  if (!dies.empty() && !dies.front().dimensions.empty()) {
    for (const optimise::VariedParameter& v : options.optimise) varied.push_back(v.parameter);
  }
  std::string error;
  bool written = file.Write(WindowPointsCsvHeader(window, base, mode, varied), error);
  for (const NamedEvaluation& d : dies) {
    written = written &&
              file.Write(WindowPointsCsvRows(window, base, d.die, d.evaluation->points, mode, d.dimensions), error);
  }
  if (!written || !file.Commit(error)) {
    Say(io.err, error.empty() ? "cannot write the points CSV" : error);
    return kExitOutput;
  }
  io.out << "Points CSV: " << EscapeControlBytes(*options.pointsCsvFile) << "\n";
  return kExitOk;
}

// --window alone: every point, its table, its CSV rows and plot.
int EvaluateOverWindow(const Options& options, const FieldTexts& base, const OperatingWindow& window, BatchIo& io) {
  if (!CanPlot(options, io)) return kExitUsage;
  PendingFile csv, plot, points;
  std::string error;
  if ((options.csvFile && !csv.Open(*options.csvFile, error)) ||
      (options.pointsCsvFile && !points.Open(*options.pointsCsvFile, error)) ||
      (options.plotFile && !plot.Open(*options.plotFile, error))) {
    Say(io.err, error);
    return kExitOutput;
  }
  const SolveMode mode = options.mode;
  const WindowEvaluation evaluation = EvaluateWindow(base, window, mode, Threads(options, io), io.stop);
  io.out << WindowTable(window, evaluation);
  SayWindowWarnings(window, evaluation, io);
  // A window's figures are judged over all its points: part of them in a file
  // would read as a whole window, so an interrupted run leaves every file as it was.
  if (!evaluation.complete) {
    io.err << "Interrupted: not every point was solved; nothing is written.\n";
    return InterruptedStatus();
  }
  if (options.csvFile) {
    bool written = csv.Write(WindowCsvHeader(window, base, mode), error);
    for (std::size_t k = 0; written && k < evaluation.points.size(); ++k) {
      written = csv.Write(WindowCsvRow(window, base, k, evaluation.points[k], mode), error);
    }
    if (!written || !csv.Commit(error)) {
      Say(io.err, error.empty() ? "cannot write the CSV" : error);
      return kExitOutput;
    }
    io.out << "CSV: " << EscapeControlBytes(*options.csvFile) << "\n";
  }
  if (options.pointsCsvFile) {
    const int status = WritePointsCsv(options, base, window, {{kWindowDieGiven, &evaluation, {}}}, mode, points, io);
    if (status != kExitOk) return status;
  }
  if (options.plotFile) return WritePlot(options, window, {PlottedOf(evaluation, "")}, plot, io);
  return kExitOk;
}

// ------------------------------------------------------- optimisation summary

std::string ObjectiveWords(optimise::Objective objective) {
  return objective == optimise::Objective::MeanUniformity ? "maximise the weighted mean uniformity U"
                                                          : "maximise the worst uniformity U";
}

// One design's cells of a summary row; empty when there is no such design.
template <typename Cell>
std::vector<std::string> Cells(const std::string& label, const std::vector<const WindowDesign*>& designs, Cell cell) {
  std::vector<std::string> cells{label};
  for (const WindowDesign* d : designs) {
    if (!d->found) {
      cells.push_back("");
    } else if (!d->evaluation.summary.allSolved && cell.needsSolved) {
      cells.push_back("(a point fails)");
    } else {
      cells.push_back(cell.text(*d));
    }
  }
  return cells;
}

struct SummaryCell {
  bool needsSolved = true;
  std::function<std::string(const WindowDesign&)> text;
};

std::string Resolution(const Options& options, const optimise::Result& result) {
  std::string text;
  for (std::size_t k = 0; k < options.optimise.size(); ++k) {
    text += (k == 0 ? "" : ", ") + ColumnNameOf(options.optimise[k].parameter) + " +-" +
            Printf("%.1g", result.resolution[k]);
  }
  return text;
}

// The optimum's report at the window's first point, its data file (the base
// texts with the optimum's values) and the plot of the three designs.
int WriteWindowOptimumFiles(const Options& options, const FieldTexts& base, const OperatingWindow& window,
                            const WindowOptimisation& run, OptimiseOutputs& outputs, BatchIo& io) {
  std::string error;
  const FieldTexts optimum = optimise::TextsWith(base, options.optimise, run.window.optimum.texts);
  if (options.reportFile) {
    auto state = std::make_unique<ModelState>();
    const CaseResult solved = SolveScenario(*state, optimum, window.points.front(), options.mode);
    if (solved.outcome != Outcome::Converged) {
      Say(io.err, "the optimum no longer solves at the first point: " + solved.message);
      return kExitOutput;
    }
    const std::optional<double> isothermal =
        state->input.thermal ? IsothermalUniformity(state->input, options.mode) : std::nullopt;
    if (!WriteReport(*state, ScenarioTexts(optimum, window.points.front()), outputs.report, error, isothermal)) {
      Say(io.err, error);
      return kExitOutput;
    }
    io.out << "Report: " << EscapeControlBytes(*options.reportFile) << " (the optimum at point " << Label(window, 0)
           << ")\n";
  }
  if (options.plotFile) {
    std::vector<PlottedWindowDie> dies{PlottedOf(run.start.evaluation, "start")};
    if (run.singleOptimum.found) {
      dies.push_back(PlottedOf(run.singleOptimum.evaluation, "optimum at point " + Label(window, 0)));
    }
    dies.push_back(PlottedOf(run.windowOptimum.evaluation, "window optimum"));
    if (const int status = WritePlot(options, window, dies, outputs.plot, io); status != kExitOk) return status;
  }
  if (options.dataOutFile) {
    if (!WriteDataFile(optimum, outputs.data, error)) {
      Say(io.err, error);
      return kExitOutput;
    }
    io.out << "Data file: " << EscapeControlBytes(*options.dataOutFile) << "\n";
  }
  return kExitOk;
}

int OptimiseOverWindow(const Options& options, const FieldTexts& base, const OperatingWindow& window, BatchIo& io) {
  if (const std::string outside = StartOutsideBounds(options, base); !outside.empty()) {
    Say(io.err, outside);
    return kExitUsage;
  }
  if (!CanPlot(options, io)) return kExitUsage;
  OptimiseOutputs outputs;
  Options withoutPlot = options;  // the window's plot is checked above; Open checks the die plot's writer
  withoutPlot.plotFile.reset();
  if (const int status = outputs.Open(withoutPlot, io); status != kExitOk) return status;
  std::string error;
  PendingFile points;
  if ((options.plotFile && !outputs.plot.Open(*options.plotFile, error)) ||
      (options.pointsCsvFile && !points.Open(*options.pointsCsvFile, error))) {
    Say(io.err, error);
    return kExitOutput;
  }

  const SolvingMode mode = OptimiserMode(options);
  optimise::Settings settings;
  settings.objective = options.objective;
  settings.maxPressureMPa = options.maxPressureMPa;
  settings.maxEvaluations = options.maxEvaluations.value_or(optimise::kDefaultWindowEvaluations);
  settings.threads = Threads(options, io);
  settings.resolution = mode.resolution;
  settings.stop = io.stop;
  const int singleEvaluations = optimise::kDefaultMaxEvaluations;

  bool csvOk = true;
  std::string csvError;
  bool barShown = false;
  auto lastBar = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const std::size_t total =
      static_cast<std::size_t>(singleEvaluations) + static_cast<std::size_t>(settings.maxEvaluations);
  const auto progress = [&](std::size_t done) {
    if (!io.progressBar || std::chrono::steady_clock::now() - lastBar <= std::chrono::milliseconds(100)) return;
    io.err << ProgressLine(std::min(done, total), total) << std::flush;
    lastBar = std::chrono::steady_clock::now();
    barShown = true;
  };
  optimise::Callbacks singleCallbacks;
  singleCallbacks.onEvaluation = [&](const optimise::Point& p) { progress(static_cast<std::size_t>(p.number)); };
  optimise::Callbacks callbacks;
  if (options.csvFile)
    csvOk =
        outputs.csv.Write(optimise::TraceCsvHeader(options.optimise, mode.solveMode, true,
                                                   options.dieBodyFile.has_value(), WindowUsesMaterial(window, base)),
                          csvError);
  callbacks.onEvaluation = [&](const optimise::Point& p) {
    if (options.csvFile) {
      const std::string row = optimise::TraceCsvRow(p, &window, mode.solveMode, options.dieBodyFile.has_value(),
                                                    WindowUsesMaterial(window, base));
      csvOk = csvOk && outputs.csv.Write(row, csvError);
    }
    progress(static_cast<std::size_t>(singleEvaluations) + static_cast<std::size_t>(p.number));
  };
  const WindowOptimisation run = optimise::OptimiseOverWindow(base, window, options.optimise, settings, mode.solveMode,
                                                              singleEvaluations, callbacks, singleCallbacks);
  if (barShown) io.err << ProgressLine(1, 1) << "\n";

  io.out << WindowOptimiseSummary(options, mode.name, window, run);
  if (run.windowOptimum.found) SayWindowWarnings(window, run.windowOptimum.evaluation, io);
  if (options.csvFile) {
    if (!csvOk || !outputs.csv.Commit(csvError)) {
      Say(io.err, csvError.empty() ? "cannot write the CSV" : csvError);
      return kExitOutput;
    }
    io.out << "CSV: " << EscapeControlBytes(*options.csvFile) << "\n";
  }
  if (options.pointsCsvFile) {
    std::vector<NamedEvaluation> dies;
    const std::pair<std::string_view, const WindowDesign*> designs[] = {{kWindowDieStart, &run.start},
                                                                        {kWindowDiePointOptimum, &run.singleOptimum},
                                                                        {kWindowDieWindowOptimum, &run.windowOptimum}};
    for (const auto& [die, design] : designs) {
      if (design->found && design->evaluation.complete) dies.push_back({die, &design->evaluation, design->texts});
    }
    const int status = WritePointsCsv(options, base, window, dies, mode.solveMode, points, io);
    if (status != kExitOk) return status;
  }
  const optimise::Result& result = run.window;
  if (result.anyFeasible) {
    if (const int status = WriteWindowOptimumFiles(options, base, window, run, outputs, io); status != kExitOk) {
      return status;
    }
  }
  switch (result.status) {
    case optimise::Result::Status::Found:
      return kExitOk;
    case optimise::Result::Status::Interrupted:
      io.err << "Interrupted: "
             << (result.anyFeasible ? "the best feasible point so far is shown." : "no feasible point so far.") << "\n";
      return InterruptedStatus();
    case optimise::Result::Status::NoFeasiblePoint:
      io.err << "No feasible point: none of the " << result.evaluations << " dies tried within the bounds "
             << (options.maxPressureMPa ? "solved at every point within the pressure limit" : "solved at every point")
             << "; nothing is written.\n";
      return kExitNoFeasiblePoint;
  }
  return kExitOk;
}

}  // namespace

// The points warned about (with a material), after the window's table.
void SayWindowWarnings(const OperatingWindow& window, const WindowEvaluation& evaluation, BatchIo& io) {
  WarningTally warnings;
  for (std::size_t k = 0; k < evaluation.points.size(); ++k) {
    warnings.Add("point " + window.points[k].label, evaluation.points[k].warnings);
  }
  if (const std::string text = warnings.Text("points"); !text.empty()) Say(io.out, text);
}

std::string WindowTable(const OperatingWindow& window, const WindowEvaluation& evaluation) {
  std::string s = Columns({"point", "weight", "U", "1 - U", "max |Q_DIFF2| (%)", "entrance P1 (MPa)"}, 16, 19);
  for (std::size_t k = 0; k < evaluation.points.size(); ++k) s += PointRow(window, k, evaluation.points[k]);
  return s + SummaryLines(window, evaluation);
}

std::string WindowOptimiseSummary(const Options& options, std::string_view mode, const OperatingWindow& window,
                                  const WindowOptimisation& run) {
  std::string s = "Optimisation over " + std::to_string(window.points.size()) + " operating points in " +
                  std::string(mode) + " mode: " + ObjectiveWords(options.objective);
  if (options.maxPressureMPa) {
    s += ", entrance pressure at most " + FormatNumber(*options.maxPressureMPa) + " MPa at every point";
  }
  s += "\n";
  const std::vector<const WindowDesign*> designs{&run.start, &run.singleOptimum, &run.windowOptimum};
  constexpr std::size_t kFirst = 34;
  constexpr std::size_t kWidth = 26;
  s += Columns({"", "start", "optimum at point " + Label(window, 0), "window optimum"}, kFirst, kWidth);
  for (std::size_t k = 0; k < options.optimise.size(); ++k) {
    s += Columns(Cells(ColumnNameOf(options.optimise[k].parameter), designs,
                       SummaryCell{false, [k](const WindowDesign& d) { return d.texts[k]; }}),
                 kFirst, kWidth);
  }
  const auto row = [&](const std::string& label, const std::function<std::string(const WindowSummary&)>& text) {
    s += Columns(
        Cells(label, designs, SummaryCell{true, [text](const WindowDesign& d) { return text(d.evaluation.summary); }}),
        kFirst, kWidth);
  };
  row("worst U", [](const WindowSummary& w) { return Printf("%.10f", w.worstUniformity); });
  row("1 - worst U", [](const WindowSummary& w) { return Printf("%.4e", 1.0 - w.worstUniformity); });
  row("worst point", [&](const WindowSummary& w) { return Label(window, w.worstPoint); });
  row("weighted mean U", [](const WindowSummary& w) { return Printf("%.10f", w.meanUniformity); });
  row("1 - mean U", [](const WindowSummary& w) { return Printf("%.4e", 1.0 - w.meanUniformity); });
  row("spread of U", [](const WindowSummary& w) { return Printf("%.4e", w.spread); });
  // The single-point optimum meets the limit at its own point only.
  const std::optional<double> limit = options.maxPressureMPa;
  row("highest entrance pressure (MPa)", [limit](const WindowSummary& w) {
    return Printf("%.6f", w.maxPressureMPa) + (limit && w.maxPressureMPa > *limit ? " (above the limit)" : "");
  });

  const optimise::Result& single = run.single;
  s += "Optimum at point " + Label(window, 0) + " alone: ";
  s +=
      single.anyFeasible ? "U = " + Printf("%.10f", single.optimum.evaluation.uniformity) + " there, " : "none found, ";
  s += std::to_string(single.evaluations) + " evaluations in " + Printf("%.2f", single.seconds) + " s\n";
  const optimise::Result& result = run.window;
  s += "Window optimum: " + std::to_string(result.evaluations) + " evaluations (" + std::to_string(result.infeasible) +
       " infeasible), each die solved at " + std::to_string(window.points.size()) + " points, in " +
       Printf("%.2f", result.seconds) + " s\n";
  if (!result.anyFeasible) return s;
  s += "The optimum's texts are resolved to " + Resolution(options, result) +
       "; its figures are those of these very texts.\n";
  s += BoundNotes(options, result);
  if (options.maxPressureMPa && run.windowOptimum.evaluation.summary.maxPressureMPa > *options.maxPressureMPa * 0.999) {
    s += "The pressure limit binds: a higher limit would allow a more even die.\n";
  }
  return s;
}

// The window's melt columns checked as a cases file's are; then every point
// that names its own material file and no temperature is at --temperature or
// at its material's reference temperature.  The points' material files are
// read once each, into those of `texts`.
int CheckWindowMelt(const Options& options, OperatingWindow& window, FieldTexts& texts, BatchIo& io) {
  ListMelt melt{"--window",
                *options.windowFile,
                window.parameters,
                WindowHasColumn(window, kWindowMaterialColumn),
                WindowHasColumn(window, kWindowTemperatureColumn),
                WindowMaterials(window)};
  int status = kExitOk;
  if (const std::string error = ListMeltError(options, melt, texts, status); !error.empty()) {
    Say(io.err, error);
    return status;
  }
  if (texts.thermal && melt.temperatureColumn) {
    Say(io.err,
        "--window: a temperature column and --thermal do not go together: the thermal file's inlet "
        "temperature is the melt's");
    return kExitUsage;
  }
  GivePointsTheirTemperature(window, texts, options.temperatureText);
  return kExitOk;
}

std::optional<OperatingWindow> ReadCheckedWindow(const Options& options, FieldTexts& texts,
                                                 const std::vector<int>& optimised, BatchIo& io, int& status) {
  OperatingWindow window = ReadOperatingWindow(*options.windowFile);
  if (!window.ok()) {
    Say(io.err, window.error);
    status = window.unreadable ? kExitDataFile : kExitUsage;
    return std::nullopt;
  }
  std::vector<int> setParameters;
  for (const auto& [k, text] : options.sets) setParameters.push_back(k);
  for (const std::string& clash :
       {WindowClash(window, setParameters, "--set"), WindowClash(window, optimised, "--optimise")}) {
    if (!clash.empty()) {
      Say(io.err, clash);
      status = kExitUsage;
      return std::nullopt;
    }
  }
  if (const DieBodyRefusal refused = CheckDieBody(options, texts, nullptr, &window); !refused.message.empty()) {
    Say(io.err, refused.message);
    status = refused.status;
    return std::nullopt;
  }
  status = CheckWindowMelt(options, window, texts, io);
  if (status != kExitOk) return std::nullopt;
  return window;
}

int RunWindow(const Options& options, const FieldTexts& given, BatchIo& io) {
  std::vector<int> optimised;
  for (const optimise::VariedParameter& r : options.optimise) optimised.push_back(r.parameter);
  FieldTexts base = given;
  int status = kExitOk;
  const std::optional<OperatingWindow> read = ReadCheckedWindow(options, base, optimised, io, status);
  if (!read) return status;
  const OperatingWindow& window = *read;
  // Texts that no point replaces must be numbers, or every point would fail alike.
  FieldTexts fixed = base;
  for (const int k : window.parameters) fixed.parameters[k] = "0";
  if (const int k = FirstTextNotANumber(fixed); k >= 0) {
    ReportNotANumber(fixed, ConversionError(fixed.parameters[k]).message(), io.err);
    return kExitNotANumber;
  }
  if (options.isOptimisation()) return OptimiseOverWindow(options, base, window, io);
  return EvaluateOverWindow(options, base, window, io);
}

}  // namespace tarnivel::batch
