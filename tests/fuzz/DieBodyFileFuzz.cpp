// Arbitrary bytes as a die-body file.  The reader must end in one of two
// ways: a body whose every value passes the file's rules, or a refusal naming
// the file - never a crash, a hang or an exception.  Inputs that name a
// matrix file are left out: they would read whatever file they name.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "report/DieBodyFile.h"

namespace {

constexpr char kFuzzTarget[] = "die-body file reader";
constexpr std::string_view kSource = "fuzz.toml";

void CheckProfile(const tarnivel::WidthProfile& p, bool positive) {
  CHECK(!p.x.empty());
  CHECK(p.x.size() == p.value.size());
  for (std::size_t k = 0; k < p.x.size(); ++k) {
    CHECK(std::isfinite(p.x[k]) && p.x[k] >= 0.0);
    if (k > 0) {
      CHECK(p.x[k] > p.x[k - 1]);
    }
    CHECK(std::isfinite(p.value[k]) && (positive ? p.value[k] > 0.0 : p.value[k] >= 0.0));
  }
  const double at = p.At(p.x.back() / 2.0);
  CHECK(std::isfinite(at));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.find("matrix") != std::string_view::npos) return 0;
  const tarnivel::DieBodyResult result = tarnivel::ParseDieBody(text, kSource, "");
  if (!result.ok()) {
    CHECK(result.message.starts_with(std::string(kSource) + ": "));
    CHECK(result.message.size() > kSource.size() + 2);
    return 0;
  }
  CHECK(result.message.empty());
  const tarnivel::DieBody& body = *result.body;
  for (int k = 0; k < 2; ++k) {
    if (body.machined[k]) CheckProfile(*body.machined[k], true);
    for (int m = 0; m < 2; ++m) CheckProfile(body.compliance[k][m], false);
  }
  return 0;
}
