// Flow derivatives: the four ODEs of the die along x, for one station's
// geometry and rheology.  Written once for any scalar type (Real; a dual number
// for derivatives); instantiated for Real in FlowDerivatives.cpp, and defined
// here so that the marching sweep can inline them.
//
// Speed: the marching sweep evaluates the derivatives four times per interval
// with the same station, so what depends only on the run or on the station is
// computed once (BasicFlowTerms) and only the state-dependent rest per
// evaluation.  Every hoisted value is the very value the formula computed in
// place (computed once and reused, never re-associated), and a fault in it is
// raised at its use (Hoisted, FloatingPoint.h), so the results, the faults and
// the guarded failures are those of the formulas as written.
#pragma once

#include <array>
#include <concepts>
#include <stdexcept>

#include "solver/FloatingPoint.h"
#include "solver/Melt.h"
#include "solver/ModelState.h"
#include "solver/Rheology.h"

namespace tarnivel {

// Components 1 to 4 are Q1, P1, Q2, P2; the rest is room for the integrator's
// general interface.  Index 0 is unused so the components keep their numbers.
template <typename S>
using BasicStateVector = std::array<S, 11>;
using StateVector = BasicStateVector<Real>;
inline constexpr int kStateCapacity = 10;  // components 1 to 10

// A fault inside one of the two guarded evaluations of the flow derivatives:
// the case cannot be computed.  The message is kCode001Message or
// kCode002Message (Messages.h).
class GuardedEvaluationFailure : public std::runtime_error {
 public:
  enum class Kind {
    Code001,  // the slot-1 leak
    Code002,  // the cavity-2 balance
  };
  explicit GuardedEvaluationFailure(Kind kind);
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

// The parts of the slot leak that do not depend on the pressure difference,
// for a slit of gap h and length l (cm) and the power-law index n.
template <Scalar S, MeltScope kScope = MeltScope::Any>
class BasicSlotLeakTerms {
 public:
  BasicSlotLeakTerms() = default;
  BasicSlotLeakTerms(const BasicDieInput<InputScalar<S>>& in, S h, S l, S n) { Set(in, h, l, n); }

  // Takes the slot; what depends on h and n alone is computed again only when
  // they differ from the previous slot's.
  void Set(const BasicDieInput<InputScalar<S>>& in, S h, S l, S n) {
    l_ = l;
    if constexpr (WithGeneralMelts(kScope)) {
      melt_ = GeneralMelt(in);
      if (melt_) {
        h_ = h;
        rateFactor_ = S(1.0);
        if constexpr (kScope == MeltScope::Any) pressured_ = melt_->pressureDependent();
        return;
      }
    }
    if (set_ && SameBits(h, h_) && SameBits(n, n_)) return;
    set_ = true;
    h_ = h;
    n_ = n;
    gHalfGap_ = Hoisted<S>::Of([&] {
      const S g = Power(in.Gamma0, n - 1.0) / in.Eta0;  // 1 / consistency
      return g * (h / 2.0);
    });
    exponent_ = Hoisted<S>::Of([&] { return 1.0 / n; });
    profile_ = Hoisted<S>::Of([&] { return n / (2.0 * n + 1.0) * (h * h) / 2.0; });
  }

  // The slot of the set station at a temperature whose shift ratio to the
  // melt's is r (Thermal.h): the leak at every pressure difference divided by
  // r.  A general melt's relation scales its rate; the die's own power law,
  // q ~ (d / (K l))^(1/n) with K shifted to K r^n, takes the length l r^n.
  void Shifted(Real r) {
    if constexpr (WithGeneralMelts(kScope)) {
      if (melt_) {
        rateFactor_ = S(1.0 / r);
        return;
      }
    }
    l_ = l_ * Power(S(r), n_);
  }

  // The same for a shift ratio with its derivatives (the sensitivities').
  void ShiftedBy(const S& r) {
    if constexpr (WithGeneralMelts(kScope)) {
      if (melt_) {
        rateFactor_ = 1.0 / r;
        return;
      }
    }
    l_ = l_ * Power(r, n_);
  }

  // Leak per unit width (cm2/s) under the pressure difference d >= 0 (Pa).
  S operator()(S d) const {
    if constexpr (WithGeneralMelts(kScope)) {
      if (melt_) return GeneralLeak(d);
    }
    return OwnLeak(d);
  }
  // The same between the pressures pA and pB (Pa) at the slot's two ends, d
  // = |pA - pB|: a pressure-dependent melt's at their mean (Melt.h).
  S operator()(S d, const S& pA, const S& pB) const {
    if constexpr (WithGeneralMelts(kScope)) {
      if (melt_) {
        if constexpr (kScope == MeltScope::Any) {
          if (pressured_) return GeneralLeak(d) / MeltPressureShift(*melt_, (pA + pB) / 2.0);
        }
        return GeneralLeak(d);
      }
    }
    return OwnLeak(d);
  }

 private:
  // A general melt: tau_w = d H / (2 L), q = (H/2)^2 f(tau_w).
  S GeneralLeak(S d) const {
    const S stress = d * h_ / (2.0 * l_);
    const S halfGap = h_ / 2.0;
    return halfGap * halfGap * MeltSlotRate(*melt_, stress, &cursor_) * rateFactor_;
  }
  S OwnLeak(S d) const {
    const S b = gHalfGap_() * (d / l_);  // wall shear stress over consistency
    const S r = Power(b, exponent_());
    return r * profile_();
  }

  bool set_ = false;
  const Melt* melt_ = nullptr;  // a general melt's slot relation instead of the power law
  bool pressured_ = false;      // whether that melt's depends on the pressure
  mutable MeltCursor cursor_;   // its last lookup: the slot's stress changes little from one call to the next
  S h_{};
  S n_{};
  S l_{};
  S rateFactor_{1.0};    // a general melt's 1 / r at a shifted temperature; 1 otherwise
  Hoisted<S> gHalfGap_;  // Power(Gamma0, n - 1) / Eta0 * (h / 2)
  Hoisted<S> exponent_;  // 1 / n
  Hoisted<S> profile_;   // n / (2n + 1) * (h * h) / 2
};

// Leak per unit width (cm2/s) of the power-law melt with index n through a
// slit of gap h and length l (cm) under the pressure difference d >= 0 (Pa).
template <Scalar S>
S SlotLeak(const BasicDieInput<InputScalar<S>>& input, S h, S l, S n, S d) {
  return BasicSlotLeakTerms<S>(input, h, l, n)(d);
}

// What the flow derivatives need of a run and of the station whose interval
// is being integrated, with the values that do not change between the four
// evaluations of a step computed once.
template <Scalar S, MeltScope kScope = MeltScope::Any>
class BasicFlowTerms {
  using T = InputScalar<S>;

 public:
  explicit BasicFlowTerms(const BasicDieInput<T>& in)
      : in_(in),
        cosTheta_(Cos(in.Theta)),
        inertia1_(Hoisted<T>::Of([&] { return -in.Rho * in.Alpha1 * 2.0; })),
        inertia2_(Hoisted<T>::Of([&] { return -in.Rho * in.Alpha2 * 2.0; })) {}

  // Takes the station of the next interval.
  void SetStation(const BasicStationContext<S>& c) {
    c_ = c;
    slot1_.Set(in_, c.H1, c.L1, c.N_S1);
    slot2_.Set(in_, c.H2, c.L2, c.N_S2);
    A1Squared_ = Hoisted<S>::Of([&] { return c.A1 * c.A1; });
    A1Cubed8_ = Hoisted<S>::Of([&] { return 8.0 * c.A1 * c.A1 * c.A1; });
    A2Squared_ = Hoisted<S>::Of([&] { return c.A2 * c.A2; });
    A2Cubed8_ = Hoisted<S>::Of([&] { return 8.0 * c.A2 * c.A2 * c.A2; });
  }

  // The station's slots at the temperatures whose shift ratios are r1, r2
  // (Thermal.h); after SetStation, which takes the slots unshifted.
  void ShiftSlots(Real r1, Real r2) {
    slot1_.Shifted(r1);
    slot2_.Shifted(r2);
  }

  // The same with shift ratios that carry derivatives (Sensitivity.h).
  template <typename R>
  requires(std::same_as<R, S> && !std::same_as<R, Real>) void ShiftSlots(const R& r1, const R& r2) {
    slot1_.ShiftedBy(r1);
    slot2_.ShiftedBy(r2);
  }

  template <Scalar T, MeltScope K>
  friend void FlowDerivatives(const BasicFlowTerms<T, K>& terms, const BasicStateVector<T>& y,
                              BasicStateVector<T>& dydx);

 private:
  const BasicDieInput<T>& in_;
  T cosTheta_;           // cos(Theta): never faults for a finite angle
  Hoisted<T> inertia1_;  // -Rho * Alpha1 * 2
  Hoisted<T> inertia2_;  // -Rho * Alpha2 * 2
  BasicStationContext<S> c_;
  BasicSlotLeakTerms<S, kScope> slot1_;
  BasicSlotLeakTerms<S, kScope> slot2_;
  Hoisted<S> A1Squared_;  // A1 * A1
  Hoisted<S> A1Cubed8_;   // 8 * A1 * A1 * A1
  Hoisted<S> A2Squared_;
  Hoisted<S> A2Cubed8_;
};

namespace detail {

// Runs one guarded evaluation: any floating-point fault inside it means the
// case cannot be computed, reported as the evaluation's own failure.
template <typename F>
auto Guarded(GuardedEvaluationFailure::Kind failure, F&& evaluation) {
  try {
    return evaluation();
  } catch (const FloatingPointFault&) {
    throw GuardedEvaluationFailure(failure);
  }
}

}  // namespace detail

// dQ1/dx, dP1/dx, dQ2/dx, dP2/dx for the state y with the run and station of
// `terms`.  y may be dydx itself: it is read before anything is written.
// Components 5 to 10 of dydx are left alone.  Throws GuardedEvaluationFailure
// or FloatingPointFault.
template <Scalar S, MeltScope kScope>
void FlowDerivatives(const BasicFlowTerms<S, kScope>& terms, const BasicStateVector<S>& y, BasicStateVector<S>& dydx) {
  using Failure = GuardedEvaluationFailure::Kind;
  const BasicDieInput<InputScalar<S>>& in = terms.in_;
  const BasicStationContext<S>& c = terms.c_;
  const S Q1 = y[1];
  const S P1 = y[2];
  const S Q2 = y[3];
  const S P2 = y[4];

  // Slot-1 leak: melt leaving cavity 1 makes dQ1/dx negative, a reversed
  // pressure difference reverses it with the same law.
  dydx[1] = detail::Guarded(Failure::Code001, [&]() -> S {
    const S d1 = P1 - P2;
    if (d1 > 0.0) return -terms.slot1_(d1, P1, P2);
    return terms.slot1_(Abs(d1), P1, P2);
  });

  // Cavity-1 pressure: inertia of the changing flow (0.1 turns dyn/cm2 into Pa)
  // minus wall friction along the inclined cavity.
  const S Pe1 = c.Pe1;
  const S I1 = (terms.inertia1_() * Q1) / terms.A1Squared_() * dydx[1] * 0.1;
  const S F1 = (c.APP_VIS_C1 * Q1 * Pe1 * Pe1 * in.Lambda1) / terms.A1Cubed8_() / terms.cosTheta_;
  dydx[2] = I1 - F1;

  // Cavity-2 balance: it gains what slot 1 brings and loses what leaves
  // through slot 2 to the exit at 0 Pa.
  dydx[3] = detail::Guarded(Failure::Code002, [&]() -> S {
    const S exit(0.0);  // the die's exit, at 0 Pa
    const S s2 = P2 > 0.0 ? terms.slot2_(P2, P2, exit) : -terms.slot2_(Abs(P2), P2, exit);
    return -dydx[1] - s2;
  });

  const S Pe2 = c.Pe2;
  const S I2 = (terms.inertia2_() * Q2) / terms.A2Squared_() * dydx[3] * 0.1;
  const S F2 = (c.APP_VIS_C2 * Q2 * Pe2 * Pe2 * in.Lambda2) / terms.A2Cubed8_();
  dydx[4] = I2 - F2;
}

// The same for the station in `context`; x is accepted and not used.  Takes
// y by value, so y may be dydx.
template <Scalar S>
void FlowDerivatives(const BasicDieInput<InputScalar<S>>& input, const BasicStationContext<S>& context, Real /*x*/,
                     BasicStateVector<S> y, BasicStateVector<S>& dydx) {
  BasicFlowTerms<S> terms(input);
  terms.SetStation(context);
  FlowDerivatives(terms, y, dydx);
}

using SlotLeakTerms = BasicSlotLeakTerms<Real>;
using FlowTerms = BasicFlowTerms<Real>;

}  // namespace tarnivel
