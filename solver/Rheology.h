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

#include "solver/FloatingPoint.h"
#include "solver/ModelState.h"

namespace tarnivel {

class Melt;

// Working values of one solver run.
struct RunConstants {
  Real DelX = 0;  // cm, interval length W / 100
  // The general melt (Melt.h), or null for the die's own law, whose working
  // values follow; they are not computed for a general melt.
  const Melt* melt = nullptr;
  Real GammaAppCr = 0;  // 1/s, apparent shear rate at which a cavity leaves the plateau
  // Computed once instead of at every use by the viscosity rules.
  Real R = 0;                 // -, ((3n + 1) / (4n))^n; never faults once GammaAppCr is known
  Hoisted<Real> consistency;  // Pa.s^n, K = Eta0 / Gamma0^(n - 1), with its fault if it has one
};

RunConstants ComputeRunConstants(const DieInput& input);

// Rule C: the apparent wall shear rate (1/s) of a cavity of section A (cm2)
// and hydraulic diameter Dh (cm) carrying Q (cm3/s), and its viscosity (Pa.s).
template <Scalar S>
S CavityShearRate(S Q, Real lambda, S A, S Dh);
template <Scalar S>
S CavityViscosity(const DieInput& input, const RunConstants& run, S shearRate);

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

// Leak flows, shear rates, slot indices and viscosities from the swept profile.
void UpdatePass(ModelState& state, const RunConstants& run);

}  // namespace tarnivel
