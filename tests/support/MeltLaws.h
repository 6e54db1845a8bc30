// Melt laws for the solver tests, built from their parameters.
#pragma once

#include "solver/MeltLaw.h"

namespace tarnivel::test {

inline MeltLaw Cross(double eta0, double lambda, double n) {
  MeltLaw law;
  law.kind = LawKind::Cross;
  law.eta0 = eta0;
  law.lambda = lambda;
  law.n = n;
  return law;
}

inline MeltLaw CarreauYasuda(double eta0, double lambda, double n, double a, double etaInf) {
  MeltLaw law = Cross(eta0, lambda, n);
  law.kind = LawKind::CarreauYasuda;
  law.a = a;
  law.etaInf = etaInf;
  return law;
}

// K in Pa.s^n; etaMax (Pa.s) bounds the viscosity at low rates, 0 for none.
inline MeltLaw PowerLaw(double K, double n, double etaMax) {
  MeltLaw law;
  law.kind = LawKind::PowerLaw;
  law.K = K;
  law.n = n;
  law.etaMax = etaMax;
  return law;
}

// `law` shifted about referenceC (deg C) with the activation energy (J/mol).
inline MeltLaw WithArrhenius(MeltLaw law, double referenceC, double energy) {
  law.shift.kind = ShiftKind::Arrhenius;
  law.shift.referenceC = referenceC;
  law.shift.activationEnergy = energy;
  return law;
}

// `law` shifted about referenceC (deg C) by WLF with C1 (-) and C2 (K).
inline MeltLaw WithWlf(MeltLaw law, double referenceC, double c1, double c2) {
  law.shift.kind = ShiftKind::Wlf;
  law.shift.referenceC = referenceC;
  law.shift.c1 = c1;
  law.shift.c2 = c2;
  return law;
}

// The cross-wlf law of its data-sheet constants: n, tau* (Pa), D1 (Pa.s),
// D2 (K), D3 (K/Pa), A1 (-), A2 (K).
inline MeltLaw CrossWlf(double n, double tauStar, double d1, double d2, double d3, double a1, double a2) {
  MeltLaw law;
  law.kind = LawKind::CrossWlf;
  law.n = n;
  law.tauStar = tauStar;
  law.d1 = d1;
  law.d2 = d2;
  law.d3 = d3;
  law.a1 = a1;
  law.a2 = a2;
  return law;
}

}  // namespace tarnivel::test
