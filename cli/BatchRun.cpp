#include "BatchRun.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>

#include "CaseList.h"
#include "DataFile.h"
#include "NumberText.h"
#include "OptimiseRun.h"
#include "OutputFile.h"
#include "Report.h"
#include "Sweep.h"

namespace tarnivel::batch {

namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnInterrupt(int) { gInterrupted.store(true); }

void ReportNotANumber(const FieldTexts& texts, const std::string& message, std::ostream& err) {
  err << message << "\n";
  if (const int k = FirstTextNotANumber(texts); k >= 0) err << "  in parameter " << kParameters[k].name << "\n";
}

Shard ShardOf(const Options& options) { return options.shard.value_or(Shard{}); }

int RunSingleCase(const Options& options, const FieldTexts& texts, BatchIo& io) {
  // The plot file is claimed before the report is touched, so that a bad plot
  // path stops the run before anything is computed or written.
  PendingFile plotFile;
  if (options.plotFile) {
    std::string error;
    if (!io.plot) {
      io.err << "--plot: this build of tarnivel-batch cannot draw plots (Qt Charts was not found)\n";
      return kExitUsage;
    }
    if (!plotFile.Open(*options.plotFile, error)) {
      io.err << error << "\n";
      return kExitOutput;
    }
  }

  auto state = std::make_unique<ModelState>();
  const CalculationOutcome outcome = RunCalculation(*state, texts, '.');
  if (!outcome.completed()) {
    if (outcome.status == CalculationOutcome::Status::NotANumber) {
      ReportNotANumber(texts, outcome.message, io.err);
    } else {
      io.err << outcome.message << "\n";
    }
    return ExitStatusFor(outcome);
  }

  const std::vector<std::string> results = ResultLines(*state, '.');
  io.out << texts.resultFileName << ": converged after " << outcome.sweeps << " marching sweeps\n"
         << results[results.size() - 2] << "\n"
         << results[results.size() - 1] << "\n";

  if (options.plotFile) {
    std::string error;
    if (!io.plot(*state, plotFile.temporaryPath(), options.plotFormat, error)) {
      io.err << "cannot write \"" << *options.plotFile << "\": " << error << "\n";
      return kExitOutput;
    }
    if (!plotFile.Commit(error)) {
      io.err << error << "\n";
      return kExitOutput;
    }
    io.out << "Plot: " << *options.plotFile << "\n";
  }
  return kExitOk;
}

// The grid of --sweep or the list of --cases; nothing, with the message
// shown and `status` set, when the list cannot be used.
std::unique_ptr<StudyPlan> MakePlan(const Options& options, const FieldTexts& base, BatchIo& io, int& status) {
  if (!options.casesFile) return std::make_unique<SweepPlan>(base, options.sweeps);
  CaseList list = ReadCaseList(*options.casesFile);
  if (!list.ok()) {
    io.err << list.error << "\n";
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

int RunStudy(const Options& options, const FieldTexts& base, BatchIo& io) {
  int status = kExitOk;
  const std::unique_ptr<StudyPlan> planned = MakePlan(options, base, io, status);
  if (!planned) return status;
  const StudyPlan& plan = *planned;

  // Texts that no case replaces must be numbers, or every case would fail alike.
  FieldTexts fixed = base;
  for (const int k : plan.parameters()) fixed.parameters[k] = "0";
  if (const int k = FirstTextNotANumber(fixed); k >= 0) {
    ReportNotANumber(fixed, ConversionError(fixed.parameters[k]).what(), io.err);
    return kExitNotANumber;
  }

  PendingFile csvFile;
  std::ofstream csvStream;
  std::string error;
  if (options.csvFile) {
    if (!csvFile.Open(*options.csvFile, error)) {
      io.err << error << "\n";
      return kExitOutput;
    }
    csvStream.open(csvFile.temporaryPath(), std::ios::binary | std::ios::trunc);
    if (!csvStream) {
      io.err << "cannot write \"" << *options.csvFile << "\"\n";
      return kExitOutput;
    }
  }
  std::ostream& csv = options.csvFile ? static_cast<std::ostream&>(csvStream) : io.out;

  csv << CsvHeader(plan);

  bool barShown = false;
  SweepSettings settings;
  settings.threads = options.threads > 0 ? options.threads : static_cast<int>(std::max(io.cores, 1u));
  settings.stop = io.stop;
  settings.onRow = [&](std::size_t k, const CaseResult& result) {
    csv << CsvRow(plan, k, result);
    if (!options.csvFile) csv.flush();  // a pipe sees each row as soon as it is in order
    return static_cast<bool>(csv);
  };
  if (io.progressBar) {
    settings.onProgress = [&](std::size_t finished, std::size_t total) {
      io.err << ProgressLine(finished, total) << std::flush;
      barShown = true;
    };
  }
  const SweepSummary summary = RunSweep(plan, settings, ShardOf(options));
  if (barShown) io.err << "\n";

  csv.flush();
  if (options.csvFile) csvStream.close();
  if (!csv || (options.csvFile && !csvFile.Commit(error))) {
    io.err << (error.empty() ? "cannot write the CSV" : error) << "\n";
    return kExitOutput;
  }
  if (!summary.complete()) {
    io.err << "Interrupted: " << summary.rows << " of " << summary.total << " cases written.\n";
    return kExitInterrupted;
  }
  return kExitOk;
}

}  // namespace

BaseTexts BuildFieldTexts(const Options& options) {
  BaseTexts base;
  base.texts = FieldTexts::Defaults();
  if (options.dataFile) {
    // The window names the data file by its full path in its messages.
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(*options.dataFile, ec);
    if (ec) path = *options.dataFile;
    const DataFileResult loaded = LoadDataFile(path.lexically_normal().string());
    if (!loaded.ok()) {
      base.status = kExitDataFile;
      base.message = loaded.message;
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
  using S = CalculationOutcome::Status;
  switch (outcome.status) {
    case S::Completed:
      return kExitOk;
    case S::NotANumber:
      return kExitNotANumber;
    case S::FloatingPointFault:
      return kExitFloatingPoint;
    case S::FileCanNotOpen:
    case S::WriteError:
      return kExitOutput;
    case S::NotConverged:
      return kExitNotConverged;
    case S::GuardedFailure:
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

const std::atomic<bool>& InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // the second Ctrl-C is the default one: it ends the program
  sigaction(SIGINT, &action, nullptr);
  return gInterrupted;
}

int RunBatch(const Options& options, BatchIo& io) {
  const BaseTexts base = BuildFieldTexts(options);
  if (base.status != kExitOk) {
    io.err << base.message << "\n";
    return base.status;
  }
  if (options.isOptimisation()) return RunOptimisation(options, base.texts, io);
  return options.isStudy() ? RunStudy(options, base.texts, io) : RunSingleCase(options, base.texts, io);
}

}  // namespace tarnivel::batch
