// The adjustable lip: a flexible lip of one slot, pushed and pulled by a row
// of bolts across the width.
//
// Bolt j sits at x_j (cm from the inlet end).  A move a_j (um of gap at the
// bolt, from its setting) bends the lip, and the slot's gap at station i
// changes by
//     a_j phi(X[i] - x_j),     X[i] = (i - 1) W / 100,
// phi being the lip's response to a unit move (phi(0) = 1):
//  - beam: a beam on an elastic foundation,
//      phi(s) = exp(-|s| / l) (cos(|s| / l) + sin(|s| / l)),
//    l the decay length of the lip (cm);
//  - table: a bump test's shape, points (offset cm, response) linear
//    between them and 0 beyond them.
// The moves add up: the slot's gap at station i is its machined gap (a die
// body's profile, or H1 / H2), plus sum_j a_j phi(X[i] - x_j), plus the
// opening under load when the body opens (DieBody.h).  The lip enters the
// solver as a die body whose machined profile of the slot has a point at
// every station, so that the solver's own per-station gaps carry it and
// each station reads its point's own value (WidthProfile::At).
//
// 1 um of gap is 1e-4 cm.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "solver/DieBody.h"

namespace tarnivel {

inline constexpr double kCmPerUm = 1e-4;

enum class LipInfluence { Beam, Table };

struct Lip {
  std::string name;      // the file's own name ("" when it gives none)
  std::string fileName;  // the file as the user named it
  int slot = 2;          // 1 or 2
  // The bolts: a list of positions, or first + k pitch within 0..W.
  std::vector<double> boltXCm;
  bool evenlySpaced = false;
  double firstCm = 0.0;
  double pitchCm = 0.0;
  double travelMinUm = 0.0;
  double travelMaxUm = 0.0;
  LipInfluence influence = LipInfluence::Beam;
  double lengthCm = 1.0;              // beam: l
  std::vector<double> tableOffsetCm;  // table: rising, holds 0
  std::vector<double> tableResponse;  // table: 1 at offset 0
};

// The lip's response phi(s) at offset s (cm) from a bolt.
double LipResponse(const Lip& lip, double offsetCm);

// The bolts' positions on a die of width W (cm).
std::vector<double> BoltPositions(const Lip& lip, double W);

// Empty when every listed bolt lies within 0..W; the message otherwise,
// naming the file and the bolt.
std::string CheckLipWidth(const Lip& lip, double W);

// phi(X[i] - x_j) for bolt j (0-based) and station i (1-101): the change of
// the slot's gap (um) at each station per um of each bolt's move.
using LipInfluenceMatrix = std::vector<std::array<double, kStations + 1>>;
LipInfluenceMatrix LipInfluenceAt(const Lip& lip, const std::vector<double>& boltXCm, double W);

// The die body of a die whose lip's bolts moved by `movesUm`: `base`'s (or
// a body that does not open, when null), with the slot's machined gap the
// base's profile (or `rigidGapCm`, H1 or H2) plus the moves at every station.
std::shared_ptr<const DieBody> BodyWithLip(const DieBody* base, const Lip& lip, const LipInfluenceMatrix& influence,
                                           const std::vector<double>& movesUm, double W, double rigidGapCm);

}  // namespace tarnivel
