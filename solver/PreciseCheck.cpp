#include "solver/PreciseCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "solver/MarchingSweep.h"
#include "solver/Thermal.h"

namespace tarnivel::precise {

void StatesOfProfile(Die& die, const Profile& p) {
  StationTable& t = die.state.table;
  t.Q1 = p[0];
  t.P1 = p[1];
  t.Q2 = p[2];
  t.P2 = p[3];
  UpdatePass(die.state, die.run);
  if (die.state.input.thermal) ShiftCavityViscosities(die.state, die.run);
}

bool CheckedAgainstStages(Die& die, const Profile& p, const StepDerivatives& B, PreciseCheck& check) {
  StationTable& t = die.state.table;
  check = PreciseCheck{};
  const bool evaluated = Evaluates([&] {
    StatesOfProfile(die, p);
    // Station i + 1 as interval i's step reaches it, in the sweep's arithmetic.
    std::array<StateVector, kStations + 1> stepped;
    UncheckedFirst([&](auto scalar) {
      using S = decltype(scalar);
      BasicFlowTerms<S> terms(die.input());
      for (int i = 1; i <= kIntervals; ++i) {
        BasicStateVector<S> y{};
        for (int k = 0; k < kComponents; ++k) y[k + 1] = p[k][i];
        StepInterval(die, i, ContextAs<S>(t, i), terms, y);
        for (int k = 0; k < kComponents; ++k) stepped[i + 1][k + 1] = y[k + 1].v;
      }
    });
    for (int i = 1; i <= kIntervals; ++i) {
      const StateVector& y = stepped[i + 1];
      for (int k = 0; k < kComponents; ++k) {
        double size = std::abs(p[k][i + 1].v);
        for (int m = 0; m < kComponents; ++m) size += std::abs(B[i][k][m] * p[m][i].v);
        const double rounding =
            std::max(size * std::numeric_limits<double>::epsilon(), std::numeric_limits<double>::min());
        const double ulps = std::abs((y[k + 1] - p[k][i + 1]).v) / rounding;
        check.maxIntervalMismatchUlps = std::max(check.maxIntervalMismatchUlps, ulps);
      }
      if (i == kIntervals) {
        check.farEndFlow1 = (y[1] / die.input().Qin).v;
        check.farEndFlow2 = (y[3] / die.input().Qin).v;
      }
    }
  });
  return evaluated && check.maxIntervalMismatchUlps <= kPreciseRoundingUlps &&
         std::abs(check.farEndFlow1) < kPreciseFarEndTolerance && std::abs(check.farEndFlow2) < kPreciseFarEndTolerance;
}

}  // namespace tarnivel::precise
