#include "cli/LipRun.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>

#include "cli/BatchOutput.h"
#include "cli/OutputFile.h"
#include "report/DieBodyFile.h"
#include "report/LipFile.h"
#include "solver/Geometry.h"
#include "study/Calculation.h"
#include "study/CaseMaterial.h"
#include "study/CsvText.h"
#include "study/LipSettingsTable.h"
#include "study/Study.h"

namespace tarnivel::batch {

namespace {

double LargestDeviation(const ModelState& state) {
  double largest = 0.0;
  for (int i = 1; i <= kIntervals; ++i) largest = std::max(largest, std::fabs(state.table.Q_DIFF2[i].v));
  return largest;
}

std::string BoltTable(const optimise::LipSettings& s) {
  std::string text = Printf("  %-5s %-9s %-11s %s\n", "bolt", "x (cm)", "move (um)", "at limit");
  for (std::size_t j = 0; j < s.movesUm.size(); ++j) {
    text += Printf("  %-5zu %-9.4f %-11.4f %s\n", j + 1, s.boltXCm[j], s.movesUm[j], s.atLimit[j] ? "yes" : "no");
  }
  return text;
}

std::string SpreadText(const optimise::Spread& spread) {
  return Printf("max - min %.4f %%, 2 sigma %.4f %%", spread.range, spread.twoSigma);
}

std::string Summary(const optimise::LipSettings& s, const Lip& lip) {
  std::string text = Printf("Lip settings for %zu bolts (%s), %d Gauss-Newton steps, %d precise solves\n",
                            s.movesUm.size(), lip.fileName.c_str(), s.steps, s.solves);
  text += BoltTable(s);
  const ModelState& before = s.asMeasured ? *s.asMeasured : s.before;
  const char* which = s.asMeasured ? "as measured" : "before";
  text += Printf("Predicted U: %s %.8f, after %.8f\n", which, before.Uniformity.v, s.after.Uniformity.v);
  text += Printf("Predicted max |Q_DIFF2| (%%): %s %.6f, after %.6f\n", which, LargestDeviation(before),
                 LargestDeviation(s.after));
  if (s.measuredPct) {
    text += "Scan spread: before " + SpreadText(optimise::SpreadOf(*s.measuredPct)) + "; predicted after " +
            SpreadText(optimise::SpreadOf(*s.predictedPct)) + "\n";
  }
  return text;
}

struct LipInputs {
  Lip lip;
  std::optional<ThicknessScan> scan;
};

// The lip file and the scan, read and checked; the exit status otherwise.
int ReadInputs(const Options& options, LipInputs& in, BatchIo& io) {
  LipResult lip = ReadLipFile(*options.lipFile);
  if (!lip.ok()) {
    Say(io.err, "--lip: " + lip.message);
    return kExitDataFile;
  }
  in.lip = std::move(*lip.lip);
  if (options.measuredFile) {
    ThicknessScanResult scan = ReadThicknessScan(*options.measuredFile);
    if (!scan.ok()) {
      Say(io.err, "--measured: " + scan.message);
      return kExitDataFile;
    }
    in.scan = std::move(*scan.scan);
  }
  return kExitOk;
}

// The request from the die's texts, or the exit status.
int BuildRequest(const Options& options, const FieldTexts& base, LipInputs& in, optimise::LipRequest& request,
                 BatchIo& io) {
  std::optional<SolverOutcome> unread = ReadDieInputFailure(request.input, base, '.');
  if (!unread) unread = ApplyMaterialFailure(request.input, base);
  if (unread) {
    if (unread->kind == Outcome::NotANumber) {
      ReportNotANumber(base, unread->message, io.err);
      return kExitNotANumber;
    }
    Say(io.err, unread->message);
    return kExitFloatingPoint;
  }
  if (base.dieBody && base.dieBody->machined[in.lip.slot - 1]) {
    const int gap = FindParameter(in.lip.slot == 1 ? "H1" : "H2");
    for (const auto& set : options.sets) {
      if (set.first != gap) continue;
      Say(io.err, "--set " + std::string(kParameters[gap].name) + ": the die body's machined slot" +
                      std::to_string(in.lip.slot) + "_gap replaces it");
      return kExitUsage;
    }
  }
  if (base.dieBody) {
    if (const std::string problem = CheckDieBodyWidth(*base.dieBody, request.input.W.v); !problem.empty()) {
      Say(io.err, "--die-body: " + problem);
      return kExitDataFile;
    }
  }
  request.lip = in.lip;
  request.objective = options.objective;
  request.smoothing = options.smoothing.value_or(0.0);
  if (const std::string problem = optimise::LipRequestProblem(request); !problem.empty()) {
    Say(io.err, "--lip: " + problem);
    return kExitDataFile;
  }
  if (in.scan) {
    std::optional<optimise::ScanRange> range;
    if (options.measuredRange) range = optimise::ScanRange{options.measuredRange->first, options.measuredRange->second};
    const optimise::MeasuredErrorResult error =
        optimise::MeasuredError(*in.scan, *options.measuredFile, request.input.W.v, range);
    if (!error.errorPct) {
      Say(io.err, "--measured: " + error.message);
      return kExitDataFile;
    }
    request.measuredPct = error.errorPct;
  }
  return kExitOk;
}

// The files the run writes, claimed before any work.
struct LipOutputs {
  PendingFile csv, profile, interaction, plot, dieBody;
};

int OpenOutputs(const Options& options, LipOutputs& out, BatchIo& io) {
  std::string error;
  const auto open = [&](const std::optional<std::string>& path, PendingFile& file) {
    return !path || file.Open(*path, error);
  };
  if (options.plotFile && !io.lipPlot) {
    io.err << kCannotDrawPlots << "\n";
    return kExitUsage;
  }
  if (!open(options.csvFile, out.csv) || !open(options.profileCsvFile, out.profile) ||
      !open(options.interactionCsvFile, out.interaction) || !open(options.plotFile, out.plot) ||
      !open(options.dieBodyOutFile, out.dieBody)) {
    Say(io.err, error);
    return kExitOutput;
  }
  out.dieBody.Discard();  // only claimed: WriteDieBodyFile writes it, with any matrices beside it
  return kExitOk;
}

int Commit(PendingFile& file, const std::string& bytes, BatchIo& io) {
  std::string error;
  if (!file.Write(bytes, error) || !file.Commit(error)) {
    Say(io.err, error);
    return kExitOutput;
  }
  return kExitOk;
}

// The report of the die with the settings, through the calculation command.
int WriteReport(const Options& options, const FieldTexts& base, const optimise::LipSettings& s, BatchIo& io) {
  FieldTexts texts = base;
  texts.dieBody = s.after.input.dieBody;
  if (texts.dieBodyFile.empty()) texts.dieBodyFile = texts.dieBody->fileName;
  auto state = std::make_unique<ModelState>();
  const CalculationOutcome outcome = RunCalculation(*state, texts, '.', SolveMode::Precise);
  if (!outcome.completed()) {
    const bool unopened = outcome.status == Outcome::FileCanNotOpen;
    Say(io.err,
        unopened ? WithFileAndReason(outcome.message, texts.resultFileName, outcome.systemError) : outcome.message);
    return ExitStatusFor(outcome);
  }
  io.out << "Report: " << EscapeControlBytes(*options.reportFile) << "\n";
  return kExitOk;
}

int WriteOutputs(const Options& options, const FieldTexts& base, const optimise::LipSettings& s, LipOutputs& out,
                 BatchIo& io) {
  const double W = s.before.input.W.v;
  if (options.csvFile && Commit(out.csv, LipBoltCsv(s), io) != kExitOk) return kExitOutput;
  if (options.profileCsvFile && Commit(out.profile, LipProfileCsv(s, W), io) != kExitOk) return kExitOutput;
  if (options.interactionCsvFile && Commit(out.interaction, LipInteractionCsv(s, W), io) != kExitOk) {
    return kExitOutput;
  }
  if (options.dieBodyOutFile) {
    if (const std::string problem = WriteDieBodyFile(*s.after.input.dieBody, *options.dieBodyOutFile);
        !problem.empty()) {
      Say(io.err, problem);
      return kExitOutput;
    }
    io.out << "Die body: " << EscapeControlBytes(*options.dieBodyOutFile) << "\n";
  }
  if (options.plotFile) {
    std::string bytes;
    std::string error;
    const ModelState& before = s.asMeasured ? *s.asMeasured : s.before;
    if (!io.lipPlot({{&before, "before"}, {&s.after, "after"}}, s.boltXCm, s.movesUm, options.plotFormat, bytes,
                    error)) {
      Say(io.err, "cannot write \"" + *options.plotFile + "\": " + error);
      return kExitOutput;
    }
    if (Commit(out.plot, bytes, io) != kExitOk) return kExitOutput;
    io.out << "Plot: " << EscapeControlBytes(*options.plotFile) << "\n";
  }
  if (options.reportFile) return WriteReport(options, base, s, io);
  return kExitOk;
}

}  // namespace

std::string LipBoltCsv(const optimise::LipSettings& s) {
  std::string text = std::string(kLipBoltHeader) + "\n";
  for (std::size_t j = 0; j < s.movesUm.size(); ++j) {
    text += Printf("%zu,%.17g,%.17g,%s\n", j + 1, s.boltXCm[j], s.movesUm[j], s.atLimit[j] ? "yes" : "no");
  }
  return text;
}

std::string LipProfileCsv(const optimise::LipSettings& s, double W) {
  std::string text = std::string(kLipProfileHeader) + "\n";
  for (int i = 1; i <= kIntervals; ++i) {
    const double before = s.measuredPct ? (*s.measuredPct)[i].v : s.before.table.Q_DIFF2[i].v;
    const double after = s.predictedPct ? (*s.predictedPct)[i].v : s.after.table.Q_DIFF2[i].v;
    const double middle = (StationPosition(i, W) + StationPosition(i + 1, W)) / 2.0;
    text += std::to_string(i) + Printf(",%.17g,%.17g,%.17g\n", middle, before, after);
  }
  return text;
}

std::string LipInteractionCsv(const optimise::LipSettings& s, double W) {
  std::string text = "interval,x_cm";
  for (std::size_t j = 0; j < s.boltXCm.size(); ++j) text += ",bolt_" + std::to_string(j + 1);
  text += "\n";
  for (int i = 1; i <= kIntervals; ++i) {
    text += std::to_string(i) + "," + Printf("%.17g", StationPosition(i, W));
    for (const double d : s.interaction.byBolt[i - 1]) text += Printf(",%.17g", d);
    text += "\n";
  }
  return text;
}

int RunLipSettings(const Options& options, const FieldTexts& base, BatchIo& io) {
  LipInputs in;
  if (const int status = ReadInputs(options, in, io); status != kExitOk) return status;
  optimise::LipRequest request;
  if (const int status = BuildRequest(options, base, in, request, io); status != kExitOk) return status;
  LipOutputs out;
  if (const int status = OpenOutputs(options, out, io); status != kExitOk) return status;
  const optimise::LipSettings settings = optimise::SetLip(request);
  if (!settings.ok) {
    Say(io.err, settings.message);
    return kExitNotConverged;
  }
  io.out << Summary(settings, request.lip);
  if (!base.material.empty()) {
    // The set die's melt warnings, as every run with a material prints them.
    FieldTexts set = base;
    set.dieBody = settings.after.input.dieBody;
    auto state = std::make_unique<ModelState>();
    SayWarnings(io.out, SolveCase(*state, set, SolveMode::Precise).warnings);
  }
  return WriteOutputs(options, base, settings, out, io);
}

}  // namespace tarnivel::batch
