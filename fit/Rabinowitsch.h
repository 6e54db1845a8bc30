// The Weissenberg-Rabinowitsch correction of apparent capillary data.
//
// A capillary rheometer measures, at each flow rate Q through a capillary
// of radius R, the wall shear stress tau_w (Pa, from the pressure drop,
// corrected for the entrance by Bagley's method beforehand) and gives the
// apparent wall shear rate gamma_a = 4 Q / (pi R^3) (1/s), the wall shear
// rate of a Newtonian fluid, and the apparent viscosity eta_a = tau_w /
// gamma_a (Pa.s).  For a melt whose stress depends on the shear rate alone
// the true wall shear rate is
//
//   gamma_w = gamma_a (3 n' + 1) / (4 n'),   n' = d ln tau_w / d ln gamma_a,
//
// and the true viscosity eta = tau_w / gamma_w = eta_a 4 n' / (3 n' + 1).
// Assumed: steady, laminar, isothermal, fully developed flow of an
// incompressible melt in a circular capillary, no slip at the wall, the
// stress already corrected for the entrance; for a power-law fluid n' is its
// index n and the factor (3n + 1)/(4n) is exact.
//
// n' is the local slope of ln tau_w against ln gamma_a among the points of
// one temperature: at their distinct shear rates x_k = ln gamma_a (the mean
// ln tau_w where a rate repeats, y_k), with the secants s_k = (y_k - y_{k-1})
// / h_k, h_k = x_k - x_{k-1}, the slope at an inner rate is the three-point
// estimate (h_k s_{k+1} + h_{k+1} s_k) / (h_k + h_{k+1}), exact for a
// parabola; at the first and the last rate it is the secant beside it.  Each
// temperature needs two distinct shear rates, and n' must be positive (the
// stress rising with the shear rate) at every point.
#pragma once

#include <string>

#include "report/RheometerData.h"

namespace tarnivel {

struct CapillaryCorrection {
  std::string error;                  // empty when the data were corrected; names `source`
  double slopeMin = 0, slopeMax = 0;  // the range of n' over the points

  bool ok() const { return error.empty(); }
};

// Corrects every point of `data` in place (its shear rate to the true wall
// shear rate, its viscosity to the true viscosity), or leaves the data as
// they were and says why not.
CapillaryCorrection CorrectApparentCapillaryData(RheometerData& data, const std::string& source);

}  // namespace tarnivel
