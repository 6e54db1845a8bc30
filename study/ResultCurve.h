// The curve of a result column along the die, for the plots: the batch's
// --plot, the report viewer and the Python module place the points here.
#pragma once

#include <vector>

#include "report/ResultColumns.h"
#include "solver/ModelState.h"

namespace tarnivel {

// Where an interval's value is drawn: half an interval on from its station
// (X + DelX / 2, as the plots and the viewer draw it) or halfway between its
// two stations (the Python module's x_intervals).  The two agree to the last
// bit or two; each output keeps its own to stay as it was.
enum class IntervalMiddle { HalfStepFromStation, BetweenStations };

// Where the values of a column lie across a die of width W, in W's units:
// the stations, as the geometry stage places them, or the middles of the
// intervals.
std::vector<double> ColumnPositions(ColumnSpan span, double W, IntervalMiddle middle);

// Every value of the column (stations 1 to 101 or intervals 1 to 100) in its
// unit divided by `perUnit`: kPaPerMPa gives the pressures in MPa.
std::vector<double> ColumnValues(const StationTable& table, const ResultColumn& column, double perUnit = 1.0);

struct ResultCurve {
  std::vector<double> x;  // cm
  std::vector<double> y;
};

// The column of a solved case against the position across its die, as the
// plots draw it.
ResultCurve CurveOf(const ModelState& state, const ResultColumn& column, double perUnit = 1.0);

}  // namespace tarnivel
