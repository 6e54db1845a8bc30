// Arbitrary bytes as a table of rheometer data, then, when they read, a fit
// of the Cross law to them.  The reader must end with points that are all
// finite, shear rates and viscosities positive and temperatures above
// absolute zero, or with one message naming the file; the fit with a usable
// law or a message - never a crash, a hang or an exception.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "fit/MaterialFit.h"
#include "report/RheometerData.h"

namespace {

constexpr char kFuzzTarget[] = "rheometer data reader";
const std::string kSource = "fuzz.csv";

// A fit of a few dozen points takes milliseconds; more would slow the fuzzing down, not test more.
constexpr std::size_t kMaxFittedPoints = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tarnivel::RheometerData table = tarnivel::ParseRheometerData(text, kSource);
  if (!table.ok()) {
    CHECK(table.error.starts_with(kSource + ": "));
    CHECK(table.error.find('\n') == std::string::npos);
    return 0;
  }
  CHECK(!table.points.empty());
  for (const tarnivel::RheometerPoint& p : table.points) {
    CHECK(std::isfinite(p.shearRate) && p.shearRate > 0);
    CHECK(std::isfinite(p.viscosity) && p.viscosity > 0);
    CHECK(std::isfinite(p.temperatureC) && p.temperatureC > -tarnivel::kCelsiusZeroInKelvin);
    if (!table.hasTemperature) CHECK(p.temperatureC == 0);
  }
  if (table.points.size() > kMaxFittedPoints) return 0;

  tarnivel::FitRequest request;
  request.law = tarnivel::LawKind::Cross;
  request.shift =
      tarnivel::DataTemperatures(table).size() > 1 ? tarnivel::ShiftKind::Arrhenius : tarnivel::ShiftKind::None;
  const tarnivel::FitResult fit = tarnivel::FitMaterial(table, request, kSource);
  if (!fit.ok()) {
    CHECK(fit.error.starts_with(kSource + ": "));
    return 0;
  }
  CHECK(tarnivel::CheckMeltLaw(fit.law).empty());
  CHECK(std::isfinite(fit.rmsRelativeError));
  for (const tarnivel::FittedValue& v : fit.values) {
    CHECK(std::isfinite(v.value));
    if (v.standardError) CHECK(std::isfinite(*v.standardError) && *v.standardError >= 0);
  }
  return 0;
}
