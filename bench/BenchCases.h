// The cases the timings run, shared by the benchmarks and the work driver.
#pragma once

#include <cmath>
#include <memory>
#include <utility>

#include "solver/FieldTexts.h"
#include "solver/MeltLaw.h"
#include "solver/ModelState.h"
#include "solver/Thermal.h"

namespace tarnivel::bench {

// The texts the window starts with: 22 sweeps.
inline FieldTexts DefaultTexts() { return FieldTexts::Defaults(); }

// A case the window accepts whose cavity-2 pressure never settles: every
// outer cycle converges in cavity 1 and the run ends at the outer-cycle limit
// (100 cycles, 3,703 sweeps), the most work one run can do.
inline FieldTexts OuterLimitTexts() {
  FieldTexts texts = FieldTexts::Defaults();
  const std::pair<const char*, const char*> changes[] = {
      {"TaperGamma", "0.2880217224527846"}, {"Pein1", "27.419650667897766"}, {"Lend1", "1.384623151615068"},
      {"Alpha1", "3.8381644438040485"},     {"A2", "2.2797709338175216"},    {"Pe2", "11.340329470244058"},
      {"H2", "0.07470337588674437"}};
  for (const auto& [name, text] : changes) texts.parameters[FindParameter(name)] = text;
  return texts;
}

// The Cross melt the default die is timed with beside its own law: a smooth
// version of the own law, the power law K = 10 Pa.s^0.5, n = 0.5 well above
// GammaCr = 50 1/s and the plateau EtaCr = 10 / sqrt(50) Pa.s well below it
// (eta0 = EtaCr, lambda = 1 / GammaCr).
inline MeltLaw BenchCross(double n = 0.5) {
  MeltLaw law;
  law.kind = LawKind::Cross;
  law.eta0 = 10.0 / std::sqrt(50.0);
  law.lambda = 1.0 / 50.0;
  law.n = n;
  return law;
}

// The thermal benchmarks' melt and zones: the README's LDPE Cross law with
// its Arrhenius shift, and five heater zones across the default die's 66 cm
// around an inlet at 230 C.
inline MeltLaw ThermalBenchLdpe() {
  MeltLaw law;
  law.kind = LawKind::Cross;
  law.eta0 = 2425.47;
  law.lambda = 0.367989;
  law.n = 0.326877;
  law.shift = {ShiftKind::Arrhenius, 210.0, 44971.0};
  return law;
}

inline std::shared_ptr<ThermalSetup> ThermalBenchZones() {
  auto setup = std::make_shared<ThermalSetup>();
  setup->inletC = 230.0;
  setup->heatCapacity = 2300.0;
  setup->conductivity = 0.25;
  setup->zoneX = {0.0, 13.2, 26.4, 39.6, 52.8, 66.0};
  setup->wallC = {230.0, 232.0, 235.0, 232.0, 230.0};
  return setup;
}

// Materials of docs/examples timed against the die's own law, each at a
// temperature of its data: the README's LDPE (Cross, Arrhenius; rotational
// data through the Cox-Merz rule at 190-230 C), a polypropylene (power law)
// fitted to a published capillary exercise's Bagley-corrected data at 190 C,
// a talc-filled PP's data-sheet Cross-WLF law at 230 C, and Dow LDPE 150R
// (Carreau-Yasuda) fitted to an open data set's oscillatory master curve at
// 160 C through the Cox-Merz rule.  tools/bench.sh counts the same list.
struct BenchMaterial {
  const char* file;     // in docs/examples
  double temperatureC;  // the melt temperature
};
inline constexpr BenchMaterial kBenchMaterials[] = {{"ldpe.toml", 210.0},
                                                    {"ldpe.toml", 230.0},
                                                    {"pp.toml", 190.0},
                                                    {"isofil-hk10-tvhm.toml", 230.0},
                                                    {"ldpe-150r.toml", 160.0}};

// The study of the timings: --sweep Qin=20:46:400 on the default die.
inline constexpr const char* kStudyParameter = "Qin";
inline constexpr double kStudyFrom = 20.0;
inline constexpr double kStudyTo = 46.0;
inline constexpr int kStudyCases = 400;

}  // namespace tarnivel::bench
