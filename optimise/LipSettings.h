// The lip's settings: the bolt moves that make a die's exit flow most even,
// each within its travel, for the die's own model or for a measured scan.
//
// The problem.  Let q(a) be the die's Q_DIFF2 (%, intervals 1-100) with its
// lip's bolts moved by a (um) from their settings.  Without a scan the
// settings minimise r(a) = q(a).  With a scan, whose relative deviation at
// the intervals is e (MeasuredError), the die's model first finds the die
// as measured: the moves b whose q(b) is nearest e (the same Gauss-Newton
// steps, unsmoothed); the settings then flatten the measured profile plus
// the predicted change from there,
//     r(a) = e + q(b + a) - q(b),
// so that the derivatives are those of the die's exit flows as measured and
// a scan of a die whose lip was moved by b gives back the die's own
// settings less b.  Each is minimised
// in the sum of squares (the uniformity: U = 1 - rms(q) / 100 as the exit
// flows sum to Qin) or in its largest entry (max-deviation), plus
// mu sum_j (a_j+1 - a_j)^2 (um^2), the smoothing that keeps the lip from
// being bent into ripples, with travel min <= a_j <= travel max.
//
// Gauss-Newton.  At a_k the die is solved in precise mode and G_k = dq/da
// taken exactly (LipFlowDerivatives); the bounded linear problem
// min |r_k + G_k (a - a_k)| is solved by NLopt's SLSQP (a quadratic, or a
// linear epigraph, under box bounds, solved to NLopt's tolerances);
// the die is solved again at the new a, and the steps end when its flows
// agree with the linear prediction (kLipAgreementPct) or the moves stop
// changing.  Moves within 1e-9 um of a limit are put on it, so that travel
// limits hold exactly.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "optimise/Optimiser.h"
#include "report/LipFile.h"
#include "solver/Lip.h"
#include "solver/LipSensitivity.h"
#include "solver/ModelState.h"

namespace tarnivel::optimise {

// The flows agree with the linear prediction when no interval's Q_DIFF2 is
// further from it than this (%).
inline constexpr double kLipAgreementPct = 1e-6;
inline constexpr int kMaxLipSteps = 12;

struct LipRequest {
  DieInput input;  // the die, its body (if any) the base of the lip's slot
  Lip lip;
  Objective objective = Objective::Uniformity;  // or MaxDeviation
  double smoothing = 0.0;                       // mu, %^2 per um^2
  std::optional<Column> measuredPct;            // e of intervals 1-100, when a scan is given
};

// Why a request cannot run: a bolt beyond the width, no bolt on the die, an
// objective other than the two, a negative smoothing; empty when it can.
std::string LipRequestProblem(const LipRequest& request);

struct LipSettings {
  bool ok = false;
  std::string message;  // when not ok: which die did not solve
  std::vector<double> boltXCm;
  std::vector<double> movesUm;
  std::vector<bool> atLimit;
  ModelState before;                     // the die with its lip as set (all moves 0), solved
  ModelState after;                      // with the moves, solved
  LipDerivatives interaction;            // at `before`: d Q_DIFF2 / d a, % per um
  std::optional<Column> measuredPct;     // e
  std::optional<Column> predictedPct;    // e + q(b + a) - q(b)
  std::vector<double> asMeasuredUm;      // with a scan: b, the moves of the die as measured
  std::optional<ModelState> asMeasured;  // and that die, solved
  int steps = 0;                         // Gauss-Newton steps
  int solves = 0;                        // precise solves
  double lastDisagreementPct = 0.0;
};

LipSettings SetLip(const LipRequest& request);

// The die's input with its lip's bolts moved by `movesUm`.
DieInput WithLipMoves(const DieInput& input, const Lip& lip, const std::vector<double>& movesUm);

// The sum of squared differences of neighbouring moves (um^2).
double NeighbourDifferences(const std::vector<double>& movesUm);

// A scan's error at the intervals: its thickness linear between its points
// (the end values beyond them), averaged over each interval, relative to
// its mean over the die, in % (mean 0).  `range`: the scan's own positions
// FROM, TO that map to 0, W; none: positions are in the die's cm already.
struct ScanRange {
  double from = 0.0;
  double to = 0.0;
};
struct MeasuredErrorResult {
  std::optional<Column> errorPct;
  std::string message;  // a point outside the die, naming the file and the line
};
MeasuredErrorResult MeasuredError(const ThicknessScan& scan, const std::string& source, double W,
                                  const std::optional<ScanRange>& range);

// A column's spread over intervals 1-100: max - min, and twice its standard
// deviation.
struct Spread {
  double range = 0.0;
  double twoSigma = 0.0;
};
Spread SpreadOf(const Column& values);

}  // namespace tarnivel::optimise
