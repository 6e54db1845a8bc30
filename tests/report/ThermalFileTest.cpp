#include "report/ThermalFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ScratchFolder.h"

namespace tarnivel {
namespace {

constexpr char kFiveZones[] = R"(name = "five heater zones"
inlet_temperature_C = 230.0
heat_capacity_J_per_kg_K = 2300.0        # only when the material file has none
thermal_conductivity_W_per_m_K = 0.25    # only when the material file has none
slot_nusselt = 7.54      # default: parallel plates at constant wall temperature
cavity_nusselt = 3.66    # default: tube at constant wall temperature
adiabatic = false
[zones]
x_cm = [0.0, 13.2, 26.4, 39.6, 52.8, 66.0]   # zone boundaries, rising, from 0 to W
wall_C = [230.0, 232.0, 235.0, 232.0, 230.0]  # one setpoint per zone
)";

constexpr char kZonesOnly[] = "name = \"z\"\ninlet_temperature_C = 220\n[zones]\nx_cm = [0, 66]\nwall_C = [225]\n";

TEST(ThermalFile, ReadsTheExample) {
  const ThermalFileResult result = ParseThermal(kFiveZones, "zones.toml");
  ASSERT_TRUE(result.ok()) << result.message;
  const ThermalSetup& s = *result.setup;
  EXPECT_EQ(s.name, "five heater zones");
  EXPECT_EQ(s.inletC, 230.0);
  EXPECT_EQ(s.heatCapacity, 2300.0);
  EXPECT_EQ(s.conductivity, 0.25);
  EXPECT_EQ(s.slotNusselt, 7.54);
  EXPECT_EQ(s.cavityNusselt, 3.66);
  EXPECT_FALSE(s.adiabatic);
  EXPECT_EQ(s.zoneX, (std::vector<double>{0.0, 13.2, 26.4, 39.6, 52.8, 66.0}));
  EXPECT_EQ(s.wallC, (std::vector<double>{230.0, 232.0, 235.0, 232.0, 230.0}));
}

// Left out: the Nusselt numbers take the constant-wall-temperature values,
// the heat stays unset (0) for the material to give, integers are numbers.
TEST(ThermalFile, DefaultsAndIntegers) {
  const ThermalFileResult result = ParseThermal(kZonesOnly, "z.toml");
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(result.setup->inletC, 220.0);
  EXPECT_EQ(result.setup->slotNusselt, 7.54);
  EXPECT_EQ(result.setup->cavityNusselt, 3.66);
  EXPECT_EQ(result.setup->heatCapacity, 0.0);
  EXPECT_EQ(result.setup->conductivity, 0.0);
  EXPECT_EQ(result.setup->wallC, std::vector<double>{225.0});
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Each refused file with its message: the file, the key, the reason.
TEST(ThermalFile, RefusesEachBadKeyWithItsMessage) {
  const std::string base = kFiveZones;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {Replaced(base, "adiabatic = false", "adiabatic = false\ncolour = 3"), "z.toml: key 'colour': unknown key"},
      {Replaced(base, "name = \"five heater zones\"\n", ""), "z.toml: key 'name': missing"},
      {Replaced(base, "inlet_temperature_C = 230.0\n", ""), "z.toml: key 'inlet_temperature_C': missing"},
      {Replaced(base, "inlet_temperature_C = 230.0", "inlet_temperature_C = \"hot\""),
       "z.toml: key 'inlet_temperature_C': must be a number"},
      {Replaced(base, "inlet_temperature_C = 230.0", "inlet_temperature_C = -300"),
       "z.toml: key 'inlet_temperature_C': must be above absolute zero (-273.15)"},
      {Replaced(base, "inlet_temperature_C = 230.0", "inlet_temperature_C = nan"),
       "z.toml: key 'inlet_temperature_C': must be a finite number"},
      {Replaced(base, "heat_capacity_J_per_kg_K = 2300.0", "heat_capacity_J_per_kg_K = 0"),
       "z.toml: key 'heat_capacity_J_per_kg_K': must be positive"},
      {Replaced(base, "thermal_conductivity_W_per_m_K = 0.25", "thermal_conductivity_W_per_m_K = -0.25"),
       "z.toml: key 'thermal_conductivity_W_per_m_K': must be positive"},
      {Replaced(base, "slot_nusselt = 7.54", "slot_nusselt = -1"), "z.toml: key 'slot_nusselt': must not be negative"},
      {Replaced(base, "cavity_nusselt = 3.66", "cavity_nusselt = inf"),
       "z.toml: key 'cavity_nusselt': must be a finite number"},
      {Replaced(base, "adiabatic = false", "adiabatic = 0"), "z.toml: key 'adiabatic': must be true or false"},
      {Replaced(base, "[zones]", "[heaters]"), "z.toml: key 'heaters': unknown key"},
      {"name = \"z\"\ninlet_temperature_C = 220\nzones = 5\n", "z.toml: key 'zones': must be a table, written [zones]"},
      {"name = \"z\"\ninlet_temperature_C = 220\n", "z.toml: key 'zones': missing (the heater zones, written [zones])"},
      {Replaced(base, "wall_C = [", "pitch = 2\nwall_C = ["), "z.toml: key 'zones.pitch': unknown key"},
      {Replaced(base, "x_cm = [0.0, 13.2, 26.4, 39.6, 52.8, 66.0]", "x_cm = 66.0"),
       "z.toml: key 'zones.x_cm': must be an array of numbers, written [1.0, 2.0]"},
      {Replaced(base, "x_cm = [0.0, 13.2, 26.4, 39.6, 52.8, 66.0]", "x_cm = [0.0, [13.2], 26.4, 39.6, 52.8, 66.0]"),
       "z.toml: key 'zones.x_cm': must be an array of numbers, written [1.0, 2.0]"},
      {Replaced(base, "x_cm = [0.0, 13.2, 26.4, 39.6, 52.8, 66.0]", "x_cm = [0.0, 13.2, 26.4, 39.6, 52.8, nan]"),
       "z.toml: key 'zones.x_cm': must hold finite numbers"},
      {Replaced(base, "x_cm = [0.0, 13.2, 26.4, 39.6, 52.8, 66.0]", "x_cm = [1.0, 13.2, 26.4, 39.6, 52.8, 66.0]"),
       "z.toml: key 'zones.x_cm': must start at 0"},
      {Replaced(base, "x_cm = [0.0, 13.2, 26.4, 39.6, 52.8, 66.0]", "x_cm = [0.0, 26.4, 13.2, 39.6, 52.8, 66.0]"),
       "z.toml: key 'zones.x_cm': must rise from one boundary to the next"},
      {Replaced(base, "x_cm = [0.0, 13.2, 26.4, 39.6, 52.8, 66.0]", "x_cm = [0.0]"),
       "z.toml: key 'zones.x_cm': must hold at least two boundaries, 0 and W"},
      {Replaced(base, "wall_C = [230.0, 232.0, 235.0, 232.0, 230.0]", "wall_C = [230.0, 232.0, 235.0, 232.0]"),
       "z.toml: key 'zones.wall_C': must hold one setpoint per zone (5), not 4"},
      {Replaced(base, "wall_C = [230.0, 232.0, 235.0, 232.0, 230.0]", "wall_C = [230.0, 232.0, -280, 232.0, 230.0]"),
       "z.toml: key 'zones.wall_C': must be above absolute zero (-273.15)"},
      {Replaced(base, "name = \"five heater zones\"", "name = 5"),
       "z.toml: key 'name': must be a text in double quotes"},
  };
  for (const auto& [text, message] : cases) {
    const ThermalFileResult result = ParseThermal(text, "z.toml");
    EXPECT_FALSE(result.ok()) << text;
    EXPECT_EQ(result.message, message) << text;
  }
}

// Bounds on size and count: at most one zone per interval; malformed TOML
// and a file too long are refused, never read.
TEST(ThermalFile, RefusesTooManyZonesMalformedTextAndLongFiles) {
  std::string x = "[0";
  std::string walls = "[230";
  for (int k = 1; k <= 101; ++k) x += ", " + std::to_string(k);
  for (int k = 1; k < 101; ++k) walls += ", 230";
  const std::string many =
      "name = \"z\"\ninlet_temperature_C = 220\n[zones]\nx_cm = " + x + "]\nwall_C = " + walls + "]\n";
  EXPECT_EQ(ParseThermal(many, "z.toml").message, "z.toml: key 'zones.x_cm': has more than 101 numbers");

  const std::string deep = "name = \"z\"\ninlet_temperature_C = 220\n[zones]\nx_cm = " + std::string(200, '[') +
                           std::string(200, ']') + "\n";
  EXPECT_NE(ParseThermal(deep, "z.toml").message.find("nested more than 100"), std::string::npos)
      << ParseThermal(deep, "z.toml").message;

  const ThermalFileResult broken = ParseThermal("name = \"z\"\ninlet_temperature_C = = 3\n", "z.toml");
  EXPECT_FALSE(broken.ok());
  EXPECT_EQ(broken.message.rfind("z.toml: line 2, column ", 0), 0u) << broken.message;
  EXPECT_EQ(ParseThermal("name = [ }", "z.toml").message.rfind("z.toml: ", 0), 0u);

  test::ScratchFolder folder;
  const std::string path = (folder / "long.toml").string();
  const std::string none = (folder / "none.toml").string();
  {
    std::ofstream out(path);
    out << kFiveZones;
    for (int k = 0; k < 40000; ++k) out << "# padding to make the file longer than any thermal file\n";
  }
  EXPECT_EQ(ReadThermalFile(path).message, path + ": longer than 1 MiB, not a thermal file");
  EXPECT_EQ(ReadThermalFile(none).message, none + ": cannot be opened");
}

// What a case checks when it takes the file: a material with a shift (or a
// cross-wlf law), the melt's heat from somewhere, the zones ending at the
// die's width.
TEST(ThermalFile, CaseChecksNameTheFileAndKey) {
  ThermalSetup zonesOnly = *ParseThermal(kZonesOnly, "z.toml").setup;
  Material shifted;
  shifted.name = "resin";
  shifted.law.kind = LawKind::Cross;
  shifted.law.shift.kind = ShiftKind::Arrhenius;
  Material unshifted = shifted;
  unshifted.law.shift.kind = ShiftKind::None;

  EXPECT_EQ(CompleteThermalHeat(zonesOnly, unshifted, "z.toml"),
            "z.toml: needs a material with a temperature shift (arrhenius or wlf); resin has none");
  EXPECT_EQ(CompleteThermalHeat(zonesOnly, shifted, "z.toml"),
            "z.toml: key 'heat_capacity_J_per_kg_K': missing (the material file gives none)");
  zonesOnly.heatCapacity = 2000;
  EXPECT_EQ(CompleteThermalHeat(zonesOnly, shifted, "z.toml"),
            "z.toml: key 'thermal_conductivity_W_per_m_K': missing (the material file gives none)");
  zonesOnly.conductivity = 0.2;
  EXPECT_EQ(CompleteThermalHeat(zonesOnly, shifted, "z.toml"), "");
  EXPECT_EQ(zonesOnly.heatCapacity, 2000.0);
  // A cross-wlf law shifts by its own constants, without a [temperature] table.
  Material dataSheet = unshifted;
  dataSheet.law.kind = LawKind::CrossWlf;
  EXPECT_EQ(CompleteThermalHeat(zonesOnly, dataSheet, "z.toml"), "");

  // The material's own heat takes precedence over the thermal file's.
  Material withHeat = shifted;
  withHeat.heatCapacity = 2500.0;
  withHeat.thermalConductivity = 0.3;
  ThermalSetup fromFile = *ParseThermal(kFiveZones, "zones.toml").setup;
  EXPECT_EQ(CompleteThermalHeat(fromFile, withHeat, "zones.toml"), "");
  EXPECT_EQ(fromFile.heatCapacity, 2500.0);
  EXPECT_EQ(fromFile.conductivity, 0.3);
  ThermalSetup bare = *ParseThermal(kZonesOnly, "z.toml").setup;
  EXPECT_EQ(CompleteThermalHeat(bare, withHeat, "z.toml"), "");

  EXPECT_EQ(CheckThermalForDie(zonesOnly, 66.0, "z.toml"), "");
  EXPECT_EQ(CheckThermalForDie(zonesOnly, 60.0, "z.toml"),
            "z.toml: key 'zones.x_cm': must end at the die width W = 60, not at 66");
}

}  // namespace
}  // namespace tarnivel
