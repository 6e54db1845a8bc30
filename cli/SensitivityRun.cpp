#include "cli/SensitivityRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>

#include "cli/BatchOutput.h"
#include "cli/DieBodyCheck.h"
#include "cli/OutputFile.h"
#include "cli/WindowRun.h"
#include "solver/Messages.h"
#include "solver/NumberText.h"
#include "study/CsvText.h"
#include "study/MaterialUncertainty.h"
#include "study/MeltWarnings.h"
#include "study/OperatingWindow.h"
#include "study/StudyCsv.h"

namespace tarnivel::batch {

namespace {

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

// Figures beside their linear estimates, one row each, under the two
// columns' heads; the labels in a column `width` wide.
class ComparisonTable {
 public:
  explicit ComparisonTable(int width) : width_(width) { Line("", "Monte Carlo", "linear estimate"); }

  void Line(const std::string& label, const std::string& a, const std::string& b) {
    text_ += Printf("  %-*s%-15s   %s\n", width_, label.c_str(), a.c_str(), b.c_str());
  }
  void Row(const char* label, const char* format, double a, double b) {
    Line(label, Printf(format, a), Printf(format, b));
  }
  const std::string& text() const { return text_; }

 private:
  int width_;
  std::string text_;
};

// The CSV file, claimed before any work so that a bad path costs nothing.
int OpenCsv(const Options& options, PendingFile& csv, BatchIo& io) {
  std::string error;
  if (options.csvFile && !csv.Open(*options.csvFile, error)) {
    Say(io.err, error);
    return kExitOutput;
  }
  return kExitOk;
}

// The rows of a study of drawn dies (a tolerance study, the resin's Monte
// Carlo): each written to the CSV as it comes, and the warnings tallied.
struct DrawnRows {
  PendingFile csv;
  std::string error;
  bool written = true;
  WarningTally warnings;
};

// The study's settings, the CSV's header written: every core unless told,
// each row into `rows`.
template <class Plan>
StudySettings DrawnDiesSettings(const Options& options, const Plan& plan, SolveMode mode, DrawnRows& rows,
                                BatchIo& io) {
  const bool toCsv = options.csvFile.has_value();
  rows.written = !toCsv || rows.csv.Write(CsvHeader(plan, mode), rows.error);
  StudySettings settings;
  settings.threads = options.threads > 0 ? options.threads : static_cast<int>(std::max(io.cores, 1u));
  settings.stop = io.stop;
  settings.mode = mode;
  settings.onRow = [&rows, &plan, mode, toCsv](std::size_t k, const CaseResult& result) {
    rows.warnings.Add("sample " + std::to_string(k + 1), result.warnings);
    if (toCsv) rows.written = rows.written && rows.csv.Write(CsvRow(plan, k, result, mode), rows.error);
    return rows.written;
  };
  return settings;
}

// The end of the study: the CSV put in place once every die is solved (a
// stopped study writes nothing); kExitOk when its report may follow.
int CommitDrawnRows(const Options& options, DrawnRows& rows, const StudySummary& study, BatchIo& io) {
  if (!rows.written || (options.csvFile && study.complete() && !rows.csv.Commit(rows.error))) {
    Say(io.err, rows.error.empty() ? "cannot write the CSV" : rows.error);
    return kExitOutput;
  }
  if (!study.complete()) {
    io.err << "Interrupted: " << study.rows << " of " << study.total << " dies solved; nothing written.\n";
    return InterruptedStatus();
  }
  return kExitOk;
}

// After the study's report: the nominal die's warnings and the dies warned about.
void SayDrawnWarnings(const std::string& nominal, const DrawnRows& rows, BatchIo& io) {
  SayWarnings(io.out, nominal);
  if (const std::string text = rows.warnings.Text("dies"); !text.empty()) Say(io.out, text);
}

}  // namespace

std::string SensitivityTable(const Sensitivities& sensitivities) {
  // The names' column is as wide as the longest (a die body's numbers are longer than a parameter's).
  int width = 11;
  for (const ParameterSensitivity& p : sensitivities.parameters)
    width = std::max(width, static_cast<int>(p.name.size()));
  std::string s = Printf("  %-*s %-13s %-15s %-19s %-14s %s\n", width, "parameter", "value", "dU/dparameter",
                         "dP1/dparameter (Pa)", "elasticity U", "elasticity P1");
  for (const ParameterSensitivity& p : sensitivities.parameters) {
    s += Printf("  %-*s %-13.8g %-15.6e %-19.6e %-14.4e %.4e\n", width, p.name.c_str(), p.value, p.dU, p.dP1,
                p.elasticityU, p.elasticityP1);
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
  ComparisonTable table(32);
  table.Row("uniformity U, minimum", "%.10f", mc.uniformityMin, lin.uniformityMin);
  table.Row("uniformity U, 1st percentile", "%.10f", mc.uniformityP1, lin.uniformityP1);
  table.Row("uniformity U, 5th percentile", "%.10f", mc.uniformityP5, lin.uniformityP5);
  table.Row("uniformity U, median", "%.10f", mc.uniformityP50, lin.uniformityP50);
  table.Row("entrance pressure (MPa), 99th", "%.6f", mc.pressureP99, lin.pressureP99);
  table.Row("entrance pressure (MPa), max", "%.6f", mc.pressureMax, lin.pressureMax);
  if (summary.minUniformity) {
    const double n = static_cast<double>(summary.samples);
    table.Line("share with U below " + FormatNumber(*summary.minUniformity),
               Printf("%.2f %%", 100.0 * static_cast<double>(mc.below) / n),
               Printf("%.2f %%", 100.0 * static_cast<double>(lin.below) / n));
  }
  s += table.text();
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
  FieldTexts texts = base;  // with the points' material files, read once each
  const std::optional<OperatingWindow> read = ReadCheckedWindow(options, texts, {}, io, status);
  if (!read) return std::nullopt;
  const OperatingWindow& window = *read;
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
  DrawnRows rows;
  if (const int status = OpenCsv(options, rows.csv, io); status != kExitOk) return status;
  const SolveMode mode = options.mode;
  const TolerancePlan plan(base, options.toleranceSettings());
  if (!plan.error().empty()) {
    Say(io.err, "--tolerance: " + plan.error());
    return kExitUsage;
  }

  StudySettings settings = DrawnDiesSettings(options, plan, mode, rows, io);
  bool barShown = false;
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
  if (const int status = CommitDrawnRows(options, rows, result.study, io); status != kExitOk) return status;
  io.out << ToleranceReport(plan, mode, result);
  SayDrawnWarnings(result.nominal.nominal.warnings, rows, io);
  io.out << Printf("Solved in %.2f s on %d thread%s.\n", elapsed.count(), settings.threads,
                   settings.threads == 1 ? "" : "s");
  if (options.csvFile) io.out << "CSV: " << EscapeControlBytes(*options.csvFile) << "\n";
  return kExitOk;
}

namespace {

std::string FittedNames(const MaterialUncertaintyPlan& plan, bool transforms) {
  std::string names;
  for (const FittedParameter& p : plan.fitted()) {
    names += names.empty() ? "" : ", ";
    if (transforms && p.logarithm) names += "ln ";
    names += MeltParameterName(p.parameter);
  }
  return names;
}

}  // namespace

std::string MaterialUncertaintyReport(const MaterialUncertaintyPlan& plan, SolveMode mode,
                                      const MaterialUncertaintyResult& result) {
  const FieldTexts& texts = plan.base();
  std::string s = "Uncertainty from the material's fit: " + EscapeControlBytes(texts.material) + " at ";
  s += texts.temperature.empty() ? std::string("its reference temperature") : texts.temperature + " C";
  s += ", the covariance of " + FittedNames(plan, false) + "\n";
  s += NominalLine(result.nominal);
  const UncertaintyFigures& lin = result.linear;
  s += "From the resin alone (one standard deviation, the fit's covariance through the sensitivities):\n";
  s += Printf("  U = %.10f +- %.3g\n", lin.uniformity, lin.uniformitySigma);
  s += Printf("  entrance pressure = %.6f +- %.3g MPa\n", lin.pressureMPa, lin.pressureSigmaMPa);
  if (plan.caseCount() == 0) return s;
  s += "Monte Carlo in " + std::string(SolveModeName(mode)) + " mode: " + std::to_string(plan.caseCount()) +
       " laws drawn from the fit's distribution (normal in " + FittedNames(plan, true) + "), seed " +
       std::to_string(plan.seed()) + "\n";
  if (!result.monteCarlo) {
    s += Printf("Only %zu of the %zu dies solved: no Monte Carlo figures.\n", result.solved, plan.caseCount());
    return s;
  }
  const UncertaintyFigures& mc = *result.monteCarlo;
  ComparisonTable table(40);
  table.Row("uniformity U, mean", "%.10f", mc.uniformity, lin.uniformity);
  table.Row("uniformity U, standard deviation", "%.4g", mc.uniformitySigma, lin.uniformitySigma);
  table.Row("entrance pressure (MPa), mean", "%.6f", mc.pressureMPa, lin.pressureMPa);
  table.Row("entrance pressure (MPa), standard dev.", "%.4g", mc.pressureSigmaMPa, lin.pressureSigmaMPa);
  s += table.text();
  if (result.solved < plan.caseCount()) {
    s += Printf("%zu of the %zu dies did not solve; the figures are those of the %zu that did.\n",
                plan.caseCount() - result.solved, plan.caseCount(), result.solved);
  }
  return s;
}

int RunMaterialUncertainty(const Options& options, const FieldTexts& base, BatchIo& io) {
  const MaterialUncertaintyPlan plan(base, options.samples.value_or(0), options.seed.value_or(kDefaultToleranceSeed));
  if (!plan.error().empty()) {
    Say(io.err, "--material-uncertainty: " + plan.error());
    return kExitUsage;
  }
  DrawnRows rows;
  if (const int status = OpenCsv(options, rows.csv, io); status != kExitOk) return status;
  const SolveMode mode = options.mode;
  const MaterialUncertaintyResult result =
      RunMaterialUncertainty(plan, DrawnDiesSettings(options, plan, mode, rows, io));
  if (!result.nominal.ok()) return ReportNominalFailure(result.nominal, base, io);
  if (const int status = CommitDrawnRows(options, rows, result.study, io); status != kExitOk) return status;
  io.out << MaterialUncertaintyReport(plan, mode, result);
  SayDrawnWarnings(result.nominal.nominal.warnings, rows, io);
  if (options.csvFile) io.out << "CSV: " << EscapeControlBytes(*options.csvFile) << "\n";
  return kExitOk;
}

}  // namespace tarnivel::batch
