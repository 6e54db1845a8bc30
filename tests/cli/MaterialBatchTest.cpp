// tarnivel-batch with material files: single cases, temperature sweeps and
// case lists with their CSV columns, the report's melt lines, the fitted
// range's warning, and every refusal before any work.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BatchProcess.h"

namespace tarnivel::test {
namespace {

constexpr char kCross[] = R"(name = "LDPE film grade"
law = "cross"
eta0 = 2400.0
lambda = 0.35
n = 0.32
[temperature]
shift = "arrhenius"
reference_C = 210.0
activation_energy_J_per_mol = 45000.0
[fit]
shear_rate_min_1_s = 0.1
shear_rate_max_1_s = 1000.0
)";

constexpr char kCarreau[] = R"(name = "PP"
law = "carreau-yasuda"
eta0 = 3000.0
lambda = 0.5
n = 0.35
a = 0.8
)";

// A second Cross resin, its constants at 190 C.
constexpr char kCross190[] = R"(name = "LDPE coating grade"
law = "cross"
eta0 = 1800.0
lambda = 0.2
n = 0.4
[temperature]
shift = "arrhenius"
reference_C = 190.0
activation_energy_J_per_mol = 52000.0
)";

class MaterialBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(folder_ / "resin.toml", kCross);
    WriteFile(folder_ / "pp.toml", kCarreau);
  }
  ProcessResult Run(const std::vector<std::string>& args) { return RunBatchProcess(folder_.path(), args); }

  ScratchFolder folder_;
};

std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : SplitLines(csv)) {
    std::vector<std::string> fields(1);
    for (const char c : line) {
      if (c == ',') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    rows.push_back(fields);
  }
  return rows;
}

// The entrance pressure falls as the melt gets hotter, in both modes, and the
// sweep's case at 220 C is the single case --temperature 220 gives.
TEST_F(MaterialBatch, TemperatureSweepHasTheMaterialColumns) {
  for (const std::string mode : {"shooting", "precise"}) {
    const ProcessResult sweep = Run({"--material", "resin.toml", "--sweep", "temperature=200:240:3", "--mode", mode});
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    const auto rows = CsvRows(sweep.out);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0] + "," + rows[0][1] + "," + rows[0][2] + "," + rows[0][3],
              "case,material,temperature_C,outcome");
    double previous = 1e300;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      EXPECT_EQ(rows[r][1], "resin.toml");
      EXPECT_EQ(rows[r][3], "converged") << sweep.out;
      const double pressure = std::stod(rows[r][5]);
      EXPECT_LT(pressure, previous);
      previous = pressure;
    }
    EXPECT_EQ(rows[2][2], "220");
    const ProcessResult single = Run({"--material", "resin.toml", "--temperature", "220", "--mode", mode});
    ASSERT_EQ(single.status, 0) << single.err;
    char pressure[32];
    std::snprintf(pressure, sizeof pressure, "%.3f", std::stod(rows[2][5]));
    EXPECT_NE(single.out.find(pressure), std::string::npos) << single.out << " " << pressure;
  }
}

// A general law's report is the die's own 236 lines, then the law's.
TEST_F(MaterialBatch, ReportStatesTheLawAndTheTemperature) {
  const ProcessResult run = Run({"--material", "pp.toml", "--temperature", "230", "-o", "r.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = SplitLines(ReadFile(folder_ / "r.txt"), "\r\n");
  ASSERT_EQ(lines.size(), 236u + 7u);
  const std::vector<std::string> melt(lines.begin() + 236, lines.end());
  EXPECT_EQ(melt, (std::vector<std::string>{"Melt law = carreau-yasuda", "  eta0 (Pa.s) = 3000.0", "  lambda (s) = 0.5",
                                            "  n (-) = 0.35", "  eta_inf (Pa.s) = 0.0", "  a (-) = 0.8",
                                            "Melt temperature (C) = 230.0"}));
}

TEST_F(MaterialBatch, CaseListWithMaterialAndTemperatureColumns) {
  WriteFile(folder_ / "cases.csv", "material,temperature,Qin\nresin.toml,200,20\npp.toml,200,20\nresin.toml,240,20\n");
  const ProcessResult run = Run({"--cases", "cases.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = CsvRows(run.out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][1] + "," + rows[0][2] + "," + rows[0][3], "Qin,material,temperature_C");
  EXPECT_EQ(rows[2][2], "pp.toml");
  for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r][4], "converged") << run.out;
  EXPECT_GT(std::stod(rows[1][6]), std::stod(rows[3][6]));  // hotter, lower pressure
}

// A case far below the fitted data's shear rates is warned about; one within them is not.
TEST_F(MaterialBatch, SummaryWarnsOutsideTheFittedRange) {
  const ProcessResult inside = Run({"--material", "resin.toml"});
  ASSERT_EQ(inside.status, 0) << inside.err;
  EXPECT_EQ(inside.out.find("Warning"), std::string::npos) << inside.out;
  const ProcessResult slow = Run({"--material", "resin.toml", "--set", "Qin=0.01"});
  ASSERT_EQ(slow.status, 0) << slow.err;
  EXPECT_NE(slow.out.find("reach more than a decade outside the 0.1 to 1000 1/s"), std::string::npos) << slow.out;
}

// The fields of a CSV row after its first `skip` ones.
std::string FieldsAfter(const std::string& row, int skip) {
  std::size_t at = 0;
  for (int k = 0; k < skip; ++k) at = row.find(',', at) + 1;
  return row.substr(at);
}

// Every point of a window mixing materials and temperatures, its material
// files beside the window file, is the case a single run with --material
// and --temperature gives, bit for bit, in both modes.
TEST_F(MaterialBatch, WindowPointsAreSingleRunsWithTheirMelt) {
  fs::create_directory(folder_ / "die");
  WriteFile(folder_ / "die" / "film.toml", kCross);
  WriteFile(folder_ / "die" / "coat.toml", kCarreau);
  WriteFile(folder_ / "die" / "w.csv",
            "label,material,temperature,Qin\nfilm hot,film.toml,235,20\ncoat,coat.toml,200,33\nfilm cold,film.toml,"
            "195,33\n");
  WriteFile(folder_ / "one.csv", "Qin\n20\n");
  WriteFile(folder_ / "two.csv", "Qin\n33\n");
  const std::vector<std::vector<std::string>> singles = {
      {"die/film.toml", "235", "one.csv"}, {"die/coat.toml", "200", "two.csv"}, {"die/film.toml", "195", "two.csv"}};
  for (const std::string mode : {"shooting", "precise"}) {
    const ProcessResult window = Run({"--window", "die/w.csv", "--mode", mode, "--csv", "w-out.csv"});
    ASSERT_EQ(window.status, 0) << window.err;
    const std::vector<std::string> rows = SplitLines(ReadFile(folder_ / "w-out.csv"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].substr(0, 44), "case,label,weight,Qin,material,temperature_C");
    for (std::size_t k = 0; k < singles.size(); ++k) {
      const ProcessResult single = Run({"--material", singles[k][0], "--temperature", singles[k][1], "--cases",
                                        singles[k][2], "--mode", mode, "--csv", "s-out.csv"});
      ASSERT_EQ(single.status, 0) << single.err;
      const std::vector<std::string> study = SplitLines(ReadFile(folder_ / "s-out.csv"));
      ASSERT_EQ(study.size(), 2u);
      EXPECT_EQ(FieldsAfter(rows[k + 1], 3), FieldsAfter(study[1], 1)) << mode << " point " << k + 1;
      EXPECT_NE(rows[k + 1].find(",converged,"), std::string::npos) << rows[k + 1];
    }
  }
}

// A point that names its own material and no temperature is at that
// material's reference temperature, not at the --material file's.
TEST_F(MaterialBatch, WindowPointWithoutTemperatureIsAtItsOwnMaterialsReference) {
  WriteFile(folder_ / "coat.toml", kCross190);
  WriteFile(folder_ / "w.csv", "material,Qin\ncoat.toml,20\n");
  const ProcessResult window = Run({"--material", "resin.toml", "--window", "w.csv", "--csv", "w-out.csv"});
  ASSERT_EQ(window.status, 0) << window.err;
  WriteFile(folder_ / "one.csv", "Qin\n20\n");
  const ProcessResult single =
      Run({"--material", "coat.toml", "--cases", "one.csv", "--mode", "precise", "--csv", "s-out.csv"});
  ASSERT_EQ(single.status, 0) << single.err;
  const std::vector<std::string> rows = SplitLines(ReadFile(folder_ / "w-out.csv"));
  const std::vector<std::string> study = SplitLines(ReadFile(folder_ / "s-out.csv"));
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(study.size(), 2u);
  EXPECT_EQ(FieldsAfter(rows[1], 3), FieldsAfter(study[1], 1));
  EXPECT_NE(rows[1].find(",coat.toml,190,"), std::string::npos) << rows[1];
  // A cases file's row is given its own material's reference temperature alike.
  WriteFile(folder_ / "cases.csv", "material,Qin\ncoat.toml,20\n");
  const ProcessResult cases = Run({"--material", "resin.toml", "--cases", "cases.csv", "--mode", "precise"});
  ASSERT_EQ(cases.status, 0) << cases.err;
  EXPECT_EQ(FieldsAfter(SplitLines(cases.out)[1], 1), FieldsAfter(study[1], 1));
}

// The optimiser over a window of two melts: the window optimum is at least as
// even at its worst point as the start, and every die's points have their melt.
TEST_F(MaterialBatch, WindowOptimisationWithMaterials) {
  WriteFile(folder_ / "w.csv", "material,temperature,Qin\nresin.toml,230,20\npp.toml,200,40\n");
  const ProcessResult run = Run({"--window", "w.csv", "--optimise", "Lend1=1:3", "--points-csv", "points.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Window optimum:"), std::string::npos) << run.out;
  const std::vector<std::string> points = SplitLines(ReadFile(folder_ / "points.csv"));
  ASSERT_EQ(points.size(), 7u);
  EXPECT_EQ(points[0].substr(0, 53), "die,case,label,weight,Qin,material,temperature_C,outc");
  double startWorst = 1, optimumWorst = 1;
  for (std::size_t r = 1; r < points.size(); ++r) {
    const auto fields = CsvRows(points[r])[0];
    ASSERT_EQ(fields[7], "converged") << points[r];
    const double u = std::stod(fields[10]);
    if (fields[0] == "start") startWorst = std::min(startWorst, u);
    if (fields[0] == "window-optimum") optimumWorst = std::min(optimumWorst, u);
  }
  EXPECT_GE(optimumWorst, startWorst);
}

// The sensitivities of a material's die: parameters 16-19 give way to the
// material's own (by their file keys) and the temperature, in the table and
// the CSV; a hotter melt lowers the entrance pressure.
TEST_F(MaterialBatch, SensitivitiesNameTheMaterialsParameters) {
  const ProcessResult run =
      Run({"--material", "resin.toml", "--temperature", "230", "--mode", "precise", "--sensitivity", "--csv", "s.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = CsvRows(ReadFile(folder_ / "s.csv"));
  ASSERT_EQ(rows.size(), 1u + 17u + 6u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"parameter", "value", "dU_dparameter", "dP1_dparameter_Pa",
                                               "elasticity_U", "elasticity_P1"}));
  std::map<std::string, std::vector<std::string>> byName;
  for (std::size_t r = 1; r < rows.size(); ++r) byName[rows[r][0]] = rows[r];
  for (const char* own : {"Eta0", "Gamma0", "PowerN", "GammaCr"}) EXPECT_EQ(byName.count(own), 0u) << own;
  for (const char* key : {"eta0", "lambda", "n", "reference_C", "activation_energy_J_per_mol", "temperature", "H1"}) {
    ASSERT_EQ(byName.count(key), 1u) << key;
    EXPECT_NE(run.out.find("  " + std::string(key) + " "), std::string::npos) << key << " not in the table";
  }
  EXPECT_EQ(byName["temperature"][1], "230");
  EXPECT_EQ(byName["eta0"][1], "2400");
  EXPECT_LT(std::stod(byName["temperature"][3]), 0.0);
  EXPECT_GT(std::stod(byName["eta0"][3]), 0.0);
}

// A fault where a law's numbers take the relations out of range names the
// melt: an activation energy of 1e300 J/mol shifts the law out of the
// doubles below its reference temperature (where the law is set) and above
// it (where the solve meets it).
TEST_F(MaterialBatch, AFaultOfTheMeltNamesIt) {
  WriteFile(folder_ / "steep.toml", std::string(kCross190).replace(std::string(kCross190).find("52000.0"), 7, "1e300"));
  for (const char* temperature : {"100", "300"}) {
    const ProcessResult run = Run({"--material", "steep.toml", "--temperature", temperature});
    EXPECT_EQ(run.status, 7) << temperature << ": " << run.err;
    EXPECT_NE(run.err.find(" (melt: steep.toml at " + std::string(temperature) + " C)\n"), std::string::npos)
        << run.err;
  }
  WriteFile(folder_ / "steep.csv", "material,temperature,Qin\nsteep.toml,300,20\n");
  ASSERT_EQ(Run({"--cases", "steep.csv", "--csv", "steep-out.csv"}).status, 0);
  const std::vector<std::vector<std::string>> rows = CsvRows(ReadFile(folder_ / "steep-out.csv"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].back(), "Floating point overflow (melt: steep.toml at 300 C)");
}

struct MaterialRefusal {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string message;
};

TEST_F(MaterialBatch, RefusedBeforeAnyWork) {
  std::string deep = "k";
  for (int level = 1; level < 230000; ++level) deep += ".k";
  WriteFile(folder_ / "deep.toml", deep + " = 1\n");
  WriteFile(folder_ / "deep.csv", "material,Qin\ndeep.toml,20\n");
  WriteFile(folder_ / "glass.toml", "name = \"glass\"\nlaw = \"power-law\"\nK = 1e308\nn = 1.0\n");
  WriteFile(folder_ / "nul.csv", std::string("material,Qin\nresin.toml") + '\0' + "junk,20\n");
  WriteFile(folder_ / "eta.csv", "Eta0\n1000\n");
  WriteFile(folder_ / "temperature.csv", "temperature\n200\n");
  WriteFile(folder_ / "missing.csv", "material\nresin.toml\nnone.toml\n");
  WriteFile(folder_ / "powern.csv", "PowerN,Qin\n0.4,20\n");
  WriteFile(folder_ / "eta-window.csv", "material,Eta0\nresin.toml,1000\n");
  WriteFile(folder_ / "materials.csv", "material,Qin\nresin.toml,20\nresin.toml,40\n");
  WriteFile(folder_ / "bad.toml", "name = \"x\"\nlaw = \"cross\"\neta0 = 1.0\nlambda = 0.0\nn = 0.5\n");
  const std::vector<MaterialRefusal> cases = {
      {"set Eta0",
       {"--material", "resin.toml", "--set", "Eta0=3"},
       1,
       "--set Eta0: with --material, parameters 16-19 (Eta0, Gamma0, PowerN, GammaCr) come from the material file"},
      {"sweep PowerN",
       {"--material", "resin.toml", "--sweep", "PowerN=0.3:0.5:3"},
       1,
       "--sweep PowerN: with --material"},
      {"optimise GammaCr", {"--material", "resin.toml", "--optimise", "GammaCr=1:2"}, 1, "--optimise GammaCr"},
      {"cases Eta0",
       {"--material", "resin.toml", "--cases", "eta.csv"},
       1,
       "column Eta0: with a material file, parameters 16-19"},
      {"temperature without material", {"--temperature", "200"}, 1, "--temperature needs --material FILE.toml"},
      {"sweep without material", {"--sweep", "temperature=200:240:3"}, 1, "--sweep temperature needs --material"},
      {"temperature column without material",
       {"--cases", "temperature.csv"},
       1,
       "the temperature column needs a material"},
      {"temperature twice",
       {"--material", "resin.toml", "--temperature", "200", "--sweep", "temperature=1:2:2"},
       1,
       "the temperature is given more than once"},
      {"temperature not a number",
       {"--material", "resin.toml", "--temperature", "hot"},
       1,
       "--temperature: CELSIUS must be a number"},
      {"below absolute zero",
       {"--material", "resin.toml", "--temperature=-300"},
       1,
       "--temperature: the melt temperature must be above absolute zero"},
      {"bad material", {"--material", "bad.toml"}, 2, "--material: bad.toml: key 'lambda': must be positive"},
      {"no material file", {"--material", "none.toml"}, 2, "--material: none.toml: cannot be opened"},
      {"a material nested 230,000 levels deep",
       {"--material", "deep.toml"},
       2,
       "--material: deep.toml: line 1: keys, tables or arrays nested more than 100 levels deep, not a material file"},
      {"a row's material nested deep", {"--cases", "deep.csv"}, 2, "--cases \"deep.csv\": deep.toml: line 1: keys"},
      {"a point's material nested deep", {"--window", "deep.csv"}, 2, "--window \"deep.csv\": deep.toml: line 1: keys"},
      {"K beyond a glass's",
       {"--material", "glass.toml"},
       2,
       "--material: glass.toml: key 'K': must be at most 1e12 Pa.s^n (a glass)"},
      {"a row's material path with a NUL byte",
       {"--cases", "nul.csv"},
       2,
       "--cases \"nul.csv\", line 2: the material path 'resin.toml\\0junk' holds a NUL byte"},
      {"a point's material path with a NUL byte",
       {"--window", "nul.csv"},
       1,
       "--window \"nul.csv\", line 2: the material path 'resin.toml\\0junk' holds a NUL byte"},
      {"tolerance", {"--material", "resin.toml", "--tolerance", "H1=0.001"}, 1, "--tolerance and --material"},
      {"window PowerN with --material",
       {"--material", "resin.toml", "--window", "powern.csv"},
       1,
       "--window \"powern.csv\": column PowerN: with a material file, parameters 16-19 (Eta0, Gamma0, PowerN, "
       "GammaCr) come from the material file"},
      {"window material beside Eta0", {"--window", "eta-window.csv"}, 1, "column Eta0: with a material file"},
      {"window temperature without material",
       {"--window", "temperature.csv"},
       1,
       "--window \"temperature.csv\": the temperature column needs a material"},
      {"window temperature twice",
       {"--material", "resin.toml", "--temperature", "200", "--window", "temperature.csv"},
       1,
       "the temperature is given by --temperature and by the window file"},
      {"--temperature over a window without material",
       {"--temperature", "200", "--window", "eta.csv"},
       1,
       "--temperature needs --material FILE.toml or a material column in --window"},
      {"window material missing",
       {"--window", "missing.csv"},
       2,
       "--window \"missing.csv\": none.toml: cannot be opened"},
      {"tolerance over a window with materials",
       {"--tolerance", "H1=0.001", "--window", "missing.csv"},
       1,
       "--tolerance and a window with a material column do not go together"},
      // A list whose rows name material files takes parameters 16-19 from
      // them: the run's own names of them are refused, not dropped.
      {"set PowerN beside a material column",
       {"--cases", "materials.csv", "--set", "PowerN=0.4"},
       1,
       "--cases \"materials.csv\": --set PowerN: with a material file, parameters 16-19 (Eta0, Gamma0, PowerN, "
       "GammaCr) come from the material file"},
      {"set GammaCr over a window of materials",
       {"--window", "materials.csv", "--set", "GammaCr=40"},
       1,
       "--window \"materials.csv\": --set GammaCr: with a material file"},
      {"optimise Eta0 over a window of materials",
       {"--window", "materials.csv", "--optimise", "Eta0=1:2"},
       1,
       "--window \"materials.csv\": --optimise Eta0: with a material file"},
      {"a row's material missing",
       {"--cases", "missing.csv"},
       2,
       "--cases \"missing.csv\": none.toml: cannot be opened"},
  };
  for (const MaterialRefusal& c : cases) {
    const ProcessResult run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << c.name;
    EXPECT_FALSE(fs::exists(folder_ / "Result.txt")) << c.name;
  }
}

}  // namespace
}  // namespace tarnivel::test
