// A die solved whole for the viewer's die page: its report lines are the
// bytes the calculation command writes; the texts of a CSV row's die; the
// die a data file, a report or a material file gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "report/DataFile.h"
#include "solver/DieBody.h"
#include "solver/Thermal.h"
#include "study/Calculation.h"
#include "study/CaseMaterial.h"
#include "study/CsvText.h"
#include "study/SolvedDie.h"

namespace tarnivel {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

constexpr char kCross[] =
    "name = \"resin\"\nlaw = \"cross\"\neta0 = 2400.0\nlambda = 0.35\nn = 0.32\n"
    "[temperature]\nshift = \"arrhenius\"\nreference_C = 210.0\nactivation_energy_J_per_mol = 45000.0\n";

struct DieCase {
  const char* name;
  const char* parameter;  // changed from the defaults, or null
  const char* text;
  bool material;
  SolveMode mode;
};

class SolvedDieReport : public ::testing::TestWithParam<DieCase> {};

// The lines SolveDie keeps, each ended by CR LF, are the report file the
// calculation command writes for the same texts and mode; a die that does
// not converge keeps none (the command's file holds the inputs only).
TEST_P(SolvedDieReport, LinesAreTheCalculationsFile) {
  const DieCase& c = GetParam();
  test::ScratchFolder scratch;
  FieldTexts texts = FieldTexts::Defaults();
  if (c.parameter != nullptr) texts.parameters[FindParameter(c.parameter)] = c.text;
  if (c.material) {
    Write(scratch / "resin.toml", kCross);
    texts.material = (scratch / "resin.toml").string();
    texts.temperature = "230";
    ReadMaterials(texts);
  }
  // The report names its material from its own folder: the lines are those of a report written there.
  texts.resultFileName = (scratch / "report.txt").string();
  const SolvedDie die = SolveDie(texts, c.mode);
  ModelState state;
  const CalculationOutcome command = RunCalculation(state, texts, '.', c.mode);
  ASSERT_EQ(die.result.outcome, command.status);
  if (!command.completed()) {
    EXPECT_TRUE(die.reportLines.empty());
    return;
  }
  std::string lines;
  for (const std::string& line : die.reportLines) lines += line + "\r\n";
  EXPECT_EQ(lines, Bytes(scratch / "report.txt"));
  EXPECT_EQ(die.state->Uniformity.v, die.result.uniformity);
}

INSTANTIATE_TEST_SUITE_P(Dies, SolvedDieReport,
                         ::testing::Values(DieCase{"Default", nullptr, nullptr, false, SolveMode::Shooting},
                                           DieCase{"DefaultPrecise", nullptr, nullptr, false, SolveMode::Precise},
                                           DieCase{"SteepTaper", "TaperGamma", "0.3", false, SolveMode::Shooting},
                                           DieCase{"CrossAt230", nullptr, nullptr, true, SolveMode::Precise},
                                           DieCase{"Faults", "Qin", "-1", false, SolveMode::Shooting},
                                           DieCase{"NotANumber", "W", "6x", false, SolveMode::Shooting}),
                         [](const ::testing::TestParamInfo<DieCase>& info) { return info.param.name; });

// A row's die: the base with the row's parameters as their shortest texts,
// its temperature and its material file beside the CSV; a parameter that
// is no number keeps the base's text.
TEST(RowTexts, TakeTheRowsParametersMeltAndMaterialBesideTheCsv) {
  const StudyTable table = ParseStudyTable(
      "case,TaperGamma,Qin,temperature_C,material,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,"
      "Q_DIFF2_max_pct,message\n"
      "1,0.1,33,210,resin.toml,converged,20,0.1,0.99,-1,1,\n"
      "2,0.30000000000000004,x,230,/abs/other.toml,converged,20,0.1,0.99,-1,1,\n");
  ASSERT_TRUE(table.complete()) << table.problem;
  FieldTexts base = FieldTexts::Defaults();
  base.parameters[FindParameter("Qin")] = "40";
  const FieldTexts first = RowTexts(table, 0, base, "/data/runs/study.csv");
  EXPECT_EQ(first.parameters[FindParameter("TaperGamma")], "0.1");
  EXPECT_EQ(first.parameters[FindParameter("Qin")], "33");
  EXPECT_EQ(first.temperature, "210");
  EXPECT_EQ(first.material, "/data/runs/resin.toml");
  const FieldTexts second = RowTexts(table, 1, base, "/data/runs/study.csv");
  EXPECT_EQ(second.parameters[FindParameter("TaperGamma")], "0.30000000000000004");
  EXPECT_EQ(second.parameters[FindParameter("Qin")], "40");
  EXPECT_EQ(second.material, "/abs/other.toml");
  EXPECT_EQ(ModeOf(table), SolveMode::Shooting);
}

// A study of a thermal model's numbers: the row's setpoint and inlet
// temperature go with its die, after any the base sets.
TEST(RowTexts, TakeTheRowsThermalNumbers) {
  const StudyTable table = ParseStudyTable(
      "case,wall_C_2,inlet_temperature_C,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,"
      "Q_DIFF2_max_pct,message\n"
      "1,236,225,converged,20,0.1,0.99,-1,1,\n");
  ASSERT_TRUE(table.complete()) << table.problem;
  FieldTexts base = FieldTexts::Defaults();
  base.thermalTexts = {{FindThermalParameter("wall_C_2"), "230"}};
  const FieldTexts row = RowTexts(table, 0, base, "/data/runs/study.csv");
  const std::vector<std::pair<int, std::string>> wanted{{FindThermalParameter("wall_C_2"), "230"},
                                                        {FindThermalParameter("wall_C_2"), "236"},
                                                        {FindThermalParameter("inlet_temperature_C"), "225"}};
  EXPECT_EQ(row.thermalTexts, wanted);
}

// A row's die body: its die_body cell beside the CSV, to be read (the base's
// own body kept when the cell names the base's file), an empty cell a rigid
// die; kept for every row when the rows are joined on in parts.
TEST(RowTexts, TakeTheRowsDieBody) {
  const std::string header =
      "case,Qin,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,die_body,"
      "max_opening_slot1_um,max_opening_slot2_um,message\n";
  const std::string rows =
      "1,30,converged,20,0.1,0.99,-1,1,body.toml,0,2.5,\n"
      "2,35,converged,20,0.1,0.99,-1,1,/abs/base.toml,0,2.5,\n"
      "3,40,converged,20,0.1,0.99,-1,1,,,,\n";
  StudyTable table = ParseStudyTable(header + rows.substr(0, rows.find('\n') + 1));
  ASSERT_TRUE(table.complete()) << table.problem;
  ASSERT_TRUE(AppendStudyTable(table, ParseStudyTable(header + rows.substr(rows.find('\n') + 1))));
  ASSERT_EQ(table.rows, 3u);
  FieldTexts base = FieldTexts::Defaults();
  base.dieBodyFile = "/abs/base.toml";
  base.dieBody = std::make_shared<const DieBody>();
  const FieldTexts first = RowTexts(table, 0, base, "/data/runs/study.csv");
  EXPECT_EQ(first.dieBodyFile, "/data/runs/body.toml");
  EXPECT_EQ(first.dieBody, nullptr);
  const FieldTexts second = RowTexts(table, 1, base, "/data/runs/study.csv");
  EXPECT_EQ(second.dieBodyFile, "/abs/base.toml");
  EXPECT_EQ(second.dieBody, base.dieBody);
  const FieldTexts third = RowTexts(table, 2, base, "/data/runs/study.csv");
  EXPECT_EQ(third.dieBodyFile, "");
  EXPECT_EQ(third.dieBody, nullptr);
  // A study without the column leaves the base's body as it is.
  const StudyTable rigid = ParseStudyTable(
      "case,Qin,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,message\n"
      "1,30,converged,20,0.1,0.99,-1,1,\n");
  EXPECT_EQ(RowTexts(rigid, 0, base, "/data/runs/study.csv").dieBody, base.dieBody);
}

// A point of an optimised window's dies gives that die's varied dimensions
// beside the point's own parameters.
TEST(RowTexts, TakeAWindowDiesDimensions) {
  const StudyTable table = ParseStudyTable(
      "die,case,label,weight,Qin,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,"
      "message,die_W\n"
      "start,1,low,1,30,converged,22,0.12,0.99,-0.3,0.3,,66.0\n"
      "window-optimum,1,low,1,30,converged,22,0.12,0.99,-0.3,0.3,,60.25\n");
  ASSERT_TRUE(table.complete()) << table.problem;
  const FieldTexts optimum = RowTexts(table, 1, FieldTexts::Defaults(), "/data/points.csv");
  EXPECT_EQ(optimum.parameters[FindParameter("W")], "60.25");
  EXPECT_EQ(optimum.parameters[FindParameter("Qin")], "30");
}

// A data file gives its texts as written, a report the inputs it prints, a
// material file its melt on the texts; anything else is refused by name.
TEST(ReadDieFile, TakesDataFilesReportsAndMaterials) {
  test::ScratchFolder scratch;
  FieldTexts wanted = FieldTexts::Defaults();
  wanted.parameters[FindParameter("Lend1")] = "2.25";
  std::string data;
  for (const std::string& line : DataFileLines(wanted.parameters)) data += line + "\r\n";
  Write(scratch / "die.txt", data);
  FieldTexts texts = FieldTexts::Defaults();
  std::string error;
  ASSERT_TRUE(ReadDieFile((scratch / "die.txt").string(), texts, error)) << error;
  EXPECT_EQ(texts.parameters, wanted.parameters);

  wanted.resultFileName = (scratch / "report.txt").string();
  ModelState state;
  ASSERT_TRUE(RunCalculation(state, wanted).completed());
  FieldTexts fromReport = FieldTexts::Defaults();
  ASSERT_TRUE(ReadDieFile(wanted.resultFileName, fromReport, error)) << error;
  EXPECT_EQ(fromReport.parameters[FindParameter("Lend1")], "2.25");
  EXPECT_EQ(fromReport.parameters[FindParameter("Qin")], "33");

  Write(scratch / "resin.toml", kCross);
  FieldTexts melt = FieldTexts::Defaults();
  ASSERT_TRUE(ReadDieFile((scratch / "resin.toml").string(), melt, error)) << error;
  EXPECT_EQ(melt.material, (scratch / "resin.toml").string());
  EXPECT_TRUE(SolveDie(melt, SolveMode::Shooting).result.converged());

  Write(scratch / "bad.toml", "law = \"cross\"\n");
  FieldTexts bad = FieldTexts::Defaults();
  EXPECT_FALSE(ReadDieFile((scratch / "bad.toml").string(), bad, error));
  EXPECT_NE(error.find("bad.toml"), std::string::npos) << error;
  EXPECT_TRUE(bad.material.empty());

  Write(scratch / "study.csv", "case,Qin,outcome\n");
  EXPECT_FALSE(ReadDieFile((scratch / "study.csv").string(), texts, error));
  EXPECT_NE(error.find("study.csv"), std::string::npos) << error;
}

// A data file and a report of a case with a material record it after their
// parameters: either opens with that melt (found beside the file) and its
// temperature, and solves to the recorded die's figures, not the default melt's.
TEST(ReadDieFile, TakesTheMaterialADataFileOrReportRecords) {
  test::ScratchFolder scratch;
  Write(scratch / "resin.toml", kCross);
  FieldTexts wanted = FieldTexts::Defaults();
  wanted.material = (scratch / "resin.toml").string();
  wanted.temperature = "230";
  ReadMaterials(wanted);
  MaterialRecord record;
  record.path = "resin.toml";
  record.temperature = "230";
  Write(scratch / "die.txt", DataFileText(wanted.parameters, &record));
  const double pressure = SolveDie(wanted, SolveMode::Precise).result.entrancePressureMPa;
  std::string error;
  FieldTexts fromData = FieldTexts::Defaults();
  ASSERT_TRUE(ReadDieFile((scratch / "die.txt").string(), fromData, error)) << error;
  EXPECT_EQ(fromData.material, (scratch / "resin.toml").string());
  EXPECT_EQ(fromData.temperature, "230");
  EXPECT_EQ(SolveDie(fromData, SolveMode::Precise).result.entrancePressureMPa, pressure);

  wanted.resultFileName = (scratch / "report.txt").string();
  ModelState state;
  ASSERT_TRUE(RunCalculation(state, wanted, '.', SolveMode::Precise).completed());
  FieldTexts fromReport = FieldTexts::Defaults();
  ASSERT_TRUE(ReadDieFile(wanted.resultFileName, fromReport, error)) << error;
  EXPECT_EQ(fromReport.temperature, "230");
  EXPECT_EQ(SolveDie(fromReport, SolveMode::Precise).result.entrancePressureMPa, pressure);

  std::filesystem::remove(scratch / "resin.toml");  // the melt it names is gone: said, not the default melt
  FieldTexts orphan = FieldTexts::Defaults();
  EXPECT_FALSE(ReadDieFile((scratch / "die.txt").string(), orphan, error));
  EXPECT_NE(error.find("resin.toml"), std::string::npos) << error;
  EXPECT_TRUE(orphan.material.empty());
}

}  // namespace
}  // namespace tarnivel
