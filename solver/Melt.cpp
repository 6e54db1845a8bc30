// The general melt laws' slot and cavity relations (see Melt.h for the
// formulas and how their accuracy is reached).
#include "solver/Melt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

#include "solver/FieldTexts.h"

namespace tarnivel {

namespace {

// A relation's double value that must be finite to be used.
double Finite(double value) {
  if (std::isnan(value)) RaiseFault(FloatingPointFault::Kind::InvalidOperation);
  if (std::isinf(value)) RaiseFault(FloatingPointFault::Kind::Overflow);
  return value;
}

// Newton's method on s = ln tau for F(e^s) = target, with `relation(tau)`
// giving F and d ln F / d ln tau (both positive).  Quadratic convergence; it
// stops when the step no longer shrinks below a few roundings.
template <typename Relation>
double InvertInLogs(Relation&& relation, double target, double tau) {
  const double goal = std::log(target);
  double s = std::log(tau);
  for (int step = 0; step < 100; ++step) {
    const auto [value, logSlope] = relation(std::exp(s));
    const double delta = std::clamp((goal - std::log(value)) / logSlope, -20.0, 20.0);
    s += delta;
    if (std::abs(delta) <= 4.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(s))) break;
  }
  return Finite(std::exp(s));
}

// ------------------------------------------------------------ the power law
//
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

}  // namespace

// ------------------------------------------------ Cross and Carreau-Yasuda
//
// In reduced units (shear rate lambda gamma, stress tau lambda / eta0) the
// law has no scales left.  The table holds, at nodes u_k equally spaced in
// u = ln(lambda gamma), t = ln tau, L = ln f, g = ln Gamma and their
// derivatives along u:
//   dt/du = N,  dL/du = 2 N (e^(u - L) - 1),  dg/du = N (4 e^(u - g) - 3),
// so that any of t, L, g can serve as the interpolation variable for the
// others (all increase with u).
class MeltTable {
 public:
  explicit MeltTable(const MeltLaw& law);

  struct Point {
    double u, t, L, g;  // logarithms of the reduced shear rate, stress, slot rate, cavity rate
    double N;           // local index
  };
  // The exact point at reduced shear rate e^u.
  Point ExactAt(double u) const;

  enum Key { kByStress, kBySlotRate, kByCavityRate };
  double ReducedIndex(double u) const { return LawAt(u).second; }

  // What a relation needs at the value x of a key: the logarithm it gives
  // (by stress: L; by slot rate or cavity rate: t) and, when asked, u.  The
  // cubic Hermite interpolation as the build checks, with the slopes along the key computed once
  // and the cell found through buckets instead of a search.
  struct Found {
    double value;
    double u;
  };
  Found Find(Key key, double x, bool withU) const;

 private:
  struct Lookup {
    std::vector<double> x;
    std::vector<std::array<double, 4>> y;  // value, its slope along x, u, its slope along x
    double bucketStart = 0, bucketScale = 0;
    std::vector<int> bucket;  // per bucket: the last node at or below its start
  };
  void MakeLookup(Key key);
  Lookup lookups_[3];

  // tau and N at u (reduced).
  std::pair<double, double> LawAt(double u) const;
  // The integrands of I = int tau gamma dtau and J = int tau^2 gamma dtau over u.
  std::pair<double, double> Integrands(double u) const;
  std::pair<double, double> Integrate(double from, double to, int panels) const;
  Point PointFrom(double u, double I, double J) const;
  bool Build(double spacing);
  Point Interpolate(Key key, int k, double x) const;
  Point InvertExact(Key key, double x) const;

  static double KeyOf(const Point& p, Key key) { return key == kByStress ? p.t : key == kBySlotRate ? p.L : p.g; }

  MeltLaw law_;
  double u0_ = 0, spacing_ = 0;
  // Per node: the point, the derivatives of t, L, g along u, and I, J.
  std::vector<Point> nodes_;
  std::vector<std::array<double, 3>> slopes_;  // dt/du, dL/du, dg/du
  std::vector<std::array<double, 3>> keys_;    // t, L, g: what the lookups search
  std::vector<double> I_, J_;
};

namespace {

// Cubic Hermite on [x0, x0 + h] at x0 + s h, with values y and slopes m (dy/dx).
double Hermite(double s, double h, double y0, double m0, double y1, double m1) {
  const double r = 1.0 - s;
  return (1.0 + 2.0 * s) * r * r * y0 + s * r * r * h * m0 + s * s * (3.0 - 2.0 * s) * y1 - s * s * r * h * m1;
}

constexpr double kTableHalfRange = 35.0;  // in u: 30 decades of shear rate around 1 / lambda
constexpr double kTailLength = 40.0;      // below u the integrands fall at least as e^(3u): e^-120
constexpr double kCheckTolerance = 1e-11;
constexpr double kSmallestSpacing = 1.0 / 1024;

// Gauss-Legendre, 5 points on [-1, 1].
constexpr std::array<double, 5> kNodes{-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                       0.9061798459386640};
constexpr std::array<double, 5> kWeights{0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                                         0.2369268850561891};

}  // namespace

MeltTable::MeltTable(const MeltLaw& law) : law_(law) {
  // Reduced units: eta0 = lambda = 1.
  law_.etaInf = law.etaInf / law.eta0;
  law_.eta0 = 1.0;
  law_.lambda = 1.0;
  for (double spacing = 1.0 / 16; !Build(spacing); spacing /= 2) {
    if (spacing <= kSmallestSpacing) break;  // kept: the finest table, checked where it can be
  }
  for (Key key : {kByStress, kBySlotRate, kByCavityRate}) MakeLookup(key);
}

void MeltTable::MakeLookup(Key key) {
  Lookup& l = lookups_[key];
  const int valueIndex = key == kByStress ? 1 : 0;  // by stress: L (slopes_ column 1); otherwise t (column 0)
  const std::size_t count = nodes_.size();
  l.x.resize(count);
  l.y.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    const Point& p = nodes_[k];
    const double along = slopes_[k][key];  // dx/du
    const double value = valueIndex == 1 ? p.L : p.t;
    l.x[k] = keys_[k][key];
    l.y[k] = {value, slopes_[k][valueIndex] / along, p.u, 1.0 / along};
  }
  const std::size_t buckets = 2 * count;
  l.bucketStart = l.x.front();
  l.bucketScale = static_cast<double>(buckets) / (l.x.back() - l.x.front());
  l.bucket.resize(buckets);
  std::size_t k = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    const double start = l.bucketStart + static_cast<double>(b) / l.bucketScale;
    while (k + 2 < count && l.x[k + 1] <= start) ++k;
    l.bucket[b] = static_cast<int>(k);
  }
}

MeltTable::Found MeltTable::Find(Key key, double x, bool withU) const {
  const Lookup& l = lookups_[key];
  if (!(x >= l.x.front() && x <= l.x.back())) {
    const Point p = InvertExact(key, x);
    return {key == kByStress ? p.L : p.t, p.u};
  }
  const double position = (x - l.bucketStart) * l.bucketScale;
  std::size_t k = l.bucket[std::min(static_cast<std::size_t>(position), l.bucket.size() - 1)];
  while (k + 2 < l.x.size() && l.x[k + 1] <= x) ++k;
  const double h = l.x[k + 1] - l.x[k];
  const double s = (x - l.x[k]) / h;
  const auto& a = l.y[k];
  const auto& b = l.y[k + 1];
  Found found{Hermite(s, h, a[0], a[1], b[0], b[1]), 0.0};
  if (withU) found.u = Hermite(s, h, a[2], a[3], b[2], b[3]);
  return found;
}

std::pair<double, double> MeltTable::LawAt(double u) const {
  const double gamma = std::exp(u);
  if (law_.kind == LawKind::Cross) {
    const double x = std::pow(gamma, 1.0 - law_.n);
    const double eta = 1.0 / (1.0 + x);
    return {eta * gamma, 1.0 - (1.0 - law_.n) * (x / (1.0 + x))};
  }
  // Carreau-Yasuda: y / s written as 1 / (1 + 1 / y) so that y = inf gives 1.
  const double y = std::pow(gamma, law_.a);
  const double s = 1.0 + y;
  const double part = (1.0 - law_.etaInf) * std::pow(s, (law_.n - 1.0) / law_.a);
  const double eta = law_.etaInf + part;
  const double share = y > 1.0 ? 1.0 / (1.0 + 1.0 / y) : y / s;
  return {eta * gamma, 1.0 + part * (law_.n - 1.0) * share / eta};
}

// tau dtau = tau^2 N du and tau^2 dtau = tau^3 N du, times gamma = e^u.
std::pair<double, double> MeltTable::Integrands(double u) const {
  const auto [tau, N] = LawAt(u);
  const double base = tau * tau * std::exp(u) * N;
  return {base, base * tau};
}

std::pair<double, double> MeltTable::Integrate(double from, double to, int panels) const {
  double I = 0.0, J = 0.0;
  const double width = (to - from) / panels;
  for (int p = 0; p < panels; ++p) {
    const double middle = from + (p + 0.5) * width;
    for (int j = 0; j < 5; ++j) {
      const auto [fI, fJ] = Integrands(middle + 0.5 * width * kNodes[j]);
      I += 0.5 * width * kWeights[j] * fI;
      J += 0.5 * width * kWeights[j] * fJ;
    }
  }
  return {I, J};
}

MeltTable::Point MeltTable::PointFrom(double u, double I, double J) const {
  const auto [tau, N] = LawAt(u);
  const double t = std::log(tau);
  return {u, t, std::log(2.0 * I) - 2.0 * t, std::log(4.0 * J) - 3.0 * t, N};
}

MeltTable::Point MeltTable::ExactAt(double u) const {
  std::pair<double, double> IJ;
  if (nodes_.empty() || u < u0_) {
    IJ = Integrate(u - kTailLength, u, static_cast<int>(4 * kTailLength));
  } else {
    const std::size_t k = std::min(nodes_.size() - 1, static_cast<std::size_t>((u - u0_) / spacing_));
    const double from = std::min(u, u0_ + spacing_ * static_cast<double>(k));
    const int panels = 1 + static_cast<int>(4.0 * (u - from));
    const auto [I, J] = Integrate(from, u, panels);
    IJ = {I_[k] + I, J_[k] + J};
  }
  return PointFrom(u, IJ.first, IJ.second);
}

MeltTable::Point MeltTable::Interpolate(Key key, int k, double x) const {
  const double x0 = keys_[k][key], x1 = keys_[k + 1][key];
  const double h = x1 - x0;
  const double s = (x - x0) / h;
  const auto& d0 = slopes_[k];
  const auto& d1 = slopes_[k + 1];
  const double a0 = d0[key], a1 = d1[key];  // dx/du at the two nodes
  const Point& p0 = nodes_[k];
  const Point& p1 = nodes_[k + 1];
  Point p{};
  p.u = Hermite(s, h, p0.u, 1.0 / a0, p1.u, 1.0 / a1);
  const double t = Hermite(s, h, p0.t, d0[0] / a0, p1.t, d1[0] / a1);
  const double L = Hermite(s, h, p0.L, d0[1] / a0, p1.L, d1[1] / a1);
  const double g = Hermite(s, h, p0.g, d0[2] / a0, p1.g, d1[2] / a1);
  p.t = key == kByStress ? x : t;
  p.L = key == kBySlotRate ? x : L;
  p.g = key == kByCavityRate ? x : g;
  return p;
}

bool MeltTable::Build(double spacing) {
  spacing_ = spacing;
  u0_ = -kTableHalfRange;
  const int cells = static_cast<int>(std::lround(2.0 * kTableHalfRange / spacing));
  nodes_.assign(cells + 1, Point{});
  slopes_.assign(cells + 1, {});
  keys_.assign(cells + 1, {});
  I_.assign(cells + 1, 0.0);
  J_.assign(cells + 1, 0.0);
  std::vector<Point> middles(cells);
  auto [I, J] = Integrate(u0_ - kTailLength, u0_, static_cast<int>(4 * kTailLength));
  for (int k = 0; k <= cells; ++k) {
    const double u = u0_ + spacing * k;
    if (k > 0) {
      const double previous = u0_ + spacing * (k - 1);
      const double middle = previous + spacing / 2;
      const auto [Im, Jm] = Integrate(previous, middle, 1);
      middles[k - 1] = PointFrom(middle, I + Im, J + Jm);
      const auto [Ie, Je] = Integrate(middle, u, 1);
      I += Im + Ie;
      J += Jm + Je;
    }
    I_[k] = I;
    J_[k] = J;
    const Point p = PointFrom(u, I, J);
    if (!std::isfinite(p.t) || !std::isfinite(p.L) || !std::isfinite(p.g) || !(p.N > 0.0)) {
      RaiseFault(FloatingPointFault::Kind::Overflow);
    }
    nodes_[k] = p;
    slopes_[k] = {p.N, 2.0 * p.N * (std::exp(p.u - p.L) - 1.0), p.N * (4.0 * std::exp(p.u - p.g) - 3.0)};
    keys_[k] = {p.t, p.L, p.g};
  }
  // Every cell, for every key, at its midpoint against the exact point.
  for (int k = 0; k < cells; ++k) {
    const Point& m = middles[k];
    for (int key = 0; key < 3; ++key) {
      const Point p = Interpolate(static_cast<Key>(key), k, KeyOf(m, static_cast<Key>(key)));
      const double error =
          std::max({std::abs(p.u - m.u), std::abs(p.t - m.t), std::abs(p.L - m.L), std::abs(p.g - m.g)});
      if (!(error <= kCheckTolerance)) return false;
    }
  }
  return true;
}

MeltTable::Point MeltTable::InvertExact(Key key, double x) const {
  // Newton's method in u from the line through the nearer end of the table.
  const std::size_t end = x < keys_.front()[key] ? 0 : nodes_.size() - 1;
  double u = nodes_[end].u + (x - keys_[end][key]) / slopes_[end][key];
  for (int step = 0; step < 100; ++step) {
    double value, slope;
    if (key == kByStress) {
      const auto [tau, N] = LawAt(u);
      value = std::log(tau);
      slope = N;
    } else {
      const Point p = ExactAt(u);
      value = KeyOf(p, key);
      slope = key == kBySlotRate ? 2.0 * p.N * (std::exp(u - p.L) - 1.0) : p.N * (4.0 * std::exp(u - p.g) - 3.0);
    }
    const double delta = std::clamp((x - value) / slope, -20.0, 20.0);
    if (!std::isfinite(delta)) RaiseFault(FloatingPointFault::Kind::Overflow);
    u += delta;
    if (std::abs(delta) <= 4.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(u))) break;
  }
  return ExactAt(u);
}

// ------------------------------------------------------------------ Melt

namespace {

// One table per law for the whole process: a study that sets the same law
// at many temperatures, or on many cases, builds it once.
std::shared_ptr<const MeltTable> TableFor(const MeltLaw& law) {
  using Key = std::tuple<int, double, double, double>;  // kind, n, eta_inf / eta0, a
  static std::mutex mutex;
  static std::map<Key, std::shared_ptr<const MeltTable>> tables;
  const double etaInf = law.kind == LawKind::CarreauYasuda ? law.etaInf / law.eta0 : 0.0;
  const double a = law.kind == LawKind::CarreauYasuda ? law.a : 0.0;
  const Key key{static_cast<int>(law.kind), law.n, etaInf, a};
  std::lock_guard<std::mutex> lock(mutex);
  auto found = tables.find(key);
  if (found != tables.end()) return found->second;
  if (tables.size() >= 64) tables.clear();
  auto table = std::make_shared<const MeltTable>(law);
  tables.emplace(key, table);
  return table;
}

}  // namespace

Melt::Melt(const MeltLaw& law, double temperatureC) : law_(law), temperatureC_(temperatureC) {
  aT_ = Finite(ShiftFactor(law.shift, temperatureC));
  switch (law.kind) {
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
        restViscosity_ = law.etaMax > 0.0 ? std::min(law.K, law.etaMax) : law.K;
        restIndex_ = 1.0;
      } else {
        restViscosity_ = 0.0;
        restIndex_ = n;
      }
      break;
    }
    case LawKind::Cross:
      restViscosity_ = law.n < 1.0 ? law.eta0 : law.n == 1.0 ? law.eta0 / 2.0 : 0.0;
      restIndex_ = law.n <= 1.0 ? 1.0 : law.n;
      table_ = TableFor(law);
      break;
    case LawKind::CarreauYasuda:
      restViscosity_ = law.eta0;
      restIndex_ = 1.0;
      table_ = TableFor(law);
      break;
  }
  restViscosity_ = Finite(aT_ * restViscosity_);
}

Melt::~Melt() = default;

// The table's reduced units: stress tau lambda / eta0, shear rate lambda aT gamma.
namespace {
struct Reduced {
  double stress;  // multiplies a stress
  double rate;    // multiplies a shear rate at the melt temperature
};
Reduced ReducedUnits(const MeltLaw& law, double aT) { return {law.lambda / law.eta0, law.lambda * aT}; }
}  // namespace

double Melt::SlotRate(double stress) const {
  if (!(stress > 0.0)) return 0.0;
  if (law_.kind == LawKind::PowerLaw) return Finite(PowerLawRelations(law_).Slot(stress).first / aT_);
  const Reduced r = ReducedUnits(law_, aT_);
  const MeltTable::Found p = table_->Find(MeltTable::kByStress, std::log(stress * r.stress), false);
  return Finite(std::exp(p.value) / r.rate);
}

ValueSlope Melt::SlotRateAndSlope(double stress) const {
  if (!(stress > 0.0)) return {0.0, Finite(2.0 / (3.0 * restViscosity_))};
  double f, gamma;  // at the melt temperature
  if (law_.kind == LawKind::PowerLaw) {
    const PowerLawRelations relations(law_);
    f = relations.Slot(stress).first / aT_;
    gamma = relations.ShearRate(stress) / aT_;
  } else {
    const Reduced r = ReducedUnits(law_, aT_);
    const MeltTable::Found p = table_->Find(MeltTable::kByStress, std::log(stress * r.stress), true);
    f = std::exp(p.value) / r.rate;
    gamma = std::exp(p.u) / r.rate;
  }
  return {Finite(f), Finite(2.0 * (gamma - f) / stress)};
}

SlotWall Melt::SlotWallAt(double rate) const {
  if (!(rate > 0.0)) return {0.0, 0.0, restViscosity_, restIndex_};
  SlotWall wall;
  if (law_.kind == LawKind::PowerLaw) {
    const PowerLawRelations relations(law_);
    wall.stress = relations.Inverse(rate * aT_, 1);
    wall.shearRate = relations.ShearRate(wall.stress) / aT_;
    wall.index = relations.Index(wall.stress);
  } else {
    const Reduced r = ReducedUnits(law_, aT_);
    const MeltTable::Found p = table_->Find(MeltTable::kBySlotRate, std::log(rate * r.rate), true);
    wall.stress = std::exp(p.value) / r.stress;
    wall.shearRate = std::exp(p.u) / r.rate;
    wall.index = table_->ReducedIndex(p.u);
  }
  wall.stress = Finite(wall.stress);
  wall.shearRate = Finite(wall.shearRate);
  wall.viscosity = Finite(wall.stress / wall.shearRate);
  return wall;
}

ValueSlope Melt::CavityStress(double Gamma) const {
  if (!(Gamma > 0.0)) return {0.0, restViscosity_};
  double tau, gamma;
  if (law_.kind == LawKind::PowerLaw) {
    const PowerLawRelations relations(law_);
    tau = relations.Inverse(Gamma * aT_, 2);
    gamma = relations.ShearRate(tau) / aT_;
  } else {
    const Reduced r = ReducedUnits(law_, aT_);
    const MeltTable::Found p = table_->Find(MeltTable::kByCavityRate, std::log(Gamma * r.rate), true);
    tau = std::exp(p.value) / r.stress;
    gamma = std::exp(p.u) / r.rate;
  }
  return {Finite(tau), Finite(tau / (4.0 * gamma - 3.0 * Gamma))};
}

double Melt::CavityStressValue(double Gamma) const {
  if (!(Gamma > 0.0)) return 0.0;
  if (law_.kind == LawKind::PowerLaw) return PowerLawRelations(law_).Inverse(Gamma * aT_, 2);
  const Reduced r = ReducedUnits(law_, aT_);
  return Finite(std::exp(table_->Find(MeltTable::kByCavityRate, std::log(Gamma * r.rate), false).value) / r.stress);
}

Melt::Exact Melt::ExactAtShearRate(double referenceShearRate) const {
  if (law_.kind == LawKind::PowerLaw) {
    const double gamma = referenceShearRate;
    const double tau = std::min(law_.K * std::pow(gamma, law_.n),
                                law_.etaMax > 0.0 ? law_.etaMax * gamma : std::numeric_limits<double>::infinity());
    const PowerLawRelations relations(law_);
    return {tau, relations.Index(tau), relations.Slot(tau).first, relations.Cavity(tau).first};
  }
  const Reduced r = ReducedUnits(law_, 1.0);
  const MeltTable::Point p = table_->ExactAt(std::log(referenceShearRate * r.rate));
  return {std::exp(p.t) / r.stress, p.N, std::exp(p.L) / r.rate, std::exp(p.g) / r.rate};
}

void SetMelt(DieInput& input, const MeltLaw& law, double temperatureC) {
  auto melt = std::make_shared<const Melt>(law, temperatureC);
  if (law.kind == LawKind::PowerLawPlateau) {
    // tau(gamma, T) = tau_ref(aT gamma): K becomes aT^n K, GammaCr becomes GammaCr / aT.
    input.Eta0 = law.Eta0;
    input.Gamma0 = law.Gamma0;
    input.PowerN = law.PowerN;
    input.GammaCr = law.GammaCr;
    if (law.shift.kind != ShiftKind::None) {
      const Real aT = melt->shiftFactor();
      input.Eta0 = input.Eta0 * Power(aT, input.PowerN);
      input.GammaCr = input.GammaCr / aT;
    }
    input.EtaCr = PlateauViscosity(input);
  }
  input.melt = std::move(melt);
}

}  // namespace tarnivel
