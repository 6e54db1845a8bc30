#include "cli/OptimiseRun.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>

#include "cli/BatchOutput.h"
#include "cli/OutputFile.h"
#include "optimise/WindowOptimiser.h"
#include "report/Report.h"
#include "solver/Messages.h"
#include "solver/NumberText.h"
#include "solver/PreciseSolver.h"
#include "study/Calculation.h"
#include "study/CaseThermal.h"
#include "study/CsvText.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"

namespace tarnivel::batch {

using optimise::Point;
using optimise::Result;

namespace {

std::string NameOf(const optimise::VariedParameter& varied) { return ColumnNameOf(varied.parameter); }

// ------------------------------------------------------------------ summary

// One row of the start/optimum table.
std::string Row(std::string_view label, const std::string& start, const std::string& optimum) {
  std::string line = "  " + std::string(label);
  line.resize(28, ' ');
  line += start;
  line.resize(std::max<std::size_t>(line.size() + 2, 50), ' ');
  return line + optimum + "\n";
}

// The figures of a point as the table shows them: enough digits to tell
// near-perfect dies apart, 1 - U beside U.
struct Figures {
  std::string pressure, uniformity, nonUniformity, deviation;

  Figures(const Point& p, const std::optional<double>& limitMPa) {
    const optimise::Evaluation& e = p.evaluation;
    if (!e.solved()) {
      pressure = uniformity = nonUniformity = deviation = "(" + std::string(OutcomeName(e.outcome)) + ")";
      return;
    }
    pressure = Printf("%.6f", e.entrancePressureMPa);
    if (limitMPa && e.entrancePressureMPa > *limitMPa) pressure += " (above the limit)";
    uniformity = Printf("%.10f", e.uniformity);
    nonUniformity = Printf("%.4e", 1.0 - e.uniformity);
    deviation = Printf("%.6f", e.largestDeviationPct());
  }
};

}  // namespace

std::string BoundNotes(const Options& options, const Result& result) {
  std::string notes;
  for (std::size_t k = 0; k < options.optimise.size(); ++k) {
    if (result.onBound[k] == 0) continue;
    const optimise::VariedParameter& r = options.optimise[k];
    const bool lower = result.onBound[k] < 0;
    notes += NameOf(r) + " lies on its " + (lower ? "lower" : "upper") + " bound " +
             FormatNumber(lower ? r.from : r.to) + ": the best die may lie beyond it; widen the range to look.\n";
  }
  return notes;
}

namespace {

std::string ReportRoundingNote(const Options& options, const Result& result) {
  if (!result.reportRounded) return "";
  const Point& r = *result.reportRounded;
  std::string texts;
  for (std::size_t k = 0; k < options.optimise.size(); ++k) {
    texts += (k == 0 ? "" : ", ") + NameOf(options.optimise[k]) + " " + r.texts[k];
  }
  std::string note = "At the report's digits (" + texts + "): ";
  if (!r.evaluation.solved())
    return note + "the die does not solve (" + std::string(OutcomeName(r.evaluation.outcome)) + ").\n";
  const double optimum = 1.0 - result.optimum.evaluation.uniformity;
  const double rounded = 1.0 - r.evaluation.uniformity;
  note += "U = " + Printf("%.10f", r.evaluation.uniformity) + ", 1 - U = " + Printf("%.4e", rounded);
  if (optimum > 0) note += " (" + Printf("%.2f", rounded / optimum) + " times the optimum's)";
  note += ", max |Q_DIFF2| = " + Printf("%.6f", r.evaluation.largestDeviationPct()) + " %";
  if (options.maxPressureMPa && r.evaluation.entrancePressureMPa > *options.maxPressureMPa) {
    note += ", entrance pressure " + Printf("%.6f", r.evaluation.entrancePressureMPa) + " MPa, above the limit";
  }
  return note + ".\n";
}

}  // namespace

namespace {

// A solving mode as the optimiser sees it, through the same calls as a study's cases.
SolvingMode SolvingModeOf(SolveMode solveMode) {
  SolvingMode mode;
  mode.name = SolveModeName(solveMode);
  mode.solveMode = solveMode;
  mode.resolution = optimise::ResolutionOf(solveMode);
  mode.evaluate = optimise::CaseEvaluator(solveMode);
  mode.solve = [solveMode](const FieldTexts& texts, ModelState& state, std::string& message) {
    const CaseResult solved = SolveCase(state, texts, solveMode);
    message = solved.message;
    return solved.outcome == Outcome::Converged;
  };
  return mode;
}

}  // namespace

SolvingMode ShootingMode() { return SolvingModeOf(SolveMode::Shooting); }

SolvingMode PreciseMode() { return SolvingModeOf(SolveMode::Precise); }

SolvingMode OptimiserMode(const Options& options) { return SolvingModeOf(options.mode); }

std::string StartOutsideBounds(const Options& options, const FieldTexts& texts) {
  for (const optimise::VariedParameter& r : options.optimise) {
    const std::string outside = optimise::StartOutsideBounds(ColumnText(texts, r.parameter), r);
    if (!outside.empty()) {
      return "--optimise " + outside + " (give a start with --set " + NameOf(r) + "=TEXT or widen the bounds)";
    }
  }
  return "";
}

std::string OptimiseSummary(const Options& options, std::string_view mode, const Result& result) {
  const bool uniformity = options.objective == optimise::Objective::Uniformity;
  std::string s = "Optimisation in " + std::string(mode) +
                  " mode: " + (uniformity ? "maximise the uniformity U" : "minimise the largest |Q_DIFF2|");
  if (options.maxPressureMPa) s += ", entrance pressure at most " + FormatNumber(*options.maxPressureMPa) + " MPa";
  s += "\n";
  const bool found = result.anyFeasible;
  s += Row("", "start", found ? "optimum" : "");
  for (std::size_t k = 0; k < options.optimise.size(); ++k) {
    s += Row(NameOf(options.optimise[k]), result.start.texts[k], found ? result.optimum.texts[k] : "");
  }
  const Figures start(result.start, options.maxPressureMPa);
  const Figures best = found ? Figures(result.optimum, options.maxPressureMPa) : Figures(Point{}, std::nullopt);
  const auto shown = [found](const std::string& text) { return found ? text : std::string(); };
  s += Row("entrance pressure (MPa)", start.pressure, shown(best.pressure));
  s += Row("uniformity U", start.uniformity, shown(best.uniformity));
  s += Row("1 - U", start.nonUniformity, shown(best.nonUniformity));
  s += Row("max |Q_DIFF2| (%)", start.deviation, shown(best.deviation));
  s += "Evaluations: " + std::to_string(result.evaluations) + " (" + std::to_string(result.infeasible) +
       " infeasible) in " + Printf("%.2f", result.seconds) + " s\n";
  if (!found) return s;

  std::string resolution;
  for (std::size_t k = 0; k < options.optimise.size(); ++k) {
    resolution += (k == 0 ? "" : ", ") + NameOf(options.optimise[k]) + " +-" + Printf("%.1g", result.resolution[k]);
  }
  s += "The optimum's texts are resolved to " + resolution + "; its figures are those of these very texts.\n";
  if (!result.optimum.evaluation.diagnostics.empty()) {
    s += "Diagnostics of the optimum: " + result.optimum.evaluation.diagnostics + ".\n";
  }
  s += BoundNotes(options, result);
  if (options.maxPressureMPa && result.optimum.evaluation.entrancePressureMPa > *options.maxPressureMPa * 0.999) {
    s += "The pressure limit binds: a higher limit would allow a more even die.\n";
  }
  s += ReportRoundingNote(options, result);
  return s;
}

// The output files, claimed before any work so that a bad path costs nothing.
int OptimiseOutputs::Open(const Options& options, BatchIo& io) {
  std::string error;
  const auto open = [&](PendingFile& file, const std::optional<std::string>& path) {
    return !path || file.Open(*path, error);
  };
  if (options.plotFile && !io.plot) {
    io.err << kCannotDrawPlots << "\n";
    return kExitUsage;
  }
  if (!open(csv, options.csvFile) || !open(report, options.reportFile) || !open(plot, options.plotFile) ||
      !open(data, options.dataOutFile)) {
    Say(io.err, error);
    return kExitOutput;
  }
  return kExitOk;
}

namespace {

FieldTexts OptimumTexts(const Options& options, const FieldTexts& base, const Point& optimum) {
  FieldTexts texts = base;
  for (std::size_t k = 0; k < options.optimise.size(); ++k) {
    SetColumnText(texts, options.optimise[k].parameter, optimum.texts[k]);
  }
  return texts;
}

// A plotted die's label: which it is and its uniformity.
std::string PlotName(std::string_view which, const ModelState& state) {
  return std::string(which) + " (U " + Printf("%.6f", state.Uniformity.v) + ")";
}

// The optimum's report, plot and data file; the optimum is solved once more
// to fill a model state, which gives the figures printed.  The plot shows the
// start beside the optimum when `start` names a die that solves.
int WriteOptimumFiles(const Options& options, const SolvingMode& mode, const FieldTexts& texts, const FieldTexts* start,
                      OptimiseOutputs& outputs, BatchIo& io) {
  std::string error;
  if (options.reportFile || options.plotFile) {
    auto state = std::make_unique<ModelState>();
    std::string message;
    if (!mode.solve(texts, *state, message)) {
      Say(io.err, "the optimum no longer solves: " + message);
      return kExitOutput;
    }
    if (options.reportFile) {
      const std::optional<double> isothermal =
          state->input.thermal ? IsothermalUniformity(state->input, options.mode) : std::nullopt;
      if (!WriteReport(*state, texts, outputs.report, error, isothermal)) {
        Say(io.err, error);
        return kExitOutput;
      }
      io.out << "Report: " << EscapeControlBytes(*options.reportFile)
             << " (its input section prints fixed digits; the texts above, and --write-data, hold the optimum)\n";
    }
    if (options.plotFile) {
      std::string bytes;
      std::vector<PlottedDie> dies;
      auto startState = std::make_unique<ModelState>();
      if (start != nullptr && mode.solve(*start, *startState, message)) {
        dies.push_back({startState.get(), PlotName("start", *startState)});
      }
      dies.push_back({state.get(), dies.empty() ? std::string() : PlotName("optimum", *state)});
      if (!io.plot(dies, options.plotFormat, bytes, error)) {
        Say(io.err, "cannot write \"" + *options.plotFile + "\": " + error);
        return kExitOutput;
      }
      if (!outputs.plot.Write(bytes, error) || !outputs.plot.Commit(error)) {
        Say(io.err, error);
        return kExitOutput;
      }
      io.out << "Plot: " << EscapeControlBytes(*options.plotFile) << "\n";
    }
  }
  if (options.dataOutFile) {
    if (!WriteDataFile(texts, outputs.data, error)) {
      Say(io.err, error);
      return kExitOutput;
    }
    io.out << "Data file: " << EscapeControlBytes(*options.dataOutFile) << "\n";
  }
  return kExitOk;
}

}  // namespace

int RunOptimisation(const Options& options, const FieldTexts& base, BatchIo& io) {
  if (const int k = FirstTextNotANumber(base); k >= 0) {
    ReportNotANumber(base, ConversionError(base.parameters[k]).message(), io.err);
    return kExitNotANumber;
  }
  if (const std::string outside = StartOutsideBounds(options, base); !outside.empty()) {
    Say(io.err, outside);
    return kExitUsage;
  }
  OptimiseOutputs outputs;
  if (const int status = outputs.Open(options, io); status != kExitOk) return status;

  const SolvingMode mode = OptimiserMode(options);
  optimise::Settings settings;
  settings.objective = options.objective;
  settings.maxPressureMPa = options.maxPressureMPa;
  settings.maxEvaluations = options.maxEvaluations.value_or(optimise::kDefaultMaxEvaluations);
  settings.threads = options.threads > 0 ? options.threads : static_cast<int>(std::max(io.cores, 1u));
  settings.resolution = mode.resolution;
  settings.stop = io.stop;

  bool csvOk = true;
  std::string csvError;
  bool barShown = false;
  auto lastBar = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  optimise::Callbacks callbacks;
  if (options.csvFile)
    csvOk =
        outputs.csv.Write(optimise::TraceCsvHeader(options.optimise, mode.solveMode, false,
                                                   options.dieBodyFile.has_value(), options.materialFile.has_value()),
                          csvError);
  callbacks.onEvaluation = [&](const Point& p) {
    if (options.csvFile) {
      const std::string row = optimise::TraceCsvRow(p, nullptr, mode.solveMode, options.dieBodyFile.has_value(),
                                                    options.materialFile.has_value());
      csvOk = csvOk && outputs.csv.Write(row, csvError);
    }
    if (io.progressBar && std::chrono::steady_clock::now() - lastBar > std::chrono::milliseconds(100)) {
      const std::size_t total = static_cast<std::size_t>(settings.maxEvaluations);
      io.err << ProgressLine(std::min(static_cast<std::size_t>(p.number), total), total) << std::flush;
      lastBar = std::chrono::steady_clock::now();
      barShown = true;
    }
  };
  const Result result = optimise::Optimise(base, options.optimise, settings, mode.evaluate, callbacks);
  if (barShown) io.err << ProgressLine(1, 1) << "\n";

  io.out << OptimiseSummary(options, mode.name, result);
  if (result.anyFeasible) SayWarnings(io.out, result.optimum.evaluation.warnings);
  if (options.csvFile) {
    if (!csvOk || !outputs.csv.Commit(csvError)) {
      Say(io.err, csvError.empty() ? "cannot write the CSV" : csvError);
      return kExitOutput;
    }
    io.out << "CSV: " << EscapeControlBytes(*options.csvFile) << "\n";
  }
  if (result.anyFeasible) {
    const bool startDiffers = result.start.evaluation.solved() && result.start.texts != result.optimum.texts;
    const int status = WriteOptimumFiles(options, mode, OptimumTexts(options, base, result.optimum),
                                         startDiffers ? &base : nullptr, outputs, io);
    if (status != kExitOk) return status;
  }
  switch (result.status) {
    case Result::Status::Found:
      return kExitOk;
    case Result::Status::Interrupted:
      io.err << "Interrupted: "
             << (result.anyFeasible ? "the best feasible point so far is shown." : "no feasible point so far.") << "\n";
      return InterruptedStatus();
    case Result::Status::NoFeasiblePoint:
      io.err << "No feasible point: none of the " << result.evaluations << " dies tried within the bounds "
             << (options.maxPressureMPa ? "solved within the pressure limit" : "solved") << "; nothing is written.\n";
      return kExitNoFeasiblePoint;
  }
  return kExitOk;
}

}  // namespace tarnivel::batch
