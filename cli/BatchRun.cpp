#include "cli/BatchRun.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <ostream>

#include "cli/OptimiseRun.h"
#include "cli/OutputFile.h"
#include "cli/SensitivityRun.h"
#include "cli/WindowRun.h"
#include "report/DataFile.h"
#include "report/Report.h"
#include "solver/Messages.h"
#include "solver/NumberText.h"
#include "study/CaseList.h"
#include "study/CsvText.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"

namespace tarnivel::batch {

namespace {

std::atomic<bool> gInterrupted{false};
std::atomic<int> gSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler needs lock-free flags");

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void SetStopHandlers(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

extern "C" void OnInterrupt(int signal) {
  gSignal.store(signal);
  gInterrupted.store(true);
  SetStopHandlers(SIG_DFL, 0);  // the next one ends the program at once
}

void ReportFailure(const CalculationOutcome& outcome, const FieldTexts& texts, std::ostream& err) {
  if (outcome.status == Outcome::NotANumber) {
    ReportNotANumber(texts, outcome.message, err);
  } else if (outcome.status == Outcome::FileCanNotOpen) {
    const int reason = texts.resultFileName.empty() ? ENOENT : outcome.systemError;
    Say(err, WithFileAndReason(outcome.message, texts.resultFileName, reason));
  } else {
    Say(err, outcome.message);
  }
}

Shard ShardOf(const Options& options) { return options.shard.value_or(Shard{}); }

int RunSingleCase(const Options& options, const FieldTexts& texts, BatchIo& io) {
  // The plot file is claimed before the report is touched, so that a bad plot
  // path stops the run before anything is computed or written.
  PendingFile plotFile;
  std::string error;
  if (options.plotFile) {
    if (!io.plot) {
      io.err << kCannotDrawPlots << "\n";
      return kExitUsage;
    }
    if (!plotFile.Open(*options.plotFile, error)) {
      Say(io.err, error);
      return kExitOutput;
    }
  }

  auto state = std::make_unique<ModelState>();
  PreciseOutcome precise;
  const CalculationOutcome outcome = RunCalculation(*state, texts, '.', options.mode, &precise);
  if (!outcome.completed()) {
    ReportFailure(outcome, texts, io.err);
    return ExitStatusFor(outcome);
  }

  const std::vector<std::string> results = ResultLines(*state, '.');
  if (options.mode == SolveMode::Precise) {
    io.out << EscapeControlBytes(texts.resultFileName) << ": converged in precise mode " << PreciseStartText(precise)
           << "\n";
  } else {
    io.out << EscapeControlBytes(texts.resultFileName) << ": converged after " << outcome.sweeps
           << " marching sweeps\n";
  }
  io.out << results[results.size() - 2] << "\n" << results[results.size() - 1] << "\n";
  if (options.mode == SolveMode::Precise) {
    io.out << "Diagnostics: " << PreciseDiagnosticsText(precise.diagnostics) << "\n";
    if (precise.diagnostics.discretisationUnreliable()) io.out << "Warning: " << kUnreliableFarEndWarning << "\n";
  }

  if (options.plotFile) {
    std::string bytes;
    if (!io.plot({{state.get(), ""}}, options.plotFormat, bytes, error)) {
      Say(io.err, "cannot write \"" + *options.plotFile + "\": " + error);
      return kExitOutput;
    }
    if (!plotFile.Write(bytes, error) || !plotFile.Commit(error)) {
      Say(io.err, error);
      return kExitOutput;
    }
    io.out << "Plot: " << EscapeControlBytes(*options.plotFile) << "\n";
  }
  return kExitOk;
}

// The grid of --sweep or the list of --cases; nothing, with the message
// shown and `status` set, when the list cannot be used.
std::unique_ptr<StudyPlan> MakePlan(const Options& options, const FieldTexts& base, BatchIo& io, int& status) {
  if (!options.casesFile) return std::make_unique<SweepPlan>(base, options.sweeps);
  CaseList list = ReadCaseList(*options.casesFile);
  if (!list.ok()) {
    Say(io.err, list.error);
    status = kExitDataFile;
    return nullptr;
  }
  for (const auto& [k, text] : options.sets) {
    if (std::find(list.parameters.begin(), list.parameters.end(), k) != list.parameters.end()) {
      io.err << "parameter " << kParameters[k].name << " is given by --set and by the cases file\n";
      status = kExitUsage;
      return nullptr;
    }
  }
  const Shard shard = ShardOf(options);
  if (shard.CaseCount(list.rows.size()) > static_cast<std::size_t>(kMaxCases)) {
    io.err << "--cases \"" << *options.casesFile << "\" has more than " << kMaxCases << " cases"
           << (options.shard ? " per shard (--shard K/" + std::to_string(shard.count) + ")" : std::string()) << "\n";
    status = kExitDataFile;
    return nullptr;
  }
  return std::make_unique<CaseListPlan>(base, std::move(list.parameters), std::move(list.rows));
}

// The map of log10(1 - U) over a grid of two parameters: the first --sweep
// across, the second up; the failed cases by their outcome.
class StudyMapBuilder {
 public:
  explicit StudyMapBuilder(const Options& options) : axes_(options.sweeps) {
    map_.xName = kParameters[axes_[0].parameter].name;
    map_.yName = kParameters[axes_[1].parameter].name;
    map_.title = "Uniformity over " + map_.xName + " and " + map_.yName;
    map_.valueName = "log10(1 - U)";
    map_.higherIsBetter = false;
    map_.logUnevenness = true;
    for (int k = 0; k < axes_[0].count; ++k) map_.x.push_back(ValueOf(AxisText(axes_[0], k)));
    for (int k = 0; k < axes_[1].count; ++k) map_.y.push_back(ValueOf(AxisText(axes_[1], k)));
    map_.values.assign(map_.x.size() * map_.y.size(), std::numeric_limits<double>::quiet_NaN());
    map_.failure.assign(map_.values.size(), -1);
  }

  // Case k is value k / ny of the first axis and k % ny of the second.
  void Add(std::size_t k, const CaseResult& result) {
    const std::size_t ny = map_.y.size();
    const std::size_t cell = (k % ny) * map_.x.size() + k / ny;
    if (result.outcome == Outcome::Converged) {
      map_.values[cell] = std::log10(1 - result.uniformity);
      return;
    }
    const std::string name(OutcomeName(result.outcome));
    auto it = std::find(map_.failureNames.begin(), map_.failureNames.end(), name);
    if (it == map_.failureNames.end()) it = map_.failureNames.insert(it, name);
    map_.failure[cell] = static_cast<int>(it - map_.failureNames.begin());
  }

  const StudyMap& map() const { return map_; }

 private:
  static double ValueOf(const std::string& text) {
    double value = std::numeric_limits<double>::quiet_NaN();
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
  }

  std::vector<SweepAxis> axes_;
  StudyMap map_;
};

int RunStudy(const Options& options, const FieldTexts& base, BatchIo& io) {
  int status = kExitOk;
  const std::unique_ptr<StudyPlan> planned = MakePlan(options, base, io, status);
  if (!planned) return status;
  const StudyPlan& plan = *planned;

  // Texts that no case replaces must be numbers, or every case would fail alike.
  FieldTexts fixed = base;
  for (const int k : plan.parameters()) fixed.parameters[k] = "0";
  if (const int k = FirstTextNotANumber(fixed); k >= 0) {
    ReportNotANumber(fixed, ConversionError(fixed.parameters[k]).message(), io.err);
    return kExitNotANumber;
  }

  PendingFile csvFile;
  std::string error;
  if (options.csvFile && !csvFile.Open(*options.csvFile, error)) {
    Say(io.err, error);
    return kExitOutput;
  }
  // The map's file is claimed before anything is computed, as a plot's is.
  PendingFile mapFile;
  std::unique_ptr<StudyMapBuilder> map;
  if (options.drawsStudyMap()) {
    if (!io.map) {
      io.err << "--plot: this build of tarnivel-batch cannot draw plots (Qt Charts was not found)\n";
      return kExitUsage;
    }
    if (!mapFile.Open(*options.plotFile, error)) {
      Say(io.err, error);
      return kExitOutput;
    }
    map = std::make_unique<StudyMapBuilder>(options);
  }
  // Rows go to the CSV file, or to standard output as soon as they are in
  // order, so that a pipe sees the study running.
  auto write = [&](const std::string& text) {
    if (options.csvFile) return csvFile.Write(text, error);
    io.out << text << std::flush;
    return static_cast<bool>(io.out);
  };

  bool written = write(CsvHeader(plan, options.mode));

  bool barShown = false;
  StudySettings settings;
  settings.threads = options.threads > 0 ? options.threads : static_cast<int>(std::max(io.cores, 1u));
  settings.stop = io.stop;
  settings.mode = options.mode;
  settings.onRow = [&](std::size_t k, const CaseResult& result) {
    written = write(CsvRow(plan, k, result, options.mode));
    if (map) map->Add(k, result);
    return written;
  };
  if (io.progressBar) {
    settings.onProgress = [&](std::size_t finished, std::size_t total) {
      io.err << ProgressLine(finished, total) << std::flush;
      barShown = true;
    };
  }
  const StudySummary summary = written ? RunSweep(plan, settings, ShardOf(options)) : StudySummary{};
  if (barShown) io.err << "\n";

  if (!written || (options.csvFile && !csvFile.Commit(error))) {
    Say(io.err, error.empty() ? "cannot write the CSV" : error);
    return kExitOutput;
  }
  if (!summary.complete()) {
    io.err << "Interrupted: " << summary.rows << " of " << summary.total << " cases written.\n";
    return InterruptedStatus();
  }
  if (map) {
    std::string bytes;
    if (!io.map(map->map(), options.plotFormat, bytes, error)) {
      Say(io.err, "cannot write \"" + *options.plotFile + "\": " + error);
      return kExitOutput;
    }
    if (!mapFile.Write(bytes, error) || !mapFile.Commit(error)) {
      Say(io.err, error);
      return kExitOutput;
    }
  }
  return kExitOk;
}

}  // namespace

BaseTexts BuildFieldTexts(const Options& options) {
  BaseTexts base;
  base.texts = FieldTexts::Defaults();
  if (options.dataFile) {
    const DataFileResult loaded = LoadDataFileByFullPath(*options.dataFile);
    if (!loaded.ok()) {
      base.status = kExitDataFile;
      base.dataFileUnopened = loaded.status == DataFileResult::Status::CannotOpen;
      base.message = base.dataFileUnopened ? WithFileAndReason(loaded.message, *options.dataFile, loaded.systemError)
                                           : loaded.message;
      return base;
    }
    for (int k = 0; k < kParameterCount; ++k) base.texts.parameters[k] = loaded.values[k];
  }
  for (const auto& [k, text] : options.sets) base.texts.parameters[k] = text;
  base.texts.resultFileName = options.reportFile.value_or(std::string(kDefaultResultFileName));
  return base;
}

int FirstTextNotANumber(const FieldTexts& texts) {
  for (int k = 0; k < kParameterCount; ++k) {
    if (!TryTextToFloat(texts.parameters[k], '.')) return k;
  }
  return -1;
}

int ExitStatusFor(const CalculationOutcome& outcome) {
  switch (outcome.status) {
    case Outcome::Converged:
      return kExitOk;
    case Outcome::NotANumber:
      return kExitNotANumber;
    case Outcome::FloatingPointFault:
      return kExitFloatingPoint;
    case Outcome::FileCanNotOpen:
    case Outcome::WriteError:
      return kExitOutput;
    case Outcome::NotConverged:
    case Outcome::NoSolutionFound:
      return kExitNotConverged;
    case Outcome::Code001:
    case Outcome::Code002:
      return kExitGuardedFailure;
  }
  return kExitFloatingPoint;
}

std::string ProgressLine(std::size_t finished, std::size_t total) {
  constexpr std::size_t kWidth = 30;
  const std::size_t filled = total == 0 ? kWidth : finished * kWidth / total;
  const std::size_t percent = total == 0 ? 100 : finished * 100 / total;
  std::string line = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] ";
  const std::string p = std::to_string(percent);
  line += std::string(3 - std::min<std::size_t>(p.size(), 3), ' ') + p + "%  ";
  line += std::to_string(finished) + "/" + std::to_string(total) + " cases";
  return line;
}

void Say(std::ostream& stream, std::string_view message) { stream << EscapeControlBytes(message) << "\n"; }

void ReportNotANumber(const FieldTexts& texts, const std::string& message, std::ostream& err) {
  Say(err, message);
  if (const int k = FirstTextNotANumber(texts); k >= 0) err << "  in parameter " << kParameters[k].name << "\n";
}

const std::atomic<bool>& InstallInterruptHandler() {
  SetStopHandlers(OnInterrupt, 0);
  return gInterrupted;
}

int InterruptedStatus() {
  const int signal = gSignal.load();
  return signal > 0 ? 128 + signal : kExitInterrupted;
}

std::string WithFileAndReason(std::string_view sentence, std::string_view file, int errorNumber) {
  return std::string(sentence) + " (" + std::string(file) + ": " + std::strerror(errorNumber) + ")";
}

int RunBatch(const Options& options, BatchIo& io) {
  const BaseTexts base = BuildFieldTexts(options);
  if (base.status != kExitOk) {
    Say(io.err, base.message);
    return base.status;
  }
  if (options.isToleranceStudy()) return RunTolerance(options, base.texts, io);
  if (options.hasWindow()) return RunWindow(options, base.texts, io);
  if (options.isOptimisation()) return RunOptimisation(options, base.texts, io);
  if (options.sensitivity) return RunSensitivity(options, base.texts, io);
  return options.isStudy() ? RunStudy(options, base.texts, io) : RunSingleCase(options, base.texts, io);
}

}  // namespace tarnivel::batch
