// Shear rates and viscosities of the cavities (rule C) and slots (rule S).
#include "Rheology.h"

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
  Real Lambda;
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
  return in.Eta0 / Power(in.Gamma0, in.PowerN - 1.0);
}

// R = ((3n + 1) / (4n))^n, the Rabinowitsch factor of the apparent viscosity.
Real ShapeFactorR(Real n) {
  const Real numerator = 3.0 * n + 1.0;
  const Real denominator = 4.0 * n;
  return Power(numerator / denominator, n);
}

void CavityRule(const DieInput& in, const RunConstants& run, Zone& z, int i) {
  z.APP_SR_C[i] = CavityShearRate(z.Q[i], z.Lambda, z.A[i], z.Dh[i]);
  z.APP_VIS_C[i] = CavityViscosity(in, run, z.APP_SR_C[i]);
}

void SlotRule(const DieInput& in, const RunConstants& run, Zone& z, int i, Pass pass) {
  z.N_S[i] = in.PowerN;
  z.SR_S[i] = SlotShearRate(z.DelQ[i], run, z.H[i], z.N_S[i], pass);
  z.VIS_S[i] = SlotViscosity(in, z.SR_S[i]);
}

}  // namespace

template <Scalar S>
S CavityShearRate(S Q, Real lambda, S A, S Dh) {
  return Abs(Q * lambda / (2.0 * A * Dh));
}

template <Scalar S>
S CavityViscosity(const DieInput& in, const RunConstants& run, S shearRate) {
  if (shearRate > run.GammaAppCr) return Consistency(in) * Power(shearRate, in.PowerN - 1.0) * ShapeFactorR(in.PowerN);
  return S(in.EtaCr);
}

// The two passes compute the same shear rate (2n + 1) / n * 2 DelQ / DelX / H^2
// in two orders of operations: the initial pass multiplies (2n + 1) / n by 2
// and then by the flow per unit width DelQ / DelX; the update pass multiplies
// (2n + 1) / n by (2 DelQ) / DelX.  The two orders can round differently in
// the last bit; the shooting iteration amplifies such differences, and the
// printed results were made with exactly these two orders, so a single shared
// order would change printed figures.  Both stay as they are.
template <Scalar S>
S SlotShearRate(S DelQ, const RunConstants& run, S H, S n, Pass pass) {
  const S gapSquared = H * H;
  if (pass == Pass::Initial) return Abs((2.0 * n + 1.0) / n * 2.0 * (DelQ / run.DelX) / gapSquared);
  const S signedRate = (2.0 * n + 1.0) / n * (2.0 * DelQ / run.DelX) / gapSquared;
  return Abs(signedRate);
}

template <Scalar S>
S SlotViscosity(const DieInput& in, S shearRate) {
  return Consistency(in) * Power(shearRate, in.PowerN - 1.0);
}

template Real CavityShearRate<Real>(Real, Real, Real, Real);
template Real CavityViscosity<Real>(const DieInput&, const RunConstants&, Real);
template Real SlotShearRate<Real>(Real, const RunConstants&, Real, Real, Pass);
template Real SlotViscosity<Real>(const DieInput&, Real);

RunConstants ComputeRunConstants(const DieInput& in) {
  RunConstants run;
  run.DelX = in.W / 100.0;
  // The apparent shear rate at which the power-law apparent viscosity of a
  // cavity equals EtaCr: (EtaCr / (K R))^(1 / (n - 1)).
  const Real n = in.PowerN;
  const Real R = ShapeFactorR(n);
  const Real a = in.Eta0 * R;
  const Real b = a / Power(in.Gamma0, n - 1.0);
  const Real c = in.EtaCr / b;
  const Real e = 1.0 / (n - 1.0);
  run.GammaAppCr = Power(c, e);
  return run;
}

void InitialPass(ModelState& state, const RunConstants& run) {
  const DieInput& in = state.input;
  StationTable& t = state.table;
  Zone zone1 = Zone1(state);
  Zone zone2 = Zone2(state);
  for (int i = 1; i <= kIntervals; ++i) {
    t.Q1[i] = in.Qin - in.Qin / 100.0 * (i - 1);
    t.DelQ1[i] = in.Qin / 100.0;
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
      t.DelQ1[i] = t.Q1[i] - t.Q1[i + 1];
      t.DelQ2[i] = t.DelQ1[i] + t.Q2[i] - t.Q2[i + 1];
    } else {
      // Both cavities are closed at the far end: the last interval takes all
      // the flow still in each cavity at station 100.
      t.DelQ1[i] = t.Q1[i];
      t.DelQ2[i] = t.DelQ1[i] + t.Q2[i];
    }
    CavityRule(in, run, zone1, i);
    SlotRule(in, run, zone1, i, Pass::Update);
    CavityRule(in, run, zone2, i);
    SlotRule(in, run, zone2, i, Pass::Update);
  }
}

}  // namespace tarnivel
