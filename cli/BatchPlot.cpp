#include "cli/BatchPlot.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "charts/ChartsEntry.h"
#include "cli/OutputFile.h"
#include "report/FormatReal.h"
#include "solver/Geometry.h"

namespace tarnivel::batch {

namespace {

// The columns of one case as the chart library takes them: deviations at the
// middle of each interval, pressures in MPa at the stations.
struct PlotColumns {
  std::vector<double> intervalX, qDiff2, qDiff1;
  std::vector<double> stationX, p1, p2;
  std::string uniformity, entrancePressure;

  explicit PlotColumns(const ModelState& state) {
    const StationTable& t = state.table;
    const double W = state.input.W.v;
    const double delX = W / kIntervals;
    for (int i = 1; i <= kIntervals; ++i) {
      intervalX.push_back(t.X[i].v + delX / 2);
      qDiff2.push_back(t.Q_DIFF2[i].v);
      qDiff1.push_back(t.Q_DIFF1[i].v);
    }
    for (int i = 1; i <= kStations; ++i) {
      stationX.push_back(StationPosition(i, W));
      p1.push_back(t.P1[i].v / kPaPerMPa);
      p2.push_back(t.P2[i].v / kPaPerMPa);
    }
    uniformity = FormatReal(state.Uniformity.v, FloatFormat::Fixed, 6, 4);
    entrancePressure = FormatReal(t.P1[1].v / kPaPerMPa, FloatFormat::Fixed, 7, 3);
  }

  TarnivelDieCurves Curves(double W, const std::string& name) const {
    const auto curve = [](const std::vector<double>& x, const std::vector<double>& y) {
      return TarnivelCurve{x.data(), y.data(), static_cast<int>(y.size())};
    };
    return {W,
            uniformity.c_str(),
            entrancePressure.c_str(),
            curve(intervalX, qDiff2),
            curve(intervalX, qDiff1),
            curve(stationX, p1),
            curve(stationX, p2),
            name.c_str()};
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
  std::vector<const char*> failureNames;
  for (const std::string& name : map.failureNames) failureNames.push_back(name.c_str());
  const TarnivelMap drawn{map.title.c_str(),
                          map.xName.c_str(),
                          map.yName.c_str(),
                          map.valueName.c_str(),
                          map.x.data(),
                          static_cast<int>(map.x.size()),
                          map.y.data(),
                          static_cast<int>(map.y.size()),
                          map.values.data(),
                          map.failure.data(),
                          failureNames.data(),
                          static_cast<int>(failureNames.size()),
                          map.higherIsBetter ? 1 : 0,
                          map.logUnevenness ? 1 : 0};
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
