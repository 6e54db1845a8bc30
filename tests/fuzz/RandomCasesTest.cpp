// Random parameter sets through the whole solver.  Whatever the user types,
// a calculation must end in one of the program's own outcomes - converged,
// not converged, a guarded-evaluation message or a floating-point fault -
// within the outer-cycle limit, and a converged run must hold what the report
// claims: both far-end flows within tolerance, the leak flows adding up to the
// inlet flow, and a complete report with finite numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "report/Report.h"
#include "solver/FieldTexts.h"
#include "solver/Messages.h"
#include "solver/NumberText.h"
#include "solver/RunSolver.h"
#include "solver/ShootingIteration.h"

#ifndef TARNIVEL_RANDOM_CASES
#define TARNIVEL_RANDOM_CASES 3000
#endif

namespace tarnivel {
namespace {

constexpr int kCases = TARNIVEL_RANDOM_CASES;
constexpr std::uint64_t kSeed = 20240607;
constexpr int kTrialsPerOuterCycle = 50;

// Uniform numbers from the raw generator, so that the cases are the same with
// every standard library.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : engine_(seed) {}
  double Unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }  // [0, 1)
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  double LogUniform(double lo, double hi) { return lo * std::exp(std::log(hi / lo) * Unit()); }
  int Index(int count) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(count)); }

 private:
  std::mt19937_64 engine_;
};

std::string ShortestText(double v) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
  return std::string(buffer.data(), result.ptr);
}

double Default(int k) { return TextToFloat(kParameters[k].defaultText); }

// A die that could be built: every parameter within a factor of a few of the
// default case, the power-law index between strongly shear-thinning and
// Newtonian, and the slot-1 length falling or rising a little along the width.
std::array<double, kParameterCount> PhysicalCase(Draw& draw) {
  std::array<double, kParameterCount> p{};
  for (int k = 0; k < kParameterCount; ++k) p[k] = Default(k) * draw.LogUniform(1.0 / 3.0, 3.0);
  p[FindParameter("TaperGamma")] = draw.Uniform(-0.2, 0.6);
  p[FindParameter("PowerN")] = draw.Uniform(0.2, 1.0);
  p[FindParameter("Lend1")] = p[FindParameter("Lin1")] * draw.Uniform(0.5, 1.1);
  p[FindParameter("Alpha1")] = draw.Uniform(1.0, 2.0);
  p[FindParameter("Alpha2")] = draw.Uniform(1.0, 2.0);
  return p;
}

// A physical case with one to three parameters replaced by zero, a negative
// value or an extreme magnitude.
std::array<double, kParameterCount> OddCase(Draw& draw) {
  static constexpr std::array<double, 14> kExtremes{1e-300,
                                                    1e300,
                                                    1e-30,
                                                    1e30,
                                                    1e-6,
                                                    1e6,
                                                    1e15,
                                                    std::numeric_limits<double>::max(),
                                                    std::numeric_limits<double>::min(),
                                                    std::numeric_limits<double>::denorm_min(),
                                                    -1e300,
                                                    -1e-300,
                                                    1.0,
                                                    2.0};
  std::array<double, kParameterCount> p = PhysicalCase(draw);
  const int changes = 1 + draw.Index(3);
  for (int c = 0; c < changes; ++c) {
    double& v = p[draw.Index(kParameterCount)];
    switch (draw.Index(4)) {
      case 0:
        v = 0.0;
        break;
      case 1:
        v = -0.0;
        break;
      case 2:
        v = -v;
        break;
      default:
        v = kExtremes[draw.Index(static_cast<int>(kExtremes.size()))];
        break;
    }
  }
  return p;
}

// What the test counts: the outcomes, with faults split by where they happened.
enum class Tally { Converged, NotConverged, Code001, Code002, FaultWhileReading, FaultWhileSolving };

constexpr std::array<std::string_view, 6> kOutcomeNames{"converged",
                                                        "not converged",
                                                        "Code-001",
                                                        "Code-002",
                                                        "floating-point fault in ReadDieInput",
                                                        "floating-point fault in RunSolver"};

bool IsFaultMessage(std::string_view m) {
  return m == "Invalid floating point operation" || m == "Floating point division by zero" ||
         m == "Floating point overflow";
}

// The checks a converged run must pass; a failure names the case.
void CheckConverged(const ModelState& state, const std::string& label) {
  const StationTable& t = state.table;
  const double Qin = state.input.Qin.v;
  EXPECT_LT(std::fabs(t.Q1[kStations].v / Qin), 1e-5) << label;
  EXPECT_LT(std::fabs(t.Q2[kStations].v / Qin), 1e-5) << label;

  // The last interval takes all that is left in each cavity, so the leak flows
  // of each slot add up to Qin up to the rounding of their differences and sums.
  double sum1 = 0.0, sum2 = 0.0, scale = std::fabs(Qin);
  for (int i = 1; i <= kIntervals; ++i) {
    sum1 += t.DelQ1[i].v;
    sum2 += t.DelQ2[i].v;
    scale = std::max({scale, std::fabs(t.Q1[i].v), std::fabs(t.Q2[i].v), std::fabs(sum1), std::fabs(sum2)});
  }
  const double rounding = 4.0 * kIntervals * std::numeric_limits<double>::epsilon() * scale;
  EXPECT_LE(std::fabs(sum1 - Qin), rounding) << label << " sum of DelQ1 " << sum1;
  EXPECT_LE(std::fabs(sum2 - Qin), rounding) << label << " sum of DelQ2 " << sum2;

  std::vector<std::string> report = InputSectionLines(state.input);
  const std::vector<std::string> results = ResultLines(state);
  report.insert(report.end(), results.begin(), results.end());
  EXPECT_EQ(static_cast<int>(report.size()), kReportLines) << label;
  for (const std::string& line : report) {
    EXPECT_EQ(line.find("NAN"), std::string::npos) << label << ": " << line;
    EXPECT_EQ(line.find("INF"), std::string::npos) << label << ": " << line;
  }
}

TEST(RandomCases, EveryRunEndsInOneOfTheProgramsOwnOutcomes) {
  Draw draw(kSeed);
  std::map<Tally, std::array<int, 2>> counts;  // [physical, odd]
  int maxOuterCycles = 0;
  int maxSweeps = 0;

  for (int c = 0; c < kCases; ++c) {
    const bool physical = draw.Unit() < 0.7;
    const int kind = physical ? 0 : 1;
    const std::array<double, kParameterCount> values = physical ? PhysicalCase(draw) : OddCase(draw);
    FieldTexts texts = FieldTexts::Defaults();
    std::string label = "case " + std::to_string(c) + ":";
    for (int k = 0; k < kParameterCount; ++k) {
      texts.parameters[k] = ShortestText(values[k]);
      label += " " + std::string(kParameters[k].name) + "=" + texts.parameters[k];
    }

    auto state = std::make_unique<ModelState>();
    try {
      ReadDieInput(state->input, texts);
    } catch (const FloatingPointFault& fault) {
      EXPECT_TRUE(IsFaultMessage(fault.what())) << label << ": " << fault.what();
      ++counts[Tally::FaultWhileReading][kind];
      continue;
    }
    // Every text came from to_chars, so each reads back to the very double.
    for (int k = 0; k < kParameterCount; ++k) {
      ASSERT_EQ(std::signbit((state->input.*kParameters[k].member).v), std::signbit(values[k])) << label;
      ASSERT_EQ(state->input.*kParameters[k].member, values[k]) << label;
    }

    SolverOutcome outcome;
    try {
      outcome = RunSolver(*state);
    } catch (const std::exception& other) {
      ADD_FAILURE() << label << ": unexpected exception " << other.what();
      continue;
    }
    if (outcome.kind == Outcome::FloatingPointFault) {
      EXPECT_TRUE(IsFaultMessage(outcome.message)) << label << ": " << outcome.message;
      ++counts[Tally::FaultWhileSolving][kind];
      continue;
    }

    EXPECT_GE(outcome.outerCycles, 1) << label;
    EXPECT_LE(outcome.outerCycles, kMaxOuterCycles) << label;
    EXPECT_LE(outcome.sweeps, kTrialsPerOuterCycle * outcome.outerCycles) << label;
    maxOuterCycles = std::max(maxOuterCycles, outcome.outerCycles);
    maxSweeps = std::max(maxSweeps, outcome.sweeps);

    switch (outcome.kind) {
      case Outcome::Converged:
        EXPECT_TRUE(outcome.message.empty()) << label;
        CheckConverged(*state, label);
        ++counts[Tally::Converged][kind];
        break;
      case Outcome::NotConverged:
        EXPECT_EQ(outcome.message, kNotConvergedMessage) << label;
        ++counts[Tally::NotConverged][kind];
        break;
      case Outcome::Code001:
        EXPECT_EQ(outcome.message, kCode001Message) << label;
        ++counts[Tally::Code001][kind];
        break;
      case Outcome::Code002:
        EXPECT_EQ(outcome.message, kCode002Message) << label;
        ++counts[Tally::Code002][kind];
        break;
      case Outcome::NotANumber:
      case Outcome::FloatingPointFault:
      case Outcome::NoSolutionFound:  // the precise mode's, never the shooting iteration's
      case Outcome::ExitInflow:       // the thermal model's
      case Outcome::GapClosed:        // a die body's, and these dies have none
      case Outcome::FileCanNotOpen:   // the calculation command's, which writes the report
      case Outcome::WriteError:
        ADD_FAILURE() << label << ": " << outcome.message;
        break;
    }
  }

  std::printf("%d random cases (seed %llu)                 physical  odd\n", kCases,
              static_cast<unsigned long long>(kSeed));
  int total = 0;
  for (int o = 0; o < static_cast<int>(kOutcomeNames.size()); ++o) {
    const std::array<int, 2> n = counts[static_cast<Tally>(o)];
    total += n[0] + n[1];
    std::printf("  %-40s %6d %6d\n", std::string(kOutcomeNames[o]).c_str(), n[0], n[1]);
  }
  std::printf("  most outer cycles in one run %d, most sweeps %d\n", maxOuterCycles, maxSweeps);
  EXPECT_EQ(total, kCases);
  // The draw must reach the interesting outcomes, or it tests too little.
  EXPECT_GT(counts[Tally::Converged][0], kCases / 4);
  EXPECT_GT(counts[Tally::FaultWhileSolving][1] + counts[Tally::FaultWhileReading][1], 0);
}

}  // namespace
}  // namespace tarnivel
