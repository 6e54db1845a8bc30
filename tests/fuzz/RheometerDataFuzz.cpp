// Arbitrary bytes as a table of rheometer data, then, when they read, a fit
// of the Cross law to them.  The reader must end with points that are all
// finite, shear rates and viscosities positive and temperatures above
// absolute zero, or with one message naming the file; the fit with a usable
// law or a message - never a crash, a hang or an exception.
//
// A first byte of 0x80 or more (never the start of a header, nor of a
// byte-order mark, 0xEF) is not text but the reading's options, bit by bit:
// a units row, the viscosity unit (two bits), kelvin, the instrument's
// headers "Shear Rate (1/s)" and "Viscosity" renamed, a "comment" column
// ignored; with 0xEF itself the text starts.  Then the Weissenberg-
// Rabinowitsch correction runs when the byte's value is odd and above 0xC0,
// and n is fixed at 0.5 when it is a multiple of 3.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "fit/MaterialFit.h"
#include "fit/Rabinowitsch.h"
#include "report/RheometerData.h"

namespace {

constexpr char kFuzzTarget[] = "rheometer data reader";
const std::string kSource = "fuzz.csv";

// A fit of a few dozen points takes milliseconds; more would slow the fuzzing down, not test more.
constexpr std::size_t kMaxFittedPoints = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tarnivel::RheometerReading reading;
  bool capillary = false;
  bool fixIndex = false;
  if (size > 0 && data[0] >= 0x80 && data[0] != 0xEF) {
    const unsigned options = data[0];
    text.remove_prefix(1);
    reading.unitsRow = (options & 1) != 0;
    reading.viscosityUnit = static_cast<tarnivel::ViscosityUnit>((options >> 1) & 3);
    if ((options & 8) != 0) reading.temperatureUnit = tarnivel::TemperatureUnit::Kelvin;
    if ((options & 16) != 0) {
      reading.renamed = {{"Shear Rate (1/s)", "shear_rate_1_s"}, {"Viscosity", "viscosity_Pa_s"}};
    }
    if ((options & 32) != 0) reading.ignored = {"comment"};
    capillary = options > 0xC0 && options % 2 == 1;
    fixIndex = options % 3 == 0;
  }
  tarnivel::RheometerData table = tarnivel::ParseRheometerData(text, kSource, reading);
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
  CHECK(!table.decimalCommas || table.semicolons);
  if (table.points.size() > kMaxFittedPoints) return 0;
  if (capillary) {
    const std::vector<tarnivel::RheometerPoint> before = table.points;
    const tarnivel::CapillaryCorrection correction = tarnivel::CorrectApparentCapillaryData(table, kSource);
    if (!correction.ok()) {
      CHECK(correction.error.starts_with(kSource + ": "));
      CHECK(table.points.size() == before.size());
      for (std::size_t k = 0; k < before.size(); ++k) CHECK(table.points[k].shearRate == before[k].shearRate);
      return 0;
    }
    CHECK(correction.slopeMin > 0 && correction.slopeMin <= correction.slopeMax);
    for (const tarnivel::RheometerPoint& p : table.points) {
      // A point may leave the numbers (a slope near zero multiplies its rate without bound): the fit then refuses it.
      if (!(std::isfinite(p.shearRate) && p.shearRate > 0 && std::isfinite(p.viscosity) && p.viscosity > 0)) return 0;
    }
  }

  tarnivel::FitRequest request;
  request.law = tarnivel::LawKind::Cross;
  request.shift =
      tarnivel::DataTemperatures(table).size() > 1 ? tarnivel::ShiftKind::Arrhenius : tarnivel::ShiftKind::None;
  if (fixIndex) request.fixed = {{"n", 0.5}};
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
    if (v.key == "n" && fixIndex) CHECK(v.value == 0.5 && v.fixed);
  }
  const std::size_t p = fit.fittedKeys.size();
  CHECK(fit.covariance.size() == p * p && fit.correlation.size() == p * p);
  for (std::size_t i = 0; i < p; ++i) {
    CHECK(fit.correlation[i * p + i] == 1);
    for (std::size_t j = 0; j < p; ++j) CHECK(std::abs(fit.correlation[i * p + j]) <= 1 + 1e-12);
  }
  return 0;
}
