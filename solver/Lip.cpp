#include "solver/Lip.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "solver/Geometry.h"

namespace tarnivel {

namespace {

std::string CmText(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", x);
  return text;
}

// The bump test's shape: linear between its points, 0 beyond them.
double TableResponse(const Lip& lip, double s) {
  const std::vector<double>& x = lip.tableOffsetCm;
  const std::vector<double>& r = lip.tableResponse;
  if (s < x.front() || s > x.back()) return 0.0;
  std::size_t p = 0;
  while (x[p] < s) ++p;
  if (x[p] == s) return r[p];
  const double share = (s - x[p - 1]) / (x[p] - x[p - 1]);
  return r[p - 1] + (r[p] - r[p - 1]) * share;
}

}  // namespace

double LipResponse(const Lip& lip, double offsetCm) {
  if (lip.influence == LipInfluence::Table) return TableResponse(lip, offsetCm);
  const double u = std::fabs(offsetCm) / lip.lengthCm;
  return std::exp(-u) * (std::cos(u) + std::sin(u));
}

std::vector<double> BoltPositions(const Lip& lip, double W) {
  if (!lip.evenlySpaced) return lip.boltXCm;
  std::vector<double> x;
  for (int k = 0;; ++k) {
    const double at = lip.firstCm + k * lip.pitchCm;
    if (at > W) break;
    x.push_back(at);
  }
  return x;
}

std::string CheckLipWidth(const Lip& lip, double W) {
  if (lip.evenlySpaced) {
    if (lip.firstCm > W) {
      return lip.fileName + ": key 'bolt_x_cm.first': " + CmText(lip.firstCm) +
             " lies beyond the die width W = " + CmText(W) + " cm: no bolt on the die";
    }
    return {};
  }
  for (std::size_t j = 0; j < lip.boltXCm.size(); ++j) {
    if (lip.boltXCm[j] > W) {
      return lip.fileName + ": key 'bolt_x_cm': bolt " + std::to_string(j + 1) + " at " + CmText(lip.boltXCm[j]) +
             " cm lies beyond the die width W = " + CmText(W) + " cm";
    }
  }
  return {};
}

LipInfluenceMatrix LipInfluenceAt(const Lip& lip, const std::vector<double>& boltXCm, double W) {
  LipInfluenceMatrix phi(boltXCm.size());
  for (std::size_t j = 0; j < boltXCm.size(); ++j) {
    phi[j][0] = 0.0;
    for (int i = 1; i <= kStations; ++i) phi[j][i] = LipResponse(lip, StationPosition(i, W) - boltXCm[j]);
  }
  return phi;
}

std::shared_ptr<const DieBody> BodyWithLip(const DieBody* base, const Lip& lip, const LipInfluenceMatrix& influence,
                                           const std::vector<double>& movesUm, double W, double rigidGapCm) {
  DieBody body = base ? *base : DieBody{};
  if (!base) {  // the lip is the body: the report names its file
    body.fileName = lip.fileName;
    body.name = lip.name;
  }
  const int k = lip.slot - 1;
  WidthProfile profile;
  for (int i = 1; i <= kStations; ++i) {
    const double x = StationPosition(i, W);
    const double machinedCm = body.machined[k] ? body.machined[k]->At(x) : rigidGapCm;
    double liftUm = 0.0;
    for (std::size_t j = 0; j < movesUm.size(); ++j) liftUm += movesUm[j] * influence[j][i];
    profile.x.push_back(x);
    profile.value.push_back(machinedCm + liftUm * kCmPerUm);
  }
  body.machined[k] = std::move(profile);
  return std::make_shared<const DieBody>(std::move(body));
}

}  // namespace tarnivel
