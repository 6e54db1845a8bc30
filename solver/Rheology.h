// Rheology passes: the leak flows of every interval and the shear rates,
// viscosities and slot indices that follow from them.
//
// The die's own melt is a power-law fluid with consistency K = Eta0 / Gamma0^(n - 1); in
// the cavities it has a Newtonian plateau EtaCr below the apparent shear rate
// GammaAppCr (rule C), in the slots it follows the power law at every shear
// rate (rule S).  A general melt (Melt.h) takes the place of both rules
// with its exact relations.  The rules are written once for any scalar type (Real; a dual
// number for derivatives) and instantiated for Real in Rheology.cpp.
#pragma once

#include <memory>

#include "solver/FloatingPoint.h"
#include "solver/ModelState.h"

namespace tarnivel {

struct MeltCursor;

// The melts a pass serves.  Any: the die's own law or a general melt, as the
// run says.  OwnLaw: the die's own law alone, for a caller that has seen that
// the run has no general melt.  The hot loops (the marching sweep, the update
// pass) inline their rules, and there the test for a general melt and the
// code of its relations cost the die's own law a fifth more instructions;
// with OwnLaw they are not compiled in.  Both give the die's own law the very
// same operations.  FixedPressure: the die's own law or a general melt whose
// relations do not depend on the pressure (Melt::pressureDependent), for a
// caller that has seen that; the pressure's terms are not compiled in.
enum class MeltScope { Any, OwnLaw, FixedPressure };

// Whether a scope's passes compile in the general relations.
constexpr bool WithGeneralMelts(MeltScope scope) { return scope != MeltScope::OwnLaw; }

class Melt;
struct DieBodyStations;

// Working values of one solver run, for a die of any scalar T (Real; a
// parameter dual for their derivatives with respect to a parameter).
template <typename T>
struct BasicRunConstants {
  T DelX = 0.0;  // cm, interval length W / 100
  // The general melt (Melt.h), or null for the die's own law, whose working
  // values follow; they are not computed for a general melt.
  const Melt* melt = nullptr;
  // The die body at this die's stations (DieBody.h), or null for a rigid die.
  std::shared_ptr<const DieBodyStations> body;
  T GammaAppCr = 0.0;  // 1/s, apparent shear rate at which a cavity leaves the plateau
  // Computed once instead of at every use by the viscosity rules.
  T R = 0.0;               // -, ((3n + 1) / (4n))^n; never faults once GammaAppCr is known
  Hoisted<T> consistency;  // Pa.s^n, K = Eta0 / Gamma0^(n - 1), with its fault if it has one
};
using RunConstants = BasicRunConstants<Real>;

template <typename T>
BasicRunConstants<T> ComputeRunConstants(const BasicDieInput<T>& input);

// Rule C: the apparent wall shear rate (1/s) of a cavity of section A (cm2)
// and hydraulic diameter Dh (cm) carrying Q (cm3/s), and its viscosity (Pa.s).
template <Scalar S>
S CavityShearRate(S Q, InputScalar<S> lambda, S A, S Dh);
// A general melt's lookups may keep a cursor (Melt.h) from one station to the next.
template <Scalar S>
S CavityViscosity(const BasicDieInput<InputScalar<S>>& input, const BasicRunConstants<InputScalar<S>>& run, S shearRate,
                  MeltCursor* cursor = nullptr);
// The same at the cavity's pressure (Pa): a pressure-dependent melt's
// viscosity there (Melt.h); every other melt's is CavityViscosity's.
template <Scalar S>
S CavityViscosityAt(const BasicDieInput<InputScalar<S>>& input, const BasicRunConstants<InputScalar<S>>& run,
                    S shearRate, const S& pressure, MeltCursor* cursor = nullptr);

// The leak flows of interval i from a profile of flows Q1, Q2 (cm3/s): what
// leaves cavity 1 through slot 1, and what leaves cavity 2 through slot 2, the
// die.  Both cavities are closed at the far end: the last interval takes all
// the flow still in each cavity at station 100.
template <Scalar S, typename Column1, typename Column2>
void IntervalLeaks(const Column1& Q1, const Column2& Q2, int i, S& DelQ1, S& DelQ2) {
  if (i < kIntervals) {
    DelQ1 = S(Q1[i]) - S(Q1[i + 1]);
    DelQ2 = DelQ1 + S(Q2[i]) - S(Q2[i + 1]);
  } else {
    DelQ1 = S(Q1[i]);
    DelQ2 = DelQ1 + S(Q2[i]);
  }
}

// Rule S: the power-law wall shear rate (1/s) of a slot of gap H (cm) that
// leaks DelQ (cm3/s) over one interval, with the index n, and the slot's
// viscosity (Pa.s).  The two passes compute the shear rate in two orders of
// operations (see Rheology.cpp for why both stay).
enum class Pass { Initial, Update };
template <Scalar S>
S SlotShearRate(S DelQ, const RunConstants& run, S H, S n, Pass pass);
template <Scalar S>
S SlotViscosity(const DieInput& input, const RunConstants& run, S shearRate);
template <Scalar S>
S SlotViscosity(const DieInput& input, S shearRate);  // the same, with K computed in place

// Assumed profile (cavity 1 losing Qin / 100 per interval, cavity 2 empty) and
// its shear rates, slot indices and viscosities.
void InitialPass(ModelState& state, const RunConstants& run);

// Leak flows, shear rates, slot indices and viscosities from the swept profile;
// with a die body, first the gaps under the profile's pressures.; the
// thermal model's shifts follow it (ShiftCavityViscosities, Thermal.h).
void UpdatePass(ModelState& state, const RunConstants& run);

// A general melt's slot columns SR_S, VIS_S and N_S from the leak flows.
// Its slot relation does not use them (unlike the die's own law, whose leak
// takes N_S), so the passes leave them and post-processing computes them
// once on the result; nothing for the die's own law.
void GeneralSlotColumns(ModelState& state, const RunConstants& run);

}  // namespace tarnivel
