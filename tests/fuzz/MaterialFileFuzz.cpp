// Arbitrary bytes as a material file.  The reader must end in one of two ways:
// a material whose law passes its own checks and whose file, written again,
// reads back to the same text; or a refusal naming the file - never a crash, a
// hang or an exception.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "report/MaterialFile.h"

namespace {

constexpr char kFuzzTarget[] = "material file reader";
constexpr std::string_view kSource = "fuzz.toml";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tarnivel::MaterialResult result = tarnivel::ParseMaterial(text, kSource);
  if (!result.ok()) {
    CHECK(result.message.starts_with(std::string(kSource) + ": "));
    CHECK(result.message.size() > kSource.size() + 2);
    return 0;
  }
  CHECK(result.message.empty());
  const tarnivel::Material& material = *result.material;
  CHECK(tarnivel::CheckMeltLaw(material.law).empty());

  const std::string written = tarnivel::MaterialFileText(material, {"a comment", ""});
  const tarnivel::MaterialResult again = tarnivel::ParseMaterial(written, kSource);
  CHECK(again.ok());
  CHECK(again.material->name == material.name);
  CHECK(tarnivel::MaterialFileText(*again.material, {"a comment", ""}) == written);
  return 0;
}
