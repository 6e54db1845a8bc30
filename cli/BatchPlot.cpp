#include "cli/BatchPlot.h"

#include <algorithm>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "charts/ChartsEntry.h"
#include "charts/DieCurvesOf.h"
#include "cli/OutputFile.h"

namespace tarnivel::batch {

namespace {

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
  for (const PlottedDie& die : dies) curves.push_back(charts::DieCurvesOf(*die.state, die.name));
  char message[512] = "";
  bytes.clear();
  const int ok = draw(curves.data(), static_cast<int>(curves.size()),
                      format == PlotFormat::Png ? TARNIVEL_PLOT_PNG : TARNIVEL_PLOT_SVG, AppendBytes, &bytes,
                      AbandonPlot, message, sizeof message);
  if (ok == 0) error = message;
  return ok != 0;
}

bool DrawLipPlot(const std::vector<PlottedDie>& dies, const std::vector<double>& boltXCm,
                 const std::vector<double>& movesUm, PlotFormat format, std::string& bytes, std::string& error) {
  const auto draw = reinterpret_cast<TarnivelDrawLipFunction>(LoadChartSymbol(TARNIVEL_CHARTS_LIP_ENTRY, error));
  if (draw == nullptr) return false;
  std::vector<charts::DieCurves> curves;
  curves.reserve(dies.size());
  for (const PlottedDie& die : dies) curves.push_back(charts::DieCurvesOf(*die.state, die.name));
  const TarnivelCurve moves{boltXCm.data(), movesUm.data(), static_cast<int>(std::min(boltXCm.size(), movesUm.size()))};
  char message[512] = "";
  bytes.clear();
  const int ok = draw(curves.data(), static_cast<int>(curves.size()), moves,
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
