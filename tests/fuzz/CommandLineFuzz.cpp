// Arbitrary argument vectors through the option parser and the study plan.
// Input: the arguments, separated by NUL bytes (no real argument holds one).
//
// A refused command line must come with a message (tarnivel-batch prints it
// and ends with status 1); an accepted one must give a plan whose case count
// is the product of the COUNTs, at most the documented limit, and whose every
// value is a finite number between its FROM and TO, the ends exactly FROM and
// TO.  Nothing is computed and no file is touched.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "cli/BatchOptions.h"
#include "cli/OutputPaths.h"
#include "solver/NumberText.h"
#include "study/CsvText.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"

namespace {

using namespace tarnivel;
using namespace tarnivel::batch;

constexpr char kFuzzTarget[] = "command line";

std::vector<std::string> SplitArguments(std::string_view bytes) {
  std::vector<std::string> args;
  if (bytes.empty()) return args;
  std::size_t start = 0;
  for (std::size_t nul; (nul = bytes.find('\0', start)) != std::string_view::npos; start = nul + 1) {
    args.emplace_back(bytes.substr(start, nul - start));
  }
  args.emplace_back(bytes.substr(start));
  return args;
}

// The values of an axis the check looks at: both ends, their neighbours and
// an even spread between (a million values per input would be too slow).
std::vector<int> SampledIndexes(int count) {
  std::vector<int> indexes{0, 1, 2, count / 2, count - 3, count - 2, count - 1};
  for (int s = 1; s < 32; ++s) indexes.push_back(static_cast<int>(static_cast<long long>(count) * s / 32));
  std::vector<int> valid;
  for (int k : indexes) {
    if (k >= 0 && k < count) valid.push_back(k);
  }
  return valid;
}

// A swept parameter, or the melt temperature of a material file.
void CheckAxis(const SweepAxis& axis, bool material) {
  CHECK((axis.parameter >= 0 && axis.parameter < kParameterCount) ||
        (material && axis.parameter == kTemperatureColumn));
  CHECK(axis.count >= 1 && axis.count <= kMaxCases);
  CHECK(std::isfinite(axis.from) && std::isfinite(axis.to));
  CHECK(AxisRangeError(axis).empty());
  const double low = std::fmin(axis.from, axis.to);
  const double high = std::fmax(axis.from, axis.to);
  for (int k : SampledIndexes(axis.count)) {
    const std::string text = AxisText(axis, k);
    double value = 0;
    try {
      value = TextToFloat(text, '.');
    } catch (const ConversionError&) {
      FUZZ_FAIL("a generated value is not a number");
    }
    CHECK(std::isfinite(value));
    CHECK(value >= low && value <= high);
    if (k == 0) CHECK(text == FormatNumber(axis.from));
    if (k == axis.count - 1 && k > 0) CHECK(text == FormatNumber(axis.to));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = SplitArguments(std::string_view(reinterpret_cast<const char*>(data), size));
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.ok()) return 0;  // refused, with its message: the whole contract
  const Options& o = parsed.options;
  // --help and --version print their text and end the run whatever else the
  // command line holds: nothing more to check.
  if (o.help || o.version) return 0;
  CHECK(o.threads >= 0 && o.threads <= 1024);
  if (!SameFileError(o).empty()) return 0;  // refused, with its message

  std::size_t product = 1;
  for (const SweepAxis& axis : o.sweeps) {
    CheckAxis(axis, o.materialFile.has_value());
    product *= static_cast<std::size_t>(axis.count);
  }
  // The limit holds for each shard of a study.
  const Shard shard = o.shard.value_or(Shard{});
  CHECK(shard.CaseCount(product) <= static_cast<std::size_t>(kMaxCases));
  if (!o.isStudy()) {
    CHECK(!o.shard && (!o.csvFile || o.run != Run::SingleCase));  // every run but a single case may write a CSV
    return 0;
  }
  CHECK(!o.isOptimisation());
  CHECK(!o.reportFile && !o.plotFile);
  if (!o.isSweep()) return 0;  // a --cases list is read when the study runs
  const SweepPlan plan(FieldTexts::Defaults(), o.sweeps);
  CHECK(plan.caseCount() == product);
  // The last case holds the last value of every axis, the first the first.
  for (std::size_t k : {std::size_t{0}, product - 1}) {
    const std::vector<std::string> values = plan.CaseValues(k);
    const FieldTexts texts = plan.CaseTexts(k);
    CHECK(values.size() == o.sweeps.size());
    for (std::size_t a = 0; a < o.sweeps.size(); ++a) {
      CHECK(values[a] == AxisText(o.sweeps[a], k == 0 ? 0 : o.sweeps[a].count - 1));
      const int column = o.sweeps[a].parameter;
      CHECK((column == kTemperatureColumn ? texts.temperature : texts.parameters[column]) == values[a]);
    }
  }
  return 0;
}
