// The curves of a solved die as the charts take them: the deviations at the
// middle of each interval, the pressures in MPa at the stations, and the
// summary values as the report prints them.  Header only and without Qt, so
// that the batch, which loads the chart library only to draw, fills them
// the same way as the viewer's die page.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "charts/PlotData.h"
#include "report/FormatReal.h"
#include "report/ResultColumns.h"
#include "solver/ModelState.h"
#include "study/ResultCurve.h"

namespace tarnivel::charts {

inline DieCurves DieCurvesOf(const ModelState& state, std::string name) {
  const auto curve = [&](std::string_view column, double scale = 1) {
    ResultCurve c = CurveOf(state, ResultColumnNamed(column), scale);
    return Curve{std::move(c.x), std::move(c.y)};
  };
  return {std::move(name),
          state.input.W.v,
          FormatReal(state.Uniformity.v, FloatFormat::Fixed, 6, 4),
          FormatReal(state.table.P1[1].v / kPaPerMPa, FloatFormat::Fixed, 7, 3),
          curve("Q_DIFF2"),
          curve("Q_DIFF1"),
          curve("P1", kPaPerMPa),
          curve("P2", kPaPerMPa)};
}

}  // namespace tarnivel::charts
