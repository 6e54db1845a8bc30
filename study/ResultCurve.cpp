/*
 * Turns one column of a solved station table into plot points: the positions follow from the die
 * width alone, the values from the table.
 */
#include "study/ResultCurve.h"

#include "solver/Geometry.h"

namespace tarnivel {

std::vector<double> ColumnPositions(ColumnSpan span, double W, IntervalMiddle middle) {
  std::vector<double> stations(kStations);
  for (int s = 1; s <= kStations; ++s) stations[s - 1] = StationPosition(s, W);
  if (span == ColumnSpan::Stations) return stations;
  const double delX = W / kIntervals;
  std::vector<double> middles(kIntervals);
  // stations counts from 0, so stations[0] and stations[1] bound the first interval; i + 1 stays
  // in range because there is one station more than intervals.
  for (int i = 0; i < kIntervals; ++i) {
    middles[i] =
        middle == IntervalMiddle::HalfStepFromStation ? stations[i] + delX / 2 : (stations[i] + stations[i + 1]) / 2.0;
  }
  return middles;
}

std::vector<double> ColumnValues(const StationTable& table, const ResultColumn& column, double perUnit) {
  const Column& values = table.*column.values;
  std::vector<double> y(column.count());
  // The table's columns count from 1, so station 1 lands in y[0].
  for (int i = 1; i <= column.count(); ++i) y[i - 1] = values[i].v / perUnit;
  return y;
}

ResultCurve CurveOf(const ModelState& state, const ResultColumn& column, double perUnit) {
  return {ColumnPositions(column.span, state.input.W.v, IntervalMiddle::HalfStepFromStation),
          ColumnValues(state.table, column, perUnit)};
}

}  // namespace tarnivel
