#include "solver/Sensitivity.h"

#include <cmath>

#include "solver/BandedLinearSystem.h"
#include "solver/Dual.h"
#include "solver/FieldTexts.h"
#include "solver/FlowDerivatives.h"
#include "solver/Geometry.h"
#include "solver/NewtonSystem.h"
#include "solver/PostProcess.h"
#include "solver/Rheology.h"

namespace tarnivel {

namespace {

using precise::kComponents;
using precise::kUnknowns;
using D = ParameterDual;
using DualColumn = std::array<D, kStations + 1>;

// The geometry columns the formulas read, with their derivatives.
struct DualGeometry {
  DualColumn X, A1, L1, Pe1, Dh1, H1, A2, L2, Pe2, Dh2, H2;
};

// The die with every input-side value a parameter dual: what the Newton
// system's formulas read of a Die (input(), table(), run), so that they run
// on it unchanged.
struct ParameterDie {
  BasicDieInput<D> in;
  BasicRunConstants<D> run;
  DualGeometry geometry;

  const BasicDieInput<D>& input() const { return in; }
  const DualGeometry& table() const { return geometry; }
};

// A material's parameter in the die's input: a general law's through its
// relations; the plateau law's through parameters 16-19, which SetMelt made
// Eta0 aT^PowerN, Gamma0, PowerN and GammaCr / aT of the file's numbers.
void SeedMelt(const DieInput& input, MeltParameter parameter, BasicDieInput<D>& in) {
  const Melt& melt = *input.melt;
  if (melt.general()) {
    in.melt = melt.Seeded(parameter);
    return;
  }
  const MeltLaw& law = melt.law();
  const double lnShift = ShiftLogSlope(law.shift, melt.temperatureC(), parameter);
  const double lnAT = std::log(melt.shiftFactor());
  using P = MeltParameter;
  switch (parameter) {
    case P::PlateauEta0:
      in.Eta0.d[0] = input.Eta0.v / law.plateauEta0;
      break;
    case P::PlateauGamma0:
      in.Gamma0.d[0] = 1.0;
      break;
    case P::PlateauPowerN:
      in.PowerN.d[0] = 1.0;
      in.Eta0.d[0] = input.Eta0.v * lnAT;
      break;
    case P::PlateauGammaCr:
      in.GammaCr.d[0] = input.GammaCr.v / law.plateauGammaCr;
      break;
    default:  // the shift's parameters and the temperature, through aT
      in.Eta0.d[0] = input.Eta0.v * input.PowerN.v * lnShift;
      in.GammaCr.d[0] = -input.GammaCr.v * lnShift;
      break;
  }
}

// The die with `seeded` as the variable: the parameters, then EtaCr and Theta
// derived from them, the run's constants and the geometry, each by its own
// formula, so that the values are those of the solved die to the last bit.
ParameterDie SeededDie(const DieInput& input, const SensitivityParameter& seeded) {
  ParameterDie die;
  for (int k = 0; k < kParameterCount; ++k) {
    const Real value = input.*kParameters[k].member;
    die.in.*kParameterMembers<D>[k] =
        seeded.kind == SensitivityParameter::Kind::Die && seeded.index == k ? D::Variable(value, 0) : D(value);
  }
  die.in.melt = input.melt;
  if (seeded.kind == SensitivityParameter::Kind::Melt) SeedMelt(input, seeded.melt, die.in);
  die.in.EtaCr = PlateauViscosity(die.in);
  die.in.Theta = CavityInclination(die.in);
  die.run = ComputeRunConstants(die.in);
  DualGeometry& g = die.geometry;
  for (int i = 1; i <= kIntervals; ++i) {
    BasicIntervalGeometry<D&> interval{g.X[i],  g.A1[i], g.L1[i],  g.Pe1[i], g.Dh1[i], g.H1[i],
                                       g.A2[i], g.L2[i], g.Pe2[i], g.Dh2[i], g.H2[i]};
    IntervalGeometry(die.in, i, interval);
  }
  return die;
}

// dR/dtheta in the Newton system's scaled rows: each interval's step from its
// station, held, with the parameter's derivative carried through the
// coefficients and the step.  The inlet flow Q1[1] is Qin itself.
std::vector<double> ResidualDerivative(const precise::Die& die, const precise::Profile& p, const ParameterDie& seeded) {
  std::vector<double> dR(kUnknowns, 0.0);
  BasicFlowTerms<D> terms(seeded.input());
  for (int i = 1; i <= kIntervals; ++i) {
    BasicStateVector<D> y{};
    for (int c = 0; c < kComponents; ++c) y[c + 1] = D(p[c][i]);
    if (i == 1) y[1] = seeded.in.Qin;
    precise::StepInterval(seeded, i, precise::IntervalContext<D>(seeded, i, y[1], y[3]), terms, y);
    for (int c = 0; c < kComponents; ++c) dR[precise::EquationIndex(i, c)] = y[c + 1].d[0] / die.scale[c].v;
  }
  // The far-end rows, Q1[101] = Q2[101] = 0, do not depend on any parameter.
  return dR;
}

// U and its derivative from the flows and their derivatives, through the
// update pass's leak flows and the post-processing's evenness.
D UniformityWithDerivative(const precise::Profile& p, const std::vector<double>& dx, const precise::Die& die,
                           const D& inletFlow) {
  DualColumn Q1{};
  DualColumn Q2{};
  for (int s = 1; s <= kStations; ++s) {
    Q1[s] = D(p[0][s]);
    Q2[s] = D(p[2][s]);
    const int q1 = precise::UnknownIndex(s, 0);
    const int q2 = precise::UnknownIndex(s, 2);
    if (q1 >= 0) Q1[s].d[0] = dx[q1] * die.scale[0].v;
    if (q2 >= 0) Q2[s].d[0] = dx[q2] * die.scale[2].v;
  }
  Q1[1] = inletFlow;
  DualColumn DelQ1{};
  DualColumn DelQ2{};
  for (int i = 1; i <= kIntervals; ++i) IntervalLeaks<D>(Q1, Q2, i, DelQ1[i], DelQ2[i]);
  D rms = 0.0;
  D uniformity = 0.0;
  ExitEvenness<D>(DelQ2, rms, uniformity);
  return uniformity;
}

double Elasticity(double value, double base, double derivative) {
  return value == 0.0 ? 0.0 : value / base * derivative;
}

}  // namespace

namespace {

// Parameters 16-19: the melt's, when a material gives it.
bool IsMeltParameter(int k) {
  const auto member = kParameters[k].member;
  return member == &DieInput::Eta0 || member == &DieInput::Gamma0 || member == &DieInput::PowerN ||
         member == &DieInput::GammaCr;
}

}  // namespace

std::vector<SensitivityParameter> SensitivityParameters(const ModelState& state) {
  const Melt* material = state.input.melt.get();
  std::vector<SensitivityParameter> all;
  all.reserve(kParameterCount);
  for (int k = 0; k < kParameterCount; ++k) {
    if (!material || !IsMeltParameter(k)) all.push_back(SensitivityParameter::OfDie(k));
  }
  if (material) {
    for (MeltParameter p : MeltParameters(material->law())) all.push_back(SensitivityParameter::OfMelt(p));
  }
  return all;
}

std::string SensitivityParameterName(const SensitivityParameter& parameter) {
  if (parameter.kind == SensitivityParameter::Kind::Melt) return std::string(MeltParameterName(parameter.melt));
  return std::string(kParameters[parameter.index].name);
}

double SensitivityParameterValue(const ModelState& state, const SensitivityParameter& parameter) {
  if (parameter.kind == SensitivityParameter::Kind::Melt) {
    const Melt& melt = *state.input.melt;
    return MeltParameterValue(melt.law(), melt.temperatureC(), parameter.melt);
  }
  return (state.input.*kParameters[parameter.index].member).v;
}

std::optional<Sensitivities> DieSensitivities(const ModelState& solved,
                                              const std::vector<SensitivityParameter>& parameters) {
  // A die body's gaps are not yet carried through the parameter duals: no
  // figures rather than those of the rigid die.
  if (solved.input.dieBody) return std::nullopt;
  const precise::Die die = precise::PreparedFrom(solved);
  const precise::Profile p = precise::ProfileOf(solved.table);
  std::vector<double> r(kUnknowns);
  BandedLinearSystem J(kUnknowns, precise::kBelow, precise::kAbove);
  precise::StepDerivatives B{};
  if (!precise::Evaluates([&] { precise::ResidualAndJacobian(die, p, r, J, B); }) || !J.Factor()) return std::nullopt;

  Sensitivities out;
  out.uniformity = solved.Uniformity.v;
  out.entrancePressurePa = solved.table.P1[1].v;
  for (const SensitivityParameter& parameter : parameters) {
    ParameterSensitivity s;
    s.parameter = parameter;
    s.name = SensitivityParameterName(parameter);
    s.value = SensitivityParameterValue(solved, parameter);
    bool finite = precise::Evaluates([&] {
      const ParameterDie seeded = SeededDie(solved.input, parameter);
      std::vector<double> dx = ResidualDerivative(die, p, seeded);
      for (double& entry : dx) entry = -entry;
      J.Solve(dx);
      s.dP1 = dx[precise::UnknownIndex(1, 1)] * die.scale[1].v;
      s.dU = UniformityWithDerivative(p, dx, die, seeded.in.Qin).d[0];
    });
    finite = finite && std::isfinite(s.dU) && std::isfinite(s.dP1);
    if (!finite) return std::nullopt;
    s.elasticityU = Elasticity(s.value, out.uniformity, s.dU);
    s.elasticityP1 = Elasticity(s.value, out.entrancePressurePa, s.dP1);
    out.parameters.push_back(std::move(s));
  }
  return out;
}

}  // namespace tarnivel
