// The lip's settings: the round trip from a die whose lip was moved to its
// scan and back, optimality, travel limits and smoothing.
#include "optimise/LipSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "solver/FieldTexts.h"
#include "solver/PreciseSolver.h"

namespace tarnivel::optimise {
namespace {

DieInput DefaultDie() {
  ModelState state;
  ReadDieInput(state.input, FieldTexts::Defaults());
  return state.input;
}

// 26 bolts at 1.27 + k 2.54 cm on the default die, a beam lip.
Lip BoltRow(double lengthCm, double travelUm = 60.0) {
  Lip lip;
  lip.fileName = "lip.toml";
  lip.evenlySpaced = true;
  lip.firstCm = 1.27;
  lip.pitchCm = 2.54;
  lip.travelMinUm = -travelUm;
  lip.travelMaxUm = travelUm;
  lip.lengthCm = lengthCm;
  return lip;
}

ModelState Solved(const DieInput& input) {
  ModelState state;
  state.input = input;
  const PreciseOutcome outcome = RunPreciseSolver(state);
  EXPECT_TRUE(outcome.converged()) << outcome.message;
  return state;
}

LipSettings Set(const LipRequest& request) {
  EXPECT_EQ(LipRequestProblem(request), "");
  LipSettings s = SetLip(request);
  EXPECT_TRUE(s.ok) << s.message;
  return s;
}

// A gauge's scan of a solved die: a thickness proportional to each
// interval's exit flow, as the scan's CSV holds it: two points per
// interval, just inside its ends, so that the scan's interval means are the
// exit flows.
std::string ScanOf(const ModelState& die) {
  const double W = die.input.W.v;
  const double h = W / kIntervals;
  std::string text = "x_cm,thickness_um\n";
  char line[96];
  for (int i = 1; i <= kIntervals; ++i) {
    const double thickness = 50.0 * die.table.DelQ2[i].v / (die.input.Qin.v / kIntervals);
    for (const double x : {(i - 1) * h + 1e-7 * h, i * h - 1e-7 * h}) {
      std::snprintf(line, sizeof line, "%.17g,%.17g\n", x, thickness);
      text += line;
    }
  }
  return text;
}

// Moves b applied through the machined slot-2 profile give a die whose scan
// the settings read; a_scan - a_model is -b to the linearisation's error,
// and the moved die set by the scan is as even as the unmoved one set by
// its model.
//
// A lip whose responses overlap over many pitches (l = 25 cm on 2.54 cm
// bolts) tells the moves apart less well (a worse conditioned matrix): an
// exact scan still gives b back to 1e-3 um.
void RoundTrip(double lengthCm, double movesWithinUm) {
  const DieInput die = DefaultDie();
  const Lip lip = BoltRow(lengthCm);
  const std::size_t n = BoltPositions(lip, die.W.v).size();
  std::vector<double> b(n);
  for (std::size_t j = 0; j < n; ++j) b[j] = 3.0 * std::sin(0.7 * static_cast<double>(j) + 0.3);
  const DieInput moved = WithLipMoves(die, lip, b);
  const ModelState movedSolved = Solved(moved);

  const ThicknessScanResult scan = ParseThicknessScan(ScanOf(movedSolved), "scan.csv");
  ASSERT_TRUE(scan.ok()) << scan.message;
  const MeasuredErrorResult error = MeasuredError(*scan.scan, "scan.csv", die.W.v, std::nullopt);
  ASSERT_TRUE(error.errorPct) << error.message;
  for (int i = 1; i <= kIntervals; ++i) EXPECT_NEAR((*error.errorPct)[i].v, movedSolved.table.Q_DIFF2[i].v, 1e-6);

  const LipSettings model = Set({die, lip, Objective::Uniformity, 0.0, std::nullopt});
  const LipSettings byScan = Set({die, lip, Objective::Uniformity, 0.0, error.errorPct});
  double worst = 0.0;
  for (std::size_t j = 0; j < n; ++j) worst = std::max(worst, std::fabs(byScan.movesUm[j] - model.movesUm[j] + b[j]));
  std::printf("l = %g cm: largest |a_scan - a_model + b| = %.3g um for |b| up to 3 um (%d and %d steps)\n", lengthCm,
              worst, model.steps, byScan.steps);
  EXPECT_LT(worst, movesWithinUm);

  const ModelState scanSet = Solved(WithLipMoves(moved, lip, byScan.movesUm));
  EXPECT_GE(scanSet.Uniformity.v, model.after.Uniformity.v - 1e-5);
  std::printf("U set by the scan - U set by the model = %.3g\n", scanSet.Uniformity.v - model.after.Uniformity.v);
  EXPECT_GT(model.after.Uniformity.v, model.before.Uniformity.v);
  // The scan's spread before is that of the moved die's exit flows; after,
  // that of the set die's, predicted.
  for (int i = 1; i <= kIntervals; ++i) {
    EXPECT_NEAR((*byScan.predictedPct)[i].v, scanSet.table.Q_DIFF2[i].v, 1e-4) << i;
  }
}

TEST(LipSettings, AScanOfAMovedLipGivesBackItsMoves) {
  RoundTrip(2.0, 1e-5);
  RoundTrip(25.0, 1e-3);
}

// No small move of any bolt (within travel) makes the set die more even:
// the settings are the optimum of the die itself, not only of its linear model.
TEST(LipSettings, NoBoltsMoveImprovesOnTheSettings) {
  const DieInput die = DefaultDie();
  const Lip lip = BoltRow(2.0);
  const LipSettings s = Set({die, lip, Objective::Uniformity, 0.0, std::nullopt});
  const double U = s.after.Uniformity.v;
  for (std::size_t j = 0; j < s.movesUm.size(); ++j) {
    for (const double delta : {-0.05, 0.05}) {
      std::vector<double> a = s.movesUm;
      a[j] = std::clamp(a[j] + delta, lip.travelMinUm, lip.travelMaxUm);
      EXPECT_LE(Solved(WithLipMoves(die, lip, a)).Uniformity.v, U + 1e-12) << j << " " << delta;
    }
  }
}

// Travel limits hold exactly, for both objectives; smoothing lowers the sum
// of squared neighbour differences.
TEST(LipSettings, LimitsHoldExactlyAndSmoothingEvensTheMoves) {
  const DieInput die = DefaultDie();
  for (const Objective objective : {Objective::Uniformity, Objective::MaxDeviation}) {
    const Lip tight = BoltRow(2.0, 0.2);  // the free settings reach 0.55 um
    const LipSettings s = Set({die, tight, objective, 0.0, std::nullopt});
    int atLimit = 0;
    for (std::size_t j = 0; j < s.movesUm.size(); ++j) {
      EXPECT_GE(s.movesUm[j], -0.2);
      EXPECT_LE(s.movesUm[j], 0.2);
      EXPECT_EQ(s.atLimit[j], std::fabs(s.movesUm[j]) == 0.2);
      atLimit += s.atLimit[j] ? 1 : 0;
    }
    EXPECT_GT(atLimit, 0) << ObjectiveName(objective);
  }
  const Lip lip = BoltRow(2.0);
  const LipSettings rough = Set({die, lip, Objective::Uniformity, 0.0, std::nullopt});
  const LipSettings smooth = Set({die, lip, Objective::Uniformity, 0.05, std::nullopt});
  EXPECT_LT(NeighbourDifferences(smooth.movesUm), NeighbourDifferences(rough.movesUm));
  EXPECT_LE(smooth.after.Uniformity.v, rough.after.Uniformity.v);
  const LipSettings worst = Set({die, lip, Objective::MaxDeviation, 0.0, std::nullopt});
  double largest = 0.0;
  double largestByU = 0.0;
  for (int i = 1; i <= kIntervals; ++i) {
    largest = std::max(largest, std::fabs(worst.after.table.Q_DIFF2[i].v));
    largestByU = std::max(largestByU, std::fabs(rough.after.table.Q_DIFF2[i].v));
  }
  EXPECT_LE(largest, largestByU + 1e-9);
}

TEST(LipSettings, RefusesAScanPointOutsideTheDie) {
  const ThicknessScan scan{{-1.0, 10.0, 20.0}, {50.0, 50.0, 50.0}, {2, 3, 4}};
  EXPECT_EQ(MeasuredError(scan, "scan.csv", 66.0, std::nullopt).message,
            "scan.csv: line 2: x_cm = -1 lies outside the die (0 to W = 66 cm)");
  EXPECT_EQ(MeasuredError(scan, "scan.csv", 66.0, ScanRange{0.0, 20.0}).message,
            "scan.csv: line 2: x_cm = -1 lies outside --measured-range 0:20");
  const MeasuredErrorResult mapped = MeasuredError(scan, "scan.csv", 66.0, ScanRange{-1.0, 20.0});
  ASSERT_TRUE(mapped.errorPct);
  EXPECT_NEAR((*mapped.errorPct)[50].v, 0.0, 1e-12);
}

}  // namespace
}  // namespace tarnivel::optimise
