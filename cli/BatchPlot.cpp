#include "cli/BatchPlot.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "charts/ChartsEntry.h"
#include "cli/OutputFile.h"
#include "report/FormatReal.h"
#include "report/ResultColumns.h"
#include "solver/DieBody.h"
#include "solver/Geometry.h"
#include "study/ResultCurve.h"

namespace tarnivel::batch {

namespace {

// A die body's gaps at stations 1-100 in um: machined, and under load (the
// table's H1 and H2).
void AddGaps(const ModelState& state, charts::DieCurves& curves) {
  constexpr double kUmPerCm = 1e4;
  const DieInput& in = state.input;
  const auto body = BodyAtStations(in.dieBody, in.W.v, in.H1.v, in.H2.v);
  charts::Curve* machined[] = {&curves.machined1, &curves.machined2};
  charts::Curve* loaded[] = {&curves.loaded1, &curves.loaded2};
  const Column* gaps[] = {&state.table.H1, &state.table.H2};
  for (int i = 1; i <= kIntervals; ++i) {
    const double x = StationPosition(i, in.W.v);
    for (int k = 0; k < 2; ++k) {
      machined[k]->x.push_back(x);
      machined[k]->y.push_back(body->machined[k][i].v * kUmPerCm);
      loaded[k]->x.push_back(x);
      loaded[k]->y.push_back((*gaps[k])[i].v * kUmPerCm);
    }
  }
}

// The curves of one case as the chart library takes them: deviations at the
// middle of each interval, pressures in MPa at the stations.
charts::DieCurves CurvesOf(const PlottedDie& die) {
  const ModelState& state = *die.state;
  const auto curve = [&](std::string_view column, double scale = 1) {
    ResultCurve c = CurveOf(state, ResultColumnNamed(column), scale);
    return charts::Curve{std::move(c.x), std::move(c.y)};
  };
  charts::DieCurves curves{die.name,
                           state.input.W.v,
                           FormatReal(state.Uniformity.v, FloatFormat::Fixed, 6, 4),
                           FormatReal(state.table.P1[1].v / kPaPerMPa, FloatFormat::Fixed, 7, 3),
                           curve("Q_DIFF2"),
                           curve("Q_DIFF1"),
                           curve("P1", kPaPerMPa),
                           curve("P2", kPaPerMPa)};
  if (state.input.dieBody) AddGaps(state, curves);
  return curves;
}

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
  std::vector<charts::DieCurves> curves;
  curves.reserve(dies.size());
  for (const PlottedDie& die : dies) curves.push_back(CurvesOf(die));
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
  std::vector<charts::WindowDie> window;
  window.reserve(dies.size());
  for (const PlottedWindowDie& die : dies) window.push_back({die.name, die.uniformity, die.pressureMPa});
  char message[512] = "";
  bytes.clear();
  const int ok = draw(labels.data(), static_cast<int>(labels.size()), window.data(), static_cast<int>(window.size()),
                      format == PlotFormat::Png ? TARNIVEL_PLOT_PNG : TARNIVEL_PLOT_SVG, AppendBytes, &bytes,
                      AbandonPlot, message, sizeof message);
  if (ok == 0) error = message;
  return ok != 0;
}

}  // namespace tarnivel::batch
