// The crown of a slot: the machined gap profile that makes a die with a body
// most even under load.  K control points evenly spaced across the width
// (x_j = j W / (K - 1)), the profile linear between them, each point within
// +-range of the slot's nominal gap (H1 or H2).  The crown shapes the gap
// and does not close it: the mean of the machined gap over stations 1 to 100
// stays the nominal gap (a linear equality constraint), unless the request
// frees the mean, which then needs a pressure limit.
//
// K unknowns are too many for a derivative-free search: the gradients are
// the sensitivities' exact ones (Sensitivity.h: the derivative of U and of
// the entrance pressure with respect to every machined-gap point, from the
// converged Newton system), and the search is NLopt's SLSQP, which takes the
// equality and the pressure limits as constraints.  Over a window the worst
// U is a minimum with kinks where the worst point changes: the search works
// on its epigraph form, minimise s with 1 - U_p <= s at every point p.  Every
// die is solved in precise mode.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "optimise/Optimiser.h"
#include "solver/DieBody.h"
#include "solver/FieldTexts.h"
#include "study/OperatingWindow.h"

namespace tarnivel::optimise {

inline constexpr int kMinCrownPoints = 2;
inline constexpr int kMaxCrownPoints = 25;
inline constexpr double kDefaultCrownRangeUm = 50.0;
inline constexpr int kDefaultCrownEvaluations = 100;

struct CrownRequest {
  int slot = 1;    // 0 for slot 1
  int points = 5;  // K
  double rangeUm = kDefaultCrownRangeUm;
  bool freeMean = false;                          // lift the mean's equality constraint
  Objective objective = Objective::Uniformity;    // WorstUniformity or MeanUniformity over a window
  std::optional<double> maxPressureMPa;           // at every point
  int maxEvaluations = kDefaultCrownEvaluations;  // crowns tried (each solved at every point)
  const std::atomic<bool>* stop = nullptr;
};

// "slot2:K" read into `request` (slot and K); the reason it cannot be, or empty.
std::string ParseCrownSlot(const std::string& text, CrownRequest& request);

// Why the request cannot run on the base texts (a die body, its nominal gap a
// number that the range keeps positive, K from 2 to 25, a finite range above
// 0, a pressure limit with a free mean, a window objective only over a
// window), or empty.
std::string CrownRequestProblem(const CrownRequest& request, const FieldTexts& base, bool overWindow);

// One crown tried: its gaps at the control points and the die's figures
// (over a window: the worst point's, with every point's).
struct CrownDie {
  int number = 0;  // 1, 2, ... in the order tried
  Stage stage = Stage::Local;
  std::vector<double> gapsCm;                // one per control point
  Point point;                               // the trace's row: texts (the gaps), evaluation, feasible, objective
  std::array<double, 2> largestOpeningUm{};  // of the worst point; over a window the largest of the points
};

// A die of the summary: its figures over the points (one point without a window).
struct CrownDesign {
  bool solved = false;
  std::string message;  // why it did not solve
  double worstUniformity = 0;
  double meanUniformity = 0;
  double maxPressureMPa = 0;
  std::array<double, 2> largestOpeningUm{};  // the largest of the points
};

struct CrownResult {
  bool found = false;  // a feasible crown was found (else the others below are unset but the trace)
  bool interrupted = false;
  std::string stopReason;   // how the search ended, in words
  std::vector<double> xCm;  // the control points' positions
  double nominalCm = 0;
  std::vector<double> gapsCm;             // the crown found
  std::shared_ptr<const DieBody> body;    // the body with the crown as its slot's machined gap
  CrownDesign rigid, uncrowned, crowned;  // the die rigid (no opening), under load flat, under load crowned
  int evaluations = 0;                    // crowns tried
  int solves = 0;                         // dies solved in all (each crown at every point, and the three designs)
  double seconds = 0;
  std::string method = "SLSQP";
};

using CrownCallback = std::function<void(const CrownDie&)>;

// Runs the search over `window` (null: the base die alone); the caller has
// checked the request (CrownRequestProblem).
CrownResult OptimiseCrown(const FieldTexts& base, const OperatingWindow* window, const CrownRequest& request,
                          const CrownCallback& onDie = {});

// The control points' names in a trace: slot2_gap[1], ...
std::vector<std::string> CrownPointNames(const CrownRequest& request);

}  // namespace tarnivel::optimise
