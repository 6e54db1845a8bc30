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

// One cell of a key's lookup: at s = (x - x0) / h in [0, 1], the value is v0
// + s (v1 + s (v2 + s v3)) and u likewise.  It serves x0 <= x < x1, x1 the
// next cell's x0 (the next segment's first at a segment's end), as the
// lookup's search chooses.
struct MeltCell {
  double x0, x1, inverseWidth;
  std::array<double, 4> value, u;
};

// ------------------------------------------------ Cross and Carreau-Yasuda
//
// In reduced units (shear rate lambda gamma, stress tau lambda / eta0) the
// law has no scales left.  The table holds, at nodes u_k in u = ln(lambda
// gamma), t = ln tau, L = ln f, g = ln Gamma and their derivatives along u:
//   dt/du = N,  dL/du = 2 N (e^(u - L) - 1),  dg/du = N (4 e^(u - g) - 3),
// so that any of t, L, g can serve as the interpolation variable for the
// others (all increase with u).
//
// The nodes are equally spaced within segments of 8 in u, each segment as
// finely as its own cells need.  The segments reach out from the law's own
// rate until the law is its power-law asymptote (tau = e^beta gamma^alpha)
// to rounding: its local index within 1e-15 of alpha times the rate at
// which it approaches it, so that ln tau is within 1e-15 of the asymptote
// from there on.  Beyond, the relations are the asymptote's closed forms
// (below the table linear in u; above it the integral from the table's end
// added exactly), as exact as the table.  A law that approaches its
// asymptote too slowly (n within a few hundredths of 1) has the table end at
// |u| = 1024, beyond any rate or stress a die reaches, and is evaluated
// exactly beyond it.  Everything is computed in logarithms, so that no
// integral overflows however far the table reaches.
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
  double ReducedIndex(double u) const { return LawAt(u).N; }

  // The law's shape in reduced units: n, a and eta_inf / eta0.
  enum Shape { kIndex, kExponent, kViscosityRatio };
  // d ln I / d shape and d ln J / d shape at fixed stress, at the wall u.
  std::pair<double, double> ShapeLogSlopes(double u, Shape shape) const;

  // What a relation needs at the value x of a key: the logarithm it gives
  // (by stress: L; by slot rate or cavity rate: t) and, when asked, u.  The
  // cubic Hermite interpolation the build checks, as a polynomial in the
  // cell's own coordinate with coefficients computed once, and the cell found
  // by two direct indices (segment, then cell) instead of a search.
  struct Found {
    double value;
    double u;
  };
  Found Find(Key key, double x, bool withU, MeltCursor* cursor = nullptr) const;

 private:
  struct Law {
    double t;  // ln tau
    double N;  // d ln tau / d ln gamma
  };
  // The limiting index at one end and the rate at which N approaches it
  // (|N - alpha| falls as e^(-rate |u|)).
  struct Asymptote {
    double index;
    double rate;
  };
  struct Node {
    Point p;
    double lnI, lnJ;  // logarithms of I = int_0^tau t gamma dt and J = int_0^tau t^2 gamma dt
  };
  using Cell = MeltCell;
  struct Lookup {
    std::vector<Cell> cells;
    double bucketStart = 0, bucketScale = 0;
    std::vector<int> bucket;  // per bucket: the last cell starting at or below its start
  };
  struct Segment {
    double spacing = 0;
    std::vector<Node> nodes;
    Lookup lookups[3];
  };
  // Per key, the segments in order of the key: each bucket of kSegmentBucket
  // in the key names the last segment starting at or below its start.
  struct SegmentIndex {
    std::vector<double> starts;  // the key at each segment's first node
    double bucketStart = 0;
    std::vector<int> bucket;
  };
  // The table's first or last node, and whether the asymptote holds beyond it.
  struct End {
    Node node;
    Asymptote asymptote;
    bool asymptotic = false;
  };

  Law LawAt(double u) const;
  double ShapeSlopeAt(double u, Shape shape) const;  // d ln tau / d shape at fixed u
  Asymptote LowAsymptote() const;
  Asymptote HighAsymptote() const;
  bool OnAsymptote(double u, const Asymptote& a) const;
  // int F_I du / e^lnI and int F_J du / e^lnJ over [from, to], with the
  // integrands F_I = tau^2 N gamma and F_J = tau^3 N gamma (tau dtau and
  // tau^2 dtau, times gamma, over u).
  std::pair<double, double> Integrate(double from, double to, int panels, double lnI, double lnJ) const;
  Node NodeFrom(double u, double lnI, double lnJ) const;
  Node TailAt(double u) const;  // by quadrature over the tail below u, without the table
  bool BuildSegment(Segment& segment, const Node& start, double spacing) const;
  static void MakeLookup(Segment& segment, Key key);
  Point Interpolate(const Segment& segment, Key key, std::size_t k, double x) const;
  Point Beyond(double u) const;  // outside the table
  Point InvertBeyond(Key key, double x) const;

  static double KeyOf(const Point& p, Key key) { return key == kByStress ? p.t : key == kBySlotRate ? p.L : p.g; }
  static std::array<double, 3> SlopesAt(const Point& p) {
    return {p.N, 2.0 * p.N * (std::exp(p.u - p.L) - 1.0), p.N * (4.0 * std::exp(p.u - p.g) - 3.0)};
  }

  MeltLaw law_;
  std::vector<Segment> segments_;
  std::array<SegmentIndex, 3> segmentIndex_;
  End low_, high_;
};

namespace {

// Cubic Hermite on [x0, x0 + h] at x0 + s h, with values y and slopes m (dy/dx).
double Hermite(double s, double h, double y0, double m0, double y1, double m1) {
  const double r = 1.0 - s;
  return (1.0 + 2.0 * s) * r * r * y0 + s * r * r * h * m0 + s * s * (3.0 - 2.0 * s) * y1 - s * s * r * h * m1;
}

constexpr double kCoreHalfRange = 40.0;  // in u: the table reaches at least this far from the law's own rate
constexpr double kFarthest = 1024.0;     // and never farther (e^1024: beyond any double's reach)
constexpr double kSegmentWidth = 8.0;
constexpr double kSegmentBucket = 0.25;  // in a key: narrower than any segment (8 in u, at least 0.4 in a key)
constexpr double kTailLength = 40.0;     // below u the integrands fall at least as e^(1.1 u): e^-44
constexpr double kCheckTolerance = 1e-11;
constexpr double kAsymptoteTolerance = 1e-15;
constexpr double kCoarsestSpacing = 1.0 / 4;
constexpr double kSmallestSpacing = 1.0 / 1024;

// Gauss-Legendre, 5 points on [-1, 1].
constexpr std::array<double, 5> kNodes{-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                       0.9061798459386640};
constexpr std::array<double, 5> kWeights{0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                                         0.2369268850561891};

// ln(1 + e^z) and e^z / (1 + e^z), for any z.
double SoftPlus(double z) { return z > 0.0 ? z + std::log1p(std::exp(-z)) : std::log1p(std::exp(z)); }
double Logistic(double z) {
  if (z > 0.0) return 1.0 / (1.0 + std::exp(-z));
  const double e = std::exp(z);
  return e / (1.0 + e);
}

// ln(e^a + e^b).
double LogSum(double a, double b) {
  const double high = std::max(a, b);
  return high + std::log1p(std::exp(std::min(a, b) - high));
}

// ln tau, the local index and d ln tau / dtheta at u = ln gamma.
struct LawSlope {
  double t, N, dt;
};

// d ln I / dtheta and d ln J / dtheta at fixed wall stress, the wall at uw:
// I and J are int e^(k t + u) N du over u below uw (k = 2, 3) and their
// derivatives -int e^(k t + u) dt/dtheta du.  Gauss-Legendre on panels of at
// most 1/4 over the tail of kTailLength below the wall (the integrands fall
// at least as e^(1.1 (u - uw))), with a break at `kink` where the law
// changes piece.
template <typename Law>
std::pair<double, double> MomentLogSlopes(Law&& law, double uw, double kink) {
  const LawSlope wall = law(uw);
  const double scale = 2.0 * wall.t + uw;
  double I = 0.0, J = 0.0, dI = 0.0, dJ = 0.0;
  const auto add = [&](double from, double to) {
    const int panels = 1 + static_cast<int>(4.0 * (to - from));
    const double width = (to - from) / panels;
    for (int p = 0; p < panels; ++p) {
      const double middle = from + (p + 0.5) * width;
      for (int j = 0; j < 5; ++j) {
        const double u = middle + 0.5 * width * kNodes[j];
        const LawSlope l = law(u);
        const double w = 0.5 * width * kWeights[j];
        const double e2 = std::exp(2.0 * l.t + u - scale);
        const double e3 = e2 * std::exp(l.t - wall.t);
        I += w * e2 * l.N;
        dI -= w * e2 * l.dt;
        J += w * e3 * l.N;
        dJ -= w * e3 * l.dt;
      }
    }
  };
  const double from = uw - kTailLength;
  if (kink > from && kink < uw) {
    add(from, kink);
    add(kink, uw);
  } else {
    add(from, uw);
  }
  return {dI / I, dJ / J};
}

// The same for the power law's K, n or eta_max, in its own units (u = ln
// gamma at the reference temperature): tau = min(K gamma^n, eta_max gamma).
std::pair<double, double> PowerLawShapeSlopes(const MeltLaw& law, double uw, MeltParameter parameter) {
  const double lnK = std::log(law.K);
  const bool bounded = law.etaMax > 0.0;
  const double lnMax = bounded ? std::log(law.etaMax) : 0.0;
  const auto at = [&](double u) {
    const double power = lnK + law.n * u;
    const double newtonian = bounded ? lnMax + u : std::numeric_limits<double>::infinity();
    if (power <= newtonian) {
      const double dt = parameter == MeltParameter::K ? 1.0 / law.K : parameter == MeltParameter::N ? u : 0.0;
      return LawSlope{power, law.n, dt};
    }
    return LawSlope{newtonian, 1.0, parameter == MeltParameter::EtaMax ? 1.0 / law.etaMax : 0.0};
  };
  const double kink =
      bounded && law.n != 1.0 ? (lnMax - lnK) / (law.n - 1.0) : -std::numeric_limits<double>::infinity();
  return MomentLogSlopes(at, uw, kink);
}

}  // namespace

MeltTable::MeltTable(const MeltLaw& law) : law_(law) {
  // Reduced units: eta0 = lambda = 1.
  law_.etaInf = law.etaInf / law.eta0;
  law_.eta0 = 1.0;
  law_.lambda = 1.0;
  low_.asymptote = LowAsymptote();
  high_.asymptote = HighAsymptote();
  double from = -kCoreHalfRange;
  while (from > -kFarthest && !OnAsymptote(from, low_.asymptote)) from -= kSegmentWidth;
  low_.asymptotic = OnAsymptote(from, low_.asymptote);
  double to = kCoreHalfRange;
  while (to < kFarthest && !OnAsymptote(to, high_.asymptote)) to += kSegmentWidth;
  high_.asymptotic = OnAsymptote(to, high_.asymptote);

  Node start = TailAt(from);
  for (double u0 = from; u0 < to; u0 += kSegmentWidth) {
    Segment segment;
    for (double spacing = kCoarsestSpacing; !BuildSegment(segment, start, spacing); spacing /= 2) {
      if (spacing <= kSmallestSpacing) break;  // kept: the finest segment, checked where it can be
    }
    for (Key key : {kByStress, kBySlotRate, kByCavityRate}) {
      MakeLookup(segment, key);
      segmentIndex_[key].starts.push_back(KeyOf(segment.nodes.front().p, key));
    }
    start = segment.nodes.back();
    segments_.push_back(std::move(segment));
  }
  low_.node = segments_.front().nodes.front();
  high_.node = segments_.back().nodes.back();
  for (Key key : {kByStress, kBySlotRate, kByCavityRate}) {
    SegmentIndex& index = segmentIndex_[key];
    index.bucketStart = index.starts.front();
    const auto buckets = static_cast<std::size_t>((KeyOf(high_.node.p, key) - index.bucketStart) / kSegmentBucket) + 1;
    index.bucket.resize(buckets);
    std::size_t s = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      const double bucketStart = index.bucketStart + kSegmentBucket * static_cast<double>(b);
      while (s + 1 < index.starts.size() && index.starts[s + 1] <= bucketStart) ++s;
      index.bucket[b] = static_cast<int>(s);
    }
  }
}

MeltTable::Law MeltTable::LawAt(double u) const {
  if (law_.kind == LawKind::Cross) {
    // eta = 1 / (1 + gamma^m)
    const double m = 1.0 - law_.n;
    const double z = m * u;
    return {u - SoftPlus(z), 1.0 - m * Logistic(z)};
  }
  // Carreau-Yasuda: eta = eta_inf + (1 - eta_inf) (1 + gamma^a)^((n - 1) / a).
  const double z = law_.a * u;
  const double lnPart = (law_.n - 1.0) / law_.a * SoftPlus(z);  // ln (1 + gamma^a)^((n - 1) / a)
  double lnEta, share;                                          // share: the part's share of eta
  if (law_.etaInf == 0.0) {
    lnEta = lnPart;
    share = 1.0;
  } else {
    const double part = (1.0 - law_.etaInf) * std::exp(lnPart);
    const double eta = law_.etaInf + part;
    lnEta = std::log(eta);
    share = part / eta;
  }
  return {u + lnEta, 1.0 + (law_.n - 1.0) * Logistic(z) * share};
}

double MeltTable::ShapeSlopeAt(double u, Shape shape) const {
  if (law_.kind == LawKind::Cross) {
    const double m = 1.0 - law_.n;
    return shape == kIndex ? u * Logistic(m * u) : 0.0;
  }
  const double n = law_.n, a = law_.a, r = law_.etaInf;
  const double z = a * u;
  const double lnS = SoftPlus(z);  // ln (1 + gamma^a)
  const double q = (n - 1.0) / a;
  const double Sq = std::exp(q * lnS);
  const double eta = r + (1.0 - r) * Sq;
  const double share = r == 0.0 ? 1.0 : (1.0 - r) * Sq / eta;
  switch (shape) {
    case kIndex:
      return share * lnS / a;
    case kExponent:
      return share * (-(n - 1.0) / (a * a) * lnS + q * u * Logistic(z));
    case kViscosityRatio:
      return r == 0.0 ? std::expm1(-q * lnS) : (1.0 - Sq) / eta;
  }
  return 0.0;
}

std::pair<double, double> MeltTable::ShapeLogSlopes(double uw, Shape shape) const {
  const auto at = [&](double u) {
    const Law l = LawAt(u);
    return LawSlope{l.t, l.N, ShapeSlopeAt(u, shape)};
  };
  return MomentLogSlopes(at, uw, -std::numeric_limits<double>::infinity());
}

MeltTable::Asymptote MeltTable::LowAsymptote() const {
  const double n = law_.n;
  if (law_.kind == LawKind::Cross) return {std::min(n, 1.0), std::abs(1.0 - n)};
  return {1.0, law_.a};
}

MeltTable::Asymptote MeltTable::HighAsymptote() const {
  const double n = law_.n;
  if (law_.kind == LawKind::Cross) return {std::min(n, 1.0) == n ? n : 1.0, std::abs(1.0 - n)};
  if (law_.etaInf == 0.0) return {n, law_.a};
  // With a viscosity at infinite shear rate a thinning law ends Newtonian.
  return {n < 1.0 ? 1.0 : n, std::min(law_.a, std::abs(1.0 - n))};
}

bool MeltTable::OnAsymptote(double u, const Asymptote& a) const {
  const double deviation = std::abs(LawAt(u).N - a.index);
  return deviation == 0.0 || deviation <= kAsymptoteTolerance * a.rate;
}

std::pair<double, double> MeltTable::Integrate(double from, double to, int panels, double lnI, double lnJ) const {
  double I = 0.0, J = 0.0;
  const double width = (to - from) / panels;
  for (int p = 0; p < panels; ++p) {
    const double middle = from + (p + 0.5) * width;
    for (int j = 0; j < 5; ++j) {
      const double u = middle + 0.5 * width * kNodes[j];
      const Law law = LawAt(u);
      const double lnF = 2.0 * law.t + u + std::log(law.N);
      I += 0.5 * width * kWeights[j] * std::exp(lnF - lnI);
      J += 0.5 * width * kWeights[j] * std::exp(lnF + law.t - lnJ);
    }
  }
  return {I, J};
}

MeltTable::Node MeltTable::NodeFrom(double u, double lnI, double lnJ) const {
  const Law law = LawAt(u);
  const Point p{u, law.t, std::log(2.0) + lnI - 2.0 * law.t, std::log(4.0) + lnJ - 3.0 * law.t, law.N};
  return {p, lnI, lnJ};
}

MeltTable::Node MeltTable::TailAt(double u) const {
  // Scaled by the integrands at u, their largest values over the tail.
  const Law law = LawAt(u);
  const double lnF = 2.0 * law.t + u + std::log(law.N);
  const auto [I, J] = Integrate(u - kTailLength, u, static_cast<int>(4 * kTailLength), lnF, lnF + law.t);
  return NodeFrom(u, lnF + std::log(I), lnF + law.t + std::log(J));
}

bool MeltTable::BuildSegment(Segment& segment, const Node& start, double spacing) const {
  const int cells = static_cast<int>(std::lround(kSegmentWidth / spacing));
  const double u0 = start.p.u;
  segment.spacing = spacing;
  segment.nodes.assign(cells + 1, start);
  std::vector<Point> middles(cells);
  for (int k = 1; k <= cells; ++k) {
    const Node& previous = segment.nodes[k - 1];
    const double from = u0 + spacing * (k - 1);
    const double middle = from + spacing / 2;
    const auto [Im, Jm] = Integrate(from, middle, 1, previous.lnI, previous.lnJ);
    middles[k - 1] = NodeFrom(middle, previous.lnI + std::log1p(Im), previous.lnJ + std::log1p(Jm)).p;
    const auto [Ie, Je] = Integrate(middle, u0 + spacing * k, 1, previous.lnI, previous.lnJ);
    const Node node =
        NodeFrom(u0 + spacing * k, previous.lnI + std::log1p(Im + Ie), previous.lnJ + std::log1p(Jm + Je));
    const Point& p = node.p;
    if (!std::isfinite(p.t) || !std::isfinite(p.L) || !std::isfinite(p.g) || !(p.N > 0.0)) {
      RaiseFault(FloatingPointFault::Kind::Overflow);
    }
    segment.nodes[k] = node;
  }
  // Every cell, for every key, at its midpoint against the exact point.
  for (int k = 0; k < cells; ++k) {
    const Point& m = middles[k];
    for (int key = 0; key < 3; ++key) {
      const Point p = Interpolate(segment, static_cast<Key>(key), k, KeyOf(m, static_cast<Key>(key)));
      const double error =
          std::max({std::abs(p.u - m.u), std::abs(p.t - m.t), std::abs(p.L - m.L), std::abs(p.g - m.g)});
      if (!(error <= kCheckTolerance)) return false;
    }
  }
  return true;
}

void MeltTable::MakeLookup(Segment& segment, Key key) {
  Lookup& l = segment.lookups[key];
  const bool byStress = key == kByStress;  // gives L; by a rate t
  const std::size_t cells = segment.nodes.size() - 1;
  l.cells.resize(cells);
  // Hermite's cubic on [0, 1] in s: y0 + s (h m0) + s^2 (3 (y1 - y0) - 2 h m0 - h m1) + s^3 (2 (y0 - y1) + h m0 + h
  // m1).
  const auto cubic = [](double h, double y0, double m0, double y1, double m1) {
    return std::array<double, 4>{y0, h * m0, 3.0 * (y1 - y0) - 2.0 * h * m0 - h * m1,
                                 2.0 * (y0 - y1) + h * m0 + h * m1};
  };
  for (std::size_t k = 0; k < cells; ++k) {
    const Point& p0 = segment.nodes[k].p;
    const Point& p1 = segment.nodes[k + 1].p;
    const std::array<double, 3> d0 = SlopesAt(p0);
    const std::array<double, 3> d1 = SlopesAt(p1);
    const int value = byStress ? 1 : 0;  // the column of the slopes
    const double x0 = KeyOf(p0, key);
    const double h = KeyOf(p1, key) - x0;
    Cell& c = l.cells[k];
    c.x0 = x0;
    c.x1 = KeyOf(p1, key);
    c.inverseWidth = 1.0 / h;
    c.value = cubic(h, byStress ? p0.L : p0.t, d0[value] / d0[key], byStress ? p1.L : p1.t, d1[value] / d1[key]);
    c.u = cubic(h, p0.u, 1.0 / d0[key], p1.u, 1.0 / d1[key]);
  }
  const std::size_t buckets = 2 * cells;
  l.bucketStart = l.cells.front().x0;
  l.bucketScale = static_cast<double>(buckets) / (KeyOf(segment.nodes.back().p, key) - l.bucketStart);
  l.bucket.resize(buckets);
  std::size_t k = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    const double start = l.bucketStart + static_cast<double>(b) / l.bucketScale;
    while (k + 1 < cells && l.cells[k + 1].x0 <= start) ++k;
    l.bucket[b] = static_cast<int>(k);
  }
}

namespace {
// c0 + s c1 + s^2 (c2 + s c3): the two halves are independent, so the
// polynomial takes two multiply-adds of latency less than Horner's form on the
// relations' critical path.
double Cubic(const std::array<double, 4>& c, double s) { return (c[0] + s * c[1]) + (s * s) * (c[2] + s * c[3]); }
}  // namespace

MeltTable::Found MeltTable::Find(Key key, double x, bool withU, MeltCursor* cursor) const {
  const Cell* cell = cursor && cursor->table == this && cursor->key == key ? cursor->cell : nullptr;
  if (!(cell && x >= cell->x0 && x < cell->x1)) {
    const SegmentIndex& index = segmentIndex_[key];
    if (!(x >= index.bucketStart && x <= KeyOf(high_.node.p, key))) {
      const Point p = InvertBeyond(key, x);
      return {key == kByStress ? p.L : p.t, p.u};
    }
    const auto coarse = static_cast<std::size_t>((x - index.bucketStart) * (1.0 / kSegmentBucket));
    std::size_t segment = index.bucket[std::min(coarse, index.bucket.size() - 1)];
    while (segment + 1 < index.starts.size() && index.starts[segment + 1] <= x) ++segment;
    const Lookup& l = segments_[segment].lookups[key];
    const auto fine = static_cast<std::size_t>((x - l.bucketStart) * l.bucketScale);
    std::size_t k = l.bucket[std::min(fine, l.bucket.size() - 1)];
    while (k + 1 < l.cells.size() && l.cells[k + 1].x0 <= x) ++k;
    cell = &l.cells[k];
    if (cursor) *cursor = {this, key, cell};
  }
  const Cell& c = *cell;
  const double s = (x - c.x0) * c.inverseWidth;
  Found found{Cubic(c.value, s), 0.0};
  if (withU) found.u = Cubic(c.u, s);
  return found;
}

MeltTable::Point MeltTable::ExactAt(double u) const {
  if (!(u >= low_.node.p.u && u <= high_.node.p.u)) return Beyond(u);
  // From the node at or below u.
  const std::size_t s = std::min(segments_.size() - 1, static_cast<std::size_t>((u - low_.node.p.u) / kSegmentWidth));
  const Segment& segment = segments_[s];
  const double u0 = segment.nodes.front().p.u;
  const std::size_t k =
      std::min(segment.nodes.size() - 1, static_cast<std::size_t>(std::max(0.0, (u - u0) / segment.spacing)));
  const Node& node = segment.nodes[k];
  const double from = std::min(u, node.p.u);
  const int panels = 1 + static_cast<int>(4.0 * (u - from));
  const auto [I, J] = Integrate(from, u, panels, node.lnI, node.lnJ);
  return NodeFrom(u, node.lnI + std::log1p(I), node.lnJ + std::log1p(J)).p;
}

MeltTable::Point MeltTable::Interpolate(const Segment& segment, Key key, std::size_t k, double x) const {
  const Point& p0 = segment.nodes[k].p;
  const Point& p1 = segment.nodes[k + 1].p;
  const double x0 = KeyOf(p0, key), x1 = KeyOf(p1, key);
  const double h = x1 - x0;
  const double s = (x - x0) / h;
  const std::array<double, 3> d0 = SlopesAt(p0);
  const std::array<double, 3> d1 = SlopesAt(p1);
  const double a0 = d0[key], a1 = d1[key];  // dx/du at the two nodes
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

MeltTable::Point MeltTable::Beyond(double u) const {
  const bool below = u < low_.node.p.u;
  const End& end = below ? low_ : high_;
  if (!end.asymptotic) return TailAt(u).p;
  // tau = e^(t_e) e^(alpha (u - u_e)) from the end on, so F_I = alpha e^(2 t_e + u_e) e^(p (u - u_e)) with
  // p = 2 alpha + 1 (and F_J with 3 t_e and p = 3 alpha + 1).
  const Node& e = end.node;
  const double alpha = end.asymptote.index;
  const double d = u - e.p.u;
  const double t = e.p.t + alpha * d;
  const double pI = 2.0 * alpha + 1.0, pJ = 3.0 * alpha + 1.0;
  double lnI, lnJ;
  if (below) {
    // The whole integral from 0 is the asymptote's: it scales with its integrand.
    lnI = e.lnI + pI * d;
    lnJ = e.lnJ + pJ * d;
  } else {
    // The table's integral at its end plus the asymptote's from there: ln (e^(p d) - 1) = p d + ln(1 - e^(-p d)).
    const double lnF = 2.0 * e.p.t + e.p.u + std::log(alpha);
    lnI = LogSum(e.lnI, lnF - std::log(pI) + pI * d + std::log(-std::expm1(-pI * d)));
    lnJ = LogSum(e.lnJ, lnF + e.p.t - std::log(pJ) + pJ * d + std::log(-std::expm1(-pJ * d)));
  }
  return {u, t, std::log(2.0) + lnI - 2.0 * t, std::log(4.0) + lnJ - 3.0 * t, alpha};
}

MeltTable::Point MeltTable::InvertBeyond(Key key, double x) const {
  const bool below = !(x >= KeyOf(low_.node.p, key));
  const End& end = below ? low_ : high_;
  const Point& e = end.node.p;
  if (end.asymptotic && key == kByStress) return Beyond(e.u + (x - e.t) / end.asymptote.index);
  // Newton's method in u from the line through the table's end.
  double u = e.u + (x - KeyOf(e, key)) / SlopesAt(e)[key];
  for (int step = 0; step < 100; ++step) {
    const Point p = end.asymptotic ? Beyond(u) : TailAt(u).p;
    const double delta = std::clamp((x - KeyOf(p, key)) / SlopesAt(p)[key], -20.0, 20.0);
    if (!std::isfinite(delta)) RaiseFault(FloatingPointFault::Kind::Overflow);
    u += delta;
    if (std::abs(delta) <= 4.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(u))) break;
  }
  return end.asymptotic ? Beyond(u) : TailAt(u).p;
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
  if (law.kind == LawKind::Cross || law.kind == LawKind::CarreauYasuda) {
    scales_ = {law.lambda / law.eta0, law.lambda * aT_, law.eta0 / law.lambda, 1.0 / (law.lambda * aT_)};
  }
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

double Melt::SlotRate(double stress, MeltCursor* cursor) const {
  if (!(stress > 0.0)) return 0.0;
  if (law_.kind == LawKind::PowerLaw) return Finite(PowerLawRelations(law_).Slot(stress).first / aT_);
  const MeltTable::Found p = table_->Find(MeltTable::kByStress, std::log(stress * scales_.stress), false, cursor);
  return Finite(std::exp(p.value) * scales_.rateOfReduced);
}

ValueSlope Melt::SlotRateAndSlope(double stress, MeltCursor* cursor) const {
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
    const double tau = std::min(law_.K * std::pow(gamma, law_.n),
                                law_.etaMax > 0.0 ? law_.etaMax * gamma : std::numeric_limits<double>::infinity());
    const PowerLawRelations relations(law_);
    return {tau, relations.Index(tau), relations.Slot(tau).first, relations.Cavity(tau).first};
  }
  const Reduced r = ReducedUnits(law_, 1.0);
  const MeltTable::Point p = table_->ExactAt(std::log(referenceShearRate * r.rate));
  return {std::exp(p.t) / r.stress, p.N, std::exp(p.L) / r.rate, std::exp(p.g) / r.rate};
}

// ------------------------------------------------- parameter derivatives

std::vector<MeltParameter> MeltParameters(const MeltLaw& law) {
  using P = MeltParameter;
  std::vector<MeltParameter> out;
  switch (law.kind) {
    case LawKind::PowerLawPlateau:
      out = {P::PlateauEta0, P::PlateauGamma0, P::PlateauPowerN, P::PlateauGammaCr};
      break;
    case LawKind::PowerLaw:
      out = {P::K, P::N, P::EtaMax};
      break;
    case LawKind::Cross:
      out = {P::Eta0, P::Lambda, P::N};
      break;
    case LawKind::CarreauYasuda:
      out = {P::Eta0, P::Lambda, P::N, P::EtaInf, P::A};
      break;
  }
  switch (law.shift.kind) {
    case ShiftKind::None:
      break;
    case ShiftKind::Arrhenius:
      out.insert(out.end(), {P::ReferenceC, P::ActivationEnergy});
      break;
    case ShiftKind::Wlf:
      out.insert(out.end(), {P::ReferenceC, P::C1, P::C2});
      break;
  }
  out.push_back(P::Temperature);
  return out;
}

std::string_view MeltParameterName(MeltParameter parameter) {
  using P = MeltParameter;
  switch (parameter) {
    case P::None:
      return "";
    case P::Eta0:
      return "eta0";
    case P::Lambda:
      return "lambda";
    case P::N:
      return "n";
    case P::EtaInf:
      return "eta_inf";
    case P::A:
      return "a";
    case P::K:
      return "K";
    case P::EtaMax:
      return "eta_max";
    case P::PlateauEta0:
      return "Eta0";
    case P::PlateauGamma0:
      return "Gamma0";
    case P::PlateauPowerN:
      return "PowerN";
    case P::PlateauGammaCr:
      return "GammaCr";
    case P::ReferenceC:
      return "reference_C";
    case P::ActivationEnergy:
      return "activation_energy_J_per_mol";
    case P::C1:
      return "C1";
    case P::C2:
      return "C2";
    case P::Temperature:
      return "temperature";
  }
  return "";
}

double& MeltParameterNumber(MeltLaw& law, double& temperatureC, MeltParameter parameter) {
  using P = MeltParameter;
  switch (parameter) {
    case P::Eta0:
      return law.eta0;
    case P::Lambda:
      return law.lambda;
    case P::N:
      return law.n;
    case P::EtaInf:
      return law.etaInf;
    case P::A:
      return law.a;
    case P::K:
      return law.K;
    case P::EtaMax:
      return law.etaMax;
    case P::PlateauEta0:
      return law.Eta0;
    case P::PlateauGamma0:
      return law.Gamma0;
    case P::PlateauPowerN:
      return law.PowerN;
    case P::PlateauGammaCr:
      return law.GammaCr;
    case P::ReferenceC:
      return law.shift.referenceC;
    case P::ActivationEnergy:
      return law.shift.activationEnergy;
    case P::C1:
      return law.shift.c1;
    case P::C2:
      return law.shift.c2;
    case P::Temperature:
    case P::None:
      break;
  }
  return temperatureC;
}

double MeltParameterValue(const MeltLaw& law, double temperatureC, MeltParameter parameter) {
  if (parameter == MeltParameter::None) return 0.0;
  MeltLaw copy = law;
  return MeltParameterNumber(copy, temperatureC, parameter);
}

double ShiftLogSlope(const TemperatureShift& shift, double temperatureC, MeltParameter parameter) {
  using P = MeltParameter;
  switch (shift.kind) {
    case ShiftKind::None:
      return 0.0;
    case ShiftKind::Arrhenius: {
      // ln aT = E / R (1 / T - 1 / T_ref), absolute temperatures.
      const double T = temperatureC + kCelsiusZeroInKelvin;
      const double Tref = shift.referenceC + kCelsiusZeroInKelvin;
      const double E = shift.activationEnergy;
      if (parameter == P::ActivationEnergy) return (1.0 / T - 1.0 / Tref) / kGasConstant;
      if (parameter == P::Temperature) return -E / (kGasConstant * T * T);
      if (parameter == P::ReferenceC) return E / (kGasConstant * Tref * Tref);
      return 0.0;
    }
    case ShiftKind::Wlf: {
      // ln aT = -ln 10 C1 dT / (C2 + dT), dT = T - T_ref.
      const double dT = temperatureC - shift.referenceC;
      const double d = shift.c2 + dT;
      const double ln10 = std::log(10.0);
      if (parameter == P::C1) return -ln10 * dT / d;
      if (parameter == P::C2) return ln10 * shift.c1 * dT / (d * d);
      if (parameter == P::Temperature) return -ln10 * shift.c1 * shift.c2 / (d * d);
      if (parameter == P::ReferenceC) return ln10 * shift.c1 * shift.c2 / (d * d);
      return 0.0;
    }
  }
  return 0.0;
}

std::shared_ptr<const Melt> Melt::Seeded(MeltParameter parameter) const {
  auto seeded = std::make_shared<Melt>(*this);
  seeded->seeded_ = parameter;
  return seeded;
}

// Cross and Carreau-Yasuda: stress scale lambda / eta0 and rate scale lambda
// aT; the power law: its own units, rate scale aT.
Melt::ScaleSlopes Melt::ScaleSlopesOf() const {
  const double lnShift = ShiftLogSlope(law_.shift, temperatureC_, seeded_);
  if (law_.kind == LawKind::PowerLaw) return {0.0, lnShift};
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
      if (law_.kind != LawKind::CarreauYasuda || law_.etaInf == 0.0) return {0.0, 0.0};
      return scaled(table_->ShapeLogSlopes(u, MeltTable::kViscosityRatio), -law_.etaInf / (law_.eta0 * law_.eta0));
    default:
      return {0.0, 0.0};
  }
}

// f = F(tau lambda / eta0) / (lambda aT): d ln f = (d ln F / d ln tau) d ln(stress scale) + d ln I - d ln(rate scale),
// with d ln F / d ln tau = 2 (gamma / f - 1) in reduced units.
double Melt::SlotRateParameterSlope(double stress) const {
  if (seeded_ == MeltParameter::None || !(stress > 0.0)) return 0.0;
  const ScaleSlopes scale = ScaleSlopesOf();
  if (law_.kind == LawKind::PowerLaw) {
    const PowerLawRelations relations(law_);
    const double f = relations.Slot(stress).first / aT_;
    const double lnI = ShapeSlopes(std::log(relations.ShearRate(stress)), stress).first;
    return Finite(f * (lnI - scale.rate));
  }
  const Reduced r = ReducedUnits(law_, aT_);
  const MeltTable::Found p = table_->Find(MeltTable::kByStress, std::log(stress * r.stress), true);
  const double f = std::exp(p.value) / r.rate;
  const double lnI = ShapeSlopes(p.u, stress).first;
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
    const double G = Gamma * aT_;
    const double tau = relations.Inverse(G, 2);
    const double gamma = relations.ShearRate(tau);
    const double lnJ = ShapeSlopes(std::log(gamma), tau).second;
    return Finite(tau * (scale.rate - lnJ) / (4.0 * gamma / G - 3.0));
  }
  const Reduced r = ReducedUnits(law_, aT_);
  const double g = std::log(Gamma * r.rate);
  const MeltTable::Found p = table_->Find(MeltTable::kByCavityRate, g, true);
  const double tau = std::exp(p.value) / r.stress;
  const double lnJ = ShapeSlopes(p.u, tau).second;
  return Finite(tau * ((scale.rate - lnJ) / (4.0 * std::exp(p.u - g) - 3.0) - scale.stress));
}

double Melt::RestViscosityParameterSlope() const {
  using P = MeltParameter;
  if (seeded_ == P::None) return 0.0;
  double slope = restViscosity_ * ShiftLogSlope(law_.shift, temperatureC_, seeded_);
  switch (law_.kind) {
    case LawKind::Cross:
      if (seeded_ == P::Eta0 && law_.n <= 1.0) slope += aT_ * (law_.n < 1.0 ? 1.0 : 0.5);
      break;
    case LawKind::CarreauYasuda:
      if (seeded_ == P::Eta0) slope += aT_;
      break;
    case LawKind::PowerLaw: {
      if (law_.n > 1.0) break;
      const bool byMax = law_.etaMax > 0.0 && (law_.n < 1.0 || law_.etaMax < law_.K);
      if (seeded_ == (byMax ? P::EtaMax : P::K)) slope += aT_;
      break;
    }
    case LawKind::PowerLawPlateau:
      break;
  }
  return Finite(slope);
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
