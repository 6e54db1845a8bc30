#include "cli/OptionTable.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace tarnivel::batch {

namespace {

using Runs = unsigned;

constexpr Runs Of(std::initializer_list<Run> runs) {
  Runs set = 0;
  for (const Run run : runs) set |= 1u << static_cast<unsigned>(run);
  return set;
}

constexpr Runs kEveryRun =
    Of({Run::SingleCase, Run::Sweep, Run::CaseList, Run::Optimisation, Run::Window, Run::WindowOptimisation,
        Run::Sensitivity, Run::Tolerance, Run::LipSettings, Run::MaterialUncertainty, Run::Crown});
constexpr Runs kLip = Of({Run::LipSettings});

constexpr bool In(Runs runs, Run run) { return (runs & Of({run})) != 0; }

// The option that starts a run, as the messages name it.
std::string_view RunOption(Run run) {
  switch (run) {
    case Run::Sweep:
      return "--sweep";
    case Run::CaseList:
      return "--cases";
    case Run::Optimisation:
      return "--optimise";
    case Run::Window:
    case Run::WindowOptimisation:
      return "--window";
    case Run::Sensitivity:
      return "--sensitivity";
    case Run::Tolerance:
      return "--tolerance";
    case Run::Crown:
      return "--optimise-crown";
    case Run::LipSettings:
      return "--set-lip";
    case Run::MaterialUncertainty:
      return "--material-uncertainty";
    case Run::SingleCase:
      break;
  }
  return "";
}

std::string NotTogether(Run run, std::string_view option) {
  return std::string(RunOption(run)) + " and " + std::string(option) + " do not go together";
}

bool IsStudy(Run run) { return run == Run::Sweep || run == Run::CaseList; }

std::string StudyKind(Run run) { return run == Run::Sweep ? "sweep" : "study"; }

// One option: the runs it goes with, what else it needs in them, and what the
// user is told when it is given to another run.
struct OptionRow {
  std::string_view name;
  bool (*given)(const Options&);
  Runs runs;
  std::string (*refusal)(const OptionRow& row, const Options& options);
  bool (*needs)(const Options&) = nullptr;  // within `runs`; nothing more when null

  bool Refuses(const Options& o) const { return given(o) && (!In(runs, o.run) || (needs != nullptr && !needs(o))); }
};

std::string Together(const OptionRow& row, const Options& o) { return NotTogether(o.run, row.name); }

std::string NeedsTolerance(const OptionRow& row, const Options&) {
  return std::string(row.name) + " needs at least one --tolerance";
}

std::string NeedsOptimise(const OptionRow& row, const Options&) {
  return std::string(row.name) + " needs at least one --optimise";
}

std::string SweepRefusal(const OptionRow& row, const Options& o) {
  if (o.run == Run::CaseList) return "--cases runs a list of cases and --sweep a grid: give one of them";
  return Together(row, o);
}

std::string ShardRefusal(const OptionRow& row, const Options& o) {
  if (o.run == Run::SingleCase) return "--shard needs a study to divide: --sweep or --cases";
  return Together(row, o);
}

std::string ReportRefusal(const OptionRow& row, const Options& o) {
  if (IsStudy(o.run)) {
    return "-o belongs to a single case; a " + StudyKind(o.run) + " writes one CSV row per case and no reports";
  }
  if (o.run == Run::Window) {
    return "-o belongs to a single case or an optimisation; a window evaluation prints its table (--csv for its "
           "rows)";
  }
  return Together(row, o);
}

// --plot of a sweep draws the map of a whole grid of two parameters.
std::string PlotRefusal(const OptionRow& row, const Options& o) {
  if (o.run == Run::Sweep && o.sweeps.size() > 2 && !o.shard) {
    return "--plot draws the map of a grid of two --sweep parameters; this one has " + std::to_string(o.sweeps.size());
  }
  if (o.run == Run::Sweep && o.sweeps.size() == 2) {
    return "--plot draws the map of the whole grid; --shard runs a part of it";
  }
  if (IsStudy(o.run)) {
    return "--plot belongs to a single case; a " + StudyKind(o.run) + " writes one CSV row per case and no reports";
  }
  return Together(row, o);
}

std::string CsvRefusal(const OptionRow&, const Options&) { return "--csv needs at least one --sweep"; }

std::string ThreadsRefusal(const OptionRow& row, const Options& o) {
  if (o.run == Run::Sensitivity) return "-j goes with a study; --sensitivity solves one die";
  if (o.run == Run::Crown) return Together(row, o) + ": the crown's search tries one die at a time";
  return "-j needs at least one --sweep; a single case runs on one thread";
}

std::string PointsCsvRefusal(const OptionRow& row, const Options& o) {
  if (o.run == Run::Sensitivity || o.run == Run::Tolerance || o.run == Run::MaterialUncertainty ||
      o.run == Run::Crown) {
    return Together(row, o);
  }
  return "--points-csv needs --window";
}

std::string ThermalRefusal(const OptionRow& row, const Options& o) {
  return Together(row, o) +
         ": a thermal model goes with one case, --sweep, --cases, --optimise, --window, --sensitivity or --tolerance";
}

std::string TemperaturesCsvRefusal(const OptionRow&, const Options& o) {
  return "--temperatures-csv belongs to a single case; a " + StudyKind(o.run) +
         " writes the exit temperatures' columns in its CSV";
}

std::string NeedsSetLip(const OptionRow& row, const Options& o) {
  if (o.run != Run::SingleCase && o.run != Run::LipSettings) return Together(row, o);
  return std::string(row.name) + " needs --set-lip";
}

std::string ModeRefusal(const OptionRow&, const Options& o) {
  if (o.run == Run::Crown) {
    return "--optimise-crown needs the precise mode: its gradients are the sensitivities of the Newton system (drop "
           "--mode shooting)";
  }
  if (o.run == Run::LipSettings) {
    return "--set-lip needs the precise mode: the bolts' derivatives come from its Newton system (drop --mode "
           "shooting)";
  }
  return "--sensitivity needs the precise mode: the derivatives come from its Newton system (drop --mode shooting)";
}

constexpr Runs kMonteCarlos = Of({Run::Tolerance, Run::MaterialUncertainty});
constexpr Runs kOneDieRuns = Of({Run::Sensitivity, Run::Tolerance, Run::MaterialUncertainty});

std::string NeedsCrown(const OptionRow& row, const Options& o) {
  if (o.crown && row.name == "--crown-free-mean") {
    return "--crown-free-mean needs --max-pressure: with its mean free, a wider gap alone would even the flow";
  }
  return std::string(row.name) + " needs --optimise-crown SLOT:K";
}

std::string CrownRefusal(const OptionRow& row, const Options& o) {
  if (o.run == Run::Crown) return "--optimise-crown needs --die-body FILE.toml: the crown evens the die under load";
  return Together(row, o);
}

// --write-die-body writes the body a crown search or the lip's settings made.
std::string WriteDieBodyRefusal(const OptionRow& row, const Options& o) {
  if (o.run != Run::SingleCase) return Together(row, o);
  return std::string(row.name) + " needs --optimise-crown SLOT:K or --set-lip";
}

constexpr Runs kOptimisations = Of({Run::Optimisation, Run::WindowOptimisation});
constexpr Runs kSearches = kOptimisations | Of({Run::Crown});
constexpr Runs kWindows = Of({Run::Window, Run::WindowOptimisation});

// In the order they are checked: the first row that refuses is the one reported.
const std::array<OptionRow, 33> kOptionTable{{
    {"--samples", [](const Options& o) { return o.samples.has_value(); }, kMonteCarlos, NeedsTolerance},
    {"--seed", [](const Options& o) { return o.seed.has_value(); }, kMonteCarlos, NeedsTolerance},
    {"--distribution", [](const Options& o) { return o.distribution.has_value(); }, Of({Run::Tolerance}),
     NeedsTolerance},
    {"--min-uniformity", [](const Options& o) { return o.minUniformity.has_value(); }, Of({Run::Tolerance}),
     NeedsTolerance},
    {"--set-lip", [](const Options& o) { return o.setLip; }, kLip,
     [](const OptionRow& row, const Options& o) {
       return o.run == Run::LipSettings ? std::string("--set-lip needs --lip FILE.toml") : Together(row, o);
     },
     [](const Options& o) { return o.lipFile.has_value(); }},
    {"--lip", [](const Options& o) { return o.lipFile.has_value(); }, kLip, NeedsSetLip},
    {"--smoothing", [](const Options& o) { return o.smoothing.has_value(); }, kLip, NeedsSetLip},
    {"--measured", [](const Options& o) { return o.measuredFile.has_value(); }, kLip, NeedsSetLip},
    {"--measured-range", [](const Options& o) { return o.measuredRange.has_value(); }, kLip,
     [](const OptionRow& row, const Options& o) {
       return o.run == Run::LipSettings ? std::string("--measured-range needs --measured") : NeedsSetLip(row, o);
     },
     [](const Options& o) { return o.measuredFile.has_value(); }},
    {"--interaction-csv", [](const Options& o) { return o.interactionCsvFile.has_value(); }, kLip, NeedsSetLip},
    {"--profile-csv", [](const Options& o) { return o.profileCsvFile.has_value(); }, kLip, NeedsSetLip},
    {"--write-die-body", [](const Options& o) { return o.dieBodyOutFile.has_value(); },
     Of({Run::Crown, Run::LipSettings}), WriteDieBodyRefusal},
    {"--csv", [](const Options& o) { return o.csvFile.has_value(); }, kEveryRun & ~Of({Run::SingleCase}), CsvRefusal},
    {"--sweep", [](const Options& o) { return o.isSweep(); }, Of({Run::Sweep}), SweepRefusal},
    {"--cases", [](const Options& o) { return o.casesFile.has_value(); }, Of({Run::CaseList}), Together},
    {"--shard", [](const Options& o) { return o.shard.has_value(); }, Of({Run::Sweep, Run::CaseList}), ShardRefusal},
    {"-o", [](const Options& o) { return o.reportFile.has_value(); },
     Of({Run::SingleCase, Run::Optimisation, Run::WindowOptimisation, Run::LipSettings}), ReportRefusal},
    {"--plot", [](const Options& o) { return o.plotFile.has_value(); },
     Of({Run::SingleCase, Run::Sweep, Run::Optimisation, Run::Window, Run::WindowOptimisation, Run::LipSettings}),
     PlotRefusal, [](const Options& o) { return o.run != Run::Sweep || o.drawsStudyMap(); }},
    {"-j", [](const Options& o) { return o.threads > 0; },
     kEveryRun & ~Of({Run::SingleCase, Run::Sensitivity, Run::Crown, Run::LipSettings}), ThreadsRefusal},
    {"--objective", [](const Options& o) { return o.objectiveGiven; }, kSearches | kLip, NeedsOptimise},
    {"--max-pressure", [](const Options& o) { return o.maxPressureMPa.has_value(); }, kSearches, NeedsOptimise},
    {"--max-evaluations", [](const Options& o) { return o.maxEvaluations.has_value(); }, kSearches, NeedsOptimise},
    {"--crown-range", [](const Options& o) { return o.crownRangeUm.has_value(); }, Of({Run::Crown}), NeedsCrown},
    {"--crown-free-mean", [](const Options& o) { return o.crownFreeMean; }, Of({Run::Crown}), NeedsCrown,
     [](const Options& o) { return o.maxPressureMPa.has_value(); }},
    {"--write-data", [](const Options& o) { return o.dataOutFile.has_value(); }, kOptimisations, NeedsOptimise},
    {"--points-csv", [](const Options& o) { return o.pointsCsvFile.has_value(); }, kWindows, PointsCsvRefusal},
    // These start or shape a run of their own: only a one-die run refuses them.
    {"--optimise", [](const Options& o) { return o.isOptimisation(); },
     kEveryRun & ~kOneDieRuns & ~Of({Run::Crown, Run::LipSettings}), Together},
    {"--optimise-crown", [](const Options& o) { return o.crown.has_value(); }, Of({Run::Crown}), CrownRefusal,
     [](const Options& o) { return o.dieBodyFile.has_value(); }},
    {"--window", [](const Options& o) { return o.hasWindow(); },
     kEveryRun & ~Of({Run::Sensitivity, Run::MaterialUncertainty, Run::LipSettings}), Together},
    {"--material", [](const Options& o) { return o.materialFile.has_value(); }, kEveryRun, Together},
    {"--thermal", [](const Options& o) { return o.thermalFile.has_value(); },
     Of({Run::SingleCase, Run::Sweep, Run::CaseList, Run::Optimisation, Run::Window, Run::WindowOptimisation,
         Run::Sensitivity, Run::Tolerance}),
     ThermalRefusal},
    {"--temperatures-csv", [](const Options& o) { return o.temperaturesCsvFile.has_value(); }, Of({Run::SingleCase}),
     TemperaturesCsvRefusal},
    {"--mode", [](const Options& o) { return o.modeGiven && o.mode == SolveMode::Shooting; },
     kEveryRun & ~Of({Run::Sensitivity, Run::Crown, Run::LipSettings}), ModeRefusal},
}};

// --sensitivity and --tolerance solve one die each: what else the command
// line asks for is refused before an option that only lacks its partner.
constexpr std::string_view kOneDieRunRefusesFirst[] = {"--sweep",    "--cases", "--shard", "--optimise",
                                                       "--window",   "-o",      "--plot",  "--points-csv",
                                                       "--material", "-j",      "--mode"};

const OptionRow& Row(std::string_view name) {
  for (const OptionRow& row : kOptionTable) {
    if (row.name == name) return row;
  }
  return kOptionTable.front();  // every name above is a row
}

}  // namespace

Run RunOf(const Options& o) {
  if (o.materialUncertainty) return Run::MaterialUncertainty;
  if (o.isToleranceStudy()) return Run::Tolerance;
  if (o.sensitivity) return Run::Sensitivity;
  if (o.crown) return Run::Crown;
  if (o.setLip) return Run::LipSettings;
  if (o.hasWindow()) return o.isOptimisation() ? Run::WindowOptimisation : Run::Window;
  if (o.isOptimisation()) return Run::Optimisation;
  if (o.casesFile) return Run::CaseList;
  if (o.isSweep()) return Run::Sweep;
  return Run::SingleCase;
}

RunKind RunKindOf(Run run) {
  switch (run) {
    case Run::SingleCase:
      return RunKind::Case;
    case Run::Sweep:
    case Run::CaseList:
      return RunKind::Study;
    case Run::Optimisation:
    case Run::WindowOptimisation:
    case Run::Crown:
      return RunKind::Optimisation;
    case Run::Window:
      return RunKind::Window;
    case Run::Sensitivity:
      return RunKind::Sensitivity;
    case Run::Tolerance:
    case Run::MaterialUncertainty:  // a Monte Carlo of one die, judged against its sensitivities
      return RunKind::Tolerance;
    case Run::LipSettings:
      return RunKind::Sensitivity;  // precise: the bolts' derivatives come from its Newton system
  }
  return RunKind::Case;
}

std::string OptionClash(const Options& o) {
  if (In(kOneDieRuns, o.run)) {
    for (const std::string_view name : kOneDieRunRefusesFirst) {
      if (const OptionRow& row = Row(name); row.Refuses(o)) return row.refusal(row, o);
    }
  }
  for (const OptionRow& row : kOptionTable) {
    if (row.Refuses(o)) return row.refusal(row, o);
  }
  return "";
}

}  // namespace tarnivel::batch
