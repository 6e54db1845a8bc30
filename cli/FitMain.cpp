// tarnivel-fit: a melt law fitted to a table of rheometer data, written as a
// material file for tarnivel-batch --material.
#include <dlfcn.h>
#include <pthread.h>

#include <csignal>
#include <mutex>
#include <thread>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "charts/ChartsEntry.h"
#include "cli/OutputFile.h"
#include "fit/MaterialFit.h"
#include "fit/Rabinowitsch.h"
#include "report/MaterialFile.h"
#include "report/RheometerData.h"
#include "study/CsvText.h"
#include "study/MeltCurves.h"

namespace {

using namespace tarnivel;

enum ExitStatus {
  kExitOk = 0,
  kExitUsage = 1,         // bad command line
  kExitData = 2,          // the data cannot be read, are refused, or do not suit the law asked for
  kExitOutput = 4,        // the material file or the plot cannot be written
  kExitNotConverged = 5,  // the fit did not converge or the data do not determine the law
};

constexpr char kDescription[] = R"(Fits a melt law to a table of rheometer data and writes it as a material file
for tarnivel-batch --material.

DATA.csv is a CSV file whose first line names its columns: shear_rate_1_s
(1/s), viscosity_Pa_s (Pa.s) and optionally temperature_C (deg C), one point
per line; rotational data through the Cox-Merz rule, or corrected capillary
data.  The law (cross, carreau-yasuda, power-law or power-law-plateau) is
fitted by weighted least squares on ln(viscosity), every temperature weighing
the same; data at several temperatures need a shift (arrhenius or wlf), fitted
with the law about the reference temperature.  The material file starts with a
comment block: each parameter's standard error, the RMS relative error of the
viscosity and the shear rates the data cover (also kept as its [fit] table, so
that tarnivel-batch warns about a die far outside them, with the parameters'
covariance and correlation), and a warning for each standard error above half
its value and each pair of parameters correlating beyond 0.99, saying which
data would determine them, and for a law that does not solve the default die
in either mode at its reference temperature.  Nothing is written when the
data are refused or the fit fails.

An instrument's export is read as it is: a UTF-8 byte-order mark is skipped;
a header holding a semicolon makes the file semicolon-separated with decimal
commas ("0,1;3326"), said in the output; --columns renames the instrument's
headers, --ignore skips columns, --units-row skips the row of units below the
header, and --viscosity-unit and --temperature-unit convert.  Apparent
capillary data (--capillary apparent: apparent wall shear rate 4Q/(pi R^3)
and the Bagley-corrected wall stress over it) get the Weissenberg-Rabinowitsch
correction: the true wall shear rate is the apparent one times
(3n'+1)/(4n'), n' the local slope of ln(stress) against ln(shear rate) at
each temperature (steady laminar isothermal flow in a circular capillary, no
wall slip).  A fit running longer than 2 s tells its progress on standard
error.)";

constexpr char kFooter[] = R"(Exit status: 0 fitted and written; 1 bad command line; 2 the data cannot be
read or are refused (a text in a number column, a value that is not positive,
fewer points than the law needs, one temperature with a shift asked for, ...);
4 the material file or the plot cannot be written; 5 the fit does not converge
or the data do not determine the law's parameters; 128 + N stopped by signal N
(SIGINT, SIGTERM or SIGHUP), the files not yet complete removed.)";

struct Options {
  std::string data;
  std::string law;
  std::string shift;
  std::optional<double> referenceC;
  std::string output;
  std::string name;
  std::string plot;
  std::vector<std::string> fix;
  std::string columns;
  std::vector<std::string> ignore;
  bool unitsRow = false;
  std::string viscosityUnit;
  std::string temperatureUnit;
  std::string capillary;
};

// The items of a comma-separated list, each trimmed of spaces.
std::vector<std::string> ListItems(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    const std::size_t first = item.find_first_not_of(' ');
    item = first == std::string::npos ? std::string() : item.substr(first, item.find_last_not_of(' ') - first + 1);
    items.push_back(item);
    start = end + 1;
  }
  return items;
}

// NAME=VALUE of --fix, the value a number in the C locale; the reason when it is not.
std::string ParseFixed(const std::string& text, FixedParameter& fixed) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return "--fix takes NAME=VALUE, not '" + text + "'";
  fixed.key = text.substr(0, equals);
  const std::string value = text.substr(equals + 1);
  const char* begin = value.data() + (!value.empty() && value.front() == '+' ? 1 : 0);
  const auto [end, ec] = std::from_chars(begin, value.data() + value.size(), fixed.value);
  if (ec != std::errc() || end != value.data() + value.size() || value.empty()) {
    return "--fix " + fixed.key + ": '" + value + "' is not a number";
  }
  return {};
}

// The reading of the data file the options ask for; the reason when they are wrong.
std::string ParseReading(const Options& o, RheometerReading& reading) {
  if (!o.columns.empty()) {
    for (const std::string& item : ListItems(o.columns)) {
      const std::size_t equals = item.rfind('=');
      if (equals == std::string::npos || equals == 0) {
        return "--columns takes HEADER=COLUMN items separated by commas, not '" + item + "'";
      }
      const std::string to = item.substr(equals + 1);
      if (to != kRheometerShearRateColumn && to != kRheometerViscosityColumn && to != kRheometerTemperatureColumn) {
        std::string problem = "--columns ";
        problem += item;
        problem += ": '";
        problem += to;
        problem += "' is none of shear_rate_1_s, viscosity_Pa_s, temperature_C";
        return problem;
      }
      reading.renamed.emplace_back(item.substr(0, equals), to);
    }
  }
  for (const std::string& names : o.ignore) {
    for (const std::string& name : ListItems(names)) {
      if (name.empty()) return "--ignore takes names of columns separated by commas, not '" + names + "'";
      reading.ignored.push_back(name);
    }
  }
  reading.unitsRow = o.unitsRow;
  if (!o.viscosityUnit.empty()) {
    const std::optional<ViscosityUnit> unit = ParseViscosityUnit(o.viscosityUnit);
    if (!unit) return "--viscosity-unit must be Pa.s, mPa.s, P or cP, not '" + o.viscosityUnit + "'";
    reading.viscosityUnit = *unit;
  }
  if (!o.temperatureUnit.empty()) {
    const std::optional<TemperatureUnit> unit = ParseTemperatureUnit(o.temperatureUnit);
    if (!unit) return "--temperature-unit must be C or K, not '" + o.temperatureUnit + "'";
    reading.temperatureUnit = *unit;
  }
  return {};
}

// SIGINT (Ctrl-C), SIGTERM and SIGHUP end the fit as they end a batch run:
// the outputs not yet in place are removed, the program says what it wrote
// and ends with 128 + the signal's number.  The signals are blocked in every
// thread and taken by one thread of their own, so the clean-up runs outside
// a signal handler; an output is put in place under the same lock, so that
// the message names exactly the files in place.
std::mutex gOutputsMutex;
std::vector<std::string> gWritten;  // the outputs in place, under gOutputsMutex

std::string WrittenText() {
  if (gWritten.empty()) return "nothing written";
  std::string text = gWritten.front();
  for (std::size_t k = 1; k < gWritten.size(); ++k) text += " and " + gWritten[k];
  return text + " written";
}

void StopOnSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals] {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) return;
    std::lock_guard lock(gOutputsMutex);
    batch::DiscardAllPendingFiles();
    std::cout.flush();
    std::cerr << "Interrupted: " << EscapeControlBytes(WrittenText()) << ".\n";
    std::cerr.flush();
    std::_Exit(128 + signal);
  }).detach();
}

int Refuse(const std::string& error, int status) {
  std::cerr << "tarnivel-fit: " << EscapeControlBytes(error) << "\n";
  return status;
}

bool EndsWith(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  for (std::size_t k = 0; k < end.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + k])) != end[k]) return false;
  }
  return true;
}

// The library's entry point, loaded for --plot only (the program links no Qt).
TarnivelDrawFitFunction LoadFitChart(std::string& error) {
  void* library = ::dlopen(TARNIVEL_CHARTS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    error = std::string("the chart library could not be loaded: ") + ::dlerror();
    return nullptr;
  }
  auto entry = reinterpret_cast<TarnivelDrawFitFunction>(::dlsym(library, TARNIVEL_CHARTS_FIT_ENTRY));
  if (entry == nullptr) error = std::string("the chart library has no fit chart: ") + ::dlerror();
  return entry;
}

[[noreturn]] void AbandonPlot(const char* message) {
  std::fprintf(stderr, "tarnivel-fit: cannot draw the plot: %s\n", message);
  batch::DiscardAllPendingFiles();
  std::_Exit(kExitOutput);
}

void AppendBytes(void* context, const char* bytes, size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
}

// Each temperature's points and the fitted law across their shear rates.
bool DrawFitPlot(const std::string& title, const std::vector<MeltCurve>& sets, bool png, std::string& bytes,
                 std::string& error) {
  const TarnivelDrawFitFunction draw = LoadFitChart(error);
  if (draw == nullptr) return false;
  std::vector<TarnivelFitCurves> curves;
  for (const MeltCurve& s : sets) {
    curves.push_back({s.name.c_str(),
                      {s.dataShearRate.data(), s.dataViscosity.data(), static_cast<int>(s.dataShearRate.size())},
                      {s.shearRate.data(), s.viscosity.data(), static_cast<int>(s.shearRate.size())}});
  }
  char message[512] = "";
  const int ok =
      draw(title.c_str(), curves.data(), static_cast<int>(curves.size()), png ? TARNIVEL_PLOT_PNG : TARNIVEL_PLOT_SVG,
           AppendBytes, &bytes, AbandonPlot, message, sizeof message);
  if (ok == 0) error = message;
  return ok != 0;
}

bool WriteFile(batch::PendingFile& file, const std::string& bytes, std::string& error) {
  std::lock_guard lock(gOutputsMutex);
  if (!file.Write(bytes, error) || !file.Commit(error)) return false;
  gWritten.push_back(file.target());
  return true;
}

int Run(const Options& o) {
  const std::optional<LawKind> law = ParseLawName(o.law);
  if (!law)
    return Refuse("--law must be cross, carreau-yasuda, power-law or power-law-plateau, not '" + o.law + "'",
                  kExitUsage);
  FitRequest request;
  request.law = *law;
  if (!o.shift.empty()) {
    const std::optional<ShiftKind> shift = ParseShiftName(o.shift);
    if (!shift || *shift == ShiftKind::None) {
      return Refuse("--shift must be arrhenius or wlf, not '" + o.shift + "'", kExitUsage);
    }
    request.shift = *shift;
  }
  request.referenceC = o.referenceC;
  for (const std::string& text : o.fix) {
    FixedParameter fixed;
    if (std::string problem = ParseFixed(text, fixed); !problem.empty()) return Refuse(problem, kExitUsage);
    request.fixed.push_back(fixed);
  }
  request.progress = [](const std::string& line) { std::cerr << "tarnivel-fit: " << line << "\n"; };
  RheometerReading reading;
  if (std::string problem = ParseReading(o, reading); !problem.empty()) return Refuse(problem, kExitUsage);
  if (!o.capillary.empty() && o.capillary != "apparent") {
    return Refuse("--capillary must be apparent, not '" + o.capillary + "'", kExitUsage);
  }
  const bool png = EndsWith(o.plot, ".png");
  if (!o.plot.empty() && !png && !EndsWith(o.plot, ".svg")) {
    return Refuse("--plot: the file name must end in .svg or .png, got '" + o.plot + "'", kExitUsage);
  }

  // The outputs are proved writable before the work, and appear only when complete.
  StopOnSignals();
  std::string error;
  batch::PendingFile material, plot;
  if (!material.Open(o.output, error)) return Refuse(error, kExitOutput);
  if (!o.plot.empty() && !plot.Open(o.plot, error)) return Refuse(error, kExitOutput);

  RheometerData data = ReadRheometerData(o.data, reading);
  if (!data.ok()) return Refuse(data.error, kExitData);
  std::vector<std::string> notes;
  if (data.semicolons) {
    notes.push_back(std::string("Read as semicolon-separated values") +
                    (data.decimalCommas ? " with decimal commas." : "."));
  }
  if (reading.viscosityUnit != ViscosityUnit::PascalSecond || reading.temperatureUnit != TemperatureUnit::Celsius) {
    notes.push_back("Viscosities read in " + (o.viscosityUnit.empty() ? std::string("Pa.s") : o.viscosityUnit) +
                    ", temperatures in " + (o.temperatureUnit.empty() ? std::string("C") : o.temperatureUnit) +
                    "; shown in Pa.s and C.");
  }
  if (o.capillary == "apparent") {
    const CapillaryCorrection correction = CorrectApparentCapillaryData(data, o.data);
    if (!correction.ok()) return Refuse(correction.error, kExitData);
    char slopes[96];
    std::snprintf(slopes, sizeof slopes, "%.3g to %.3g", correction.slopeMin, correction.slopeMax);
    notes.push_back(std::string("Apparent capillary data, Weissenberg-Rabinowitsch corrected: local slope n' ") +
                    slopes + ", shear rates times (3n'+1)/(4n').");
  }
  const FitResult fit = FitMaterial(data, request, o.data);
  if (!fit.ok()) return Refuse(fit.error, fit.dataRefused ? kExitData : kExitNotConverged);

  const std::string dataName = std::filesystem::path(o.data).filename().string();
  const std::string name = o.name.empty() ? std::filesystem::path(o.data).stem().string() : o.name;
  const std::vector<std::string> comment = FitComment(fit, dataName, notes);
  if (!WriteFile(material, MaterialFileText(FittedMaterial(fit, name), comment), error)) {
    return Refuse(error, kExitOutput);
  }
  if (!o.plot.empty()) {
    const std::string title = FittedLawTitle(fit.law, dataName, fit.rmsRelativeError);
    std::string bytes;
    if (!DrawFitPlot(title, MeltCurvesOverData(fit.law, data), png, bytes, error) || !WriteFile(plot, bytes, error)) {
      return Refuse("--plot: " + error, kExitOutput);
    }
  }
  for (const std::string& line : comment) std::cout << line << "\n";
  std::cout << "Wrote " << o.output << (o.plot.empty() ? "" : " and " + o.plot) << ".\n";
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(kDescription, "tarnivel-fit");
  app.footer(kFooter);
  app.set_version_flag("--version", "tarnivel-fit " TARNIVEL_VERSION);
  app.get_formatter()->column_width(40);
  Options o;
  app.add_option("DATA.csv", o.data, "the rheometer data")->required()->type_name("");
  app.add_option("--law", o.law, "cross, carreau-yasuda, power-law or power-law-plateau")
      ->required()
      ->option_text("LAW");
  app.add_option("--shift", o.shift, "arrhenius or wlf: the temperature shift, for data at several temperatures")
      ->option_text("SHIFT");
  app.add_option("--reference-temperature", o.referenceC,
                 "the shift's reference temperature in deg C (default: the data's temperature nearest the middle "
                 "of their range)")
      ->option_text("CELSIUS");
  app.add_option("-o,--output", o.output, "the material file to write (TOML)")
      ->required()
      ->option_text("MATERIAL.toml");
  app.add_option("--name", o.name, "the material's name in the file (default: the data file's name without .csv)")
      ->option_text("TEXT");
  app.add_option("--plot", o.plot, "also draw the data and the fitted law per temperature, log-log (.svg or .png)")
      ->option_text("FILE");
  app.add_option("--fix", o.fix,
                 "hold a parameter of the law or its shift at VALUE instead of fitting it (a=2, eta_inf=0, C2=51.6); "
                 "may be repeated")
      ->option_text("NAME=VALUE")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--columns", o.columns,
                 "read the data's columns under the file's own headers: HEADER=COLUMN items separated by commas, "
                 "COLUMN shear_rate_1_s, viscosity_Pa_s or temperature_C (\"Shear Rate (1/s)=shear_rate_1_s\")")
      ->option_text("MAP");
  app.add_option("--ignore", o.ignore, "skip these columns of the data (names separated by commas); may be repeated")
      ->option_text("NAMES")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--units-row", o.unitsRow, "skip the row of units below the data's header line");
  app.add_option("--viscosity-unit", o.viscosityUnit,
                 "the unit of the viscosity column: Pa.s (default), mPa.s, P or cP")
      ->option_text("UNIT");
  app.add_option("--temperature-unit", o.temperatureUnit, "the unit of the temperature column: C (default) or K")
      ->option_text("UNIT");
  app.add_option("--capillary", o.capillary,
                 "apparent: the data are apparent capillary data, corrected by Weissenberg-Rabinowitsch before the fit")
      ->option_text("apparent");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return kExitOk;
  } catch (const CLI::CallForVersion&) {
    std::cout << app.version() << "\n";
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    std::cerr << "tarnivel-fit: " << EscapeControlBytes(e.what())
              << "\nTry 'tarnivel-fit --help' for more information.\n";
    return kExitUsage;
  }
  return Run(o);
}
