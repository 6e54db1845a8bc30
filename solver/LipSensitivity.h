// The derivatives of a solved die's exit flows with respect to its lip's
// bolts (Lip.h), exact to rounding.
//
// As the sensitivities (Sensitivity.h), by implicit differentiation of the
// precise mode's converged system R(x, a) = 0: dx/da_j = -J^-1 dR/da_j, one
// banded factorisation of Newton's matrix J and one solve per bolt.  A bolt
// moves the slot's gap at station i by phi_ij um (Lip.h), and the gap enters
// interval i's step only (its slot relation), so dR/da_j is, in the rows of
// interval i, d step / d H[i] times phi_ij; the step's derivative with
// respect to its gap comes from one pass of dual numbers per interval with
// the gap under load its variable.  An opening under load is already in J
// (NewtonSystem.cpp): the moved gap's pressures follow through the solve.
// The exit flows are DelQ2[i] = Q1[i] - Q1[i + 1] + Q2[i] - Q2[i + 1]
// (Q1[101] = Q2[101] = 0), and Q_DIFF2[i] = (DelQ2[i] / (Qin / 100) - 1) 100.
#pragma once

#include <optional>
#include <vector>

#include "solver/Lip.h"
#include "solver/ModelState.h"

namespace tarnivel {

struct LipDerivatives {
  Column qDiff2{};  // Q_DIFF2 of intervals 1-100 (%)
  // dQ_DIFF2[i] / da_j (% per um): [interval i - 1][bolt j].
  std::vector<std::vector<double>> byBolt;
};

// The derivatives of the die that a converged RunPreciseSolver left in
// `solved`, whose lip is that of slot `slot` (1 or 2) with `influence`
// (LipInfluenceAt).  Nothing when the Newton system cannot be evaluated or
// factored there or a derivative is not finite.
std::optional<LipDerivatives> LipFlowDerivatives(const ModelState& solved, int slot,
                                                 const LipInfluenceMatrix& influence);

}  // namespace tarnivel
