// Shear rates and viscosities of the cavities (rule C) and slots (rule S).
#include "solver/Rheology.h"

#include <array>
#include <stdexcept>
#include <type_traits>

#include "solver/DieBody.h"
#include "solver/Dual.h"
#include "solver/FastReal.h"
#include "solver/Melt.h"

namespace tarnivel {

namespace {

// The columns of one die zone, so that both zones run through the same rules.
// The rules write the columns of type Out: the table's own, or the FastReal
// columns of an unchecked pass (FastReal.h).
template <typename Out>
struct BasicZone {
  const Column& Q;
  Out& DelQ;
  const Column& A;
  const Column& Dh;
  const Column& H;
  Out& APP_SR_C;
  Out& APP_VIS_C;
  Out& SR_S;
  Out& VIS_S;
  Out& N_S;
  Real Lambda;
  MeltCursor cavityCursor{};  // a general melt's: the shear rate changes little from one station to the next
};
using Zone = BasicZone<Column>;

Zone Zone1(ModelState& s) {
  StationTable& t = s.table;
  return {t.Q1, t.DelQ1, t.A1, t.Dh1, t.H1, t.APP_SR_C1, t.APP_VIS_C1, t.SR_S1, t.VIS_S1, t.N_S1, s.input.Lambda1};
}

Zone Zone2(ModelState& s) {
  StationTable& t = s.table;
  return {t.Q2, t.DelQ2, t.A2, t.Dh2, t.H2, t.APP_SR_C2, t.APP_VIS_C2, t.SR_S2, t.VIS_S2, t.N_S2, s.input.Lambda2};
}

template <typename T>
T Consistency(const BasicDieInput<T>& in) {  // K, Pa.s^n
  return in.Eta0 / Power(in.Gamma0, in.PowerN - 1.0);
}

// R = ((3n + 1) / (4n))^n, the Rabinowitsch factor of the apparent viscosity.
template <typename T>
T ShapeFactorR(T n) {
  const T numerator = 3.0 * n + 1.0;
  const T denominator = 4.0 * n;
  return Power(numerator / denominator, n);
}

// Rule C of the die's own law: the power law above GammaAppCr, the plateau
// EtaCr below.  K and R come from the run: K raises its fault at its first
// use, as computing it in place did; R was computed, without a fault, for
// GammaAppCr.
template <Scalar S>
S OwnCavityViscosity(const BasicDieInput<InputScalar<S>>& in, const BasicRunConstants<InputScalar<S>>& run,
                     S shearRate) {
  if (shearRate > run.GammaAppCr) return run.consistency() * Power(shearRate, in.PowerN - 1.0) * run.R;
  return S(in.EtaCr);
}

template <MeltScope kScope, typename Out>
void CavityRule(const DieInput& in, const RunConstants& run, BasicZone<Out>& z, int i) {
  using S = typename Out::value_type;
  z.APP_SR_C[i] = CavityShearRate<S>(z.Q[i], z.Lambda, z.A[i], z.Dh[i]);
  if constexpr (kScope == MeltScope::OwnLaw) {
    z.APP_VIS_C[i] = OwnCavityViscosity<S>(in, run, z.APP_SR_C[i]);
  } else {
    z.APP_VIS_C[i] = CavityViscosity<S>(in, run, z.APP_SR_C[i], &z.cavityCursor);
  }
}

// A general melt's slot wall for the leak per unit width DelQ / DelX: the
// relation q = (H/2)^2 f(tau_w) inverted.
template <typename Out>
void GeneralSlotRule(const Melt& melt, const RunConstants& run, BasicZone<Out>& z, int i) {
  using S = typename Out::value_type;
  const S q = Abs(z.DelQ[i] / S(run.DelX));
  const S halfGap = S(z.H[i]) / 2.0;
  const S rate = q / (halfGap * halfGap);
  const SlotWall wall = melt.SlotWallAt(rate.v);
  z.N_S[i] = S(wall.index);
  z.SR_S[i] = S(wall.shearRate);
  z.VIS_S[i] = S(wall.viscosity);
}

template <MeltScope kScope, typename Out>
void SlotRule(const DieInput& in, const RunConstants& run, BasicZone<Out>& z, int i, Pass pass) {
  using S = typename Out::value_type;
  if constexpr (kScope == MeltScope::Any) {
    if (run.melt) return;  // report columns only: GeneralSlotColumns fills them on the result
  }
  z.N_S[i] = in.PowerN;
  z.SR_S[i] = SlotShearRate<S>(z.DelQ[i], run, z.H[i], z.N_S[i], pass);
  z.VIS_S[i] = SlotViscosity<S>(in, run, z.SR_S[i]);
}

// The update pass on the zones' columns: the leak flows from the swept
// profile, then the rules.
template <MeltScope kScope, typename Out>
void UpdateZones(const DieInput& in, const RunConstants& run, BasicZone<Out>& z1, BasicZone<Out>& z2) {
  using S = typename Out::value_type;
  for (int i = 1; i <= kIntervals; ++i) {
    IntervalLeaks<S>(z1.Q, z2.Q, i, z1.DelQ[i], z2.DelQ[i]);
    CavityRule<kScope>(in, run, z1, i);
    SlotRule<kScope>(in, run, z1, i, Pass::Update);
    CavityRule<kScope>(in, run, z2, i);
    SlotRule<kScope>(in, run, z2, i, Pass::Update);
  }
}

// The columns an unchecked update pass writes, one set per zone.
struct FastZoneColumns {
  using FastColumn = std::array<FastReal, kStations + 1>;
  FastColumn DelQ, APP_SR_C, APP_VIS_C, SR_S, VIS_S, N_S;

  BasicZone<FastColumn> Of(const Zone& z) {
    return {z.Q, DelQ, z.A, z.Dh, z.H, APP_SR_C, APP_VIS_C, SR_S, VIS_S, N_S, z.Lambda};
  }
  void CommitTo(Zone& z) const {
    for (int i = 1; i <= kIntervals; ++i) {
      z.DelQ[i] = DelQ[i].v;
      z.APP_SR_C[i] = APP_SR_C[i].v;
      z.APP_VIS_C[i] = APP_VIS_C[i].v;
      z.SR_S[i] = SR_S[i].v;
      z.VIS_S[i] = VIS_S[i].v;
      z.N_S[i] = N_S[i].v;
    }
  }
};

// The update pass on FastReal into columns of its own, which reach the table
// only when no operation faulted.  False when one did: the table is then as
// it was, for the checked pass to run.  kScope as for UpdateZones.
template <MeltScope kScope>
[[gnu::flatten]] bool UncheckedUpdate(const DieInput& in, const RunConstants& run, Zone& zone1, Zone& zone2) {
  if constexpr (!FaultWatch::available) return false;
  FaultWatch watch;
  FastZoneColumns columns1;
  FastZoneColumns columns2;
  try {
    auto fast1 = columns1.Of(zone1);
    auto fast2 = columns2.Of(zone2);
    UpdateZones<kScope>(in, run, fast1, fast2);
  } catch (const FloatingPointFault&) {
    return false;
  }
  if (watch.Raised()) return false;
  columns1.CommitTo(zone1);
  columns2.CommitTo(zone2);
  return true;
}

}  // namespace

template <Scalar S>
S CavityShearRate(S Q, InputScalar<S> lambda, S A, S Dh) {
  return Abs(Q * lambda / (2.0 * A * Dh));
}

template <Scalar S>
S CavityViscosity(const BasicDieInput<InputScalar<S>>& in, const BasicRunConstants<InputScalar<S>>& run, S shearRate,
                  MeltCursor* cursor) {
  if constexpr (std::is_same_v<InputScalar<S>, Real> || std::is_same_v<S, ParameterDual>) {
    if (run.melt) return MeltCavityViscosity(*run.melt, shearRate, cursor);
  }
  return OwnCavityViscosity(in, run, shearRate);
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

namespace {

template <Scalar S, typename K>
S PowerLawViscosity(const DieInput& in, const K& consistency, S shearRate) {
  return consistency() * Power(shearRate, in.PowerN - 1.0);
}

}  // namespace

template <Scalar S>
S SlotViscosity(const DieInput& in, const RunConstants& run, S shearRate) {
  return PowerLawViscosity(in, run.consistency, shearRate);
}

template <Scalar S>
S SlotViscosity(const DieInput& in, S shearRate) {
  return PowerLawViscosity(
      in, [&in] { return Consistency(in); }, shearRate);
}

template Real CavityShearRate<Real>(Real, Real, Real, Real);
template Real CavityViscosity<Real>(const DieInput&, const RunConstants&, Real, MeltCursor*);
template StationDual CavityShearRate<StationDual>(StationDual, Real, StationDual, StationDual);
template StationDual CavityViscosity<StationDual>(const DieInput&, const RunConstants&, StationDual, MeltCursor*);
template ParameterDual CavityShearRate<ParameterDual>(ParameterDual, ParameterDual, ParameterDual, ParameterDual);
template ParameterDual CavityViscosity<ParameterDual>(const BasicDieInput<ParameterDual>&,
                                                      const BasicRunConstants<ParameterDual>&, ParameterDual,
                                                      MeltCursor*);
template FastReal CavityShearRate<FastReal>(FastReal, Real, FastReal, FastReal);
template FastReal CavityViscosity<FastReal>(const DieInput&, const RunConstants&, FastReal, MeltCursor*);
template GapDual CavityShearRate<GapDual>(GapDual, Real, GapDual, GapDual);
template GapDual CavityViscosity<GapDual>(const DieInput&, const RunConstants&, GapDual, MeltCursor*);
template FastGapDual CavityShearRate<FastGapDual>(FastGapDual, Real, FastGapDual, FastGapDual);
template FastGapDual CavityViscosity<FastGapDual>(const DieInput&, const RunConstants&, FastGapDual, MeltCursor*);
template FastStationDual CavityShearRate<FastStationDual>(FastStationDual, Real, FastStationDual, FastStationDual);
template FastStationDual CavityViscosity<FastStationDual>(const DieInput&, const RunConstants&, FastStationDual,
                                                          MeltCursor*);
template Real SlotShearRate<Real>(Real, const RunConstants&, Real, Real, Pass);
template Real SlotViscosity<Real>(const DieInput&, const RunConstants&, Real);
template Real SlotViscosity<Real>(const DieInput&, Real);

namespace {
double ValueOf(Real x) { return x.v; }
double ValueOf(const ParameterDual& x) { return x.v.v; }
}  // namespace

template <typename T>
BasicRunConstants<T> ComputeRunConstants(const BasicDieInput<T>& in) {
  BasicRunConstants<T> run;
  run.DelX = in.W / kIntervals;
  run.melt = GeneralMelt(in);
  if (in.dieBody) run.body = BodyAtStations(in.dieBody, ValueOf(in.W), ValueOf(in.H1), ValueOf(in.H2));
  if (run.melt) return run;
  // The apparent shear rate at which the power-law apparent viscosity of a
  // cavity equals EtaCr: (EtaCr / (K R))^(1 / (n - 1)).
  const T n = in.PowerN;
  const T R = ShapeFactorR(n);
  run.R = R;
  run.consistency = Hoisted<T>::Of([&in] { return Consistency(in); });
  const T a = in.Eta0 * R;
  const T b = a / Power(in.Gamma0, n - 1.0);
  const T c = in.EtaCr / b;
  const T e = 1.0 / (n - 1.0);
  run.GammaAppCr = Power(c, e);
  return run;
}

template RunConstants ComputeRunConstants<Real>(const DieInput&);
template BasicRunConstants<ParameterDual> ComputeRunConstants<ParameterDual>(const BasicDieInput<ParameterDual>&);

namespace {

template <MeltScope kScope>
void InitialZones(ModelState& state, const RunConstants& run) {
  const DieInput& in = state.input;
  StationTable& t = state.table;
  Zone zone1 = Zone1(state);
  Zone zone2 = Zone2(state);
  for (int i = 1; i <= kIntervals; ++i) {
    t.Q1[i] = in.Qin - in.Qin / kIntervals * (i - 1);
    t.DelQ1[i] = in.Qin / kIntervals;
    CavityRule<kScope>(in, run, zone1, i);
    SlotRule<kScope>(in, run, zone1, i, Pass::Initial);
    t.Q2[i] = 0.0;
    t.DelQ2[i] = t.DelQ1[i];
    CavityRule<kScope>(in, run, zone2, i);
    SlotRule<kScope>(in, run, zone2, i, Pass::Initial);
  }
}

template <MeltScope kScope>
void UpdateAll(ModelState& state, const RunConstants& run) {
  const DieInput& in = state.input;
  Zone zone1 = Zone1(state);
  Zone zone2 = Zone2(state);
  if (!UncheckedUpdate<kScope>(in, run, zone1, zone2)) UpdateZones<kScope>(in, run, zone1, zone2);
}

}  // namespace

// The die's own law takes passes compiled without the general relations.
void InitialPass(ModelState& state, const RunConstants& run) {
  if (run.melt) {
    InitialZones<MeltScope::Any>(state, run);
  } else {
    InitialZones<MeltScope::OwnLaw>(state, run);
  }
}

void GeneralSlotColumns(ModelState& state, const RunConstants& run) {
  if (!run.melt) return;
  Zone zone1 = Zone1(state);
  Zone zone2 = Zone2(state);
  for (int i = 1; i <= kIntervals; ++i) {
    GeneralSlotRule(*run.melt, run, zone1, i);
    GeneralSlotRule(*run.melt, run, zone2, i);
  }
}

void UpdatePass(ModelState& state, const RunConstants& run) {
  if (run.body) LoadedGaps(*run.body, state.table);
  if (run.melt) {
    UpdateAll<MeltScope::Any>(state, run);
  } else {
    UpdateAll<MeltScope::OwnLaw>(state, run);
  }
}

}  // namespace tarnivel
