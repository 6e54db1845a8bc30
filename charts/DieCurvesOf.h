// The curves of a solved die as the charts take them: the deviations at the
// middle of each interval, the pressures in MPa at the stations, a die
// body's gaps, a thermal model's temperatures, and the summary values as
// the report prints them.  Header only and without Qt, so that the batch, which loads the chart library only to draw,
// fills them the same way as the viewer's die page.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "charts/PlotData.h"
#include "report/FormatReal.h"
#include "report/ResultColumns.h"
#include "solver/DieBody.h"
#include "solver/Geometry.h"
#include "solver/ModelState.h"
#include "solver/Thermal.h"
#include "study/ResultCurve.h"

namespace tarnivel::charts {

// A die body's gaps at stations 1-100 in um: machined, and under load (the
// table's H1 and H2).
inline void AddGaps(const ModelState& state, DieCurves& curves) {
  constexpr double kUmPerCm = 1e4;
  const DieInput& in = state.input;
  const auto body = BodyAtStations(in.dieBody, in.W.v, in.H1.v, in.H2.v);
  Curve* machined[] = {&curves.machined1, &curves.machined2};
  Curve* loaded[] = {&curves.loaded1, &curves.loaded2};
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

// A thermal model's temperatures (deg C): the exit and the two cavities'
// cells at the interval middles where the deviations are drawn, the zone
// setpoints from each zone's start to its end.
inline void AddTemperatures(const ModelState& state, DieCurves& curves) {
  const ThermalSetup& setup = *state.input.thermal;
  const std::vector<double> middles =
      ColumnPositions(ColumnSpan::Intervals, state.input.W.v, IntervalMiddle::HalfStepFromStation);
  const HeatTable& h = state.heat;
  const std::pair<Curve*, const Column*> cells[] = {
      {&curves.exitC, &h.exit}, {&curves.cavity1C, &h.cavity1}, {&curves.cavity2C, &h.cavity2}};
  for (const auto& [curve, column] : cells) {
    curve->x = middles;
    for (int i = 1; i <= kIntervals; ++i) curve->y.push_back((*column)[i].v);
  }
  for (int j = 0; j < setup.zones(); ++j) {
    for (const double x : {setup.zoneX[j], setup.zoneX[j + 1]}) {
      curves.wallC.x.push_back(x);
      curves.wallC.y.push_back(setup.wallC[j]);
    }
  }
  char mean[64];
  std::snprintf(mean, sizeof mean, "%.3f", SummariseThermal(state).exitMeanC);  // as ThermalLines prints it
  curves.exitMeanText = mean;
}

inline DieCurves DieCurvesOf(const ModelState& state, std::string name) {
  const auto curve = [&](std::string_view column, double scale = 1) {
    ResultCurve c = CurveOf(state, ResultColumnNamed(column), scale);
    return Curve{std::move(c.x), std::move(c.y)};
  };
  DieCurves curves;
  curves.name = std::move(name);
  curves.W = state.input.W.v;
  curves.uniformityText = FormatReal(state.Uniformity.v, FloatFormat::Fixed, 6, 4);
  curves.entrancePressureText = FormatReal(state.table.P1[1].v / kPaPerMPa, FloatFormat::Fixed, 7, 3);
  curves.qDiff2 = curve("Q_DIFF2");
  curves.qDiff1 = curve("Q_DIFF1");
  curves.p1 = curve("P1", kPaPerMPa);
  curves.p2 = curve("P2", kPaPerMPa);
  if (state.input.dieBody) AddGaps(state, curves);
  if (state.input.thermal) AddTemperatures(state, curves);
  return curves;
}

}  // namespace tarnivel::charts
