// A case's thermal model against its melt: the walls within the range of the
// material's temperature shift.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "solver/FieldTexts.h"
#include "solver/Thermal.h"
#include "study/CaseThermal.h"
#include "study/Study.h"

namespace tarnivel {
namespace {

// A WLF shift with its pole at reference_C - C2 = 158.4 C.
constexpr char kWlfMaterial[] = R"(name = "PS"
law = "cross"
eta0 = 2400.0
lambda = 0.35
n = 0.32
[temperature]
shift = "wlf"
reference_C = 210.0
C1 = 17.44
C2 = 51.6
)";

ThermalSetup FiveZones() {
  ThermalSetup s;
  s.fileName = "zones.toml";
  s.name = "five heater zones";
  s.inletC = 230.0;
  s.heatCapacity = 2300.0;
  s.conductivity = 0.25;
  s.zoneX = {0.0, 13.2, 26.4, 39.6, 52.8, 66.0};
  s.wallC = {230.0, 232.0, 235.0, 232.0, 230.0};
  return s;
}

// A wall at or below the pole would give the melt beside it a temperature
// the shift has no aT for (below it the formula's aT falls back from
// infinity to 0, a melt that flows freely): the case is refused before any
// work, naming the file, the wall and the range, in both ways a case is
// read; a wall above the pole, however cold, is solved.
TEST(CaseThermal, RefusesAWallOutsideTheShiftsRange) {
  test::ScratchFolder scratch;
  std::ofstream(scratch / "ps.toml", std::ios::binary) << kWlfMaterial;
  FieldTexts texts = FieldTexts::Defaults();
  texts.material = (scratch / "ps.toml").string();
  texts.thermal = std::make_shared<const ThermalSetup>(FiveZones());
  struct Case {
    const char* wall;
    std::string refusal;  // empty: the case is read
  };
  const std::string range = " C is below the wlf shift's range (above 158.4 C, reference_C - C2)";
  const std::vector<Case> cases = {
      {"232", ""},
      {"170", ""},
      {"158", "zones.toml: wall_C_4: the melt temperature 158" + range},
      {"150", "zones.toml: wall_C_4: the melt temperature 150" + range},
      {"-20", "zones.toml: wall_C_4: the melt temperature -20" + range},
  };
  for (const Case& c : cases) {
    texts.thermalTexts = {{FindThermalParameter("wall_C_4"), c.wall}};
    DieInput input;
    const std::optional<SolverOutcome> refused = ReadCaseInput(input, texts);
    if (c.refusal.empty()) {
      EXPECT_FALSE(refused.has_value()) << c.wall << ": " << refused->message;
      continue;
    }
    ASSERT_TRUE(refused.has_value()) << c.wall;
    EXPECT_EQ(refused->kind, Outcome::NotANumber);
    EXPECT_EQ(refused->message, c.refusal);
    const CaseResult solved = RunCase(texts, SolveMode::Precise);
    EXPECT_EQ(solved.outcome, Outcome::NotANumber);
    EXPECT_EQ(solved.message, c.refusal);
  }
  // An Arrhenius shift has no pole: a cold wall is within its range.
  MeltLaw arrhenius;
  arrhenius.shift.kind = ShiftKind::Arrhenius;
  arrhenius.shift.referenceC = 210.0;
  arrhenius.shift.activationEnergy = 44971.0;
  ThermalSetup cold = FiveZones();
  cold.wallC[2] = 20.0;
  EXPECT_EQ(WallTemperatureProblem(cold, arrhenius), "");
}

}  // namespace
}  // namespace tarnivel
