#include "solver/DieBody.h"

#include <cstdio>
#include <utility>

#include "solver/Geometry.h"

namespace tarnivel {

namespace {

std::string ClosedGapText(int slot, int station, double gapCm) {
  char text[160];
  std::snprintf(text, sizeof text, "The gap of slot %d under load is not positive at station %d (%.6g cm).", slot,
                station, gapCm);
  return text;
}

}  // namespace

double WidthProfile::At(double xCm) const {
  if (xCm <= x.front()) return value.front();
  if (xCm >= x.back()) return value.back();
  std::size_t p = 1;
  while (x[p] < xCm) ++p;
  if (x[p] == xCm) return value[p];  // a point's own value, not one rounded on the way
  // Linear between points p - 1 and p.
  const double share = (xCm - x[p - 1]) / (x[p] - x[p - 1]);
  return value[p - 1] + (value[p] - value[p - 1]) * share;
}

ClosedGap::ClosedGap(int slot, int station, double gapCm)
    : std::runtime_error(ClosedGapText(slot, station, gapCm)), slot_(slot), station_(station) {}

std::shared_ptr<const DieBodyStations> BodyAtStations(std::shared_ptr<const DieBody> shared, double W, double H1,
                                                      double H2) {
  const DieBody& body = *shared;
  auto b = std::make_shared<DieBodyStations>();
  b->model = body.model;
  b->body = std::move(shared);
  const double rigid[2] = {H1, H2};
  for (int i = 1; i <= kIntervals; ++i) {
    const double x = StationPosition(i, W);
    for (int k = 0; k < 2; ++k) {
      b->machined[k][i] = body.machined[k] ? body.machined[k]->At(x) : rigid[k];
      for (int m = 0; m < 2; ++m) b->compliance[k][m][i] = body.compliance[k][m].At(x);
    }
  }
  return b;
}

std::array<LargestOpening, 2> LargestOpenings(const ModelState& state) {
  const DieInput& in = state.input;
  const auto b = BodyAtStations(in.dieBody, in.W.v, in.H1.v, in.H2.v);
  const StationTable& t = state.table;
  std::array<LargestOpening, 2> largest;
  for (int k = 0; k < 2; ++k) {
    for (int i = 1; i <= kIntervals; ++i) {
      const Real cm = b->model == DeflectionModel::Matrix ? MatrixOpening<Real>(*b->body, k, i, t.P1, t.P2)
                                                          : LocalOpening<Real>(*b, k, i, t.P1[i], t.P2[i]);
      const double um = cm.v * 1e4;  // 1 cm = 1e4 um
      if (i == 1 || um > largest[k].um) largest[k] = {um, i};
    }
  }
  return largest;
}

void LoadedGaps(const DieBodyStations& b, StationTable& t) { LoadedGaps<Real>(b, t.P1, t.P2, t.H1, t.H2); }

}  // namespace tarnivel
