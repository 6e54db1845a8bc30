#include "cli/SensitivityRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>

#include "cli/BatchOutput.h"
#include "cli/OutputFile.h"
#include "cli/WindowRun.h"
#include "solver/Messages.h"
#include "solver/NumberText.h"
#include "study/CsvText.h"
#include "study/MeltWarnings.h"
#include "study/OperatingWindow.h"
#include "study/StudyCsv.h"

namespace tarnivel::batch {

namespace {

template <typename... Args>
std::string Printf(const char* format, Args... args) {
  char text[160];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The exit status of a case that ended so, as a single case ends.
int ExitStatusOf(Outcome outcome) {
  CalculationOutcome calculation;
  calculation.status = outcome;
  return ExitStatusFor(calculation);
}

// The nominal die's failure, said as a single case says it; its exit status.
int ReportNominalFailure(const SolvedSensitivities& solved, const FieldTexts& texts, BatchIo& io) {
  SayWarnings(io.err, solved.nominal.warnings);
  if (solved.nominal.outcome == Outcome::NotANumber) {
    ReportNotANumber(texts, solved.nominal.message, io.err);
    return kExitNotANumber;
  }
  if (solved.nominal.outcome != Outcome::Converged) {
    Say(io.err, solved.nominal.message);
    return ExitStatusOf(solved.nominal.outcome);
  }
  Say(io.err, solved.error);
  return kExitFloatingPoint;
}

std::string NominalLine(const SolvedSensitivities& solved) {
  return "Die solved in precise mode " + PreciseStartText(solved.precise) +
         ": U = " + Printf("%.10f", solved.nominal.uniformity) + ", entrance pressure " +
         Printf("%.6f", solved.nominal.entrancePressureMPa) + " MPa\n";
}

// The CSV file, claimed before any work so that a bad path costs nothing.
int OpenCsv(const Options& options, PendingFile& csv, BatchIo& io) {
  std::string error;
  if (options.csvFile && !csv.Open(*options.csvFile, error)) {
    Say(io.err, error);
    return kExitOutput;
  }
  return kExitOk;
}

}  // namespace

std::string SensitivityTable(const Sensitivities& sensitivities) {
  std::string s = Printf("  %-11s %-13s %-15s %-19s %-14s %s\n", "parameter", "value", "dU/dparameter",
                         "dP1/dparameter (Pa)", "elasticity U", "elasticity P1");
  for (const ParameterSensitivity& p : sensitivities.parameters) {
    s += Printf("  %-11s %-13.8g %-15.6e %-19.6e %-14.4e %.4e\n", p.name.c_str(), p.value, p.dU, p.dP1, p.elasticityU,
                p.elasticityP1);
  }
  return s;
}

std::string ToleranceReport(const TolerancePlan& plan, SolveMode mode, const ToleranceStudyResult& result) {
  const ToleranceSettings& settings = plan.settings();
  std::string varied;
  for (const Tolerance& t : settings.tolerances) varied += (varied.empty() ? "" : ", ") + ToleranceText(t);
  std::string s = "Tolerance study in " + std::string(SolveModeName(mode)) +
                  " mode: " + std::to_string(settings.samples) + " dies, seed " + std::to_string(settings.seed) + ", " +
                  varied +
                  (settings.distribution == ToleranceDistribution::Normal ? " as 3 sigma of normal distributions\n"
                                                                          : " drawn uniformly\n");
  s += NominalLine(result.nominal);
  const ToleranceSummary& summary = *result.summary;
  const ToleranceFigures& mc = summary.monteCarlo;
  const ToleranceFigures& lin = summary.linear;
  const auto row = [&](const char* label, const char* format, double a, double b) {
    s += Printf("  %-32s%-15s   %s\n", label, Printf(format, a).c_str(), Printf(format, b).c_str());
  };
  s += Printf("  %-32s%-15s   %s\n", "", "Monte Carlo", "linear estimate");
  row("uniformity U, minimum", "%.10f", mc.uniformityMin, lin.uniformityMin);
  row("uniformity U, 1st percentile", "%.10f", mc.uniformityP1, lin.uniformityP1);
  row("uniformity U, 5th percentile", "%.10f", mc.uniformityP5, lin.uniformityP5);
  row("uniformity U, median", "%.10f", mc.uniformityP50, lin.uniformityP50);
  row("entrance pressure (MPa), 99th", "%.6f", mc.pressureP99, lin.pressureP99);
  row("entrance pressure (MPa), max", "%.6f", mc.pressureMax, lin.pressureMax);
  if (summary.minUniformity) {
    const double n = static_cast<double>(summary.samples);
    const std::string label = "share with U below " + FormatNumber(*summary.minUniformity);
    const std::string a = Printf("%.2f %%", 100.0 * static_cast<double>(mc.below) / n);
    const std::string b = Printf("%.2f %%", 100.0 * static_cast<double>(lin.below) / n);
    s += Printf("  %-32s%-15s   %s\n", label.c_str(), a.c_str(), b.c_str());
  }
  if (summary.solved < summary.samples) {
    s += Printf("%zu of the %zu dies did not solve; the percentiles are those of the %zu that did.\n",
                summary.samples - summary.solved, summary.samples, summary.solved);
  }
  return s;
}

int RunSensitivity(const Options& options, const FieldTexts& base, BatchIo& io) {
  PendingFile csv;
  if (const int status = OpenCsv(options, csv, io); status != kExitOk) return status;
  SolvedSensitivities solved = SolveWithSensitivities(base);
  if (!solved.ok()) return ReportNominalFailure(solved, base, io);
  SortByEffect(solved.sensitivities->parameters);

  io.out << NominalLine(solved);
  SayWarnings(io.out, solved.nominal.warnings);
  io.out << "Sensitivities, by the size of their effect on U (elasticity: parameter / U * dU/dparameter):\n";
  io.out << SensitivityTable(*solved.sensitivities);
  if (!options.csvFile) return kExitOk;
  std::string text = SensitivityCsvHeader();
  for (const ParameterSensitivity& p : solved.sensitivities->parameters) text += SensitivityCsvRow(p);
  std::string error;
  if (!csv.Write(text, error) || !csv.Commit(error)) {
    Say(io.err, error);
    return kExitOutput;
  }
  io.out << "CSV: " << EscapeControlBytes(*options.csvFile) << "\n";
  return kExitOk;
}

namespace {

// With --window the study is of the window's worst point: the window is
// solved first and its least even point becomes the nominal die.  Nothing
// when it cannot be, with the message shown and `status` set.
std::optional<FieldTexts> WorstPointTexts(const Options& options, const FieldTexts& base, SolveMode mode, BatchIo& io,
                                          int& status) {
  OperatingWindow window = ReadOperatingWindow(*options.windowFile);
  if (!window.ok()) {
    Say(io.err, window.error);
    status = window.unreadable ? kExitDataFile : kExitUsage;
    return std::nullopt;
  }
  FieldTexts texts = base;  // with the points' material files, read once each
  if (status = CheckWindowMelt(options, window, texts, io); status != kExitOk) return std::nullopt;
  std::vector<int> setParameters;
  for (const auto& [k, text] : options.sets) setParameters.push_back(k);
  if (const std::string clash = WindowClash(window, setParameters, "--set"); !clash.empty()) {
    Say(io.err, clash);
    status = kExitUsage;
    return std::nullopt;
  }
  const int threads = options.threads > 0 ? options.threads : static_cast<int>(std::max(io.cores, 1u));
  const WindowEvaluation evaluated = EvaluateWindow(texts, window, mode, threads, io.stop);
  if (!evaluated.complete) {
    status = InterruptedStatus();
    return std::nullopt;
  }
  const std::size_t worst = evaluated.summary.worstPoint;
  const Scenario& point = window.points[worst];
  if (!evaluated.summary.allSolved) {
    Say(io.err, "the window's point " + point.label + " does not solve: " + evaluated.points[worst].message);
    status = ExitStatusOf(evaluated.points[worst].outcome);
    return std::nullopt;
  }
  io.out << "Over the window's worst point, " << EscapeControlBytes(point.label)
         << Printf(" (U = %.10f of %zu points):\n", evaluated.summary.worstUniformity, window.points.size());
  return ScenarioTexts(texts, point);
}

}  // namespace

int RunTolerance(const Options& options, const FieldTexts& given, BatchIo& io) {
  FieldTexts base = given;
  if (options.hasWindow()) {
    int status = kExitOk;
    const SolveMode mode = options.mode;
    std::optional<FieldTexts> worst = WorstPointTexts(options, given, mode, io, status);
    if (!worst) return status;
    base = std::move(*worst);
  }
  if (const int k = FirstTextNotANumber(base); k >= 0) {
    ReportNotANumber(base, ConversionError(base.parameters[k]).message(), io.err);
    return kExitNotANumber;
  }
  PendingFile csv;
  if (const int status = OpenCsv(options, csv, io); status != kExitOk) return status;
  const SolveMode mode = options.mode;
  const TolerancePlan plan(base, options.toleranceSettings());
  if (!plan.error().empty()) {
    Say(io.err, "--tolerance: " + plan.error());
    return kExitUsage;
  }

  std::string error;
  bool written = !options.csvFile || csv.Write(CsvHeader(plan, mode), error);
  bool barShown = false;
  StudySettings settings;
  settings.threads = options.threads > 0 ? options.threads : static_cast<int>(std::max(io.cores, 1u));
  settings.stop = io.stop;
  settings.mode = mode;
  WarningTally warnings;
  settings.onRow = [&](std::size_t k, const CaseResult& result) {
    warnings.Add("sample " + std::to_string(k + 1), result.warnings);
    if (options.csvFile) written = written && csv.Write(CsvRow(plan, k, result, mode), error);
    return written;
  };
  if (io.progressBar) {
    settings.onProgress = [&](std::size_t finished, std::size_t total) {
      io.err << ProgressLine(finished, total) << std::flush;
      barShown = true;
    };
  }
  const auto start = std::chrono::steady_clock::now();
  const ToleranceStudyResult result = RunToleranceStudy(plan, settings, options.minUniformity);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (barShown) io.err << "\n";
  if (!result.nominal.ok()) return ReportNominalFailure(result.nominal, base, io);
  if (!written || (options.csvFile && result.study.complete() && !csv.Commit(error))) {
    Say(io.err, error.empty() ? "cannot write the CSV" : error);
    return kExitOutput;
  }
  if (!result.study.complete()) {
    io.err << "Interrupted: " << result.study.rows << " of " << result.study.total
           << " dies solved; nothing written.\n";
    return InterruptedStatus();
  }
  io.out << ToleranceReport(plan, mode, result);
  SayWarnings(io.out, result.nominal.nominal.warnings);
  if (const std::string text = warnings.Text("dies"); !text.empty()) Say(io.out, text);
  io.out << Printf("Solved in %.2f s on %d thread%s.\n", elapsed.count(), settings.threads,
                   settings.threads == 1 ? "" : "s");
  if (options.csvFile) io.out << "CSV: " << EscapeControlBytes(*options.csvFile) << "\n";
  return kExitOk;
}

}  // namespace tarnivel::batch
