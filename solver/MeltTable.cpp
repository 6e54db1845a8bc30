/*
 * Tabulates the wall relations of a Cross or Carreau-Yasuda melt in logarithms and reduced units,
 * so that stress, slot rate or cavity rate can each be the key to the rest. The constructor
 * chooses the range, integrates upwards segment by segment, each starting from the last node of
 * the one before, and refines a segment until its interpolation passes a midpoint check; cell and
 * bucket lookups follow. ExactAt integrates on from a stored node, while Beyond and InvertBeyond
 * serve points outside the table from its end nodes, which the constructor sets only after the
 * segments.
 */
#include "solver/MeltTable.h"

#include <algorithm>
#include <limits>

#include "solver/MeltNumerics.h"

namespace tarnivel {

namespace {

using melt::kNodes;
using melt::kTailLength;
using melt::kWeights;
using melt::LawSlope;
using melt::MomentLogSlopes;

// Cubic Hermite on [x0, x0 + h] at x0 + s h, with values y and slopes m (dy/dx).
double Hermite(double s, double h, double y0, double m0, double y1, double m1) {
  const double r = 1.0 - s;
  return (1.0 + 2.0 * s) * r * r * y0 + s * r * r * h * m0 + s * s * (3.0 - 2.0 * s) * y1 - s * s * r * h * m1;
}

constexpr double kCoreHalfRange = 40.0;  // in u: the table reaches at least this far from the law's own rate
constexpr double kFarthest = 1024.0;     // and never farther (e^1024: beyond any double's reach)
// Both 40 and 1024 are multiples of this width, so the range ends and segment starts are exact
// doubles and the loops over them land on their limits.
constexpr double kSegmentWidth = 8.0;
// An absolute error in logarithms, thus a relative one in the stress and the rates.
constexpr double kCheckTolerance = 1e-11;
constexpr double kAsymptoteTolerance = 1e-15;
constexpr double kCoarsestSpacing = 1.0 / 4;
constexpr double kSmallestSpacing = 1.0 / 1024;

// ln(1 + e^z) and e^z / (1 + e^z), for any z.
double SoftPlus(double z) { return z > 0.0 ? z + std::log1p(std::exp(-z)) : std::log1p(std::exp(z)); }
double Logistic(double z) {
  // Two forms keep e^z from overflowing: at z = 800, e / (1 + e) would be inf / inf, while this
  // branch gives 1.
  if (z > 0.0) return 1.0 / (1.0 + std::exp(-z));
  const double e = std::exp(z);
  return e / (1.0 + e);
}

// ln(e^a + e^b).
double LogSum(double a, double b) {
  // Taking out the larger exponent leaves a ratio of at most 1, so a = b = 1000 gives 1000.693
  // although e^1000 is no double.
  const double high = std::max(a, b);
  return high + std::log1p(std::exp(std::min(a, b) - high));
}

}  // namespace

// In reduced units the curve depends only on n, a and eta_inf / eta0, so laws that differ just in
// eta0 and lambda get the same table. Callers have to scale stresses and rates accordingly.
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
  // The upper end moves out in whole segments until the local index has settled. A Cross law with
  // n = 0.3 tries 40, 48 and 56: at 48, e^(-0.7 * 48) is 2.6e-15, still above the tolerance of
  // 1e-15.
  double to = kCoreHalfRange;
  while (to < kFarthest && !OnAsymptote(to, high_.asymptote)) to += kSegmentWidth;
  high_.asymptotic = OnAsymptote(to, high_.asymptote);

  // Only the first node needs the integral over the whole tail; later nodes add their own cell to
  // the running integrals.
  Node start = TailAt(from);
  for (double u0 = from; u0 < to; u0 += kSegmentWidth) {
    Segment segment;
    // Each failed check rebuilds the whole segment at half the spacing, from 1/4 down to 1/1024.
    // BuildSegment fills all nodes before it checks, so the last attempt is complete even when it
    // returns false.
    for (double spacing = kCoarsestSpacing; !BuildSegment(segment, start, spacing); spacing /= 2) {
      if (spacing <= kSmallestSpacing) break;  // kept: the finest segment, checked where it can be
    }
    for (Key key : {kByStress, kBySlotRate, kByCavityRate}) {
      MakeLookup(segment, key);
      segmentIndex_[key].starts.push_back(KeyOf(segment.nodes.front().p, key));
    }
    // Copied before the move below empties the segment. Neighbouring segments share this node,
    // which leaves no gap between them in any key.
    start = segment.nodes.back();
    segments_.push_back(std::move(segment));
  }
  low_.node = segments_.front().nodes.front();
  high_.node = segments_.back().nodes.back();
  for (Key key : {kByStress, kBySlotRate, kByCavityRate}) {
    SegmentIndex& index = segmentIndex_[key];
    index.bucketStart = index.starts.front();
    // The added bucket covers the remainder of the division, so the key of the last node still has
    // a bucket.
    const auto buckets = static_cast<std::size_t>((KeyOf(high_.node.p, key) - index.bucketStart) / kSegmentBucket) + 1;
    index.bucket.resize(buckets);
    std::size_t s = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      const double bucketStart = index.bucketStart + kSegmentBucket * static_cast<double>(b);
      while (s + 1 < index.starts.size() && index.starts[s + 1] <= bucketStart) ++s;
      // The last segment that starts at or before the bucket's start. A key in this bucket lies in
      // that segment or a later one, so a search has to step forwards only.
      index.bucket[b] = static_cast<int>(s);
    }
  }
}

// Gives t = ln tau = u + ln eta and its slope N = dt/du, the local power-law index. For a Cross
// law with n = 0.3 at u = 0, t = -ln 2 = -0.693 and N = 1 - 0.7 / 2 = 0.65.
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
  // Without eta_inf the logarithm is used directly: with n = 0.2 at u = 1000 it is -800, and
  // taking exp and then log would underflow to ln 0.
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

// The derivative of t = ln tau with respect to one shape parameter at fixed u, which equals that
// of ln eta. A Cross law has only its index as shape and returns 0 for the others.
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
      // At r = 0 the slope (1 - Sq) / Sq equals e^(-q lnS) - 1; expm1 keeps its digits where Sq is
      // close to 1.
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

// A deviation that decays at a.rate adds about deviation / rate to ln tau over the rest of the
// range, so the tolerance bounds that sum and not the deviation alone. With n = 1 both are 0 and
// the test passes.
bool MeltTable::OnAsymptote(double u, const Asymptote& a) const {
  const double deviation = std::abs(LawAt(u).N - a.index);
  return deviation == 0.0 || deviation <= kAsymptoteTolerance * a.rate;
}

// Returns the integrals of e^(2t + u) N and e^(3t + u) N divided by e^lnI and e^lnJ. The scales go
// inside the exponent because the bare integrands overflow far out. N must be positive for its
// logarithm.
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

// Turns the integrals into the slot key L = ln(2 I / tau^2) and the cavity key g = ln(4 J /
// tau^3). For a Newtonian melt I = e^(3u) / 3 and J = e^(4u) / 4, so L = u + ln(2/3) and g = u.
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
    // The integrals come back relative to the previous node's, so the new logarithm is the old one
    // plus ln(1 + Im); log1p keeps small increments.
    middles[k - 1] = NodeFrom(middle, previous.lnI + std::log1p(Im), previous.lnJ + std::log1p(Jm)).p;
    const auto [Ie, Je] = Integrate(middle, u0 + spacing * k, 1, previous.lnI, previous.lnJ);
    // Im + Ie covers the full cell, so the midpoint used for the check costs no extra integration.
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
      // Each key is tested separately because each has its own cubics. The midpoint is taken in u,
      // so its key value need not lie halfway between the nodes' keys.
      const Point p = Interpolate(segment, static_cast<Key>(key), k, KeyOf(m, static_cast<Key>(key)));
      const double error =
          std::max({std::abs(p.u - m.u), std::abs(p.t - m.t), std::abs(p.L - m.L), std::abs(p.g - m.g)});
      // Negated so that a NaN error also fails and leads to a finer spacing.
      if (!(error <= kCheckTolerance)) return false;
    }
  }
  return true;
}

// Precomputes Interpolate's cubics for one key as polynomial coefficients, for u and one further
// value only. They are the same cubics, so BuildSegment's midpoint check holds for them up to
// rounding.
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
    // The slopes are known per u, so the chain rule divides them by the key's own slope: dL/dt =
    // (dL/du) / (dt/du).
    c.value = cubic(h, byStress ? p0.L : p0.t, d0[value] / d0[key], byStress ? p1.L : p1.t, d1[value] / d1[key]);
    c.u = cubic(h, p0.u, 1.0 / d0[key], p1.u, 1.0 / d1[key]);
  }
  // Two equal buckets per cell over the segment's key range; as with the segments, each holds the
  // last cell that starts at or before it.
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

MeltTable::Point MeltTable::ExactAt(double u) const {
  // Written so that a NaN also leaves the table path, before u is cast to an index.
  if (!(u >= low_.node.p.u && u <= high_.node.p.u)) return Beyond(u);
  // From the node at or below u.
  const std::size_t s = std::min(segments_.size() - 1, static_cast<std::size_t>((u - low_.node.p.u) / kSegmentWidth));
  const Segment& segment = segments_[s];
  const double u0 = segment.nodes.front().p.u;
  // With a spacing of 1/4 and u - u0 = 2.3 this picks node 9 at 2.25, and only the last 0.05 is
  // integrated.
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
  // The key itself is returned as given and not through its cubic, so it carries no interpolation
  // error.
  p.t = key == kByStress ? x : t;
  p.L = key == kBySlotRate ? x : L;
  p.g = key == kByCavityRate ? x : g;
  return p;
}

MeltTable::Point MeltTable::Beyond(double u) const {
  const bool below = u < low_.node.p.u;
  const End& end = below ? low_ : high_;
  // An end whose index had not settled has no power law to continue, so the tail is integrated
  // afresh at u.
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
    // The factor ln(1 - e^(-p d)) is split off so that e^(p d) is never formed. At d = 0 it is
    // minus infinity, and LogSum returns the table's own integral.
    lnI = LogSum(e.lnI, lnF - std::log(pI) + pI * d + std::log(-std::expm1(-pI * d)));
    lnJ = LogSum(e.lnJ, lnF + e.p.t - std::log(pJ) + pJ * d + std::log(-std::expm1(-pJ * d)));
  }
  return {u, t, std::log(2.0) + lnI - 2.0 * t, std::log(4.0) + lnJ - 3.0 * t, alpha};
}

MeltTable::Point MeltTable::InvertBeyond(Key key, double x) const {
  const bool below = !(x >= KeyOf(low_.node.p, key));
  const End& end = below ? low_ : high_;
  const Point& e = end.node.p;
  // On the asymptote t is linear in u, so a stress inverts directly. The rates contain the
  // integrals and need the iteration below.
  if (end.asymptotic && key == kByStress) return Beyond(e.u + (x - e.t) / end.asymptote.index);
  // Newton's method in u from the line through the table's end.
  double u = e.u + (x - KeyOf(e, key)) / SlopesAt(e)[key];
  for (int step = 0; step < 100; ++step) {
    const Point p = end.asymptotic ? Beyond(u) : TailAt(u).p;
    // A step is limited to 20 in u, so a poor slope cannot throw the iterate far off; a NaN passes
    // the clamp and is caught by the next test.
    const double delta = std::clamp((x - KeyOf(p, key)) / SlopesAt(p)[key], -20.0, 20.0);
    if (!std::isfinite(delta)) RaiseFault(FloatingPointFault::Kind::Overflow);
    u += delta;
    if (std::abs(delta) <= 4.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(u))) break;
  }
  return end.asymptotic ? Beyond(u) : TailAt(u).p;
}

// Returns null for the two power laws, so callers must test the pointer. Each call builds a new
// table. A cross-wlf law loses nothing by leaving out D3 here: pressure acts only through aT, not
// on the reference curve.
std::shared_ptr<const MeltTable> MeltTableFor(const MeltLaw& law) {
  if (law.kind == LawKind::CrossWlf) return std::make_shared<const MeltTable>(CrossWlfAsCross(law));
  if (law.kind != LawKind::Cross && law.kind != LawKind::CarreauYasuda) return nullptr;
  return std::make_shared<const MeltTable>(law);
}

}  // namespace tarnivel
