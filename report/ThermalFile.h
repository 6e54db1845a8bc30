// Thermal files: the heater zones of the die wall, the melt's inlet
// temperature and its heat (solver/Thermal.h), in a small TOML file, for
// example
//
//   name = "five heater zones"
//   inlet_temperature_C = 230.0
//   heat_capacity_J_per_kg_K = 2300.0        # only when the material file has none
//   thermal_conductivity_W_per_m_K = 0.25    # only when the material file has none
//   slot_nusselt = 7.54      # default: parallel plates at constant wall temperature
//   cavity_nusselt = 3.66    # default: tube at constant wall temperature
//   adiabatic = false
//   [zones]
//   x_cm = [0.0, 13.2, 26.4, 39.6, 52.8, 66.0]   # zone boundaries, rising, from 0 to W
//   wall_C = [230.0, 232.0, 235.0, 232.0, 230.0]  # one setpoint per zone
//
// Every key and value is checked as material files are (MaterialFile.h): an
// unknown key, a missing key, a wrong type or a bad value is refused with
// one message, "zones.toml: key 'zones.wall_C': must hold one setpoint per
// zone (5), not 4".  What depends on the die or the material (the zones'
// end at W, a shift, the melt's heat capacity and conductivity) is checked
// when a case takes the file (CheckThermalForDie, CompleteThermalHeat).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "solver/Material.h"
#include "solver/Thermal.h"

namespace tarnivel {

// At most one heater zone per interval of the die.
inline constexpr int kMaxHeaterZones = 100;

struct ThermalFileResult {
  std::optional<ThermalSetup> setup;  // set when the file was correct
  std::string message;                // otherwise the reason, naming the file and the key

  bool ok() const { return setup.has_value(); }
};

// Reads and checks the thermal file at `path`; messages name it by `path`.
// heatCapacity and conductivity stay 0 when the file leaves them out.
ThermalFileResult ReadThermalFile(const std::string& path);

// The same checks on the text of a thermal file; messages name it `source`.
ThermalFileResult ParseThermal(std::string_view text, std::string_view source);

// The melt's heat capacity and conductivity: the material file's own
// (heat_capacity_J_per_kg_K, thermal_conductivity_W_per_m_K) where it has
// them, else the thermal file's; and the material must have a temperature
// shift.  Empty when the setup is complete, else the message naming `source`
// (the thermal file) and the key.  (The material's density_g_per_cm3 is the
// die's Rho, which the energy balance takes.)
std::string CompleteThermalHeat(ThermalSetup& setup, const Material& material, std::string_view source);

// The --temperatures-csv of a solved die with a thermal model: a header, then
// one row per interval: interval, x_cm, zone, wall_C, cavity1_C,
// slot1_mean_C, slot1_out_C, cavity2_C, slot2_mean_C, exit_C, every number
// with the fewest digits that read back as itself.
std::string TemperaturesCsvText(const ModelState& state);

// The zones against the die's width W (cm): empty when the last boundary is
// W to within 1e-9 of W, else the message naming `source`.
std::string CheckThermalForDie(const ThermalSetup& setup, double widthCm, std::string_view source);

}  // namespace tarnivel
