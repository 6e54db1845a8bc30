#include "solver/PowerLawRelations.h"

#include <cmath>
#include <limits>

namespace tarnivel::melt {

std::pair<double, double> PowerLawShapeSlopes(const MeltLaw& law, double uw, MeltParameter parameter) {
  const double lnK = std::log(law.K);
  const bool bounded = law.etaMax > 0.0;
  const double lnMax = bounded ? std::log(law.etaMax) : 0.0;
  const auto at = [&](double u) {
    const double power = lnK + law.n * u;
    const double newtonian = bounded ? lnMax + u : std::numeric_limits<double>::infinity();
    if (power <= newtonian) {
      const double dt = parameter == MeltParameter::K ? 1.0 / law.K : parameter == MeltParameter::N ? u : 0.0;
      return LawSlope{power, law.n, dt};
    }
    return LawSlope{newtonian, 1.0, parameter == MeltParameter::EtaMax ? 1.0 / law.etaMax : 0.0};
  };
  const double kink =
      bounded && law.n != 1.0 ? (lnMax - lnK) / (law.n - 1.0) : -std::numeric_limits<double>::infinity();
  return MomentLogSlopes(at, uw, kink);
}

}  // namespace tarnivel::melt
