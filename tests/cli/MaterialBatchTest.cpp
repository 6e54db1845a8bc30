// tarnivel-batch with material files: single cases, temperature sweeps and
// case lists with their CSV columns, the report's melt lines, the fitted
// range's warning, and every refusal before any work.
#include <gtest/gtest.h>

#include <algorithm>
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

// `text` with its first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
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

// A general law's report is the die's own 236 lines with the material's
// record after line 23, then the law's; lines 16-19 of its input say the law
// replaces them.  A failed case's report, its input section alone, names the
// material and the temperature too.
TEST_F(MaterialBatch, ReportStatesTheLawAndTheTemperature) {
  const ProcessResult run = Run({"--material", "pp.toml", "--temperature", "230", "-o", "r.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = SplitLines(ReadFile(folder_ / "r.txt"), "\r\n");
  ASSERT_EQ(lines.size(), 239u + 7u);
  for (int line = 18; line <= 21; ++line) {
    EXPECT_NE(lines[line - 1].find("  (replaced by the material file's law)"), std::string::npos) << lines[line - 1];
  }
  EXPECT_EQ(lines[21].find("replaced"), std::string::npos) << lines[21];  // Rho is the die's
  EXPECT_EQ(lines[23], "   Material file (from this file's folder)                =  pp.toml");
  EXPECT_EQ(lines[24].substr(0, 61), "   Material file's digest (FNV-1a 64)                     =  ");
  EXPECT_EQ(lines[24].size(), 61u + 16u);
  EXPECT_EQ(lines[25], "   Melt temperature of the material (C)                   =  230");
  EXPECT_EQ(lines[27], "[RESULT-1]");
  const std::vector<std::string> melt(lines.begin() + 239, lines.end());
  EXPECT_EQ(melt, (std::vector<std::string>{"Melt law = carreau-yasuda", "  eta0 (Pa.s) = 3000.0", "  lambda (s) = 0.5",
                                            "  n (-) = 0.35", "  eta_inf (Pa.s) = 0.0", "  a (-) = 0.8",
                                            "Melt temperature (C) = 230.0"}));

  fs::create_directory(folder_ / "sub");
  // 32 C is too cold for the shooting iteration (the precise mode, a material's default, solves it).
  const ProcessResult failed =
      Run({"--material", "resin.toml", "--temperature", "32", "--mode", "shooting", "-o", "sub/f.txt"});
  ASSERT_NE(failed.status, 0);
  const std::vector<std::string> inputs = SplitLines(ReadFile(folder_ / "sub" / "f.txt"), "\r\n");
  ASSERT_EQ(inputs.size(), 26u);
  EXPECT_EQ(inputs[23], "   Material file (from this file's folder)                =  ../resin.toml");
  EXPECT_EQ(inputs[25], "   Melt temperature of the material (C)                   =  32");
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

// A material's case and study are precise unless told: Newton from the
// assumed profile, no sweeps; --mode shooting keeps the shooting iteration.
TEST_F(MaterialBatch, CasesAndStudiesOfAMaterialArePreciseUnlessTold) {
  const ProcessResult one = Run({"--material", "resin.toml", "-o", "r.txt"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out.rfind("r.txt: converged in precise mode from the assumed profile in ", 0), 0u) << one.out;
  const ProcessResult shot = Run({"--material", "resin.toml", "--mode", "shooting", "-o", "s.txt"});
  ASSERT_EQ(shot.status, 0) << shot.err;
  EXPECT_NE(shot.out.find("marching sweeps"), std::string::npos) << shot.out;
  WriteFile(folder_ / "cases.csv", "material,Qin\nresin.toml,20\n");
  WriteFile(folder_ / "plain.csv", "Qin\n20\n");
  const auto header = [&](const char* list) { return CsvRows(Run({"--cases", list}).out).at(0); };
  const std::vector<std::string> precise = header("cases.csv");
  EXPECT_NE(std::find(precise.begin(), precise.end(), "precise_start"), precise.end());
  const std::vector<std::string> plain = header("plain.csv");
  EXPECT_EQ(std::find(plain.begin(), plain.end(), "precise_start"), plain.end());
}

// The die's cavities run at 0 to 30 1/s, the material's data start at 61 1/s:
// every run kind says so, naming both cavities (cavity 2's entrance is at
// rest), and a material whose data cover the die gives no word.
TEST_F(MaterialBatch, CavitiesBelowTheDataWarnInEveryRunKind) {
  const std::string high = Replaced(kCross, "1000.0", "100000.0");
  WriteFile(folder_ / "low.toml", Replaced(high, "= 0.1\n", "= 61.0\n"));
  WriteFile(folder_ / "wide.toml", Replaced(high, "= 0.1\n", "= 1e-6\n"));
  WriteFile(folder_ / "w.csv", "label,Qin\nlow,25\nhigh,33\n");
  WriteFile(folder_ / "body.toml", "[deflection]\nmodel = \"local\"\nslot2_per_P2_um_per_MPa = 1.0\n");
  WriteFile(folder_ / "lip.toml",
            "slot = 2\nbolt_x_cm = { first = 5.0, pitch = 10.0 }\ntravel_um = { min = -20.0, max = 20.0 }\n"
            "influence = \"beam\"\ninfluence_length_cm = 3.0\n");
  const std::string cavity = "cavity 2 runs below the 61 to 1e+05 1/s the law was fitted to on ";
  struct Kind {
    const char* what;
    std::vector<std::string> args;
    std::string says;  // in the output, or with a CSV in the file
  };
  const Kind kinds[] = {
      {"single", {}, "Warning: " + cavity},
      {"study",
       {"--sweep", "Qin=25:33:2"},
       "Warnings: 2 of 2 cases (each in the warnings column of the CSV); the first, "
       "case 1: cavity 1 runs below"},
      {"window",
       {"--window", "w.csv"},
       "Warnings: 2 of 2 points (each in the warnings column of the CSV); the first, point "
       "low: cavity 1 runs below"},
      {"optimise", {"--optimise", "H2=0.035:0.045", "--max-evaluations", "20"}, "Warning: " + cavity},
      {"sensitivity", {"--sensitivity"}, "Warning: " + cavity},
      {"tolerance", {"--tolerance", "H1=0.001", "--samples", "8"}, "Warnings: 8 of 8 dies"},
      {"crown", {"--die-body", "body.toml", "--optimise-crown", "slot2:3"}, "Warning: " + cavity},
      {"crown over a window",
       {"--die-body", "body.toml", "--optimise-crown", "slot2:3", "--window", "w.csv"},
       "Warnings: 2 of 2 points (each in the warnings column of the CSV); the first, point "
       "low: cavity 1 runs below"},
      {"lip", {"--lip", "lip.toml", "--set-lip"}, "Warning: " + cavity},
  };
  for (const Kind& k : kinds) {
    std::vector<std::string> args{"--material", "low.toml"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    const ProcessResult run = Run(args);
    ASSERT_EQ(run.status, 0) << k.what << ": " << run.err;
    EXPECT_NE((run.out + run.err).find(k.says), std::string::npos) << k.what << ": " << run.out << run.err;
    EXPECT_NE((run.out + run.err).find("cavity 2 runs below"), std::string::npos) << k.what;
    args[1] = "wide.toml";
    const ProcessResult covered = Run(args);
    ASSERT_EQ(covered.status, 0) << k.what << ": " << covered.err;
    EXPECT_EQ((covered.out + covered.err).find("Warning"), std::string::npos) << k.what << ": " << covered.out;
  }
  // The rows carry their warnings in a column of their own, after message, with a material only.
  const ProcessResult study = Run({"--material", "low.toml", "--sweep", "Qin=25:33:2", "--csv", "s.csv"});
  ASSERT_EQ(study.status, 0) << study.err;
  const std::vector<std::string> rows = SplitLines(ReadFile(folder_ / "s.csv"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].substr(rows[0].size() - 17), ",message,warnings");
  EXPECT_NE(rows[1].find(",\"cavity 1 runs below the 61 to 1e+05 1/s"), std::string::npos) << rows[1];
  const ProcessResult plain = Run({"--sweep", "Qin=25:33:2"});
  EXPECT_EQ(SplitLines(plain.out)[0].find("warnings"), std::string::npos);
}

// An optimum written with --write-data names its material and temperature
// after its 21 lines, and reruns to the optimum's own figures; a material
// changed since is warned about.
TEST_F(MaterialBatch, WrittenDataFileOfAnOptimisationRerunsToTheSameFigures) {
  fs::create_directory(folder_ / "out");
  const ProcessResult optimum =
      Run({"--material", "resin.toml", "--temperature", "230", "--optimise", "H2=0.03:0.05", "--max-evaluations", "20",
           "--write-data", "out/best.txt", "-o", "out/best-report.txt"});
  ASSERT_EQ(optimum.status, 0) << optimum.err;
  const std::vector<std::string> data = SplitLines(ReadFile(folder_ / "out" / "best.txt"), "\r\n");
  ASSERT_EQ(data.size(), 24u);
  EXPECT_EQ(data[21], "   Material file (from this file's folder)                =  ../resin.toml");
  EXPECT_EQ(data[23], "   Melt temperature of the material (C)                   =  230");
  const std::vector<std::string> report = SplitLines(ReadFile(folder_ / "out" / "best-report.txt"), "\r\n");
  ASSERT_GT(report.size(), 240u);

  const ProcessResult rerun = Run({"out/best.txt", "--mode", "precise", "-o", "re.txt"});
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_EQ(rerun.err, "");
  const std::vector<std::string> again = SplitLines(ReadFile(folder_ / "re.txt"), "\r\n");
  ASSERT_EQ(again.size(), report.size());
  // The summary (entrance pressure, uniformity) and the zone tables are the optimum's.
  for (std::size_t line = 26; line < 239; ++line) EXPECT_EQ(again[line], report[line]) << "line " << line + 1;

  WriteFile(folder_ / "resin.toml", std::string(kCross) + "# changed\n");
  const ProcessResult changed = Run({"out/best.txt", "--mode", "precise", "-o", "re.txt"});
  ASSERT_EQ(changed.status, 0) << changed.err;
  EXPECT_NE(changed.err.find("the material changed since the data file was written"), std::string::npos) << changed.err;
}

// --tolerance with a material: the melt temperature and a share of a law
// parameter are drawn, each sample within its band, the nominal die's
// material untouched.
TEST_F(MaterialBatch, ToleranceOfTheMeltTemperatureAndALawParameter) {
  const ProcessResult run = Run({"--material", "resin.toml", "--tolerance", "temperature=5", "--tolerance", "eta0=5%",
                                 "--samples", "40", "--csv", "t.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("40 dies, seed 1, temperature +-5, eta0 +-5% drawn uniformly"), std::string::npos) << run.out;
  const auto rows = CsvRows(ReadFile(folder_ / "t.csv"));
  ASSERT_EQ(rows.size(), 41u);
  EXPECT_EQ(rows[0][1] + "," + rows[0][2] + "," + rows[0][3], "eta0,material,temperature_C");
  double lowest = 1e300, highest = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const double eta0 = std::stod(rows[r][1]), temperature = std::stod(rows[r][3]);
    EXPECT_GE(eta0, 2400.0 * 0.95);
    EXPECT_LE(eta0, 2400.0 * 1.05);
    EXPECT_GE(temperature, 205.0);
    EXPECT_LE(temperature, 215.0);
    EXPECT_EQ(rows[r][4], "converged");
    lowest = std::min(lowest, std::stod(rows[r][6]));
    highest = std::max(highest, std::stod(rows[r][6]));
  }
  EXPECT_GT(highest - lowest, 0.5);  // MPa: the melt moves the entrance pressure
  // A single sample's row is the die that sample names.
  WriteFile(folder_ / "one.toml", Replaced(kCross, "2400.0", rows[1][1]));
  WriteFile(folder_ / "one.csv", "temperature\n" + rows[1][3] + "\n");
  const ProcessResult single = Run({"--material", "one.toml", "--cases", "one.csv", "--mode", "precise"});
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(CsvRows(single.out)[1][5], rows[1][6]);
}

// A material's density replaces Rho, which a run may then not name.
TEST_F(MaterialBatch, DensityComesFromTheMaterial) {
  std::string dense = kCross;
  dense.insert(dense.find("[temperature]"), "density_g_per_cm3 = 0.75\nheat_capacity_J_per_kg_K = 2300.0\n");
  WriteFile(folder_ / "dense.toml", dense);
  const ProcessResult run = Run({"--material", "dense.toml", "-o", "d.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = SplitLines(ReadFile(folder_ / "d.txt"), "\r\n");
  EXPECT_EQ(lines[21].substr(61), "0.750  (the material file's density)");
  const ProcessResult set = Run({"--material", "dense.toml", "--set", "Rho=1.1"});
  EXPECT_EQ(set.status, 1);
  EXPECT_NE(set.err.find("--set Rho: with --material, parameter 20 (Rho) comes from the material file's "
                         "density_g_per_cm3"),
            std::string::npos)
      << set.err;
  WriteFile(folder_ / "rho.csv", "Rho\n1.1\n");
  const ProcessResult column = Run({"--material", "dense.toml", "--cases", "rho.csv"});
  EXPECT_EQ(column.status, 1);
  EXPECT_NE(column.err.find("column Rho: with dense.toml, parameter 20 (Rho)"), std::string::npos) << column.err;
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
    EXPECT_NE(run.err.find("Floating point overflow (melt: steep.toml at " + std::string(temperature) + " C)"),
              std::string::npos)
        << run.err;
  }
  WriteFile(folder_ / "steep.csv", "material,temperature,Qin\nsteep.toml,300,20\n");
  ASSERT_EQ(Run({"--cases", "steep.csv", "--csv", "steep-out.csv"}).status, 0);
  const std::vector<std::vector<std::string>> rows = CsvRows(ReadFile(folder_ / "steep-out.csv"));
  ASSERT_EQ(rows.size(), 2u);
  const auto message = std::find(rows[0].begin(), rows[0].end(), "message") - rows[0].begin();
  ASSERT_LT(static_cast<std::size_t>(message), rows[1].size());
  EXPECT_NE(rows[1][message].find("Floating point overflow (melt: steep.toml at 300 C) (the melt is the likely "
                                  "cause: cross law at 300 C"),
            std::string::npos)
      << rows[1][message];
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
      {"tolerance of a parameter the law lacks",
       {"--material", "resin.toml", "--tolerance", "K=5%"},
       1,
       "--tolerance: the tolerance of K: not a parameter of the material's cross law and arrhenius shift (eta0, "
       "lambda, n, reference_C, activation_energy_J_per_mol, temperature)"},
      {"tolerance of the temperature without a material",
       {"--tolerance", "temperature=5"},
       1,
       "--tolerance: the tolerance of temperature needs a material file"},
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
      {"tolerance over a window with a material missing",
       {"--tolerance", "H1=0.001", "--window", "missing.csv"},
       2,
       "--window \"missing.csv\": none.toml: cannot be opened"},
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
