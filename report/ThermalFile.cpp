#include "report/ThermalFile.h"

#include <charconv>
#include <cmath>

#include "report/BoundedFile.h"
#include "report/TomlReading.h"
#include "solver/MeltLaw.h"

namespace tarnivel {

namespace {

using toml_reading::ParseTomlText;
using toml_reading::Refuse;
using toml_reading::TableReader;

// A thermal file is a few hundred bytes; anything much longer is not one.
constexpr std::size_t kMaxThermalFileBytes = std::size_t{1024} * 1024;

std::string NumberText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

double AboveAbsoluteZero(const TableReader& reader, std::string_view key, double value) {
  if (!(value > -kCelsiusZeroInKelvin)) Refuse(reader.Name(key), "must be above absolute zero (-273.15)");
  return value;
}

double Positive(const TableReader& reader, std::string_view key, double value) {
  if (!(value > 0)) Refuse(reader.Name(key), "must be positive");
  return value;
}

double NotNegative(const TableReader& reader, std::string_view key, double value) {
  if (!(value >= 0)) Refuse(reader.Name(key), "must not be negative");
  return value;
}

void ReadZones(const toml::table& table, ThermalSetup& setup) {
  const TableReader zones(table, "zones.");
  zones.RefuseOthers({"x_cm", "wall_C"}, "");
  setup.zoneX = zones.Numbers("x_cm", kMaxHeaterZones + 1);
  if (setup.zoneX.size() < 2) Refuse("zones.x_cm", "must hold at least two boundaries, 0 and W");
  if (setup.zoneX.front() != 0.0) Refuse("zones.x_cm", "must start at 0");
  for (std::size_t k = 1; k < setup.zoneX.size(); ++k) {
    if (!(setup.zoneX[k] > setup.zoneX[k - 1])) Refuse("zones.x_cm", "must rise from one boundary to the next");
  }
  setup.wallC = zones.Numbers("wall_C", kMaxHeaterZones);
  const std::size_t zoneCount = setup.zoneX.size() - 1;
  if (setup.wallC.size() != zoneCount) {
    Refuse("zones.wall_C", "must hold one setpoint per zone (" + std::to_string(zoneCount) + "), not " +
                               std::to_string(setup.wallC.size()));
  }
  for (double wall : setup.wallC) AboveAbsoluteZero(zones, "wall_C", wall);
}

ThermalSetup ReadThermal(const toml::table& table) {
  const TableReader top(table, "");
  top.RefuseOthers({"name", "inlet_temperature_C", "heat_capacity_J_per_kg_K", "thermal_conductivity_W_per_m_K",
                    "slot_nusselt", "cavity_nusselt", "adiabatic", "zones"},
                   "");
  ThermalSetup setup;
  setup.name = top.Text("name");
  setup.inletC = AboveAbsoluteZero(top, "inlet_temperature_C", top.Number("inlet_temperature_C"));
  if (top.Has("heat_capacity_J_per_kg_K")) {
    setup.heatCapacity = Positive(top, "heat_capacity_J_per_kg_K", top.Number("heat_capacity_J_per_kg_K"));
  }
  if (top.Has("thermal_conductivity_W_per_m_K")) {
    setup.conductivity = Positive(top, "thermal_conductivity_W_per_m_K", top.Number("thermal_conductivity_W_per_m_K"));
  }
  if (top.Has("slot_nusselt")) setup.slotNusselt = NotNegative(top, "slot_nusselt", top.Number("slot_nusselt"));
  if (top.Has("cavity_nusselt")) {
    setup.cavityNusselt = NotNegative(top, "cavity_nusselt", top.Number("cavity_nusselt"));
  }
  if (top.Has("adiabatic")) setup.adiabatic = top.Boolean("adiabatic");
  const toml::table* zones = top.OptionalTable("zones");
  if (zones == nullptr) Refuse("zones", "missing (the heater zones, written [zones])");
  ReadZones(*zones, setup);
  return setup;
}

ThermalFileResult Refused(std::string_view source, const std::string& what) {
  ThermalFileResult result;
  result.message = std::string(source) + ": " + what;
  return result;
}

std::string KeyProblem(std::string_view source, std::string_view key, std::string_view reason) {
  std::string problem(source);
  problem += ": ";
  problem += toml_reading::KeyProblem(key, reason);
  return problem;
}

}  // namespace

ThermalFileResult ParseThermal(std::string_view text, std::string_view source) {
  ThermalFileResult result;
  result.message = ParseTomlText(text, source, "a thermal file",
                                 [&](const toml::table& table) { result.setup = ReadThermal(table); });
  return result;
}

ThermalFileResult ReadThermalFile(const std::string& path) {
  std::string problem;
  const std::optional<std::string> text = ReadBoundedFile(path, kMaxThermalFileBytes, "a thermal file", problem);
  if (!text) return Refused(path, problem);
  return ParseThermal(*text, path);
}

std::string CompleteThermalHeat(ThermalSetup& setup, const Material& material, std::string_view source) {
  // A cross-wlf law shifts by its own constants.
  if (material.law.shift.kind == ShiftKind::None && material.law.kind != LawKind::CrossWlf) {
    return std::string(source) + ": needs a material with a temperature shift (arrhenius or wlf); " + material.name +
           " has none";
  }
  // The material's own heat first; the thermal file's only where it has none.
  if (material.heatCapacity) setup.heatCapacity = *material.heatCapacity;
  if (material.thermalConductivity) setup.conductivity = *material.thermalConductivity;
  if (!(setup.heatCapacity > 0)) {
    return KeyProblem(source, "heat_capacity_J_per_kg_K", "missing (the material file gives none)");
  }
  if (!(setup.conductivity > 0)) {
    return KeyProblem(source, "thermal_conductivity_W_per_m_K", "missing (the material file gives none)");
  }
  return {};
}

namespace {

std::string ShortestText(double value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::string TemperaturesCsvText(const ModelState& state) {
  const HeatTable& h = state.heat;
  std::string text = "interval,x_cm,zone,wall_C,cavity1_C,slot1_mean_C,slot1_out_C,cavity2_C,slot2_mean_C,exit_C\n";
  for (int i = 1; i <= kIntervals; ++i) {
    text += std::to_string(i) + "," + ShortestText(state.table.X[i].v) + "," + std::to_string(h.zone[i]);
    for (const Column* c : {&h.wall, &h.cavity1, &h.slot1Mean, &h.slot1Out, &h.cavity2, &h.slot2Mean, &h.exit}) {
      text += "," + ShortestText((*c)[i].v);
    }
    text += "\n";
  }
  return text;
}

std::string CheckThermalForDie(const ThermalSetup& setup, double widthCm, std::string_view source) {
  const double end = setup.zoneX.back();
  if (!(std::abs(end - widthCm) <= 1e-9 * std::abs(widthCm))) {
    return KeyProblem(source, "zones.x_cm",
                      "must end at the die width W = " + NumberText(widthCm) + ", not at " + NumberText(end));
  }
  return {};
}

}  // namespace tarnivel
