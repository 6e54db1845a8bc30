// The power law's slot and cavity relations in closed form (Melt.h uses
// them for the power-law melt; the formulas below).
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

#include "solver/MeltLaw.h"
#include "solver/MeltNumerics.h"
#include "solver/MeltParameters.h"

namespace tarnivel::melt {

// eta = K gamma^(n - 1), bounded by eta_max: tau(gamma) = min(K gamma^n,
// eta_max gamma), gamma(tau) = max(tau / eta_max, (tau / K)^(1/n)), two
// pieces meeting at tau_c.  Every integral is closed: on the power piece
// int tau^k gamma dtau = tau^(k + 1 + 1/n) / ((k + 1 + 1/n) K^(1/n)), on the
// Newtonian piece tau^(k + 2) / ((k + 2) eta_max).  At the reference temperature.
class PowerLawRelations {
 public:
  explicit PowerLawRelations(const MeltLaw& law) : K_(law.K), n_(law.n), etaMax_(law.etaMax) {
    bounded_ = etaMax_ > 0.0 && n_ != 1.0;
    if (n_ == 1.0 && etaMax_ > 0.0) K_ = std::min(K_, etaMax_);
    if (bounded_) {
      const double gammaC = std::pow(etaMax_ / K_, 1.0 / (n_ - 1.0));
      tauC_ = Finite(etaMax_ * gammaC);
    }
  }

  double ShearRate(double tau) const {
    const double power = std::pow(tau / K_, 1.0 / n_);
    return bounded_ ? std::max(tau / etaMax_, power) : power;
  }
  double Index(double tau) const { return NewtonianAt(tau) ? 1.0 : n_; }

  // f = (2 / tau^2) int_0^tau t gamma dt and d ln f / d ln tau = 2 (gamma / f - 1).
  std::pair<double, double> Slot(double tau) const { return Moment(tau, 1); }
  // Gamma = (4 / tau^3) int_0^tau t^2 gamma dt and d ln Gamma / d ln tau = 4 gamma / Gamma - 3.
  std::pair<double, double> Cavity(double tau) const { return Moment(tau, 2); }

  // The stress at which the relation (k = 1 slot, 2 cavity) reaches `rate`.
  double Inverse(double rate, int k) const {
    const double c = Coefficient(k);
    const double powerStart = K_ * std::pow(rate * (k + 1.0 + 1.0 / n_) / c, n_);  // the pure power law's inverse
    if (!bounded_) return Finite(powerStart);
    const double newtonianStart = etaMax_ * rate * (k + 2.0) / c;
    // Below tau_c only the low piece counts, and its inverse is exact.
    const bool lowPieceNewtonian = n_ < 1.0;
    if (rate <= Moment(tauC_, k).first) return Finite(lowPieceNewtonian ? newtonianStart : powerStart);
    return InvertInLogs([&](double tau) { return Moment(tau, k); }, rate,
                        lowPieceNewtonian ? powerStart : newtonianStart);
  }

 private:
  bool NewtonianAt(double tau) const { return bounded_ && (n_ < 1.0 ? tau <= tauC_ : tau >= tauC_); }
  static double Coefficient(int k) { return k == 1 ? 2.0 : 4.0; }

  // c / tau^(k + 1) int_0^tau t^k gamma(t) dt (c = 2 for the slot, 4 for the
  // cavity), and its logarithmic slope c gamma / rate - (k + 1).
  std::pair<double, double> Moment(double tau, int k) const {
    const double p = k + 1.0 + 1.0 / n_;  // power piece
    const double q = k + 2.0;             // Newtonian piece
    const double gamma = ShearRate(tau);
    double integral;  // int_0^tau t^k gamma dt / tau^(k + 1)
    if (!bounded_) {
      integral = gamma / p;
    } else {
      // The high piece's own integral from 0, corrected by the difference of
      // the low piece from it below tau_c.
      const double correction = std::pow(tauC_ / tau, k + 1.0) * (tauC_ / etaMax_) * (1.0 / q - 1.0 / p);
      const bool lowPiece = NewtonianAt(tau) == (n_ < 1.0);
      if (NewtonianAt(tau)) {
        integral = gamma / q - (lowPiece ? 0.0 : correction);
      } else {
        integral = gamma / p + (lowPiece ? 0.0 : correction);
      }
    }
    const double rate = Coefficient(k) * integral;
    return {rate, Coefficient(k) * gamma / rate - (k + 1.0)};
  }

  double K_;
  double n_;
  double etaMax_;
  bool bounded_ = false;
  double tauC_ = 0.0;
};

// d ln I / dtheta and d ln J / dtheta at fixed wall stress for the power
// law's K, n or eta_max, in its own units (u = ln gamma at the reference
// temperature): tau = min(K gamma^n, eta_max gamma).
std::pair<double, double> PowerLawShapeSlopes(const MeltLaw& law, double uw, MeltParameter parameter);

}  // namespace tarnivel::melt
