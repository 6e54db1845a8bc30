// The melt of a die: the die's own law (parameters 16-19, Rheology.h), or a
// general law of MeltLaw.h at a melt temperature, through the exact slot and
// cavity relations.
//
// How a front end uses it: read the die's parameters as usual (ReadDieInput),
// then SetMelt(input, law, temperatureC, table) with the material's law and
// the table its ResolvedMaterial (Material.h) holds.  A
// power-law-plateau law writes parameters 16-19 (shifted to the temperature)
// and EtaCr, and the die's own formulas run; any other law makes the input
// carry a Melt, and the solver's slot and cavity rules in both solving modes
// use its relations.  Without SetMelt nothing changes: every output is the
// die's own law's.  The Melt is shared by copies of the input (it is
// immutable), so a study may set it once and copy the input for every case.
//
// The relations, with the wall shear stress tau_w (Pa) and gamma(tau) the
// inverse of tau = eta(gamma) gamma at the melt temperature:
//   slot:   q = (H/2)^2 f(tau_w), f(tau_w) = (2 / tau_w^2) int_0^tau_w tau gamma(tau) dtau  (1/s),
//           with tau_w = d H / (2 L) for the pressure difference d;
//   cavity: Gamma = (4 / tau_w^3) int_0^tau_w tau^2 gamma(tau) dtau, solved for tau_w;
//           the apparent viscosity is tau_w / Gamma, and the viscosity at rest at Gamma = 0.
// The temperature enters through the reduced rate aT gamma only (time-temperature
// superposition): tau(gamma, T) = tau_ref(aT gamma), so f_T = f_ref / aT and
// tau_w,T(Gamma) = tau_w,ref(aT Gamma).
//
// Accuracy: the power law's relations are closed forms (two power-law pieces
// when the viscosity is bounded; the inversions by Newton's method to the last
// bits; PowerLawRelations.h).  Cross and Carreau-Yasuda go through a table of
// the exact integrals (MeltTable.h), built once per material: nodes equally spaced in ln(gamma) within segments, the
// integrals accumulated node to node by Gauss-Legendre quadrature over
// ln(gamma) (tau dtau = tau^2 N du with the local index N = d ln tau / d ln
// gamma, so nothing is inverted), and cubic Hermite interpolation with the
// exact derivatives at the nodes.  The build checks every cell at its
// midpoint against the exact value and halves the segment's spacing until
// each relation is within 1e-11 (relative) there.  The table reaches from the
// law's own rate 1 / lambda until the law is its Newtonian or power-law
// asymptote to rounding (its local index within 1e-15 of the asymptote's,
// relative to the rate at which it approaches it); beyond, the relations are
// the asymptote's closed forms, as exact as the table, so that a melt far
// from its reference temperature costs no more than one near it.  Only a law
// that nears its asymptote very slowly (n within a few hundredths of 1) has
// its table stop at 1024 in ln(gamma) and is evaluated exactly (quadrature
// and Newton's method) beyond.
//
// The cross-wlf law is the Cross law with eta0 = D1, lambda = D1 / tau* and
// the shift factor aT(T, p) = eta0(T, p) / D1 (MeltLaw.h): its relations are
// the Cross table's.  With D3 != 0 the shift depends on the local pressure p,
// and pressure enters as the temperature does, through aT: with
// s(p) = aT(T, p) / aT(T, 0),
//   slot:   f(tau_w, p) = f(tau_w, 0) / s(p),
//   cavity: eta_app(Gamma, p) = s(p) eta_app(s(p) Gamma, 0),
// d ln s / dp = A1 D3 / (A2 + D3 p + T - T*).  The solver takes a slot
// interval's at the mean of the pressures at its two ends (slot 1: (P1 +
// P2) / 2; slot 2, open to 0 at the exit: P2 / 2) and a cavity station's at
// its pressure.
#pragma once

#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "solver/Dual.h"
#include "solver/FloatingPoint.h"
#include "solver/MeltLaw.h"
#include "solver/MeltParameters.h"
#include "solver/MeltTable.h"
#include "solver/ModelState.h"

namespace tarnivel {

// A value and its derivative with respect to the relation's argument.
struct ValueSlope {
  double value = 0;
  double slope = 0;
};

// The slot wall at a given flow: wall shear stress (Pa), shear rate (1/s),
// viscosity there (Pa.s) and local power-law index d ln tau / d ln gamma.
struct SlotWall {
  double stress = 0;
  double shearRate = 0;
  double viscosity = 0;
  double index = 0;
};

class Melt {
 public:
  // Throws FloatingPointFault when the law cannot be evaluated (a shift
  // factor that overflows, say).  The law's numbers must be valid (the
  // material reader checks them).  `table` is the law's (MeltTableFor),
  // shared by the melts of one material; without it a Cross or
  // Carreau-Yasuda melt builds its own.
  Melt(const MeltLaw& law, double temperatureC, std::shared_ptr<const MeltTable> table = nullptr);
  ~Melt();

  const MeltLaw& law() const { return given_; }
  double temperatureC() const { return temperatureC_; }
  double shiftFactor() const { return aT_; }  // aT at the melt temperature
  // Whether the solver uses the general relations: every law but the plateau law.
  bool general() const { return law_.kind != LawKind::PowerLawPlateau; }
  // Whether the relations depend on the pressure: a cross-wlf law with D3 != 0.
  bool pressureDependent() const { return given_.kind == LawKind::CrossWlf && given_.d3 != 0.0; }
  // s(p) = aT(T, p) / aT(T, 0) at the gauge pressure p (Pa), d ln s / dp, and
  // d s / d parameter for the seeded parameter.
  double PressureShift(double pressure) const;
  double PressureLogSlope(double pressure) const;
  double PressureShiftParameterSlope(double pressure) const;

  // Viscosity (Pa.s) at rest at the melt temperature: the limit of eta at
  // zero shear rate (a_T eta0 for Cross and Carreau-Yasuda, a_T eta_max for a
  // bounded power law with n < 1), and the local index there.
  double ViscosityAtRest() const { return restViscosity_; }
  double IndexAtRest() const { return restIndex_; }

  // The slot relation f(tau_w) (1/s) and df/dtau_w; tau_w >= 0.
  double SlotRate(double stress, MeltCursor* cursor = nullptr) const;
  ValueSlope SlotRateAndSlope(double stress, MeltCursor* cursor = nullptr) const;
  // Its inverse: the wall at which f = rate (1/s) >= 0.
  SlotWall SlotWallAt(double rate) const;
  // The cavity's wall shear stress tau_w (Pa) at the apparent shear rate
  // Gamma (1/s) >= 0, and dtau_w/dGamma.
  ValueSlope CavityStress(double Gamma, MeltCursor* cursor = nullptr) const;
  // The same without the slope, for less work.
  double CavityStressValue(double Gamma, MeltCursor* cursor = nullptr) const;

  // The relations at the reference temperature by exact evaluation (no
  // table), as functions of the wall shear rate: for tests and the table.
  struct Exact {
    double stress;      // tau(gamma_w), Pa
    double index;       // N, -
    double slotRate;    // f, 1/s
    double cavityRate;  // Gamma, 1/s
  };
  Exact ExactAtShearRate(double referenceShearRate) const;

  // The same melt with `parameter` as the variable of the relations' parameter
  // slopes below, which the relations on a parameter dual add to the chain
  // rule through their argument.
  std::shared_ptr<const Melt> Seeded(MeltParameter parameter) const;
  MeltParameter seeded() const { return seeded_; }
  // df/dparameter at fixed tau_w, dtau_w/dparameter at fixed Gamma and the
  // derivative of the viscosity at rest, for the seeded parameter: from the
  // relations' scaling with eta0, lambda and aT, and for the law's shape (n,
  // a, eta_inf / eta0; K, n, eta_max of the power law) from the integrals'
  // own derivatives, d/dtheta int_0^tau_w t^k gamma dt = -int tau^(k + 1)
  // gamma d ln tau / dtheta du at fixed gamma (u = ln gamma), by quadrature.
  double SlotRateParameterSlope(double stress) const;
  double CavityStressParameterSlope(double Gamma) const;
  double RestViscosityParameterSlope() const;

 private:
  // d ln(stress scale) and d ln(rate scale) for the seeded parameter, and
  // d ln I, d ln J of the law's shape at the wall u (the table's or the power
  // law's own units) and stress.
  struct ScaleSlopes {
    double stress, rate;
  };
  ScaleSlopes ScaleSlopesOf() const;
  std::pair<double, double> ShapeSlopes(double u, double stress) const;

  MeltLaw given_;  // as the material states it
  MeltLaw law_;    // the law of the relations: a cross-wlf law's Cross law
  double temperatureC_;
  double aT_;
  ReducedScales scales_;  // the table's, at the melt temperature
  double restViscosity_;  // Pa.s, at the melt temperature
  double restIndex_;
  std::shared_ptr<const MeltTable> table_;  // Cross and Carreau-Yasuda
  MeltParameter seeded_ = MeltParameter::None;
};

// Makes `input` carry the melt `law` at `temperatureC` (see above), with the
// law's table when the caller holds one (ResolvedMaterial::Table).  Throws
// FloatingPointFault as Melt does, and for the plateau law as reading the
// parameters does (EtaCr).
void SetMelt(DieInput& input, const MeltLaw& law, double temperatureC,
             std::shared_ptr<const MeltTable> table = nullptr);

// The general melt of an input, or null for the die's own law.
template <typename T>
const Melt* GeneralMelt(const BasicDieInput<T>& input) {
  return input.melt && input.melt->general() ? input.melt.get() : nullptr;
}

// ------------------------------------------------- the relations on scalars

namespace detail {

template <typename S>
struct IsDual : std::false_type {};
template <int N, typename V>
struct IsDual<Dual<N, V>> : std::true_type {};

// A relation's result as the scalar S: the value (a fault when it is not
// finite, as a checked operation would raise), and for a dual the chain rule
// with the relation's analytic slope, plus, on a parameter dual of a seeded
// melt, the relation's slope with respect to the melt's parameter.
template <Scalar S, typename ParameterSlope>
S Related(const Melt& melt, const S& argument, double value, double slope, ParameterSlope&& parameterSlope) {
  if (!std::isfinite(value)) RaiseFault(FloatingPointFault::Kind::Overflow);
  if constexpr (IsDual<S>::value) {
    S r(value);
    for (std::size_t k = 0; k < r.d.size(); ++k) r.d[k] = slope * argument.d[k];
    if constexpr (std::tuple_size_v<decltype(r.d)> == 1) {
      if (melt.seeded() != MeltParameter::None) r.d[0] += parameterSlope();
    }
    return r;
  } else {
    (void)melt;
    (void)argument;
    (void)slope;
    (void)parameterSlope;
    return S(Real(value));
  }
}

template <Scalar S>
double ValueOf(const S& x) {
  if constexpr (IsDual<S>::value) {
    return x.v.v;
  } else {
    return x.v;
  }
}

}  // namespace detail

// s(p) of a pressure-dependent melt (above) at the pressure p (Pa), for any scalar.
template <Scalar S>
S MeltPressureShift(const Melt& melt, const S& pressure) {
  const double p = detail::ValueOf(pressure);
  const double s = melt.PressureShift(p);
  return detail::Related(melt, pressure, s, s * melt.PressureLogSlope(p),
                         [&] { return melt.PressureShiftParameterSlope(p); });
}

// f(tau_w) (1/s) of the slot relation, for any scalar.
template <Scalar S>
S MeltSlotRate(const Melt& melt, const S& stress, MeltCursor* cursor = nullptr) {
  const double tau = detail::ValueOf(stress);
  const auto parameterSlope = [&] { return melt.SlotRateParameterSlope(tau); };
  if constexpr (detail::IsDual<S>::value) {
    const ValueSlope f = melt.SlotRateAndSlope(tau, cursor);
    return detail::Related(melt, stress, f.value, f.slope, parameterSlope);
  } else {
    return detail::Related(melt, stress, melt.SlotRate(tau, cursor), 0.0, parameterSlope);
  }
}

// The cavity's apparent viscosity tau_w / Gamma (Pa.s) at the apparent shear
// rate Gamma >= 0 (1/s); the viscosity at rest at Gamma = 0 (there its
// derivative is taken as 0, the side a flow's sign does not decide).
template <Scalar S>
S MeltCavityViscosity(const Melt& melt, const S& Gamma, MeltCursor* cursor = nullptr) {
  const double g = detail::ValueOf(Gamma);
  if (!(g > 0.0)) {
    return detail::Related(melt, Gamma, melt.ViscosityAtRest(), 0.0,
                           [&] { return melt.RestViscosityParameterSlope(); });
  }
  const auto parameterSlope = [&] { return melt.CavityStressParameterSlope(g) / g; };
  if constexpr (detail::IsDual<S>::value) {
    const ValueSlope tau = melt.CavityStress(g, cursor);
    const double viscosity = tau.value / g;
    return detail::Related(melt, Gamma, viscosity, (tau.slope - viscosity) / g, parameterSlope);
  } else {
    return detail::Related(melt, Gamma, melt.CavityStressValue(g, cursor) / g, 0.0, parameterSlope);
  }
}

}  // namespace tarnivel
