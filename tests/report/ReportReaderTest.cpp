#include "report/ReportReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "report/FormatReal.h"
#include "report/Report.h"
#include "study/Calculation.h"
#include "study/CaseMaterial.h"
#include "study/CaseThermal.h"

namespace tarnivel {
namespace {

namespace fs = std::filesystem;

// A scratch folder of the test's own, removed afterwards.
class ReportReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.empty()); }

  // The report the window's OK button writes for the default texts with
  // `changes`, and the model state it was written from.
  ModelState WriteReport(const std::string& file, const std::vector<std::pair<const char*, const char*>>& changes,
                         char decimalSeparator) {
    FieldTexts texts = FieldTexts::Defaults();
    for (const auto& [name, text] : changes) texts.parameters[FindParameter(name)] = text;
    texts.resultFileName = (folder_ / file).string();
    ModelState state;
    const CalculationOutcome outcome = RunCalculation(state, texts, decimalSeparator);
    EXPECT_TRUE(outcome.completed()) << outcome.message;
    return state;
  }

  std::string Bytes(const std::string& file) const {
    std::ifstream in(folder_ / file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  test::ScratchFolder scratch_;
  const fs::path folder_ = scratch_.path();
};

struct NamedColumn {
  std::string_view name;
  Column StationTable::*column;
};

const NamedColumn kColumns[] = {
    {"P1", &StationTable::P1},
    {"Q1", &StationTable::Q1},
    {"DelQ1", &StationTable::DelQ1},
    {"Q_DIFF1", &StationTable::Q_DIFF1},
    {"APP_SR_C1", &StationTable::APP_SR_C1},
    {"SR_S1", &StationTable::SR_S1},
    {"APP_VIS_C1", &StationTable::APP_VIS_C1},
    {"VIS_S1", &StationTable::VIS_S1},
    {"A1", &StationTable::A1},
    {"Dh1", &StationTable::Dh1},
    {"H1", &StationTable::H1},
    {"L1", &StationTable::L1},
    {"P2", &StationTable::P2},
    {"Q2", &StationTable::Q2},
    {"DelQ2", &StationTable::DelQ2},
    {"Q_DIFF2", &StationTable::Q_DIFF2},
    {"APP_SR_C2", &StationTable::APP_SR_C2},
    {"SR_S2", &StationTable::SR_S2},
    {"APP_VIS_C2", &StationTable::APP_VIS_C2},
    {"VIS_S2", &StationTable::VIS_S2},
    {"A2", &StationTable::A2},
    {"Dh2", &StationTable::Dh2},
    {"H2", &StationTable::H2},
    {"L2", &StationTable::L2},
    {"RTime", &StationTable::RTime},
};

// A model state holding only what was read back; written again it must give
// the same lines, which holds only if every value was read to its last
// printed digit.
ModelState StateFromContents(const ReportContents& c) {
  ModelState s;
  for (int k = 0; k < kParameterCount; ++k) s.input.*kParameters[k].member = c.inputs[k];
  for (const NamedColumn& named : kColumns) {
    const ReportColumn& values = c.column(named.name);
    for (int i = 1; i <= kIntervals; ++i) (s.table.*named.column)[i] = values[i - 1];
  }
  s.Uniformity = c.uniformity;
  return s;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// ------------------------------------------------------------ round trip

struct RoundTripCase {
  const char* file;
  std::vector<std::pair<const char*, const char*>> changes;
  char decimalSeparator;
};

TEST_F(ReportReaderTest, WrittenReportsReadBackToTheirPrintedDigits) {
  const RoundTripCase cases[] = {
      {"default.txt", {}, '.'},
      {"default-comma.txt", {}, ','},
      {"qin-100.txt", {{"Qin", "100"}}, '.'},
      {"taper-comma.txt", {{"TaperGamma", "0.3"}, {"W", "120"}}, ','},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.file);
    const ModelState solved = WriteReport(c.file, c.changes, c.decimalSeparator);
    const std::string bytes = Bytes(c.file);
    const ReportReadResult read = ReadReport((folder_ / c.file).string());
    ASSERT_EQ(read.status, ReportReadResult::Status::Ok) << read.reason;
    const ReportContents& r = read.contents;

    // Against the solver, to the digits the report prints.
    EXPECT_EQ(r.input("W"), solved.input.W.v);
    EXPECT_EQ(r.input("Qin"), solved.input.Qin.v);
    EXPECT_NEAR(r.uniformity, solved.Uniformity.v, 0.00005);
    EXPECT_NEAR(r.entrancePressure, solved.table.P1[1].v / 1e6, 0.0005);
    for (int i = 1; i <= kIntervals; ++i) {
      EXPECT_NEAR(r.column("Q_DIFF2")[i - 1], solved.table.Q_DIFF2[i].v, 0.0005) << "row " << i;
      EXPECT_NEAR(r.column("Q_DIFF1")[i - 1], solved.table.Q_DIFF1[i].v, 0.0005) << "row " << i;
      EXPECT_NEAR(r.column("P1")[i - 1], solved.table.P1[i].v, solved.table.P1[i].v * 5e-5) << "row " << i;
      EXPECT_NEAR(r.column("RTime")[i - 1], solved.table.RTime[i].v, 0.0005) << "row " << i;
    }
    EXPECT_EQ(r.uniformityText, FormatReal(solved.Uniformity.v, FloatFormat::Fixed, 6, 4, c.decimalSeparator));
    EXPECT_EQ(r.entrancePressureText,
              FormatReal(solved.table.P1[1].v / 1000000.0, FloatFormat::Fixed, 7, 3, c.decimalSeparator));

    // Every value: written again from what was read, the report is the same.
    const ModelState reread = StateFromContents(r);
    EXPECT_EQ(
        Lines(InputSectionLines(reread.input, c.decimalSeparator)) + Lines(ResultLines(reread, c.decimalSeparator)),
        bytes);
  }
}

TEST_F(ReportReaderTest, ReferenceReportsRead) {
  for (const char* name : {"default-report.txt", "qin-100-report.txt", "taper-0.3-report.txt"}) {
    const ReportReadResult read = ReadReport(std::string(TARNIVEL_TEST_DATA_DIR) + "/" + name);
    EXPECT_EQ(read.status, ReportReadResult::Status::Ok) << name << ": " << read.reason;
  }
  const ReportReadResult read = ReadReport(std::string(TARNIVEL_TEST_DATA_DIR) + "/default-report.txt");
  EXPECT_EQ(read.contents.uniformityText, "0.9975");
  EXPECT_EQ(read.contents.entrancePressureText, "0.133");
  EXPECT_EQ(read.contents.column("P1")[0], 133200);  // "1.332E05"
  EXPECT_EQ(read.contents.column("RTime")[99], 34.521);
}

// ------------------------------------------------------------ inputs only

TEST_F(ReportReaderTest, InputSectionAloneIsAnUnfinishedCalculation) {
  for (char separator : {'.', ','}) {
    DieInput input;
    FieldTexts texts = FieldTexts::Defaults();
    texts.resultFileName = (folder_ / "inputs.txt").string();
    ReadDieInput(input, texts);
    ASSERT_TRUE(WriteInputData(input, separator));
    const ReportReadResult read = ReadReport(input.ResultFileName);
    EXPECT_EQ(read.status, ReportReadResult::Status::InputsOnly);
    EXPECT_EQ(read.contents.input("Ain1"), 4.1804);
    EXPECT_EQ(read.contents.input("Eta0"), 10);
    EXPECT_EQ(ReportReadMessage(read, "inputs.txt"),
              "inputs.txt holds the inputs only: the calculation did not complete");
  }
}

// ------------------------------------------------------------ not a report

std::vector<std::string> SplitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", start);
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

struct Damage {
  const char* what;
  std::function<void(std::vector<std::string>&)> apply;
  const char* reason;  // the start of the reason given
};

TEST_F(ReportReaderTest, DamagedReportsAreNotReports) {
  WriteReport("good.txt", {}, '.');
  const std::vector<std::string> good = SplitCrLf(Bytes("good.txt"));
  ASSERT_EQ(good.size(), static_cast<std::size_t>(kReportLines));
  const Damage damages[] = {
      {"empty file", [](auto& l) { l.clear(); }, "0 lines; a report has 236"},
      {"cut after 100 lines", [](auto& l) { l.resize(100); }, "100 lines; a report has 236"},
      {"cut inside the inputs", [](auto& l) { l.resize(12); }, "12 lines; a report has 236"},
      {"one line too many", [](auto& l) { l.push_back(""); }, "line 237: expected \"Melt law = \""},
      {"no [INPUT DATA]", [](auto& l) { l[1] = "[INPUT]"; }, "line 2: no [INPUT DATA]"},
      {"an input without a number", [](auto& l) { l[7] = "   Die width   W (cm)  =  wide"; }, "line 8: \"wide\""},
      {"an input without =", [](auto& l) { l[10] = "   Slot-1 gap"; }, "line 11: no \"=\""},
      {"a value that is not a number", [](auto& l) { l[40].replace(l[40].size() - 5, 5, "2.x15"); },
       "line 41: \"2.x15\" is not a number"},
      {"a missing column", [](auto& l) { l[60].resize(l[60].size() - 9); }, "line 61: not row 34 of [RESULT-1]"},
      {"rows out of order", [](auto& l) { std::swap(l[150], l[151]); }, "line 151: not row 19 of [RESULT-2]"},
      {"a renamed column", [](auto& l) { l[130].replace(l[130].find("Q_DIFF2"), 7, "Q_DIFF3"); },
       "line 131: not the column names of [RESULT-2]"},
      {"no [RESULT-1]", [](auto& l) { l[24] = "[RESULT]"; }, "line 25: no [RESULT-1]"},
      {"no uniformity", [](auto& l) { l[235] = "   Evenness (-)  =  0.9975"; }, "line 236: no Uniformity (-)"},
      {"two values after =", [](auto& l) { l[234] += " 7"; }, "line 235: no single value after \"=\""},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::vector<std::string> lines = good;
    d.apply(lines);
    const ReportReadResult read = ParseReport(Lines(lines));
    EXPECT_EQ(read.status, ReportReadResult::Status::NotAReport);
    EXPECT_EQ(read.reason.rfind(d.reason, 0), 0u) << read.reason;
    EXPECT_EQ(ReportReadMessage(read, "x.txt"), "x.txt is not a report");
  }
}

// A general melt's report reads back with its law, checked as a material
// file; damaged melt lines make it no report rather than one of the plateau law.
TEST_F(ReportReaderTest, GeneralMeltReportsReadTheirLaw) {
  WriteReport("good.txt", {}, '.');
  std::ofstream(folder_ / "pp.toml") << "name = \"PP\"\nlaw = \"carreau-yasuda\"\neta0 = 3000.0\nlambda = 0.5\n"
                                        "n = 0.35\na = 0.8\n[temperature]\nshift = \"wlf\"\nreference_C = 200.0\n"
                                        "C1 = 4.5\nC2 = 180.0\n";
  FieldTexts texts = FieldTexts::Defaults();
  texts.resultFileName = (folder_ / "melt.txt").string();
  texts.material = (folder_ / "pp.toml").string();
  texts.temperature = "230";
  ModelState state;
  const CalculationOutcome outcome = RunCalculation(state, texts, '.');
  ASSERT_TRUE(outcome.completed()) << outcome.message;
  const ReportReadResult read = ReadReport(texts.resultFileName);
  ASSERT_TRUE(read.ok()) << read.reason;
  ASSERT_TRUE(read.contents.meltLaw.has_value());
  const MeltLaw& law = *read.contents.meltLaw;
  EXPECT_EQ(law.kind, LawKind::CarreauYasuda);
  EXPECT_EQ(law.eta0, 3000.0);
  EXPECT_EQ(law.a, 0.8);
  EXPECT_EQ(law.shift.kind, ShiftKind::Wlf);
  EXPECT_EQ(law.shift.c2, 180.0);
  EXPECT_EQ(read.contents.meltTemperatureC, 230.0);
  EXPECT_FALSE(ReadReport((folder_ / "good.txt").string()).contents.meltLaw.has_value());

  // The material's record (3 lines after line 23) shifts the law's lines by 3; the messages name the file's lines.
  ASSERT_TRUE(read.contents.material.has_value());
  EXPECT_EQ(read.contents.material->temperature, "230");
  const std::vector<std::string> good = SplitCrLf(Bytes("melt.txt"));
  const Damage damages[] = {
      {"a bad value", [](auto& l) { l[241].replace(l[241].find("= ") + 2, std::string::npos, "-0.5"); },
       "line 240: the melt law: key 'lambda': must be positive"},
      {"no temperature", [](auto& l) { l.pop_back(); }, "line 249: the melt law's lines end without"},
      {"an unknown law", [](auto& l) { l[239] = "Melt law = bingham"; }, "line 240: the melt law: key 'law'"},
      {"a line that is no parameter", [](auto& l) { l[240] = "eta0 3000"; }, "line 241: expected a melt law parameter"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::vector<std::string> lines = good;
    d.apply(lines);
    const ReportReadResult damaged = ParseReport(Lines(lines));
    EXPECT_EQ(damaged.status, ReportReadResult::Status::NotAReport);
    EXPECT_EQ(damaged.reason.rfind(d.reason, 0), 0u) << damaged.reason;
  }
}

// A report with a thermal model names its thermal file and keeps its six
// lines of figures as printed, before the melt law's lines, which read as
// without it; a thermal block cut short or naming no file is refused at its
// line.
TEST_F(ReportReaderTest, ThermalReportsReadTheirFileAndFigures) {
  std::ofstream(folder_ / "resin.toml") << "name = \"resin\"\nlaw = \"cross\"\neta0 = 2425.47\nlambda = 0.367989\n"
                                           "n = 0.326877\n[temperature]\nshift = \"arrhenius\"\nreference_C = 210.0\n"
                                           "activation_energy_J_per_mol = 44971.0\n";
  std::ofstream(folder_ / "zones.toml") << "name = \"two zones\"\ninlet_temperature_C = 230.0\n"
                                           "heat_capacity_J_per_kg_K = 2300.0\nthermal_conductivity_W_per_m_K = 0.25\n"
                                           "[zones]\nx_cm = [0.0, 33.0, 66.0]\nwall_C = [230.0, 236.0]\n";
  FieldTexts texts = FieldTexts::Defaults();
  texts.resultFileName = (folder_ / "heated.txt").string();
  texts.material = (folder_ / "resin.toml").string();
  ReadMaterials(texts);
  ASSERT_EQ(ReadRunThermal(texts, (folder_ / "zones.toml").string()), "");
  ModelState state;
  const CalculationOutcome outcome = RunCalculation(state, texts, '.', SolveMode::Precise);
  ASSERT_TRUE(outcome.completed()) << outcome.message;
  const ReportReadResult read = ReadReport(texts.resultFileName);
  ASSERT_TRUE(read.ok()) << read.reason;
  EXPECT_EQ(read.contents.thermalFile, (folder_ / "zones.toml").string());
  const std::vector<std::string> printed = ThermalLines(state, outcome.isothermalUniformity);
  ASSERT_EQ(printed.size(), 7u);
  EXPECT_EQ(read.contents.thermalLines, std::vector<std::string>(printed.begin() + 1, printed.end()));
  ASSERT_TRUE(read.contents.meltLaw.has_value());
  EXPECT_EQ(read.contents.meltLaw->eta0, 2425.47);
  EXPECT_EQ(read.contents.meltTemperatureC, 230.0);

  const std::vector<std::string> good = SplitCrLf(Bytes("heated.txt"));
  ASSERT_EQ(good[239].rfind("Thermal model = ", 0), 0u) << good[239];
  const Damage damages[] = {
      {"no file", [](auto& l) { l[239] = "Thermal model =  (two zones)"; },
       "line 240: the thermal model's line names no file"},
      {"a figure left out", [](auto& l) { l.erase(l.begin() + 242); },
       "line 243: expected \"  exit temperature, lowest (C) = \" in the thermal model's lines"},
      {"the report ends in the block", [](auto& l) { l.resize(243); },
       "line 244: expected \"  exit temperature, highest (C) = \" in the thermal model's lines"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::vector<std::string> lines = good;
    d.apply(lines);
    const ReportReadResult damaged = ParseReport(Lines(lines));
    EXPECT_EQ(damaged.status, ReportReadResult::Status::NotAReport);
    EXPECT_EQ(damaged.reason.rfind(d.reason, 0), 0u) << damaged.reason;
  }
}

TEST_F(ReportReaderTest, LineEndsAndLastLineEndAreFree) {
  WriteReport("good.txt", {}, '.');
  const std::string bytes = Bytes("good.txt");
  std::string lf;
  for (const std::string& line : SplitCrLf(bytes)) lf += line + "\n";
  const std::string noLastEnd = bytes.substr(0, bytes.size() - 2);
  for (const std::string& variant : {lf, noLastEnd}) {
    const ReportReadResult read = ParseReport(variant);
    EXPECT_EQ(read.status, ReportReadResult::Status::Ok) << read.reason;
    EXPECT_EQ(read.contents.uniformityText, ParseReport(bytes).contents.uniformityText);
  }
}

TEST_F(ReportReaderTest, MissingFilesAndFoldersCannotBeRead) {
  for (const fs::path& path : {folder_ / "missing.txt", folder_}) {
    const ReportReadResult read = ReadReport(path.string());
    EXPECT_EQ(read.status, ReportReadResult::Status::CannotOpen) << path;
    EXPECT_EQ(ReportReadMessage(read, "r.txt"), "r.txt cannot be read");
  }
}

TEST_F(ReportReaderTest, AFileFarLargerThanAReportIsNotRead) {
  WriteReport("big.txt", {}, '.');
  std::ofstream(folder_ / "big.txt", std::ios::binary | std::ios::app) << std::string(kLargestReportBytes, 'x');
  std::string bytes;
  const ReportReadResult read = ReadReport((folder_ / "big.txt").string(), &bytes);
  EXPECT_EQ(read.status, ReportReadResult::Status::NotAReport);
  EXPECT_EQ(bytes.size(), kLargestReportBytes);
}

// ------------------------------------------------------------ code page

TEST(Cp932ToUtf8, GreekLettersOfTheInputLabels) {
  EXPECT_EQ(Cp932ToUtf8("\x83\xC1 \x83\xC9"
                        "1 \x83\xBF"
                        "2 \x83\xC5"
                        "0 \x83\xCF"),
            "γ λ1 α2 η0 ρ");
  // Two columns, as in the file: the next blank or the line end gets the second one.
  EXPECT_EQ(Cp932ToUtf8("\x83\xC1 (-) =", true), "γ  (-) =");
  EXPECT_EQ(Cp932ToUtf8("\x83\xC9"
                        "1 (-)",
                        true),
            "λ1  (-)");
  EXPECT_EQ(Cp932ToUtf8("a\x83\xBF\x83\xC5\r\nb", true), "aαη  \r\nb");
  EXPECT_EQ(Cp932ToUtf8("\x83\xCF", true), "ρ ");
  EXPECT_EQ(Cp932ToUtf8("plain ASCII\r\n", true), "plain ASCII\r\n");
}

TEST(Cp932ToUtf8, BytesOutsideTheCodePageBecomeReplacementCharacters) {
  EXPECT_EQ(Cp932ToUtf8("a\x83"), "a\xEF\xBF\xBD");    // a lead byte at the end
  EXPECT_EQ(Cp932ToUtf8("\x83 b"), "\xEF\xBF\xBD b");  // a lead byte without its trail byte
  EXPECT_EQ(Cp932ToUtf8("\x83\xC1\x83"), "γ\xEF\xBF\xBD");
}

TEST_F(ReportReaderTest, DecodedReportKeepsItsColumns) {
  WriteReport("good.txt", {}, '.');
  const std::vector<std::string> lines = SplitCrLf(Cp932ToUtf8(Bytes("good.txt"), true));
  EXPECT_EQ(lines[3], "   Cavity-1 taper factor   γ  (-)                         =  0.1000");
  // Every input line has its "=" at column 59 when a Greek letter counts two columns.
  for (int k = 2; k < kInputSectionLines; ++k) {
    const std::string before = lines[k].substr(0, lines[k].find('='));
    const auto columns = std::count_if(before.begin(), before.end(), [](char c) { return (c & 0xC0) != 0x80; });
    EXPECT_EQ(columns, 58) << lines[k];
  }
}

}  // namespace
}  // namespace tarnivel
