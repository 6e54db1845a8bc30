// The die body: machined slot gaps that vary across the width, and the
// opening of both slots under the melt's pressure.
//
// Machined gaps.  Each slot's gap may be a profile across the width: points
// (x in cm from the inlet end, gap in cm), linear between points, the end
// values beyond them.  Station i's machined gap is the profile at
// X[i] = (i - 1) W / 100.  Without a profile, slot 1's gap is H1 and slot 2's
// is H2 at every station, as for a rigid die.
//
// Opening under pressure.  The gap of slot k at station i is its machined gap
// plus an opening dk[i] that is linear in the station pressures:
//  - local (each width slice of the body opens on its own):
//      dk[i] = ck1(X[i]) P1[i] + ck2(X[i]) P2[i],
//    with the four compliances ck1, ck2 (k = 1, 2) in um/MPa, each a constant
//    or a width profile (points as above);
//  - matrix (a body whose slices are coupled, e.g. through its end plates, as
//    a finite-element model of the body gives it):
//      dk[i] = sum_j Mk[i][j] P1[j] + sum_j Mk[i][101 + j] P2[j],
//    Mk having 101 rows (stations 1-101) of 202 numbers (per MPa at stations
//    1-101 of P1, then of P2; um/MPa).
// 1 um/MPa is 1e-10 cm/Pa; the body holds its compliances in cm/Pa, so that
// an opening is compliance (cm/Pa) times pressure (Pa).  Compliances are
// finite and not negative.  A gap under load that is not positive is the
// outcome ClosedGap, naming the slot and the station, raised before any slot
// relation sees the gap.
//
// Discrete form.  As every interval column, interval i uses station i's gap
// for its whole interval: the slot relations of the flow derivatives take
// H1[i] and H2[i] under load (the power-law slot leak, or a melt's exact slot
// relation).  Nothing else of the model changes.  The table's H1 and H2
// columns hold the gaps under load of stations 1 to 100.
//  - Precise mode solves the coupled discrete model self-consistently: the
//    gaps of the solution come from its own station pressures, and Newton's
//    matrix holds the exact derivative of each slot relation with respect to
//    its gap times the compliances (NewtonSystem.cpp).
//  - Shooting treats the gaps as it treats the cavity viscosities: a sweep
//    uses the gaps of the previous sweep's profile (the first sweep those of
//    the initial estimate, whose pressures are P1Guess and P2Guess at every
//    station), updated with them in the update pass.
//
// A die without a body (DieInput::dieBody null) runs the rigid path untouched.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "solver/Dual.h"
#include "solver/FastReal.h"
#include "solver/FloatingPoint.h"
#include "solver/ModelState.h"

namespace tarnivel {

// 1 um/MPa = 1e-4 cm / 1e6 Pa.
inline constexpr double kCmPerPaPerUmPerMPa = 1e-10;
inline constexpr int kMatrixColumns = 2 * kStations;  // P1 at stations 1-101, then P2

// A value across the width: linear between its points, the end values beyond
// them.  One point is a constant.
struct WidthProfile {
  std::vector<double> x;      // cm from the inlet end, rising
  std::vector<double> value;  // the profile's unit (cm for a gap, cm/Pa for a compliance)

  static WidthProfile Constant(double v) { return {{0.0}, {v}}; }
  double At(double xCm) const;
};

enum class DeflectionModel { None, Local, Matrix };

struct DieBody {
  std::string name;      // the file's own name for the body ("" when it gives none)
  std::string fileName;  // the file as the user named it, for the report
  // Slot k's machined gap (cm), k = 0 for slot 1; none: H1 or H2 everywhere.
  std::array<std::optional<WidthProfile>, 2> machined;
  DeflectionModel model = DeflectionModel::None;
  // Local model: compliance[k][m] of slot k per pressure of cavity m (cm/Pa).
  std::array<std::array<WidthProfile, 2>, 2> compliance{{{WidthProfile::Constant(0.0), WidthProfile::Constant(0.0)},
                                                         {WidthProfile::Constant(0.0), WidthProfile::Constant(0.0)}}};
  // Matrix model: matrix[k][(i - 1) * 202 + c] for station i and column c
  // (cm/Pa); empty for a slot that does not open.
  std::array<std::vector<double>, 2> matrix;

  double MatrixAt(int k, int i, int c) const { return matrix[k][(i - 1) * kMatrixColumns + c]; }
};

// The body at the stations of one die (its width fixed): what the gaps under
// load are made of.
struct DieBodyStations {
  DeflectionModel model = DeflectionModel::None;
  std::array<Column, 2> machined{};                   // cm, stations 1-100
  std::array<std::array<Column, 2>, 2> compliance{};  // local model: cm/Pa, stations 1-100
  std::shared_ptr<const DieBody> body;                // the body itself: the matrix model's matrices
};

// A gap under load that is not positive.
class ClosedGap : public std::runtime_error {
 public:
  ClosedGap(int slot, int station, double gapCm);
  int slot() const noexcept { return slot_; }
  int station() const noexcept { return station_; }

 private:
  int slot_;
  int station_;
};

// The body evaluated at the stations of a die of width W (cm) with the rigid
// gaps H1, H2 (cm).
std::shared_ptr<const DieBodyStations> BodyAtStations(std::shared_ptr<const DieBody> body, double W, double H1,
                                                      double H2);

// Station i's opening of slot k (cm) under the local model.
template <typename S>
S LocalOpening(const DieBodyStations& b, int k, int i, const S& P1, const S& P2) {
  return S(b.compliance[k][0][i]) * P1 + S(b.compliance[k][1][i]) * P2;
}

// Station i's opening of slot k (cm) under the matrix model, from the
// pressure columns P1, P2 (Pa) of stations 1-101.
template <typename S, typename Pressures>
S MatrixOpening(const DieBody& body, int k, int i, const Pressures& P1, const Pressures& P2) {
  S sum = 0.0;
  if (body.matrix[k].empty()) return sum;  // a slot without a matrix does not open
  for (int j = 1; j <= kStations; ++j) sum = sum + S(body.MatrixAt(k, i, j - 1)) * S(P1[j]);
  for (int j = 1; j <= kStations; ++j) sum = sum + S(body.MatrixAt(k, i, kStations + j - 1)) * S(P2[j]);
  return sum;
}

inline double GapValue(Real gap) { return gap.v; }
inline double GapValue(FastReal gap) { return gap.v; }
template <int N, typename V>
double GapValue(const Dual<N, V>& gap) {
  return GapValue(gap.v);
}

// A gap under load, checked: ClosedGap when it is not positive (a NaN is left
// to the arithmetic's own fault).
template <typename S>
S CheckedGap(int k, int i, const S& gap) {
  if (gap <= 0.0) throw ClosedGap(k + 1, i, GapValue(gap));
  return gap;
}

// The gaps under load of stations 1-100 into columns H1, H2, from the
// pressure columns P1, P2.
template <typename S, typename Out, typename Pressures>
void LoadedGaps(const DieBodyStations& b, const Pressures& P1, const Pressures& P2, Out& H1, Out& H2) {
  for (int i = 1; i <= kIntervals; ++i) {
    for (int k = 0; k < 2; ++k) {
      const S opening = b.model == DeflectionModel::Matrix ? MatrixOpening<S>(*b.body, k, i, P1, P2)
                                                           : LocalOpening<S>(b, k, i, S(P1[i]), S(P2[i]));
      (k == 0 ? H1 : H2)[i] = CheckedGap(k, i, S(b.machined[k][i]) + opening);
    }
  }
}

// The same into the table's H1 and H2 from its own pressures.
void LoadedGaps(const DieBodyStations& b, StationTable& t);

// A slot's largest opening over stations 1-100 (the ones the intervals use)
// under the pressures of a solved state, in micrometres, and its station.
struct LargestOpening {
  double um = 0.0;
  int station = 1;
};
// Both slots' of a state whose input has a die body.
std::array<LargestOpening, 2> LargestOpenings(const ModelState& state);

}  // namespace tarnivel
