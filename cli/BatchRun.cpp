#include "cli/BatchRun.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <ostream>

#include "cli/BatchOutput.h"
#include "cli/CrownRun.h"
#include "cli/DieBodyCheck.h"
#include "cli/LipRun.h"
#include "cli/OptimiseRun.h"
#include "cli/OutputFile.h"
#include "cli/SensitivityRun.h"
#include "cli/WindowRun.h"
#include "report/DataFile.h"
#include "report/DieBodyFile.h"
#include "report/MaterialFile.h"
#include "report/Report.h"
#include "report/ThermalFile.h"
#include "solver/Messages.h"
#include "solver/NumberText.h"
#include "study/CaseList.h"
#include "study/CaseMaterial.h"
#include "study/CaseThermal.h"
#include "study/CsvText.h"
#include "study/DieBodyRequest.h"
#include "study/MeltRequest.h"
#include "study/MeltWarnings.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"
#include "study/StudyTable.h"

namespace tarnivel::batch {

namespace {

std::atomic<bool> gInterrupted{false};
std::atomic<int> gSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler needs lock-free flags");

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Serves both to install OnInterrupt and to put the default action back. With flags of 0 there is
// no SA_RESTART, so a blocking system call may return early with EINTR.
void SetStopHandlers(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

extern "C" void OnInterrupt(int signal) {
  // The number is stored before the flag, so code that sees the flag set also finds the signal
  // that set it. Only lock-free atomics and sigaction are used, as a handler may not do much more.
  gSignal.store(signal);
  gInterrupted.store(true);
  SetStopHandlers(SIG_DFL, 0);  // the next one ends the program at once
}

void ReportFailure(const CalculationOutcome& outcome, const FieldTexts& texts, std::ostream& err) {
  if (outcome.status == Outcome::NotANumber) {
    ReportNotANumber(texts, outcome.message, err);
  } else if (outcome.status == Outcome::FileCanNotOpen) {
    // With an empty file name the recorded system error is not used; the reason shown is ENOENT,
    // which is what opening an empty path gives.
    const int reason = texts.resultFileName.empty() ? ENOENT : outcome.systemError;
    Say(err, WithFileAndReason(outcome.message, texts.resultFileName, reason));
  } else {
    Say(err, outcome.message);
  }
}

Shard ShardOf(const Options& options) { return options.shard.value_or(Shard{}); }

std::string MaterialFilesError(const ListMelt& list, const std::string& where, FieldTexts& texts, int& status) {
  ReadMaterials(texts, list.materials);
  for (const std::string& path : list.materials) {
    if (const MaterialFiles::Entry* read = texts.materials->Find(path); !read->material) {
      status = kExitDataFile;
      return where + read->problem;
    }
  }
  return {};
}

std::string ThermalProblem(const FieldTexts& texts);

int RunSingleCase(const Options& options, const FieldTexts& texts, BatchIo& io) {
  if (const std::string problem = ThermalProblem(texts); !problem.empty()) {
    Say(io.err, problem);
    return problem.starts_with("--thermal") ? kExitDataFile : kExitUsage;
  }
  PendingFile temperaturesFile;
  if (options.temperaturesCsvFile) {
    std::string error;
    if (!temperaturesFile.Open(*options.temperaturesCsvFile, error)) {
      Say(io.err, error);
      return kExitOutput;
    }
  }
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
    SayWarnings(io.err, WarningsText(CaseWarnings(texts, nullptr)));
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

  for (const std::string& line : ThermalLines(*state, outcome.isothermalUniformity)) Say(io.out, line);
  for (const std::string& line : DieBodyLines(*state, outcome.rigidUniformity)) Say(io.out, line);
  if (options.temperaturesCsvFile) {
    if (!temperaturesFile.Write(TemperaturesCsvText(*state), error) || !temperaturesFile.Commit(error)) {
      Say(io.err, error);
      return kExitOutput;
    }
    io.out << "Temperatures: " << EscapeControlBytes(*options.temperaturesCsvFile) << "\n";
  }
  SayWarnings(io.out, WarningsText(CaseWarnings(texts, state.get())));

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

// The thermal file of the whole run, checked before any work and completed
// with the material's heat; its inlet temperature is the melt's.
void ReadBaseThermal(const Options& options, BaseTexts& base) {
  if (const std::string problem = ReadRunThermal(base.texts, *options.thermalFile); !problem.empty()) {
    base.status = kExitDataFile;
    base.message = "--thermal: " + problem;
    return;
  }
  for (const auto& [k, text] : options.thermalSets) {
    base.texts.thermalTexts.emplace_back(k, text);
    if (k == 0) base.texts.temperature = text;  // the inlet temperature, as the CSV's temperature_C shows it
  }
}

// The thermal model against the texts of one case before any work: its
// numbers given with --set, its zones against the die's width.
std::string ThermalProblem(const FieldTexts& texts) {
  if (!texts.thermal) return {};
  std::string problem;
  const std::shared_ptr<const ThermalSetup> setup = CaseThermalSetup(texts, problem);
  if (!setup) return "--set " + problem;
  const std::optional<double> W = TryTextToFloat(texts.parameters[FindParameter("W")], '.');
  if (!W) return {};  // the case reports its own text
  if (std::string why = CheckThermalForDie(*setup, *W, setup->fileName); !why.empty()) return "--thermal: " + why;
  return {};
}

// The die-body file of the whole run, checked before any work.
void ReadBaseDieBody(const Options& options, BaseTexts& base) {
  if (const std::string problem = ReadRunDieBody(base.texts, *options.dieBodyFile); !problem.empty()) {
    base.status = kExitDataFile;
    base.message = "--die-body: " + problem;
  }
}

// The material file of the whole run, checked before any work, and the melt
// temperature: --temperature, or the law's reference temperature (shown in
// the CSV's temperature_C column; a law without a shift ignores it).
// `by` names the material in messages: "--material", or the data file that names it.
void ReadBaseMaterial(const Options& options, const std::string& path,
                      const std::optional<std::string>& temperatureText, const std::string& by, BaseTexts& base) {
  auto files = std::make_shared<MaterialFiles>();
  const MaterialFiles::Entry& read = ReadMaterialOnce(*files, path);
  if (!read.material) {
    base.status = kExitDataFile;
    base.message = by + ": " + read.problem;
    return;
  }
  const std::vector<NamedParameter> named = ParametersNamedByOptions(options);
  if (std::string refusal = DensityRefusal(named, read.material->material(), by); !refusal.empty()) {
    base.status = kExitUsage;
    base.message = std::move(refusal);
    return;
  }
  const MeltLaw& law = read.material->law();
  std::string error;
  const std::optional<double> temperature = MeltTemperature(law, temperatureText.value_or(""), error);
  if (!temperature) {
    base.status = kExitUsage;
    base.message = (options.temperatureText ? "--temperature: " : by + ": ") + error;
    return;
  }
  for (const SweepAxis& axis : options.sweeps) {
    if (axis.parameter != kTemperatureColumn) continue;
    for (const double end : {axis.from, axis.to}) {
      if (error = MeltTemperatureProblem(law, end); !error.empty()) {
        base.status = kExitUsage;
        base.message = "--sweep temperature: " + error;
        return;
      }
    }
  }
  base.texts.material = path;
  base.texts.temperature = temperatureText.value_or(FormatNumber(*temperature));
  base.texts.materials = std::move(files);
}

// A cases file's die_body column: each file it names read once into the
// texts' die bodies; the reason one cannot be used (status 2), or that
// --die-body names the body too (status 1).
std::string ListDieBodyError(const Options& options, const CaseList& list, FieldTexts& texts, int& status) {
  const auto column = std::find(list.parameters.begin(), list.parameters.end(), kDieBodyColumn);
  if (column == list.parameters.end()) return {};
  const std::string where = "--cases \"" + *options.casesFile + "\": ";
  if (options.dieBodyFile) {
    status = kExitUsage;
    return where + "the die body is given by --die-body and by the die_body column";
  }
  auto files = std::make_shared<DieBodyFiles>();
  const auto c = static_cast<std::size_t>(column - list.parameters.begin());
  for (const std::vector<std::string>& row : list.rows) {
    const std::string& path = row[c];
    if (path.empty() || files->Find(path) != nullptr) continue;  // an empty cell: a rigid die
    DieBodyResult read = ReadDieBodyFile(path);
    if (!read.ok()) {
      status = kExitDataFile;
      return where + read.message;
    }
    files->Add(path, {std::make_shared<const DieBody>(std::move(*read.body)), ""});
  }
  texts.dieBodies = std::move(files);
  return {};
}

// The material a data file names after its 21 lines (as --write-data and a
// report's input section write it), used when the command line names none:
// its path from the data file's folder, its melt temperature unless
// --temperature says otherwise, and a warning when the file changed since.
void ReadDataFileMaterial(const Options& options, const MaterialRecord& record, BaseTexts& base) {
  const std::string by = "\"" + *options.dataFile + "\" names material " + record.path;
  if (const std::string refusal = MeltParameterRefusal(ParametersNamedByOptions(options), "the data file's material");
      !refusal.empty()) {
    base.status = kExitUsage;
    base.message = refusal;
    return;
  }
  const std::optional<std::string> temperature = options.temperatureText      ? options.temperatureText
                                                 : record.temperature.empty() ? std::nullopt
                                                                              : std::optional(record.temperature);
  ReadBaseMaterial(options, MaterialPathBeside(*options.dataFile, record.path), temperature, by, base);
  if (base.status != kExitOk || record.digest.empty()) return;
  const std::string digest = MaterialOf(base.texts).material->material().digest;
  if (digest != record.digest) {
    base.warning = "Warning: " + by + " with digest " + record.digest + ", but the file's digest is now " + digest +
                   ": the material changed since the data file was written";
  }
}

// The rows of a cases file that name their own material file and no
// temperature: each at --temperature, or at its material's reference
// temperature, never at the --material file's.
void GiveRowsTheirTemperature(const Options& options, const FieldTexts& texts, CaseList& list) {
  const auto& columns = list.parameters;
  const auto material = std::find(columns.begin(), columns.end(), kMaterialColumn);
  if (material == columns.end() || std::find(columns.begin(), columns.end(), kTemperatureColumn) != columns.end()) {
    return;
  }
  const auto c = static_cast<std::size_t>(material - columns.begin());
  list.parameters.push_back(kTemperatureColumn);
  for (std::vector<std::string>& row : list.rows) {
    row.push_back(RowTemperatureText(texts, row[c], options.temperatureText));
  }
}

// The grid of --sweep or the list of --cases; nothing, with the message
// shown and `status` set, when the list cannot be used.
std::unique_ptr<StudyPlan> MakePlan(const Options& options, const FieldTexts& base, BatchIo& io, int& status) {
  if (!options.casesFile) return std::make_unique<SweepPlan>(base, options.sweeps);
  CaseList list = ReadCaseList(*options.casesFile, options.shard);
  if (!list.ok()) {
    Say(io.err, list.error);
    status = kExitDataFile;
    return nullptr;
  }
  ListMelt melt{"--cases", *options.casesFile, {}, false, false, {}};
  for (std::size_t c = 0; c < list.parameters.size(); ++c) {
    const int column = list.parameters[c];
    if (IsThermalColumn(column) && !base.thermal) {
      Say(io.err, "--cases column " + std::string(ColumnName(column)) + " needs --thermal FILE.toml");
      status = kExitUsage;
      return nullptr;
    }
    if (column == kTemperatureColumn && base.thermal) {
      Say(io.err, "--cases column temperature and --thermal do not go together: name inlet_temperature_C");
      status = kExitUsage;
      return nullptr;
    }
    if (IsThermalColumn(column)) continue;
    if (column == kMaterialColumn) {
      melt.materialColumn = true;
      for (const std::vector<std::string>& row : list.rows) melt.materials.push_back(row[c]);
    } else if (column == kTemperatureColumn) {
      melt.temperatureColumn = true;
    } else {
      melt.parameters.push_back(column);
    }
  }
  FieldTexts texts = base;  // with the rows' material files, read once each
  if (const std::string error = ListMeltError(options, melt, texts, status); !error.empty()) {
    Say(io.err, error);
    return nullptr;
  }
  if (const std::string error = ListDieBodyError(options, list, texts, status); !error.empty()) {
    Say(io.err, error);
    return nullptr;
  }
  GiveRowsTheirTemperature(options, texts, list);
  status = kExitOk;
  for (const auto& [k, text] : options.sets) {
    if (std::find(list.parameters.begin(), list.parameters.end(), k) != list.parameters.end()) {
      io.err << "parameter " << kParameters[k].name << " is given by --set and by the cases file\n";
      status = kExitUsage;
      return nullptr;
    }
  }
  return std::make_unique<CaseListPlan>(std::move(texts), std::move(list.parameters), std::move(list.rows));
}

// MakePlan, and the die body checked against the plan's cases.
std::unique_ptr<StudyPlan> MakeCheckedPlan(const Options& options, const FieldTexts& base, BatchIo& io, int& status) {
  std::unique_ptr<StudyPlan> plan = MakePlan(options, base, io, status);
  if (!plan) return nullptr;
  if (const DieBodyRefusal refused = CheckDieBody(options, base, plan.get()); !refused.message.empty()) {
    Say(io.err, refused.message);
    status = refused.status;
    return nullptr;
  }
  return plan;
}

// A map's axis: a parameter's name, or the melt temperature's with its unit.
std::string AxisName(const SweepAxis& axis) {
  return axis.parameter == kTemperatureColumn ? "temperature (C)" : std::string(kParameters[axis.parameter].name);
}

// The map of log10(1 - U) over a grid of two parameters: the first --sweep
// across, the second up; the failed cases by their outcome.
class StudyMapBuilder {
 public:
  // Reads two sweep axes without a test; RunStudy builds the map only when drawsStudyMap() holds.
  explicit StudyMapBuilder(const Options& options) : axes_(options.sweeps) {
    map_.xName = AxisName(axes_[0]);
    map_.yName = AxisName(axes_[1]);
    map_.title = "Uniformity over " + map_.xName + " and " + map_.yName;
    map_.valueName = "log10(1 - U)";
    // The plotted value falls as the uniformity rises: U = 0.99 gives -2 and U = 0.999 gives -3,
    // so lower is better.
    map_.higherIsBetter = false;
    map_.logUnevenness = true;
    for (int k = 0; k < axes_[0].count; ++k) map_.x.push_back(ValueOf(AxisText(axes_[0], k)));
    for (int k = 0; k < axes_[1].count; ++k) map_.y.push_back(ValueOf(AxisText(axes_[1], k)));
    // A cell starts with neither a value nor a failure. One whose case is never reported, as in
    // another shard, stays blank.
    map_.values.assign(map_.x.size() * map_.y.size(), std::numeric_limits<double>::quiet_NaN());
    map_.failure.assign(map_.values.size(), -1);
  }

  // Case k is value k / ny of the first axis and k % ny of the second.
  void Add(std::size_t k, const CaseResult& result) {
    const std::size_t ny = map_.y.size();
    // Cases count the second axis fastest, while the map stores whole rows along the first. With 4
    // values across and 3 up, case 7 is x index 2 and y index 1, which is cell 1 * 4 + 2 = 6.
    const std::size_t cell = (k % ny) * map_.x.size() + k / ny;
    if (result.outcome == Outcome::Converged) {
      map_.values[cell] = std::log10(1 - result.uniformity);
      return;
    }
    const std::string name(OutcomeName(result.outcome));
    auto it = std::find(map_.failureNames.begin(), map_.failureNames.end(), name);
    // New names go at the end, so indices already stored in map_.failure stay valid. The first
    // kind of failure met gets 0, the next new kind 1.
    if (it == map_.failureNames.end()) it = map_.failureNames.insert(it, name);
    map_.failure[cell] = static_cast<int>(it - map_.failureNames.begin());
  }

  const StudyMap& map() const { return map_; }

 private:
  static double ValueOf(const std::string& text) {
    double value = std::numeric_limits<double>::quiet_NaN();
    // from_chars ignores the locale and leaves `value` untouched when it cannot parse, so such a
    // text gives NaN.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
  }

  std::vector<SweepAxis> axes_;
  StudyMap map_;
};

int RunStudy(const Options& given, const FieldTexts& base, BatchIo& io) {
  int status = kExitOk;
  const std::unique_ptr<StudyPlan> planned = MakeCheckedPlan(given, base, io, status);
  if (!planned) return status;
  const StudyPlan& plan = *planned;
  Options options = given;  // a list whose rows name materials is solved as a study of a material
  if (!given.modeGiven) options.mode = DefaultSolveMode(RunKind::Study, plan.usesMaterial());

  // Texts that no case replaces must be numbers, or every case would fail alike.
  FieldTexts fixed = base;
  for (const int k : plan.parameters()) {
    if (k < kParameterCount) fixed.parameters[k] = "0";
  }
  if (const int k = FirstTextNotANumber(fixed); k >= 0) {
    ReportNotANumber(fixed, ConversionError(fixed.parameters[k]).message(), io.err);
    return kExitNotANumber;
  }

  PendingFile csvFile;
  std::string error;
  // Watchable: the rows so far stand in FILE.partial while the study runs.
  if (options.csvFile && !csvFile.OpenWatchable(*options.csvFile, kPartialCsvSuffix, error)) {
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
  WarningTally warnings;
  StudySettings settings;
  settings.threads = options.threads > 0 ? options.threads : static_cast<int>(std::max(io.cores, 1u));
  settings.stop = io.stop;
  settings.mode = options.mode;
  settings.onRow = [&](std::size_t k, const CaseResult& result) {
    warnings.Add("case " + std::to_string(k + 1), result.warnings);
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
  // The rows carry their warnings; the summary goes beside the CSV, which may be standard output.
  if (const std::string text = warnings.Text("cases"); !text.empty()) Say(io.err, text);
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

std::string ListMeltError(const Options& options, const ListMelt& list, FieldTexts& texts, int& status) {
  status = kExitUsage;
  const std::string where = list.option + " \"" + list.path + "\": ";
  if (!options.materialFile && !list.materialColumn) {
    if (list.temperatureColumn) {
      return where + "the temperature column needs a material: --material FILE.toml or a material column";
    }
    if (options.temperatureText) {
      return "--temperature needs --material FILE.toml or a material column in " + list.option;
    }
    return {};
  }
  std::vector<NamedParameter> columns;
  for (const int k : list.parameters) columns.push_back({"column", k});
  if (const std::string refusal = MeltParameterRefusal(columns, "a material file"); !refusal.empty()) {
    return where + refusal;
  }
  // Rows of a material column take parameters 16-19 from their files, as the
  // column check above says: the run's own names of them would be dropped
  // without a word.  (--material refuses them when the options are read.)
  if (list.materialColumn) {
    const std::string refusal = MeltParameterRefusal(ParametersNamedByOptions(options), "a material file");
    if (!refusal.empty()) return where + refusal;
  }
  if (list.temperatureColumn && options.temperatureText) {
    return where + "the temperature is given by --temperature and by the " +
           (list.option == "--cases" ? "cases" : "window") + " file";
  }
  if (std::string error = MaterialFilesError(list, where, texts, status); !error.empty()) return error;
  // A column of Rho beside a material that gives the density would be dropped without a word.
  std::vector<std::string> paths = list.materials;
  if (options.materialFile) paths.push_back(*options.materialFile);
  for (const std::string& path : paths) {
    const MaterialFiles::Entry* read = texts.materials ? texts.materials->Find(path) : nullptr;
    if (read == nullptr || !read->material) continue;
    if (std::string refusal = DensityRefusal(columns, read->material->material(), path); !refusal.empty()) {
      status = kExitUsage;
      return where + refusal;
    }
  }
  status = kExitOk;
  return {};
}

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
  if (options.materialFile) {
    ReadBaseMaterial(options, *options.materialFile, options.temperatureText, "--material", base);
  } else if (options.dataFile) {
    if (const std::optional<MaterialRecord> record = ReadMaterialRecord(*options.dataFile)) {
      ReadDataFileMaterial(options, *record, base);
    }
  }
  if (base.status == kExitOk && options.dieBodyFile) ReadBaseDieBody(options, base);
  if (base.status == kExitOk && options.thermalFile) ReadBaseThermal(options, base);
  return base;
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
    case Outcome::GapClosed:
    case Outcome::ExitInflow:
      return kExitGuardedFailure;
  }
  return kExitFloatingPoint;
}

// The reference is to a flag that lives as long as the process, so it may be kept and polled from
// other threads.
const std::atomic<bool>& InstallInterruptHandler() {
  SetStopHandlers(OnInterrupt, 0);
  return gInterrupted;
}

int InterruptedStatus() {
  const int signal = gSignal.load();
  // SIGINT is 2 and gives 130; SIGTERM is 15 and gives 143. A stored 0 means that no signal was
  // caught.
  return signal > 0 ? 128 + signal : kExitInterrupted;
}

int RunBatch(const Options& options, BatchIo& io) {
  const BaseTexts base = BuildFieldTexts(options);
  if (!base.warning.empty()) Say(io.err, base.warning);
  if (base.status != kExitOk) {
    Say(io.err, base.message);
    return base.status;
  }
  // A study's and a window's cases are checked once they are read.
  if (const DieBodyRefusal refused = CheckDieBody(options, base.texts); !refused.message.empty()) {
    Say(io.err, refused.message);
    return refused.status;
  }
  if (!options.modeGiven && options.run == Run::SingleCase && !base.texts.material.empty()) {
    Options precise = options;  // a data file's material record makes the case one of a material
    precise.mode = DefaultSolveMode(RunKind::Case, true);
    return RunSingleCase(precise, base.texts, io);
  }
  switch (options.run) {
    case Run::Tolerance:
      return RunTolerance(options, base.texts, io);
    case Run::Window:
    case Run::WindowOptimisation:
      return RunWindow(options, base.texts, io);
    case Run::Optimisation:
      return RunOptimisation(options, base.texts, io);
    case Run::Sensitivity:
      return RunSensitivity(options, base.texts, io);
    case Run::Crown:
      return RunCrown(options, base.texts, io);
    case Run::LipSettings:
      return RunLipSettings(options, base.texts, io);
    case Run::MaterialUncertainty:
      return RunMaterialUncertainty(options, base.texts, io);
    case Run::Sweep:
    case Run::CaseList:
      return RunStudy(options, base.texts, io);
    case Run::SingleCase:
      break;
  }
  return RunSingleCase(options, base.texts, io);
}

}  // namespace tarnivel::batch
