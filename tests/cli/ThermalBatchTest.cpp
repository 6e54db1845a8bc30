// tarnivel-batch with a thermal file: one case with its report lines and
// --temperatures-csv, studies with the exit temperatures' columns and the
// thermal numbers as parameters, and the refusals before any work.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BatchProcess.h"

namespace tarnivel::test {
namespace {

constexpr char kCross[] = R"(name = "LDPE film grade"
law = "cross"
eta0 = 2425.47
lambda = 0.367989
n = 0.326877
[temperature]
shift = "arrhenius"
reference_C = 210.0
activation_energy_J_per_mol = 44971.0
)";

constexpr char kUnshifted[] = R"(name = "PP"
law = "cross"
eta0 = 2400.0
lambda = 0.35
n = 0.32
)";

constexpr char kFiveZones[] = R"(name = "five heater zones"
inlet_temperature_C = 230.0
heat_capacity_J_per_kg_K = 2300.0
thermal_conductivity_W_per_m_K = 0.25
[zones]
x_cm = [0.0, 13.2, 26.4, 39.6, 52.8, 66.0]
wall_C = [230.0, 232.0, 235.0, 232.0, 230.0]
)";

class ThermalBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(folder_ / "resin.toml", kCross);
    WriteFile(folder_ / "pp.toml", kUnshifted);
    WriteFile(folder_ / "zones.toml", kFiveZones);
    WriteFile(folder_ / "walls.csv", "wall_C_1\n231\n");
    WriteFile(folder_ / "wt.csv", "label,temperature,weight\nlow,220,1\n");
    WriteFile(folder_ / "body.toml", "[deflection]\nmodel = \"local\"\nslot2_per_P1_um_per_MPa = 2.5\n");
  }
  ProcessResult Run(const std::vector<std::string>& args) { return RunBatchProcess(folder_.path(), args); }
  static std::vector<std::string> Thermal(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"--material", "resin.toml", "--thermal", "zones.toml"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  ScratchFolder folder_;
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t at = line.find(','); at != std::string::npos; at = line.find(',', start)) {
    fields.push_back(line.substr(start, at - start));
    start = at + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::size_t ColumnOf(const std::vector<std::string>& header, const std::string& name) {
  for (std::size_t k = 0; k < header.size(); ++k) {
    if (header[k] == name) return k;
  }
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// One case: the report keeps its layout and the melt's lines, with the thermal
// lines after the summary; --temperatures-csv has a row per interval whose
// flow-weighted exit mean is the report's; the die is heated above its inlet.
TEST_F(ThermalBatch, OneCaseWritesTheThermalLinesAndTheTemperatures) {
  const ProcessResult r = Run(Thermal({"-o", "r.txt", "--temperatures-csv", "t.csv"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> report = SplitLines(ReadFile(folder_ / "r.txt"), "\r\n");
  std::size_t at = 0;
  while (at < report.size() && report[at].rfind("Thermal model = ", 0) != 0) ++at;
  ASSERT_LT(at + 7, report.size());
  EXPECT_EQ(report[at - 1].rfind("   Uniformity (-)", 0), 0u) << report[at - 1];  // right after the summary
  EXPECT_EQ(report[at], "Thermal model = zones.toml (five heater zones)");
  EXPECT_EQ(report[at + 1], "  inlet temperature (C) = 230.000");
  EXPECT_EQ(report[at + 2].rfind("  exit temperature, mean weighted by the exit flow (C) = ", 0), 0u);
  EXPECT_NE(report[at + 6].find("at the inlet temperature throughout"), std::string::npos) << report[at + 6];
  EXPECT_EQ(report[at + 7], "Melt law = cross");
  EXPECT_NE(r.out.find("Thermal model = zones.toml"), std::string::npos) << r.out;

  const std::vector<std::string> rows = SplitLines(ReadFile(folder_ / "t.csv"));
  ASSERT_EQ(rows.size(), 101u);
  EXPECT_EQ(rows[0], "interval,x_cm,zone,wall_C,cavity1_C,slot1_mean_C,slot1_out_C,cavity2_C,slot2_mean_C,exit_C");
  EXPECT_EQ(Fields(rows[1])[2], "1");
  EXPECT_EQ(Fields(rows[21])[2], "2");  // x = 13.2 starts zone 2
  EXPECT_EQ(Fields(rows[41])[3], "235");
  double lowest = 1e9;
  for (std::size_t i = 1; i < rows.size(); ++i) lowest = std::min(lowest, std::stod(Fields(rows[i])[9]));
  EXPECT_GT(lowest, 230.0);
  const std::string& lowLine = report[at + 3];
  char expected[32];
  std::snprintf(expected, sizeof expected, "= %.3f", lowest);
  EXPECT_NE(lowLine.find(expected), std::string::npos) << lowLine << " " << expected;
}

// A study: the three columns; the swept inlet temperature is the melt's
// (temperature_C), and a hotter wall in the middle zone warms the exit there.
TEST_F(ThermalBatch, StudiesSweepAndSetTheThermalNumbers) {
  const ProcessResult r =
      Run(Thermal({"--sweep", "inlet_temperature_C=225:235:2", "--set", "wall_C_3=240", "--csv", "s.csv"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = SplitLines(ReadFile(folder_ / "s.csv"));
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::string> header = Fields(rows[0]);
  EXPECT_EQ(header[1], "inlet_temperature_C");
  const std::size_t mean = ColumnOf(header, "exit_mean_C");
  EXPECT_EQ(header[mean + 1], "exit_min_C");
  EXPECT_EQ(header[mean + 2], "exit_max_C");
  const std::vector<std::string> cold = Fields(rows[1]);
  const std::vector<std::string> hot = Fields(rows[2]);
  EXPECT_EQ(cold[ColumnOf(header, "temperature_C")], "225");
  EXPECT_EQ(hot[ColumnOf(header, "temperature_C")], "235");
  EXPECT_LT(std::stod(cold[mean]), std::stod(hot[mean]));
  EXPECT_GT(std::stod(hot[mean + 2]), 238.0);  // under the 240 C zone

  // A list of cases names them as columns too.
  WriteFile(folder_ / "cases.csv", "Qin,wall_C_3,inlet_temperature_C\n33,235,230\n33,245,230\n");
  const ProcessResult listed = Run(Thermal({"--cases", "cases.csv", "--csv", "c.csv"}));
  ASSERT_EQ(listed.status, 0) << listed.err;
  const std::vector<std::string> caseRows = SplitLines(ReadFile(folder_ / "c.csv"));
  ASSERT_EQ(caseRows.size(), 3u);
  const std::vector<std::string> caseHeader = Fields(caseRows[0]);
  EXPECT_EQ(caseHeader[2], "wall_C_3");
  const std::size_t top = ColumnOf(caseHeader, "exit_max_C");
  EXPECT_LT(std::stod(Fields(caseRows[1])[top]), std::stod(Fields(caseRows[2])[top]));

  // Studies without a thermal file keep their columns.
  ASSERT_EQ(Run({"--material", "resin.toml", "--sweep", "Qin=30:40:2", "--csv", "plain.csv"}).status, 0);
  EXPECT_EQ(ReadFile(folder_ / "plain.csv").find("exit_"), std::string::npos);
}

// --sensitivity: the inlet temperature in the melt temperature's place, and
// the Nusselt numbers and every zone's setpoint with them; the middle zone,
// the hottest, draws the exit flow to it, so a hotter setpoint there makes
// the die less even and the cooler outer zones more even.
TEST_F(ThermalBatch, SensitivitiesTakeTheThermalNumbers) {
  const ProcessResult r = Run(Thermal({"--sensitivity", "--csv", "s.csv"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = SplitLines(ReadFile(folder_ / "s.csv"));
  std::map<std::string, double> dU;
  for (std::size_t k = 1; k < rows.size(); ++k) dU[Fields(rows[k])[0]] = std::stod(Fields(rows[k])[2]);
  for (const char* name : {"inlet_temperature_C", "slot_nusselt", "cavity_nusselt", "wall_C_1", "wall_C_5"}) {
    EXPECT_EQ(dU.count(name), 1u) << name;
  }
  EXPECT_EQ(dU.count("temperature"), 0u);
  EXPECT_LT(dU["wall_C_3"], 0.0);
  EXPECT_GT(dU["wall_C_1"], 0.0);
  EXPECT_GT(dU["wall_C_5"], 0.0);
  EXPECT_NE(r.out.find("  wall_C_3 "), std::string::npos) << r.out;

  // With a die body too: its numbers among them.
  const ProcessResult bodied = Run(Thermal({"--die-body", "body.toml", "--sensitivity"}));
  ASSERT_EQ(bodied.status, 0) << bodied.err;
  EXPECT_NE(bodied.out.find("  slot2_per_P1_um_per_MPa "), std::string::npos) << bodied.out;
  EXPECT_NE(bodied.out.find("  wall_C_3 "), std::string::npos) << bodied.out;
}

// The figure of a line of the tolerance report: its Monte Carlo (0) or
// linear estimate (1).
double ToleranceFigure(const std::string& out, const std::string& label, int which) {
  const std::size_t at = out.find("  " + label);
  if (at == std::string::npos) return std::nan("");
  std::istringstream line(out.substr(at + 2 + label.size()));
  double mc = 0;
  double linear = 0;
  line >> mc >> linear;
  return which == 0 ? mc : linear;
}

// --tolerance: zone setpoints and the inlet temperature drawn beside a gap,
// in both modes, each die's drawn numbers in the CSV's columns and the melt's
// temperature the drawn inlet's; for tight tolerances the linear estimate
// from the thermal sensitivities is the Monte Carlo's.
TEST_F(ThermalBatch, TolerancesDrawTheThermalNumbers) {
  for (const char* mode : {"precise", "shooting"}) {
    const ProcessResult r =
        Run(Thermal({"--tolerance", "wall_C_3=1", "--tolerance", "inlet_temperature_C=2", "--tolerance", "H1=0.001",
                     "--samples", "16", "--mode", mode, "--csv", "tol.csv"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("wall_C_3 +-1, inlet_temperature_C +-2, H1 +-0.001 drawn uniformly"), std::string::npos);
    const std::vector<std::string> rows = SplitLines(ReadFile(folder_ / "tol.csv"));
    ASSERT_EQ(rows.size(), 17u);
    const std::vector<std::string> header = Fields(rows[0]);
    EXPECT_EQ(rows[0].rfind("case,wall_C_3,inlet_temperature_C,H1,material,temperature_C,outcome,", 0), 0u) << rows[0];
    const std::size_t mean = ColumnOf(header, "exit_mean_C");
    for (std::size_t k = 1; k < rows.size(); ++k) {
      const std::vector<std::string> row = Fields(rows[k]);
      EXPECT_LE(std::abs(std::stod(row[1]) - 235.0), 1.0);
      EXPECT_EQ(row[ColumnOf(header, "temperature_C")], row[2]);
      EXPECT_EQ(row[ColumnOf(header, "outcome")], "converged");
      EXPECT_GT(std::stod(row[mean]), 230.0);
    }
  }
  const ProcessResult tight =
      Run(Thermal({"--tolerance", "wall_C_3=0.02", "--tolerance", "inlet_temperature_C=0.02", "--samples", "24"}));
  ASSERT_EQ(tight.status, 0) << tight.err;
  const double spread =
      ToleranceFigure(tight.out, "uniformity U, median", 0) - ToleranceFigure(tight.out, "uniformity U, minimum", 0);
  ASSERT_GT(spread, 0.0);
  for (const char* label : {"uniformity U, minimum", "uniformity U, 5th percentile", "uniformity U, median"}) {
    EXPECT_LT(std::abs(ToleranceFigure(tight.out, label, 0) - ToleranceFigure(tight.out, label, 1)), 0.003 * spread)
        << label << "\n"
        << tight.out;
  }
}

// The optimiser tries its dies with the thermal model, over the 21
// parameters and over the zone setpoints; the optimum's report has the
// thermal lines with the die's uniformity at the inlet temperature.
TEST_F(ThermalBatch, TheOptimiserSolvesItsDiesWithTheHeat) {
  const ProcessResult r =
      Run(Thermal({"--optimise", "TaperGamma=-0.5:1.5", "--max-evaluations", "20", "-o", "opt.txt"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile(folder_ / "opt.txt").find("\r\nThermal model = zones.toml (five heater zones)\r\n"),
            std::string::npos);

  const ProcessResult zones = Run(Thermal({"--optimise", "wall_C_2=220:250", "--optimise", "wall_C_4=220:250",
                                           "--max-evaluations", "30", "-o", "zones.txt", "--csv", "trace.csv"}));
  ASSERT_EQ(zones.status, 0) << zones.err;
  const std::vector<std::string> trace = SplitLines(ReadFile(folder_ / "trace.csv"));
  ASSERT_GT(trace.size(), 2u);
  EXPECT_EQ(trace[0].rfind("case,wall_C_2,wall_C_4,outcome,", 0), 0u) << trace[0];
  EXPECT_EQ(trace[1].rfind("1,232,232,converged,", 0), 0u) << trace[1];  // the file's setpoints are the start
  const std::string report = ReadFile(folder_ / "zones.txt");
  EXPECT_NE(report.find("at the inlet temperature throughout\r\n"), std::string::npos);
}

// An operating window solves every point with the heat; its optimisation
// over a zone setpoint reports the optimum at the first point.
TEST_F(ThermalBatch, AWindowSolvesItsPointsWithTheHeat) {
  WriteFile(folder_ / "w.csv", "label,Qin,weight\nlow,25,1\nhigh,40,1\n");
  const ProcessResult r = Run(Thermal({"--window", "w.csv"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Worst point: low"), std::string::npos) << r.out;
  const ProcessResult o =
      Run(Thermal({"--window", "w.csv", "--optimise", "wall_C_3=225:245", "--max-evaluations", "20", "-o", "w.txt"}));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(ReadFile(folder_ / "w.txt").find("at the inlet temperature throughout\r\n"), std::string::npos);
}

// Each refusal, before any work, with its message.
TEST_F(ThermalBatch, RefusesWhatCannotGoTogether) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--thermal", "zones.toml"}, "--thermal needs --material FILE.toml"},
      {Thermal({"--temperature", "220"}), "--temperature and --thermal do not go together"},
      {Thermal({"--sweep", "temperature=220:230:2"}), "--sweep temperature and --thermal do not go together"},
      {{"--material", "resin.toml", "--set", "wall_C_1=230"}, "--set wall_C_1 needs --thermal FILE.toml"},
      {{"--material", "resin.toml", "--temperatures-csv", "t.csv"}, "--temperatures-csv needs --thermal FILE.toml"},
      {Thermal({"--set", "wall_C_6=230"}), "wall_C_6: the thermal file zones.toml has 5 zones"},
      {Thermal({"--set", "slot_nusselt=-1"}), "slot_nusselt: must not be negative"},
      {{"--material", "resin.toml", "--cases", "walls.csv"}, "--cases column wall_C_1 needs --thermal FILE.toml"},
      {Thermal({"--set", "W=60"}), "key 'zones.x_cm': must end at the die width W = 60, not at 66"},
      {{"--material", "pp.toml", "--thermal", "zones.toml"},
       "zones.toml: needs a material with a temperature shift (arrhenius or wlf); PP has none"},
      {{"--material", "resin.toml", "--thermal", "missing.toml"}, "--thermal: missing.toml: cannot be opened"},
      {Thermal({"--material-uncertainty"}),
       "a thermal model goes with one case, --sweep, --cases, --optimise, --window, --sensitivity or --tolerance"},
      {Thermal({"--tolerance", "temperature=1"}), "with a thermal model the melt's temperature is the inlet's"},
      {Thermal({"--tolerance", "wall_C_6=1"}), "the tolerance of wall_C_6: the thermal file zones.toml has 5 zones"},
      {{"--material", "resin.toml", "--tolerance", "wall_C_3=1"},
       "the tolerance of wall_C_3 needs a thermal file (--thermal FILE.toml)"},
      {Thermal({"--window", "wt.csv"}), "--window: a temperature column and --thermal do not go together"},
      {{"--material", "resin.toml", "--optimise", "wall_C_2=220:250"}, "--optimise wall_C_2 needs --thermal FILE.toml"},
      {Thermal({"--optimise", "wall_C_2=240:250"}), "wall_C_2: the starting value 232 is outside 240:250"},
      {Thermal({"--sweep", "Qin=30:40:2", "--temperatures-csv", "t.csv"}),
       "--temperatures-csv belongs to a single case"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = Run(c.args);
    EXPECT_NE(r.status, 0) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(folder_ / "t.csv")) << c.message;
    EXPECT_FALSE(fs::exists(folder_ / "Result.txt")) << c.message;
  }
}

}  // namespace
}  // namespace tarnivel::test
