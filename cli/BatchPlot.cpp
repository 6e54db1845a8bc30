#include "cli/BatchPlot.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "charts/ChartsEntry.h"
#include "cli/OutputFile.h"
#include "report/FormatReal.h"
#include "report/ResultColumns.h"
#include "study/ResultCurve.h"

namespace tarnivel::batch {

namespace {

// The curves of one case as the chart library takes them: deviations at the
// middle of each interval, pressures in MPa at the stations.
struct PlotColumns {
  ResultCurve qDiff2, qDiff1, p1, p2;
  std::string uniformity, entrancePressure;

  explicit PlotColumns(const ModelState& state)
      : qDiff2(CurveOf(state, ResultColumnNamed("Q_DIFF2"))),
        qDiff1(CurveOf(state, ResultColumnNamed("Q_DIFF1"))),
        p1(CurveOf(state, ResultColumnNamed("P1"), kPaPerMPa)),
        p2(CurveOf(state, ResultColumnNamed("P2"), kPaPerMPa)),
        uniformity(FormatReal(state.Uniformity.v, FloatFormat::Fixed, 6, 4)),
        entrancePressure(FormatReal(state.table.P1[1].v / kPaPerMPa, FloatFormat::Fixed, 7, 3)) {}

  TarnivelDieCurves Curves(double W, const std::string& name) const {
    const auto curve = [](const ResultCurve& c) {
      return TarnivelCurve{c.x.data(), c.y.data(), static_cast<int>(c.y.size())};
    };
    return {W,         uniformity.c_str(), entrancePressure.c_str(), curve(qDiff2), curve(qDiff1), curve(p1),
            curve(p2), name.c_str()};
  }
};

// The library's entry point, loaded on first use and kept for the process's
// life (Qt does not unload cleanly).  The library is found through the
// program's run path ($ORIGIN/../lib).
void* LoadChartSymbol(const char* name, std::string& error) {
  static void* library = nullptr;
  if (library == nullptr) library = ::dlopen(TARNIVEL_CHARTS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    error = std::string("the chart library could not be loaded: ") + ::dlerror();
    return nullptr;
  }
  void* entry = ::dlsym(library, name);
  if (entry == nullptr) error = std::string("the chart library has no entry point: ") + ::dlerror();
  return entry;
}

TarnivelDrawPlotFunction LoadChartLibrary(std::string& error) {
  return reinterpret_cast<TarnivelDrawPlotFunction>(LoadChartSymbol(TARNIVEL_CHARTS_ENTRY, error));
}

// Qt cannot start at all: the run ends with the output status instead of
// Qt's abort, and leaves no temporary file behind.
[[noreturn]] void AbandonPlot(const char* message) {
  std::fprintf(stderr, "cannot draw the plot: %s\n", message);
  DiscardAllPendingFiles();
  std::_Exit(kExitOutput);
}

void AppendBytes(void* context, const char* bytes, size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
}

}  // namespace

bool DrawPlot(const std::vector<PlottedDie>& dies, PlotFormat format, std::string& bytes, std::string& error) {
  const TarnivelDrawPlotFunction draw = LoadChartLibrary(error);
  if (draw == nullptr) return false;
  std::vector<PlotColumns> columns;
  columns.reserve(dies.size());  // the curves point into the columns
  std::vector<TarnivelDieCurves> curves;
  for (const PlottedDie& die : dies) {
    columns.emplace_back(*die.state);
    curves.push_back(columns.back().Curves(die.state->input.W.v, die.name));
  }
  char message[512] = "";
  bytes.clear();
  const int ok = draw(curves.data(), static_cast<int>(curves.size()),
                      format == PlotFormat::Png ? TARNIVEL_PLOT_PNG : TARNIVEL_PLOT_SVG, AppendBytes, &bytes,
                      AbandonPlot, message, sizeof message);
  if (ok == 0) error = message;
  return ok != 0;
}

bool DrawMap(const StudyMap& map, PlotFormat format, std::string& bytes, std::string& error) {
  const auto draw = reinterpret_cast<TarnivelDrawMapFunction>(LoadChartSymbol(TARNIVEL_CHARTS_MAP_ENTRY, error));
  if (draw == nullptr) return false;
  const charts::MapData drawn{
      map.title,   map.xName,        map.yName,          map.valueName,    map.x, map.y, map.values,
      map.failure, map.failureNames, map.higherIsBetter, map.logUnevenness};
  char message[512] = "";
  bytes.clear();
  const int ok = draw(&drawn, format == PlotFormat::Png ? TARNIVEL_PLOT_PNG : TARNIVEL_PLOT_SVG, AppendBytes, &bytes,
                      AbandonPlot, message, sizeof message);
  if (ok == 0) error = message;
  return ok != 0;
}

bool DrawWindowPlot(const std::vector<std::string>& labels, const std::vector<PlottedWindowDie>& dies,
                    PlotFormat format, std::string& bytes, std::string& error) {
  const auto draw = reinterpret_cast<TarnivelDrawWindowFunction>(LoadChartSymbol(TARNIVEL_CHARTS_WINDOW_ENTRY, error));
  if (draw == nullptr) return false;
  std::vector<const char*> names;
  for (const std::string& label : labels) names.push_back(label.c_str());
  std::vector<TarnivelWindowDie> window;
  for (const PlottedWindowDie& die : dies) {
    window.push_back({die.name.c_str(), die.uniformity.data(), die.pressureMPa.data()});
  }
  char message[512] = "";
  bytes.clear();
  const int ok = draw(names.data(), static_cast<int>(names.size()), window.data(), static_cast<int>(window.size()),
                      format == PlotFormat::Png ? TARNIVEL_PLOT_PNG : TARNIVEL_PLOT_SVG, AppendBytes, &bytes,
                      AbandonPlot, message, sizeof message);
  if (ok == 0) error = message;
  return ok != 0;
}

}  // namespace tarnivel::batch
