// Shear rates and viscosities of the cavities (rule C) and slots (rule S).
//
// The melt is a power-law fluid with consistency K = Eta0 / Gamma0^(n - 1); in
// the cavities it has a Newtonian plateau EtaCr below the apparent shear rate
// GammaAppCr, in the slots it follows the power law at every shear rate.
#include "MiscCalcUnit.h"

namespace tarnivel {

namespace {

// The columns of one die zone, so that both zones run through the same rules.
struct Zone {
  const Column& Q;
  Column& DelQ;
  const Column& A;
  const Column& Dh;
  const Column& H;
  Column& APP_SR_C;
  Column& APP_VIS_C;
  Column& SR_S;
  Column& VIS_S;
  Column& N_S;
  double Lambda;
};

Zone Zone1(ModelState& s) {
  StationTable& t = s.table;
  return {t.Q1, t.DelQ1, t.A1, t.Dh1, t.H1, t.APP_SR_C1, t.APP_VIS_C1, t.SR_S1, t.VIS_S1, t.N_S1, s.input.Lambda1};
}

Zone Zone2(ModelState& s) {
  StationTable& t = s.table;
  return {t.Q2, t.DelQ2, t.A2, t.Dh2, t.H2, t.APP_SR_C2, t.APP_VIS_C2, t.SR_S2, t.VIS_S2, t.N_S2, s.input.Lambda2};
}

Real Consistency(const DieInput& in) {  // K, Pa.s^n
  return Real(in.Eta0) / Power(in.Gamma0, Real(in.PowerN) - 1.0);
}

// R = ((3n + 1) / (4n))^n, the Rabinowitsch factor of the apparent viscosity.
Real ShapeFactorR(Real n) {
  const Real numerator = Real(3.0) * n + 1.0;
  const Real denominator = Real(4.0) * n;
  return Power(numerator / denominator, n);
}

// Rule C: apparent wall shear rate of the cavity, then plateau or power law.
void CavityRule(const DieInput& in, const RunConstants& run, Zone& z, int i) {
  const Real n = in.PowerN;
  z.APP_SR_C[i] = Abs(Real(z.Q[i]) * z.Lambda / (Real(2.0) * z.A[i] * z.Dh[i])).v;
  if (z.APP_SR_C[i] > run.GammaAppCr) {
    z.APP_VIS_C[i] = (Consistency(in) * Power(z.APP_SR_C[i], n - 1.0) * ShapeFactorR(n)).v;
  } else {
    z.APP_VIS_C[i] = in.EtaCr;
  }
}

// Rule S: power-law wall shear rate of a slit of gap H carrying DelQ / DelX per
// unit width, and the power-law viscosity there (no plateau in the slots).
enum class Pass { Initial, Update };

void SlotRule(const DieInput& in, const RunConstants& run, Zone& z, int i, Pass pass) {
  const Real n = in.PowerN;
  z.N_S[i] = in.PowerN;
  const Real m = z.N_S[i];
  const Real gapSquared = Real(z.H[i]) * z.H[i];
  if (pass == Pass::Initial) {
    z.SR_S[i] = Abs((Real(2.0) * m + 1.0) / m * 2.0 * (Real(z.DelQ[i]) / run.DelX) / gapSquared).v;
  } else {
    z.SR_S[i] = ((Real(2.0) * m + 1.0) / m * (Real(2.0) * z.DelQ[i] / run.DelX) / gapSquared).v;
    z.SR_S[i] = Abs(z.SR_S[i]).v;
  }
  z.VIS_S[i] = (Consistency(in) * Power(z.SR_S[i], n - 1.0)).v;
}

}  // namespace

RunConstants ComputeRunConstants(const DieInput& in) {
  RunConstants run;
  run.DelX = (Real(in.W) / 100.0).v;
  // The apparent shear rate at which the power-law apparent viscosity of a
  // cavity equals EtaCr: (EtaCr / (K R))^(1 / (n - 1)).
  const Real n = in.PowerN;
  const Real R = ShapeFactorR(n);
  const Real a = Real(in.Eta0) * R;
  const Real b = a / Power(in.Gamma0, n - 1.0);
  const Real c = Real(in.EtaCr) / b;
  const Real e = Real(1.0) / (n - 1.0);
  run.GammaAppCr = Power(c, e).v;
  return run;
}

void InitialPass(ModelState& state, const RunConstants& run) {
  const DieInput& in = state.input;
  StationTable& t = state.table;
  Zone zone1 = Zone1(state);
  Zone zone2 = Zone2(state);
  for (int i = 1; i <= kIntervals; ++i) {
    t.Q1[i] = (Real(in.Qin) - Real(in.Qin) / 100.0 * Real(i - 1)).v;
    t.DelQ1[i] = (Real(in.Qin) / 100.0).v;
    CavityRule(in, run, zone1, i);
    SlotRule(in, run, zone1, i, Pass::Initial);
    t.Q2[i] = 0.0;
    t.DelQ2[i] = t.DelQ1[i];
    CavityRule(in, run, zone2, i);
    SlotRule(in, run, zone2, i, Pass::Initial);
  }
}

void UpdatePass(ModelState& state, const RunConstants& run) {
  const DieInput& in = state.input;
  StationTable& t = state.table;
  Zone zone1 = Zone1(state);
  Zone zone2 = Zone2(state);
  for (int i = 1; i <= kIntervals; ++i) {
    if (i < kIntervals) {
      t.DelQ1[i] = (Real(t.Q1[i]) - t.Q1[i + 1]).v;
      t.DelQ2[i] = (Real(t.DelQ1[i]) + t.Q2[i] - t.Q2[i + 1]).v;
    } else {
      // Both cavities are closed at the far end: the last interval takes all
      // the flow still in each cavity at station 100.
      t.DelQ1[i] = t.Q1[i];
      t.DelQ2[i] = (Real(t.DelQ1[i]) + t.Q2[i]).v;
    }
    CavityRule(in, run, zone1, i);
    SlotRule(in, run, zone1, i, Pass::Update);
    CavityRule(in, run, zone2, i);
    SlotRule(in, run, zone2, i, Pass::Update);
  }
}

}  // namespace tarnivel
