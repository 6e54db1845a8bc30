// The general melt laws' slot and cavity relations (see Melt.h for the
// formulas and how their accuracy is reached): the facade over the power
// law's closed forms (PowerLawRelations.h) and the Cross and Carreau-Yasuda
// table (MeltTable.h), and the relations' parameter slopes.
#include "solver/Melt.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "solver/FieldTexts.h"
#include "solver/MeltNumerics.h"
#include "solver/PowerLawRelations.h"

namespace tarnivel {

using melt::Finite;
using melt::PowerLawRelations;
using melt::PowerLawShapeSlopes;

namespace {

// The law the relations use: a cross-wlf law's Cross law (its shift, aT_
// below, is the cross-wlf law's own).
MeltLaw RelationsLaw(const MeltLaw& law) { return law.kind == LawKind::CrossWlf ? CrossWlfAsCross(law) : law; }

}  // namespace

// Fixes everything the relations need at one temperature: the shift factor, the table's scales,
// and the viscosity and index at rest. A table passed in must belong to this law, up to the scales
// and shift, because it is used without being rebuilt.
Melt::Melt(const MeltLaw& given, double temperatureC, std::shared_ptr<const MeltTable> table)
    : given_(given), law_(RelationsLaw(given)), temperatureC_(temperatureC), table_(std::move(table)) {
  const MeltLaw& law = law_;
  aT_ = Finite(LawShiftFactor(given, temperatureC));
  if (law.kind == LawKind::Cross || law.kind == LawKind::CarreauYasuda) {
    scales_ = ReducedScales::Of(law, aT_);
  }
  switch (law.kind) {
    // The plateau law leaves early: the die's own formulas serve it, so it needs neither a table
    // nor a shifted viscosity at rest.
    case LawKind::PowerLawPlateau:
      restViscosity_ = 0.0;
      restIndex_ = 1.0;
      return;
    case LawKind::PowerLaw: {
      const double n = law.n;
      if (n < 1.0) {
        restViscosity_ = law.etaMax;
        restIndex_ = law.etaMax > 0.0 ? 1.0 : n;
      } else if (n == 1.0) {
        // With n = 1 both pieces are Newtonian, so the lower one holds at every rate: K = 5000
        // with etaMax = 3000 gives 3000.
        restViscosity_ = law.etaMax > 0.0 ? std::min(law.K, law.etaMax) : law.K;
        restIndex_ = 1.0;
      } else {
        restViscosity_ = 0.0;
        restIndex_ = n;
      }
      break;
    }
    case LawKind::Cross:
    case LawKind::CrossWlf:  // never: its relations are the Cross law's
      // The limit of eta0 / (1 + (lambda gamma)^(1 - n)) at zero rate: the power term vanishes for
      // n < 1, equals 1 for n = 1, which halves eta0, and grows without bound for n > 1, which
      // leaves zero viscosity and the local index n.
      restViscosity_ = law.n < 1.0 ? law.eta0 : law.n == 1.0 ? law.eta0 / 2.0 : 0.0;
      restIndex_ = law.n <= 1.0 ? 1.0 : law.n;
      if (!table_) table_ = MeltTableFor(law);
      break;
    case LawKind::CarreauYasuda:
      restViscosity_ = law.eta0;
      restIndex_ = 1.0;
      if (!table_) table_ = MeltTableFor(law);
      break;
  }
  // Up to here the value is at the reference temperature. Since eta(gamma, T) = aT eta_ref(aT
  // gamma), the limit at rest needs just the one factor aT.
  restViscosity_ = Finite(aT_ * restViscosity_);
}

Melt::~Melt() = default;

double Melt::SlotRate(double stress, MeltCursor* cursor) const {
  if (!(stress > 0.0)) return 0.0;
  if (law_.kind == LawKind::PowerLaw) return Finite(PowerLawRelations(law_).Slot(stress).first / aT_);
  // The table works in logarithms of reduced units, so the stress must be positive here, which the
  // first line ensures. The flag is false because the wall shear rate p.u is not needed without a
  // slope.
  const MeltTable::Found p = table_->Find(MeltTable::kByStress, std::log(stress * scales_.stress), false, cursor);
  return Finite(std::exp(p.value) * scales_.rateOfReduced);
}

ValueSlope Melt::SlotRateAndSlope(double stress, MeltCursor* cursor) const {
  // The Newtonian limit: gamma = tau / eta gives f = 2 tau / (3 eta), so the slope at rest is 2 /
  // (3 eta) and avoids dividing by a zero stress.
  if (!(stress > 0.0)) return {0.0, Finite(2.0 / (3.0 * restViscosity_))};
  double f, gamma;  // at the melt temperature
  if (law_.kind == LawKind::PowerLaw) {
    const PowerLawRelations relations(law_);
    f = relations.Slot(stress).first / aT_;
    gamma = relations.ShearRate(stress) / aT_;
  } else {
    const MeltTable::Found p = table_->Find(MeltTable::kByStress, std::log(stress * scales_.stress), true, cursor);
    f = std::exp(p.value) * scales_.rateOfReduced;
    gamma = std::exp(p.u) * scales_.rateOfReduced;
  }
  // Differentiating f = (2 / tau^2) int tau gamma dtau gives 2 (gamma - f) / tau. For a Newtonian
  // melt of 1000 Pa.s at 3000 Pa, gamma = 3 and f = 2, so the slope is 1 / 1500, the same as the
  // limit at rest.
  return {Finite(f), Finite(2.0 * (gamma - f) / stress)};
}

SlotWall Melt::SlotWallAt(double rate) const {
  if (!(rate > 0.0)) return {0.0, 0.0, restViscosity_, restIndex_};
  SlotWall wall;
  if (law_.kind == LawKind::PowerLaw) {
    const PowerLawRelations relations(law_);
    // The rate goes in multiplied by aT and the shear rate comes out divided by it, while the
    // stress is unchanged: temperature shifts rates only. The last argument selects the slot
    // integral (1) or, in the cavity methods, the cavity integral (2).
    wall.stress = relations.Inverse(rate * aT_, 1);
    wall.shearRate = relations.ShearRate(wall.stress) / aT_;
    wall.index = relations.Index(wall.stress);
  } else {
    const MeltTable::Found p = table_->Find(MeltTable::kBySlotRate, std::log(rate * scales_.rate), true);
    wall.stress = std::exp(p.value) / scales_.stress;
    wall.shearRate = std::exp(p.u) / scales_.rate;
    wall.index = table_->ReducedIndex(p.u);
  }
  wall.stress = Finite(wall.stress);
  wall.shearRate = Finite(wall.shearRate);
  // Taken after both parts have returned to physical units, so the quotient is already the
  // viscosity at the melt temperature and needs no further aT.
  wall.viscosity = Finite(wall.stress / wall.shearRate);
  return wall;
}

ValueSlope Melt::CavityStress(double Gamma, MeltCursor* cursor) const {
  if (!(Gamma > 0.0)) return {0.0, restViscosity_};
  double tau, gamma;
  if (law_.kind == LawKind::PowerLaw) {
    const PowerLawRelations relations(law_);
    tau = relations.Inverse(Gamma * aT_, 2);
    gamma = relations.ShearRate(tau) / aT_;
  } else {
    const MeltTable::Found p = table_->Find(MeltTable::kByCavityRate, std::log(Gamma * scales_.rate), true, cursor);
    tau = std::exp(p.value) * scales_.stressOfReduced;
    gamma = std::exp(p.u) * scales_.rateOfReduced;
  }
  // From Gamma = (4 / tau^3) int tau^2 gamma dtau, dGamma/dtau = (4 gamma - 3 Gamma) / tau, and
  // this is its inverse. For a Newtonian melt gamma = Gamma, so the slope is tau / Gamma, the
  // viscosity, matching the value returned at rest.
  return {Finite(tau), Finite(tau / (4.0 * gamma - 3.0 * Gamma))};
}

double Melt::CavityStressValue(double Gamma, MeltCursor* cursor) const {
  if (!(Gamma > 0.0)) return 0.0;
  if (law_.kind == LawKind::PowerLaw) return PowerLawRelations(law_).Inverse(Gamma * aT_, 2);
  const MeltTable::Found p = table_->Find(MeltTable::kByCavityRate, std::log(Gamma * scales_.rate), false, cursor);
  return Finite(std::exp(p.value) * scales_.stressOfReduced);
}

Melt::Exact Melt::ExactAtShearRate(double referenceShearRate) const {
  if (law_.kind == LawKind::PowerLaw) {
    const double gamma = referenceShearRate;
    // The lower of the power law and the viscosity bound; infinity stands in when there is no
    // bound. With K = 10000, n = 0.5 and etaMax = 5000, a rate of 1 gives the bound's 5000 Pa and
    // a rate of 100 the power law's 100000 Pa.
    const double tau = std::min(law_.K * std::pow(gamma, law_.n),
                                law_.etaMax > 0.0 ? law_.etaMax * gamma : std::numeric_limits<double>::infinity());
    const PowerLawRelations relations(law_);
    return {tau, relations.Index(tau), relations.Slot(tau).first, relations.Cavity(tau).first};
  }
  // Scales with aT = 1, not the member scales_, because the results are at the reference
  // temperature.
  const ReducedScales r = ReducedScales::Of(law_, 1.0);
  const MeltTable::Point p = table_->ExactAt(std::log(referenceShearRate * r.rate));
  return {std::exp(p.t) / r.stress, p.N, std::exp(p.L) / r.rate, std::exp(p.g) / r.rate};
}

double Melt::PressureShift(double pressure) const {
  if (!pressureDependent()) return 1.0;
  // Divides by the shift at zero pressure, which the relations already contain; using the full
  // shift would count the temperature twice.
  return Finite(LawShiftFactor(given_, temperatureC_, pressure) / aT_);
}

double Melt::PressureLogSlope(double pressure) const {
  if (!pressureDependent()) return 0.0;
  return LawShiftLogSlope(given_, temperatureC_, pressure, MeltParameter::None);
}

double Melt::PressureShiftParameterSlope(double pressure) const {
  if (!pressureDependent() || seeded_ == MeltParameter::None) return 0.0;
  const double lnAt = LawShiftLogSlope(given_, temperatureC_, pressure, seeded_);
  const double lnAt0 = LawShiftLogSlope(given_, temperatureC_, 0.0, seeded_);
  // s is a ratio of two shifts, so its logarithmic slope is the difference of theirs, and
  // multiplying by s turns that into ds/dparameter.
  return Finite(PressureShift(pressure) * (lnAt - lnAt0));
}

std::shared_ptr<const Melt> Melt::Seeded(MeltParameter parameter) const {
  // The copy shares the table, so seeding costs no rebuild, and this melt stays unchanged for
  // others that hold it.
  auto seeded = std::make_shared<Melt>(*this);
  seeded->seeded_ = parameter;
  return seeded;
}

// Cross and Carreau-Yasuda: stress scale lambda / eta0 and rate scale lambda
// aT; the power law: its own units, rate scale aT.
// Cross-WLF: stress scale 1 / tau*, rate scale (D1 / tau*) aT.
Melt::ScaleSlopes Melt::ScaleSlopesOf() const {
  const double lnShift = LawShiftLogSlope(given_, temperatureC_, 0.0, seeded_);
  if (law_.kind == LawKind::PowerLaw) return {0.0, lnShift};
  if (given_.kind == LawKind::CrossWlf) {
    // Eta0 and lambda of the Cross law both grow with D1, so it cancels from the stress scale and
    // stays in the rate scale. TauStar divides both scales.
    if (seeded_ == MeltParameter::D1) return {0.0, 1.0 / given_.d1};
    if (seeded_ == MeltParameter::TauStar) return {-1.0 / given_.tauStar, -1.0 / given_.tauStar};
    return {0.0, lnShift};
  }
  if (seeded_ == MeltParameter::Eta0) return {-1.0 / law_.eta0, 0.0};
  if (seeded_ == MeltParameter::Lambda) return {1.0 / law_.lambda, 1.0 / law_.lambda};
  return {0.0, lnShift};
}

std::pair<double, double> Melt::ShapeSlopes(double u, double stress) const {
  using P = MeltParameter;
  (void)stress;
  const auto scaled = [](std::pair<double, double> slopes, double factor) {
    return std::pair<double, double>{slopes.first * factor, slopes.second * factor};
  };
  if (law_.kind == LawKind::PowerLaw) {
    if (seeded_ != P::K && seeded_ != P::N && seeded_ != P::EtaMax) return {0.0, 0.0};
    return PowerLawShapeSlopes(law_, u, seeded_);
  }
  switch (seeded_) {
    case P::N:
      return table_->ShapeLogSlopes(u, MeltTable::kIndex);
    case P::A:
      return table_->ShapeLogSlopes(u, MeltTable::kExponent);
    case P::EtaInf:  // eta_inf / eta0
      return scaled(table_->ShapeLogSlopes(u, MeltTable::kViscosityRatio), 1.0 / law_.eta0);
    case P::Eta0:
      // Eta0 also changes the shape, through the ratio etaInf / eta0, whose derivative is -etaInf
      // / eta0^2: for 10 and 1000 it is -1e-5. Its effect on the scales is counted in
      // ScaleSlopesOf.
      if (law_.kind != LawKind::CarreauYasuda || law_.etaInf == 0.0) return {0.0, 0.0};
      return scaled(table_->ShapeLogSlopes(u, MeltTable::kViscosityRatio), -law_.etaInf / (law_.eta0 * law_.eta0));
    default:
      return {0.0, 0.0};
  }
}

// f = F(tau lambda / eta0) / (lambda aT): d ln f = (d ln F / d ln tau) d ln(stress scale) + d ln I - d ln(rate scale),
// with d ln F / d ln tau = 2 (gamma / f - 1) in reduced units.
double Melt::SlotRateParameterSlope(double stress) const {
  // At zero stress the rate is zero whatever the parameter, so the slope is zero too.
  if (seeded_ == MeltParameter::None || !(stress > 0.0)) return 0.0;
  const ScaleSlopes scale = ScaleSlopesOf();
  if (law_.kind == LawKind::PowerLaw) {
    const PowerLawRelations relations(law_);
    const double f = relations.Slot(stress).first / aT_;
    const double lnI = ShapeSlopes(std::log(relations.ShearRate(stress)), stress).first;
    // No stress scale term here: the power law works in its own units, so ScaleSlopesOf gives zero
    // for it.
    return Finite(f * (lnI - scale.rate));
  }
  const MeltTable::Found p = table_->Find(MeltTable::kByStress, std::log(stress * scales_.stress), true);
  const double f = std::exp(p.value) / scales_.rate;
  const double lnI = ShapeSlopes(p.u, stress).first;
  // p.u - p.value is ln(gamma / f), in which the rate scale cancels. In the Newtonian range gamma
  // / f = 1.5, so the stress factor is 1 and Eta0 yields -f / eta0, as f = 2 tau / (3 eta0)
  // requires.
  return Finite(f * (2.0 * (std::exp(p.u - p.value) - 1.0) * scale.stress + lnI - scale.rate));
}

// G(tau_w lambda / eta0) = lambda aT Gamma at fixed Gamma: d ln tau_w = (d ln(rate scale) - d ln J) / (d ln G / d ln
// tau)
// - d ln(stress scale), with d ln G / d ln tau = 4 gamma / G - 3.
double Melt::CavityStressParameterSlope(double Gamma) const {
  if (seeded_ == MeltParameter::None || !(Gamma > 0.0)) return 0.0;
  const ScaleSlopes scale = ScaleSlopesOf();
  if (law_.kind == LawKind::PowerLaw) {
    const PowerLawRelations relations(law_);
    // G and gamma are both at the reference temperature, so aT cancels from their ratio below.
    const double G = Gamma * aT_;
    const double tau = relations.Inverse(G, 2);
    const double gamma = relations.ShearRate(tau);
    const double lnJ = ShapeSlopes(std::log(gamma), tau).second;
    return Finite(tau * (scale.rate - lnJ) / (4.0 * gamma / G - 3.0));
  }
  const double g = std::log(Gamma * scales_.rate);
  const MeltTable::Found p = table_->Find(MeltTable::kByCavityRate, g, true);
  const double tau = std::exp(p.value) / scales_.stress;
  const double lnJ = ShapeSlopes(p.u, tau).second;
  // In the Newtonian range the divisor is 4 - 3 = 1, and Eta0, through its stress scale slope of
  // -1 / eta0, yields tau / eta0, as tau = eta Gamma requires.
  return Finite(tau * ((scale.rate - lnJ) / (4.0 * std::exp(p.u - g) - 3.0) - scale.stress));
}

double Melt::RestViscosityParameterSlope() const {
  using P = MeltParameter;
  if (seeded_ == P::None) return 0.0;
  // The part that comes through aT. The cases below add the part from the law's own viscosity at
  // rest and must follow the constructor's choices.
  double slope = restViscosity_ * LawShiftLogSlope(given_, temperatureC_, 0.0, seeded_);
  if (given_.kind == LawKind::CrossWlf) {
    if (seeded_ == P::D1) slope += restViscosity_ / given_.d1;
    return Finite(slope);
  }
  switch (law_.kind) {
    case LawKind::Cross:
      if (seeded_ == P::Eta0 && law_.n <= 1.0) slope += aT_ * (law_.n < 1.0 ? 1.0 : 0.5);
      break;
    case LawKind::CarreauYasuda:
      if (seeded_ == P::Eta0) slope += aT_;
      break;
    case LawKind::PowerLaw: {
      if (law_.n > 1.0) break;
      // For n = 1 this mirrors the constructor's minimum: with K = 5000 and etaMax = 3000 the
      // bound decides, so EtaMax has the slope aT and K has none.
      const bool byMax = law_.etaMax > 0.0 && (law_.n < 1.0 || law_.etaMax < law_.K);
      if (seeded_ == (byMax ? P::EtaMax : P::K)) slope += aT_;
      break;
    }
    case LawKind::PowerLawPlateau:
    case LawKind::CrossWlf:
      break;
  }
  return Finite(slope);
}

void SetMelt(DieInput& input, const MeltLaw& law, double temperatureC, std::shared_ptr<const MeltTable> table) {
  // Built before the input is touched, so a shift factor that cannot be evaluated throws and
  // leaves the input as it was.
  auto melt = std::make_shared<const Melt>(law, temperatureC, std::move(table));
  if (law.kind == LawKind::PowerLawPlateau) {
    // tau(gamma, T) = tau_ref(aT gamma): K becomes aT^n K, GammaCr becomes GammaCr / aT.
    input.Eta0 = law.plateauEta0;
    input.Gamma0 = law.plateauGamma0;
    input.PowerN = law.plateauN;
    input.GammaCr = law.plateauGammaCr;
    if (law.shift.kind != ShiftKind::None) {
      const Real aT = melt->shiftFactor();
      // With aT = 4 and n = 0.5, Eta0 doubles and GammaCr falls to a quarter. PowerN must already
      // be the law's, hence the assignments above.
      input.Eta0 = input.Eta0 * Power(aT, input.PowerN);
      input.GammaCr = input.GammaCr / aT;
    }
    // Derived from the parameters just written, so it has to follow the shift.
    input.EtaCr = PlateauViscosity(input);
  }
  // The plateau law's melt is stored too, but GeneralMelt returns null for it, which keeps the
  // die's own formulas in use.
  input.melt = std::move(melt);
}

}  // namespace tarnivel
