// What the calculation targets build from their bytes besides parameter
// texts: numbers spread over a range, a die body (solver/DieBody.h) and a
// thermal setup (solver/Thermal.h).  Every builder takes its bytes one at a
// time from a ByteCursor that gives 0 once they run out, so that any input,
// however short, builds something, and a short change of the input changes
// one number.
//
// What is built keeps the rules the files' readers enforce (a body's profiles
// within 0..W with rising positions, gaps above 0, compliances not below 0; a
// setup's boundaries rising from 0 to W, one setpoint per zone, Nusselt
// numbers not below 0, at most kMaxHeaterZones zones): the targets check the
// solver on what a user can give it, not on what the readers refuse.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "report/ThermalFile.h"
#include "solver/DieBody.h"
#include "solver/Thermal.h"

namespace tarnivel::fuzz {

class ByteCursor {
 public:
  explicit ByteCursor(std::string_view bytes) : bytes_(bytes) {}
  std::uint8_t Next() {
    if (bytes_.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return byte;
  }

 private:
  std::string_view bytes_;
};

// A byte as a fraction in [0, 1].
inline double Fraction(std::uint8_t byte) { return byte / 255.0; }
// A byte spread geometrically over [low, high].
inline double Decades(std::uint8_t byte, double low, double high) { return low * std::pow(high / low, Fraction(byte)); }
inline double Linear(std::uint8_t byte, double low, double high) { return low + (high - low) * Fraction(byte); }

inline bool UsableWidth(double widthCm) { return std::isfinite(widthCm) && widthCm > 0.0; }

// 1 to 4 points at rising positions within 0..W (a single point at 0 when W
// is not a usable width), each value from value(byte).  Point k lies in
// [k W / n, (k + 1) W / n), the last one at W itself for the byte 255.
template <typename Value>
WidthProfile ProfileFrom(ByteCursor& in, double widthCm, Value value) {
  const int points = UsableWidth(widthCm) ? 1 + in.Next() % 4 : 1;
  WidthProfile profile;
  for (int k = 0; k < points; ++k) {
    const std::uint8_t at = in.Next();
    double x = widthCm * (k + at / 256.0) / points;
    if (!UsableWidth(widthCm)) x = 0.0;
    if (k + 1 == points && at == 255 && UsableWidth(widthCm)) x = widthCm;
    profile.x.push_back(x);
    profile.value.push_back(value(in.Next()));
  }
  return profile;
}

// A compliance, cm/Pa: 0 for a quarter of the bytes, else 1e-3 to 1e4
// um/MPa (at the default die's 0.15 MPa, openings from nothing to several
// times its gaps).
inline double ComplianceFrom(std::uint8_t byte) {
  if (byte % 4 == 0) return 0.0;
  return Decades(byte, 1e-3, 1e4) * kCmPerPaPerUmPerMPa;
}

// Slot k's matrix (cm/Pa, 101 rows of 202): none for a third of the bytes
// (the slot does not open); else a kernel A_m exp(-|i - j| / L) / L per
// cavity m, coupling stations over L = 0.5 to 50 stations, and up to 3
// single entries anywhere, as a finite-element model's stiff end plate may
// give.
inline std::vector<double> MatrixFrom(ByteCursor& in) {
  if (in.Next() % 3 == 0) return {};
  const double amplitude[2] = {ComplianceFrom(in.Next()), ComplianceFrom(in.Next())};
  const double reachStations = Decades(in.Next(), 0.5, 50.0);
  std::vector<double> matrix(static_cast<std::size_t>(kStations) * kMatrixColumns, 0.0);
  for (int i = 1; i <= kStations; ++i) {
    for (int c = 0; c < kMatrixColumns; ++c) {
      const int m = c / kStations;
      const int j = c % kStations + 1;
      const double distance = std::abs(i - j);
      matrix[(i - 1) * kMatrixColumns + c] = amplitude[m] * std::exp(-distance / reachStations) / reachStations;
    }
  }
  const int entries = in.Next() % 4;
  for (int e = 0; e < entries; ++e) {
    const int row = in.Next() % kStations;
    const int column = (in.Next() * 256 + in.Next()) % kMatrixColumns;
    matrix[row * kMatrixColumns + column] += ComplianceFrom(in.Next());
  }
  return matrix;
}

// A die body for a die of width W (cm) and rigid gaps H1, H2 (cm): either
// slot machined to a profile of 0.3 to 2 times its rigid gap (or of 0.04 cm
// when that gap is no positive number), and no opening, the local model
// (each compliance a constant or a profile) or the matrix model.
inline std::shared_ptr<DieBody> DieBodyFrom(ByteCursor& in, double widthCm, double H1, double H2) {
  auto body = std::make_shared<DieBody>();
  body->name = "fuzz";
  body->fileName = "fuzz-body.toml";
  const std::uint8_t shape = in.Next();
  const double rigid[2] = {H1, H2};
  for (int k = 0; k < 2; ++k) {
    if ((shape >> k & 1) == 0) continue;
    const double reference = std::isfinite(rigid[k]) && rigid[k] > 0.0 ? rigid[k] : 0.04;
    body->machined[k] = ProfileFrom(in, widthCm, [&](std::uint8_t b) { return reference * Linear(b, 0.3, 2.0); });
  }
  const int model = (shape >> 2) % 3;
  if (model == 1) {
    body->model = DeflectionModel::Local;
    for (auto& slot : body->compliance) {
      for (WidthProfile& compliance : slot) {
        compliance = in.Next() % 2 == 0 ? WidthProfile::Constant(ComplianceFrom(in.Next()))
                                        : ProfileFrom(in, widthCm, ComplianceFrom);
      }
    }
  } else if (model == 2) {
    body->model = DeflectionModel::Matrix;
    for (int k = 0; k < 2; ++k) {
      body->matrix[k] = MatrixFrom(in);
      if (!body->matrix[k].empty()) body->matrixFile[k] = "fuzz-slot" + std::to_string(k + 1) + "-matrix.csv";
    }
  }
  return body;
}

// Whether `message` is the ClosedGap text: "The gap of slot K under load is
// not positive at station I (G cm).", K 1 or 2, I a station of the
// intervals' gaps (1-100).
inline bool IsClosedGapMessage(const std::string& message) {
  int slot = 0;
  int station = 0;
  char end = 0;
  const int read = std::sscanf(message.c_str(), "The gap of slot %d under load is not positive at station %d (%*g cm%c",
                               &slot, &station, &end);
  return read == 3 && end == ')' && (slot == 1 || slot == 2) && station >= 1 && station <= kIntervals &&
         message.back() == '.';
}

// The bytes ThermalFrom takes: the zone count, the flags, two Nusselt
// numbers, the heat capacity, the conductivity, the density, then 8 zone
// lengths and 8 setpoints.
inline constexpr std::size_t kThermalSetupBytes = 7 + 8 + 8;

// A thermal setup for a die of width W (cm) whose melt enters at inletC
// (deg C): 1 to 8 zones (100 for the byte 255) of random lengths, setpoints
// within 100 K of the inlet, the melt's heat as a material file may give it,
// Nusselt numbers at their defaults, 0 or 0.01 to 100, and the adiabatic
// flag.  Null when W is no usable width (the zones could not end at it).
inline std::shared_ptr<ThermalSetup> ThermalFrom(ByteCursor& in, double widthCm, double inletC) {
  if (!UsableWidth(widthCm)) return nullptr;
  auto setup = std::make_shared<ThermalSetup>();
  setup->fileName = "fuzz-thermal.toml";
  setup->name = "fuzz";
  setup->inletC = inletC;
  const std::uint8_t zoneByte = in.Next();
  const int zones = zoneByte == 255 ? kMaxHeaterZones : 1 + zoneByte % 8;
  const std::uint8_t flags = in.Next();
  setup->adiabatic = (flags & 1) != 0;
  const auto nusselt = [](std::uint8_t b, double byDefault) {
    return b % 4 == 0 ? byDefault : b % 4 == 1 ? 0.0 : Decades(b, 0.01, 100.0);
  };
  setup->slotNusselt = nusselt(in.Next(), setup->slotNusselt);
  setup->cavityNusselt = nusselt(in.Next(), setup->cavityNusselt);
  setup->heatCapacity = Decades(in.Next(), 500.0, 5000.0);
  setup->conductivity = Decades(in.Next(), 0.05, 2.0);
  const std::uint8_t density = in.Next();
  setup->densityKgPerM3 = density % 2 == 0 ? 0.0 : Decades(density, 500.0, 3000.0);
  // Zone lengths in proportion to 1 + byte; the setpoints from the bytes
  // after them, repeated when there are more zones than bytes.
  std::uint8_t lengths[8];
  std::uint8_t walls[8];
  for (std::uint8_t& b : lengths) b = in.Next();
  for (std::uint8_t& b : walls) b = in.Next();
  double total = 0.0;
  for (int j = 0; j < zones; ++j) total += 1.0 + lengths[j % 8] + j / 8;
  double reached = 0.0;
  setup->zoneX.push_back(0.0);
  for (int j = 0; j < zones; ++j) {
    reached += 1.0 + lengths[j % 8] + j / 8;
    setup->zoneX.push_back(j + 1 == zones ? widthCm : widthCm * (reached / total));
    setup->wallC.push_back(inletC + Linear(walls[(j + j / 8) % 8], -100.0, 100.0));
  }
  return setup;
}

}  // namespace tarnivel::fuzz
