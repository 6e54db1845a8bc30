// The Cross and Carreau-Yasuda laws' slot and cavity relations as a table of
// the exact integrals in reduced units (see Melt.h for its accuracy), built
// once per law and shared by every Melt of it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "solver/MeltLaw.h"

namespace tarnivel {

// One cell of a key's lookup: at s = (x - x0) / h in [0, 1], the value is v0
// + s (v1 + s (v2 + s v3)) and u likewise.  It serves x0 <= x < x1, x1 the
// next cell's x0 (the next segment's first at a segment's end), as the
// lookup's search chooses.
struct MeltCell {
  double x0, x1, inverseWidth;
  std::array<double, 4> value, u;
};

class MeltTable;

// Where a caller's last table lookup ended.  A caller that evaluates one
// relation many times at nearby arguments (a slot along a sweep, a cavity
// along an update pass) keeps one per relation and passes it: a lookup that
// falls in the same cell as the last one then costs two comparisons instead of
// the table's search, and gives the very same value.  Owned by the caller, so
// a Melt shared between threads stays immutable.
struct MeltCursor {
  const MeltTable* table = nullptr;
  int key = -1;
  const MeltCell* cell = nullptr;
};

// The table's reduced units at the shift factor aT: a stress times `stress`
// (lambda / eta0) and a shear rate times `rate` (lambda aT) are reduced; the
// other two turn reduced values back, as products on the relations' critical
// path.
struct ReducedScales {
  double stress = 0, rate = 0, stressOfReduced = 0, rateOfReduced = 0;

  static ReducedScales Of(const MeltLaw& law, double aT) {
    return {law.lambda / law.eta0, law.lambda * aT, law.eta0 / law.lambda, 1.0 / (law.lambda * aT)};
  }
};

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
  Found Find(Key key, double x, bool withU, MeltCursor* cursor = nullptr) const;  // inline, below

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

  static constexpr double kSegmentBucket = 0.25;  // in a key: narrower than any segment (8 in u, at least 0.4 in a key)
  // c0 + s c1 + s^2 (c2 + s c3): the two halves are independent, so the
  // polynomial takes two multiply-adds of latency less than Horner's form on the
  // relations' critical path.
  static double Cubic(const std::array<double, 4>& c, double s) {
    return (c[0] + s * c[1]) + (s * s) * (c[2] + s * c[3]);
  }

  static double KeyOf(const Point& p, Key key) { return key == kByStress ? p.t : key == kBySlotRate ? p.L : p.g; }
  static std::array<double, 3> SlopesAt(const Point& p) {
    return {p.N, 2.0 * p.N * (std::exp(p.u - p.L) - 1.0), p.N * (4.0 * std::exp(p.u - p.g) - 3.0)};
  }

  MeltLaw law_;
  std::vector<Segment> segments_;
  std::array<SegmentIndex, 3> segmentIndex_;
  End low_, high_;
};

// The table of a Cross or Carreau-Yasuda law, built anew (a few milliseconds:
// a run builds one per material, ResolvedMaterial), a cross-wlf law's its
// Cross law's; null for the other laws.
std::shared_ptr<const MeltTable> MeltTableFor(const MeltLaw& law);

inline MeltTable::Found MeltTable::Find(Key key, double x, bool withU, MeltCursor* cursor) const {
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

}  // namespace tarnivel
