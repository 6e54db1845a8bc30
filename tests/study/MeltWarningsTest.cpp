// The warnings of a case with a material: the unit slips, the fitted
// temperatures, the parts of the die outside the fitted shear rates with their
// share of the pressure drop, and failures that name the melt.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "report/MaterialFile.h"
#include "study/CaseMaterial.h"
#include "study/MeltWarnings.h"
#include "study/Study.h"

namespace tarnivel {
namespace {

Material MaterialOfText(const std::string& text) {
  const MaterialResult read = ParseMaterial(text, "m.toml");
  EXPECT_TRUE(read.ok()) << read.message;
  return read.ok() ? *read.material : Material{};
}

// The default die with the material of `text` at `temperature`.
FieldTexts TextsWith(const std::string& text, const std::string& temperature) {
  FieldTexts texts = FieldTexts::Defaults();
  texts.material = "m.toml";
  texts.temperature = temperature;
  auto files = std::make_shared<MaterialFiles>();
  files->Add("m.toml", {std::make_shared<const ResolvedMaterial>(MaterialOfText(text)), ""});
  texts.materials = files;
  return texts;
}

const std::string kCross = R"(name = "LDPE"
law = "cross"
eta0 = 2400.0
lambda = 0.35
n = 0.32
[temperature]
shift = "arrhenius"
reference_C = 210.0
activation_energy_J_per_mol = 45000.0
)";

std::string CrossWith(const std::string& from, const std::string& to, const std::string& fit = "") {
  std::string text = kCross;
  if (!from.empty()) text.replace(text.find(from), from.size(), to);
  return text + fit;
}

std::string Joined(const std::vector<std::string>& warnings) { return WarningsText(warnings); }

// Each slip of unit is named with the value it likely stands for; a plausible
// melt gets no word.
TEST(MeltWarnings, UnitSlipsAreNamedWithTheLikelyValue) {
  struct Slip {
    const char* what;
    std::string material;
    double temperatureC;
    std::string says;  // empty: no warning
  };
  const std::string wlf = R"(name = "PS"
law = "cross"
eta0 = 2400.0
lambda = 0.35
n = 0.32
[temperature]
shift = "wlf"
reference_C = 200.0
C1 = 40.1
C2 = 120.0
)";
  const std::string crossWlf = R"(name = "GPPS"
law = "cross-wlf"
n = 0.25
tau_star_Pa = 3.0e4
D1_Pa_s = 4.8e10
D2_K = 373.15
A1 = 25.7
A2_K = 61.06
)";
  const auto crossWlfWith = [&](const std::string& from, const std::string& to) {
    std::string text = crossWlf;
    return text.replace(text.find(from), from.size(), to);
  };
  const Slip slips[] = {
      {"plausible", kCross, 230, ""},
      {"plausible cross-wlf", crossWlf, 230, ""},
      {"cross-wlf A1 of log10", crossWlfWith("25.7", "8.0"), 230,
       "A1 = 8 is below 10: the base-10 constant (C1 of log10 aT) in place of the natural one? ln 10 x 8 is 18.4"},
      {"cross-wlf A1 times ln 10 twice", crossWlfWith("25.7", "136.3"), 230,
       "A1 = 136.3 is above 100: multiplied by ln 10 twice? 136.3 / ln 10 is 59.2"},
      {"cross-wlf A2 in C", crossWlfWith("61.06", "0.5"), 230,
       "the cross-wlf constants give a flow activation energy of"},
      {"kJ/mol as J/mol", CrossWith("45000.0", "45.0"), 230,
       "activation_energy_J_per_mol = 45 is below 5 kJ/mol: kJ/mol typed as J/mol? 45 kJ/mol is 45000 J/mol"},
      {"J/kmol", CrossWith("45000.0", "4.5e7"), 230, "is above 400 kJ/mol"},
      {"kelvin as Celsius", kCross, 593.15, "593.15 C is above 450 C: kelvin typed as Celsius? 593.15 K is 320 C"},
      {"below -50 C", kCross, -60, "the melt temperature -60 C is below -50 C"},
      {"reference in kelvin", CrossWith("reference_C = 210.0", "reference_C = 483.15"), 230,
       "temperature.reference_C = 483.15 is above 450 C: kelvin typed as Celsius? 483.15 K is 210 C"},
      {"WLF C1 of ln aT", wlf, 230, "temperature.C1 = 40.1 is above 30: the constant of the natural logarithm's form"},
  };
  for (const Slip& s : slips) {
    SCOPED_TRACE(s.what);
    const Material m = MaterialOfText(s.material);
    const std::string said = Joined(PlausibilityWarnings(m.law, s.temperatureC));
    if (s.says.empty()) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(s.says), std::string::npos) << said;
    }
  }
}

// A cross-wlf law has no reference temperature to run at, and its aT has a
// pole at D2 - A2.
TEST(MeltWarnings, ACrossWlfLawNeedsAMeltTemperatureAboveItsPole) {
  const Material m = MaterialOfText(
      "name = \"PS\"\nlaw = \"cross-wlf\"\nn = 0.25\ntau_star_Pa = 3e4\nD1_Pa_s = 4.8e10\nD2_K = 373.15\nA1 = "
      "25.7\nA2_K = 61.06\n");
  std::string error;
  EXPECT_FALSE(MeltTemperature(m.law, "", error));
  EXPECT_EQ(error, "the cross-wlf law has no reference temperature: name the melt temperature");
  EXPECT_FALSE(MeltTemperature(m.law, "30", error));
  EXPECT_EQ(error, "the melt temperature 30 C is below the cross-wlf law's range (above 38.94 C, D2_K - A2_K)");
  EXPECT_EQ(MeltTemperature(m.law, "230", error), 230.0);
}

TEST(MeltWarnings, TemperatureOutsideTheFittedOnesSaysHowFar) {
  const Material m = MaterialOfText(CrossWith("", "",
                                              "[fit]\nshear_rate_min_1_s = 0.1\nshear_rate_max_1_s = 1e6\n"
                                              "temperature_min_C = 190.0\ntemperature_max_C = 230.0\n"));
  EXPECT_EQ(FitTemperatureWarning(m, 210), "");
  EXPECT_EQ(FitTemperatureWarning(m, 230), "");
  EXPECT_NE(FitTemperatureWarning(m, 250).find("250 C is 20 C above the 190 to 230 C"), std::string::npos);
  EXPECT_NE(FitTemperatureWarning(m, 32).find("32 C is 158 C below"), std::string::npos);
  EXPECT_EQ(FitTemperatureWarning(MaterialOfText(kCross), 32), "");  // no fitted temperatures, no word
}

// A law without a shift is its data's melt: a run that names no temperature
// takes the data's (not 0 C, which the fitted range then warned about), and a
// named one away from it is told that the law does not follow it.
TEST(MeltWarnings, ALawWithoutAShiftTakesItsDatasTemperature) {
  const Material m = MaterialOfText(
      "name = \"one melt\"\nlaw = \"cross\"\neta0 = 2400.0\nlambda = 0.35\nn = 0.32\n"
      "[fit]\nshear_rate_min_1_s = 0.1\nshear_rate_max_1_s = 1e6\ntemperature_min_C = 160.0\n"
      "temperature_max_C = 160.0\n");
  std::string error;
  EXPECT_EQ(MeltTemperature(m.law, "", error), 160.0);
  EXPECT_EQ(FitTemperatureWarning(m, 160), "");
  EXPECT_EQ(FitTemperatureWarning(m, 200),
            "the melt temperature 200 C is 40 C above the 160 C of the data the law was fitted to: the law has no "
            "temperature shift, its viscosities are the data's");
  EXPECT_EQ(MeltTemperature(MaterialOfText(kCross).law, "", error), 210.0);  // a shift keeps its reference
}

// A range above every rate of the die puts all four parts below it, and
// their shares of the pressure drop are the whole of it; a range that covers
// every rate gives no excursion.  The shares are each part's, not the same
// figure four times.
TEST(MeltWarnings, EveryPartOutsideSharesTheWholePressureDrop) {
  const FieldTexts texts = TextsWith(kCross, "210");
  auto state = std::make_unique<ModelState>();
  ASSERT_TRUE(SolveCase(*state, texts).converged());
  const std::vector<RangeExcursion> all = FitRangeExcursions(*state, FitRange{1e9, 1e10}, 1.0);
  ASSERT_EQ(all.size(), 4u);
  double total = 0;
  for (const RangeExcursion& e : all) {
    EXPECT_TRUE(e.below) << e.part;
    EXPECT_GE(e.intervals, e.part == "cavity 2" ? 99 : 100) << e.part;  // cavity 2 is at rest at station 1
    EXPECT_GT(e.decades, 5) << e.part;
    total += e.pressureShare;
  }
  EXPECT_NEAR(total, 1.0, 1e-9);
  // The slots carry nearly all the pressure drop of this die, the cavities little.
  EXPECT_EQ(all[1].part, "slot 1");
  EXPECT_EQ(all[3].part, "slot 2");
  EXPECT_GT(all[1].pressureShare + all[3].pressureShare, 0.8);
  EXPECT_LT(all[0].pressureShare, 0.2);
  EXPECT_TRUE(FitRangeExcursions(*state, FitRange{1e-12, 1e12}, 1.0).empty());

  // The rates are compared at the reference temperature: a shift factor of 100 moves them two decades up.
  const std::vector<RangeExcursion> shifted = FitRangeExcursions(*state, FitRange{1e9, 1e10}, 100.0);
  EXPECT_NEAR(shifted[1].decades, all[1].decades - 2, 1e-9);
}

// The issue's case: cavities at 0 to 30 1/s, data from 61 1/s.  Both cavities
// are named (cavity 2's entrance rate is 0), the slots within the data are not.
TEST(MeltWarnings, CavitiesBelowTheDataAreNamedWhateverTheirEntranceRate) {
  const FieldTexts texts =
      TextsWith(CrossWith("", "", "[fit]\nshear_rate_min_1_s = 61.0\nshear_rate_max_1_s = 1e5\n"), "210");
  const CaseResult solved = RunCase(texts);
  ASSERT_TRUE(solved.converged()) << solved.message;
  EXPECT_NE(solved.warnings.find("cavity 1 runs below the 61 to 1e+05 1/s the law was fitted to on all 100 intervals"),
            std::string::npos)
      << solved.warnings;
  EXPECT_NE(
      solved.warnings.find("cavity 2 runs below the 61 to 1e+05 1/s the law was fitted to on 99 intervals between "
                           "2 and 100"),
      std::string::npos)
      << solved.warnings;
  EXPECT_EQ(solved.warnings.find("slot"), std::string::npos) << solved.warnings;
  EXPECT_NE(solved.warnings.find("% of the die's pressure drop is spent there"), std::string::npos);
  // Without a material a case carries no warnings.
  EXPECT_EQ(RunCase(FieldTexts::Defaults()).warnings, "");
}

// A failure caused by the melt names it: the law, the temperature, the shift
// factor; one the melt did not cause keeps its message.
TEST(MeltWarnings, FailuresCausedByTheMeltNameIt) {
  const CaseResult cold = RunCase(TextsWith(kCross, "32"));
  ASSERT_FALSE(cold.converged());
  EXPECT_NE(cold.message.find("(the melt is the likely cause: cross law at 32 C, arrhenius shift factor aT = 688 from "
                              "its reference 210 C)"),
            std::string::npos)
      << cold.message;

  // aT overflows the double range: the melt cannot even be set.
  const CaseResult overflow = RunCase(TextsWith(CrossWith("45000.0", "1e7"), "-200"));
  EXPECT_EQ(overflow.outcome, Outcome::FloatingPointFault);
  EXPECT_NE(
      overflow.message.find("the melt's law cannot be evaluated: cross law at -200 C, arrhenius shift factor aT = "
                            "inf"),
      std::string::npos)
      << overflow.message;
  EXPECT_NE(overflow.warnings.find("is above 400 kJ/mol"), std::string::npos) << overflow.warnings;

  FieldTexts unmelted = TextsWith(kCross, "210");
  unmelted.parameters[FindParameter("Qin")] = "1e30";
  const CaseResult other = RunCase(unmelted);
  ASSERT_FALSE(other.converged());
  EXPECT_EQ(other.message.find("melt"), std::string::npos) << other.message;
}

}  // namespace
}  // namespace tarnivel
