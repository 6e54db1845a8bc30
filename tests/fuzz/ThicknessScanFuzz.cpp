// Arbitrary bytes as a gauge's scan.  The reader must end in one of two
// ways: a scan of at least 3 points with rising finite positions and
// positive finite thicknesses, each with its line, whose error at the
// intervals of a die is finite with mean 0 (or a refusal of a point outside
// the die); or a refusal naming the file - never a crash, a hang or an
// exception.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "optimise/LipSettings.h"
#include "report/LipFile.h"

namespace {

constexpr char kFuzzTarget[] = "thickness scan reader";
constexpr std::string_view kSource = "fuzz.csv";

void CheckError(const tarnivel::ThicknessScan& scan) {
  const tarnivel::optimise::MeasuredErrorResult error =
      tarnivel::optimise::MeasuredError(scan, std::string(kSource), 66.0, std::nullopt);
  if (!error.errorPct) {
    CHECK(error.message.starts_with(std::string(kSource) + ": line "));
    return;
  }
  double sum = 0.0;
  for (int i = 1; i <= tarnivel::kIntervals; ++i) {
    CHECK(std::isfinite((*error.errorPct)[i].v));
    sum += (*error.errorPct)[i].v;
  }
  CHECK(std::fabs(sum) <= 1e-6);  // each interval's deviation from the mean of them all
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tarnivel::ThicknessScanResult result = tarnivel::ParseThicknessScan(text, kSource);
  if (!result.ok()) {
    CHECK(result.message.starts_with(std::string(kSource) + ": "));
    CHECK(result.message.size() > kSource.size() + 2);
    return 0;
  }
  const tarnivel::ThicknessScan& scan = *result.scan;
  CHECK(scan.xCm.size() >= 3 && scan.xCm.size() == scan.thicknessUm.size() && scan.lines.size() == scan.xCm.size());
  for (std::size_t p = 0; p < scan.xCm.size(); ++p) {
    CHECK(std::isfinite(scan.xCm[p]) && std::isfinite(scan.thicknessUm[p]) && scan.thicknessUm[p] > 0.0);
    if (p > 0) {
      CHECK(scan.xCm[p] > scan.xCm[p - 1] && scan.lines[p] > scan.lines[p - 1]);
    }
  }
  CheckError(scan);
  return 0;
}
