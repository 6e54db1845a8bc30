// Arbitrary bytes as a thermal file.  The reader must end in one of two ways:
// a setup whose every value passes the file's rules, or a refusal naming the
// file - never a crash, a hang or an exception.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "report/ThermalFile.h"

namespace {

constexpr char kFuzzTarget[] = "thermal file reader";
constexpr std::string_view kSource = "fuzz.toml";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tarnivel::ThermalFileResult result = tarnivel::ParseThermal(text, kSource);
  if (!result.ok()) {
    CHECK(result.message.starts_with(std::string(kSource) + ": "));
    CHECK(result.message.size() > kSource.size() + 2);
    return 0;
  }
  CHECK(result.message.empty());
  const tarnivel::ThermalSetup& s = *result.setup;
  CHECK(std::isfinite(s.inletC) && s.inletC > -273.15);
  CHECK(s.heatCapacity >= 0.0 && std::isfinite(s.heatCapacity));
  CHECK(s.conductivity >= 0.0 && std::isfinite(s.conductivity));
  CHECK(s.slotNusselt >= 0.0 && std::isfinite(s.slotNusselt));
  CHECK(s.cavityNusselt >= 0.0 && std::isfinite(s.cavityNusselt));
  CHECK(s.zoneX.size() >= 2 && s.zoneX.size() <= tarnivel::kMaxHeaterZones + 1);
  CHECK(s.zoneX.front() == 0.0);
  CHECK(s.wallC.size() + 1 == s.zoneX.size());
  for (std::size_t k = 1; k < s.zoneX.size(); ++k) CHECK(std::isfinite(s.zoneX[k]) && s.zoneX[k] > s.zoneX[k - 1]);
  for (const double wall : s.wallC) CHECK(std::isfinite(wall) && wall > -273.15);
  // Every zone is found where it starts.
  for (int j = 1; j <= s.zones(); ++j) CHECK(tarnivel::ZoneOf(s, s.zoneX[static_cast<std::size_t>(j - 1)]) == j);
  return 0;
}
