// Arbitrary bytes as a lip file.  The reader must end in one of two ways: a
// lip whose every value passes the file's rules (and whose bolts and
// response evaluate to finite numbers on a die), or a refusal naming the
// file - never a crash, a hang or an exception.  Inputs that name a bump
// test are left out: they would read whatever file they name.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "report/LipFile.h"

namespace {

constexpr char kFuzzTarget[] = "lip file reader";
constexpr std::string_view kSource = "fuzz.toml";

void CheckLip(const tarnivel::Lip& lip) {
  CHECK(lip.slot == 1 || lip.slot == 2);
  CHECK(std::isfinite(lip.travelMinUm) && std::isfinite(lip.travelMaxUm) && lip.travelMinUm <= lip.travelMaxUm);
  CHECK(lip.influence == tarnivel::LipInfluence::Beam);
  CHECK(std::isfinite(lip.lengthCm) && lip.lengthCm > 0.0);
  if (lip.evenlySpaced) {
    CHECK(std::isfinite(lip.firstCm) && lip.firstCm >= 0.0 && std::isfinite(lip.pitchCm) && lip.pitchCm > 0.0);
  } else {
    CHECK(!lip.boltXCm.empty());
    for (std::size_t j = 0; j < lip.boltXCm.size(); ++j) {
      CHECK(std::isfinite(lip.boltXCm[j]) && lip.boltXCm[j] >= 0.0);
      if (j > 0) {
        CHECK(lip.boltXCm[j] > lip.boltXCm[j - 1]);
      }
    }
  }
  // On a 66 cm die, when the bolts lie on it (a pitch far below a station's
  // spacing is left out: it would only make many bolts).
  if (!tarnivel::CheckLipWidth(lip, 66.0).empty() || (lip.evenlySpaced && lip.pitchCm < 0.01)) return;
  const std::vector<double> x = tarnivel::BoltPositions(lip, 66.0);
  const tarnivel::LipInfluenceMatrix phi = tarnivel::LipInfluenceAt(lip, x, 66.0);
  for (const auto& row : phi) {
    for (int i = 1; i <= tarnivel::kStations; ++i) {
      CHECK(std::isfinite(row[i]) && std::fabs(row[i]) <= 1.0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.find("csv") != std::string_view::npos) return 0;
  const tarnivel::LipResult result = tarnivel::ParseLip(text, kSource, "");
  if (!result.ok()) {
    CHECK(result.message.starts_with(std::string(kSource) + ": "));
    CHECK(result.message.size() > kSource.size() + 2);
    return 0;
  }
  CHECK(result.message.empty());
  CheckLip(*result.lip);
  return 0;
}
