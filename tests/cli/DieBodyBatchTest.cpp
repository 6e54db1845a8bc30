// tarnivel-batch with a die body: the report's added lines and its gaps
// under load, the study CSV's three columns (only with a die body), a body
// that changes nothing, and every refusal before any work.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BatchProcess.h"
#include "report/DieBodyFile.h"
#include "report/ReportReader.h"

namespace tarnivel::test {
namespace {

constexpr char kBody[] = R"(name = "66 cm die, 75 mm bodies"
[machined]
slot2_gap = { x_cm = [0.0, 22.0, 44.0, 66.0], gap_cm = [0.0395, 0.0398, 0.0400, 0.0401] }
[deflection]
model = "local"
slot2_per_P1_um_per_MPa = 2.5
slot2_per_P2_um_per_MPa = { x_cm = [0.0, 33.0, 66.0], um_per_MPa = [0.8, 1.4, 0.8] }
)";

// Opens nowhere, machined to the rigid gaps.
constexpr char kFlat[] = R"([machined]
slot1_gap = 0.04
[deflection]
model = "local"
slot1_per_P1_um_per_MPa = 0.0
)";

class DieBodyBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(folder_ / "body.toml", kBody);
    WriteFile(folder_ / "flat.toml", kFlat);
  }
  ProcessResult Run(const std::vector<std::string>& args) { return RunBatchProcess(folder_.path(), args); }
  std::vector<std::string> ReportLines(const std::string& name) { return SplitLines(ReadFile(folder_ / name), "\r\n"); }

  ScratchFolder folder_;
};

// The report keeps its 236 lines, its H2 column the gaps under load (above
// the machined profile: 0.0395 cm at the inlet end), and states the body
// after the summary; in both modes.  The report reader reads it.
TEST_F(DieBodyBatch, ReportStatesTheBodyAndItsGapsUnderLoad) {
  for (const std::string mode : {"shooting", "precise"}) {
    const ProcessResult run = Run({"--die-body", "body.toml", "-o", "r.txt", "--mode", mode});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = ReportLines("r.txt");
    ASSERT_EQ(lines.size(), 236u + 5u) << mode;
    EXPECT_EQ(lines[236], "Die body = body.toml (66 cm die, 75 mm bodies)");
    EXPECT_EQ(lines[237], "  deflection model = local");
    EXPECT_EQ(lines[238], "  largest opening of slot 1 (um) = 0.0000 at station 1");
    EXPECT_EQ(lines[239].rfind("  largest opening of slot 2 (um) = 0.4", 0), 0u) << lines[239];
    EXPECT_EQ(lines[240].rfind("  uniformity (-) = 0.980", 0), 0u) << lines[240];
    EXPECT_NE(lines[240].find(" if rigid"), std::string::npos) << lines[240];
    EXPECT_NE(run.out.find("Die body = body.toml"), std::string::npos) << run.out;
    // The reader (the viewer's) takes it, with the body's file for its gaps.
    const ReportReadResult read = ReadReport((folder_ / "r.txt").string());
    ASSERT_EQ(read.status, ReportReadResult::Status::Ok) << read.reason;
    EXPECT_EQ(read.contents.dieBodyFile, "body.toml");
  }
}

// A body that neither opens nor changes a gap gives the rigid die's report,
// byte for byte, up to its own lines; its CSV has the rigid study's figures.
TEST_F(DieBodyBatch, ABodyThatChangesNothingKeepsTheRigidFigures) {
  for (const std::string mode : {"shooting", "precise"}) {
    ASSERT_EQ(Run({"-o", "rigid.txt", "--mode", mode}).status, 0);
    ASSERT_EQ(Run({"--die-body", "flat.toml", "-o", "flat.txt", "--mode", mode}).status, 0);
    const std::vector<std::string> rigid = ReportLines("rigid.txt");
    std::vector<std::string> flat = ReportLines("flat.txt");
    ASSERT_EQ(flat.size(), rigid.size() + 5u);
    flat.resize(rigid.size());
    EXPECT_EQ(flat, rigid) << mode;
    const ProcessResult plain = Run({"--sweep", "Qin=20:40:2", "--mode", mode});
    const ProcessResult body = Run({"--sweep", "Qin=20:40:2", "--mode", mode, "--die-body", "flat.toml"});
    ASSERT_EQ(body.status, 0) << body.err;
    const std::vector<std::string> a = SplitLines(plain.out);
    const std::vector<std::string> b = SplitLines(body.out);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    // The body's three columns follow the figures; the rest is the rigid study's.
    const auto without = [](const std::string& line, const std::string& part) {
      const std::size_t at = line.find(part);
      return at == std::string::npos ? line : line.substr(0, at) + line.substr(at + part.size());
    };
    EXPECT_EQ(a[0].rfind("case,Qin,outcome,", 0), 0u);
    EXPECT_NE(b[0].find(",Q_DIFF2_max_pct,die_body,max_opening_slot1_um,max_opening_slot2_um,"), std::string::npos)
        << b[0];
    EXPECT_EQ(without(b[0], ",die_body,max_opening_slot1_um,max_opening_slot2_um"), a[0]);
    for (int r = 1; r <= 2; ++r) {
      EXPECT_NE(b[r].find(",flat.toml,0,0,"), std::string::npos) << b[r];
      EXPECT_EQ(without(b[r], ",flat.toml,0,0"), a[r]);
    }
  }
}

// Every run of dies takes a body.  A flat one (slot 1 machined to H1, no
// opening) keeps the rigid die's figures to the bit: a window's and an
// optimiser's CSV gain the body's columns only, a tolerance study's too, and
// the sensitivities name slot1_gap in H1's place with H1's very figures,
// then the four compliances.
TEST_F(DieBodyBatch, EveryRunTakesTheBodyAndAFlatOneKeepsTheRigidFigures) {
  WriteFile(folder_ / "w.csv", "label,Qin\nlow,20\nhigh,45\n");
  const auto without = [](std::string text) {
    for (const std::string part : {",die_body,max_opening_slot1_um,max_opening_slot2_um", ",flat.toml,0,0"}) {
      for (std::size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
    }
    return text;
  };
  const std::vector<std::vector<std::string>> runs{
      {"--window", "w.csv"},
      {"--window", "w.csv", "--optimise", "Lend1=1:3", "--max-evaluations", "20", "-j", "1"},
      {"--optimise", "Lend1=1:3", "--max-evaluations", "30", "-j", "1"},  // one search at a time: rows in one order
      {"--tolerance", "Lin1=0.1", "--samples", "20"},
  };
  for (const std::vector<std::string>& args : runs) {
    std::vector<std::string> rigid = args, flat = args;
    rigid.insert(rigid.end(), {"--csv", "rigid.csv"});
    flat.insert(flat.end(), {"--csv", "flat.csv", "--die-body", "flat.toml"});
    ASSERT_EQ(Run(rigid).status, 0) << args[0];
    const ProcessResult run = Run(flat);
    ASSERT_EQ(run.status, 0) << args[0] << run.err;
    const std::string body = ReadFile(folder_ / "flat.csv");
    EXPECT_NE(body.find(",die_body,max_opening_slot1_um,max_opening_slot2_um,"), std::string::npos) << args[0];
    EXPECT_EQ(without(body), ReadFile(folder_ / "rigid.csv")) << args[0] << " " << args.back();
  }
  ASSERT_EQ(Run({"--sensitivity", "--csv", "rigid.csv"}).status, 0);
  ASSERT_EQ(Run({"--sensitivity", "--csv", "flat.csv", "--die-body", "flat.toml"}).status, 0);
  std::vector<std::string> rigid = SplitLines(ReadFile(folder_ / "rigid.csv"));
  std::vector<std::string> flat = SplitLines(ReadFile(folder_ / "flat.csv"));
  ASSERT_EQ(flat.size(), rigid.size() + 4);
  for (const std::string slot : {"slot1", "slot2"}) {
    for (const std::string pressure : {"P1", "P2"}) {
      const std::string name = slot + "_per_" + pressure + "_um_per_MPa,0,";
      const auto row =
          std::find_if(flat.begin(), flat.end(), [&](const std::string& r) { return r.rfind(name, 0) == 0; });
      ASSERT_NE(row, flat.end()) << name;
      flat.erase(row);
    }
  }
  for (std::string& row : flat) {
    if (row.rfind("slot1_gap,", 0) == 0) row.replace(0, 9, "H1");
  }
  EXPECT_EQ(flat, rigid);
}

// A slot 2 that opens most at mid-width.
constexpr char kMidWidth[] = R"([deflection]
model = "local"
slot2_per_P1_um_per_MPa = { x_cm = [0.0, 33.0, 66.0], um_per_MPa = [2.0, 40.0, 2.0] }
slot2_per_P2_um_per_MPa = { x_cm = [0.0, 33.0, 66.0], um_per_MPa = [2.0, 60.0, 2.0] }
)";

// The text after `label` up to the end of its line.
std::string After(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return "";
  const std::size_t from = at + label.size();
  return text.substr(from, text.find('\n', from) - from);
}

// The crown's summary sets the three dies side by side; its CSV has a row per
// crown tried; the die-body file it writes reads back, and the die it
// describes has the summary's crowned U to the last printed digit.
TEST_F(DieBodyBatch, OptimiseCrownSummarisesTracesAndWritesTheCrownedBody) {
  WriteFile(folder_ / "mid.toml", kMidWidth);
  const ProcessResult run = Run({"--die-body", "mid.toml", "--set", "Qin=60", "--optimise-crown", "slot2:7", "--csv",
                                 "crown.csv", "--write-die-body", "crowned.toml"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("rigid die             under load            under load, crowned"), std::string::npos)
      << run.out;
  const std::string tried = After(run.out, "SLSQP on the sensitivities' exact gradients: ");
  const int crowns = std::stoi(tried);
  EXPECT_NE(tried.find(" crowns tried, " + std::to_string(crowns + 1) + " dies solved"), std::string::npos) << tried;
  const std::vector<std::string> rows = SplitLines(ReadFile(folder_ / "crown.csv"));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(crowns) + 1);
  EXPECT_EQ(rows[0].rfind("case,slot2_gap[1],slot2_gap[2],slot2_gap[3],slot2_gap[4],slot2_gap[5],slot2_gap[6],"
                          "slot2_gap[7],outcome,",
                          0),
            0u)
      << rows[0];
  EXPECT_EQ(rows[1].rfind("1,0.04,0.04,0.04,0.04,0.04,0.04,0.04,converged,", 0), 0u) << rows[1];
  const std::vector<std::string> u = SplitLines(After(run.out, "  U "), " ");
  std::vector<std::string> figures;
  for (const std::string& cell : u) {
    if (!cell.empty()) figures.push_back(cell);
  }
  ASSERT_EQ(figures.size(), 3u) << run.out;
  EXPECT_LT(1 - std::stod(figures[2]), (1 - std::stod(figures[1])) / 100);
  const DieBodyResult read = ReadDieBodyFile((folder_ / "crowned.toml").string());
  ASSERT_TRUE(read.ok()) << read.message;
  ASSERT_TRUE(read.body->machined[1].has_value());
  EXPECT_EQ(read.body->machined[1]->x.size(), 7u);
  const ProcessResult crowned = Run({"--die-body", "crowned.toml", "--set", "Qin=60", "--sensitivity"});
  ASSERT_EQ(crowned.status, 0) << crowned.err;
  EXPECT_EQ(After(crowned.out, "U = ").substr(0, 12), figures[2]) << crowned.out;
}

TEST_F(DieBodyBatch, CrownRefusals) {
  WriteFile(folder_ / "mid.toml", kMidWidth);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"--optimise-crown", "slot2:5"}, "--optimise-crown needs --die-body FILE.toml"},
      {{"--die-body", "mid.toml", "--optimise-crown", "slot2:30"},
       "--optimise-crown: \"slot2:30\": K is a whole number of control points from 2 to 25"},
      {{"--die-body", "mid.toml", "--optimise-crown", "slot2:5", "--crown-free-mean"},
       "--crown-free-mean needs --max-pressure"},
      {{"--die-body", "mid.toml", "--crown-range", "20"}, "--crown-range needs --optimise-crown SLOT:K"},
      {{"--die-body", "mid.toml", "--write-die-body", "x.toml"},
       "--write-die-body needs --optimise-crown SLOT:K or --set-lip"},
      {{"--die-body", "mid.toml", "--sweep", "Qin=20:60:2", "--write-die-body", "x.toml"},
       "--sweep and --write-die-body do not go together"},
      {{"--die-body", "mid.toml", "--optimise-crown", "slot2:5", "--mode", "shooting"},
       "--optimise-crown needs the precise mode"},
      {{"--die-body", "mid.toml", "--optimise-crown", "slot2:5", "--optimise", "W=60:70"},
       "--optimise-crown and --optimise do not go together"},
      {{"--die-body", "mid.toml", "--optimise-crown", "slot2:5", "--crown-range", "0"},
       "--crown-range: MICRONS must be a number above 0, got '0'"},
      {{"--die-body", "mid.toml", "--optimise-crown", "slot2:5", "--crown-range", "500"},
       "--optimise-crown: the crown's range of +-500 um would close slot 2's nominal gap of 0.04 cm"},
  };
  for (const auto& r : refused) {
    const ProcessResult run = Run(r.args);
    EXPECT_EQ(run.status, 1) << r.args.back();
    EXPECT_NE(run.err.find(r.err), std::string::npos) << run.err;
  }
}

TEST_F(DieBodyBatch, CaseListsCarryTheOpenings) {
  WriteFile(folder_ / "cases.csv", "Qin\n20\n60\n");
  const ProcessResult run = Run({"--cases", "cases.csv", "--die-body", "body.toml", "--mode", "precise"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = SplitLines(run.out);
  ASSERT_EQ(rows.size(), 3u);
  // The more flow, the more pressure, the wider slot 2 opens.
  const std::vector<std::string> names = SplitLines(rows[0], ",");
  const auto column = std::find(names.begin(), names.end(), "max_opening_slot2_um");
  ASSERT_NE(column, names.end()) << rows[0];
  const auto opening = [&](const std::string& row) { return std::stod(SplitLines(row, ",")[column - names.begin()]); };
  EXPECT_GT(opening(rows[2]), opening(rows[1]) * 1.3);
  EXPECT_GT(opening(rows[1]), 0.2);
}

// A die_body column gives each case its own body (an empty cell: rigid), the
// files beside the list: each row is the row the same case has with that
// body given by --die-body, or without one.
TEST_F(DieBodyBatch, ACasesColumnNamesABodyPerCase) {
  fs::create_directory(folder_ / "list");
  WriteFile(folder_ / "list" / "cases.csv", "Qin,die_body\n20,../body.toml\n60,../flat.toml\n40,\n60,../body.toml\n");
  const ProcessResult run = Run({"--cases", "list/cases.csv", "--mode", "precise"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = SplitLines(run.out);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].rfind("case,Qin,outcome,", 0), 0u) << rows[0];  // the column is the schema's, not a parameter
  const struct {
    std::size_t row;
    const char* qin;
    const char* body;
  } cases[] = {{1, "20", "body.toml"}, {2, "60", "flat.toml"}, {3, "40", nullptr}, {4, "60", "body.toml"}};
  for (const auto& c : cases) {
    WriteFile(folder_ / "one.csv", std::string("Qin\n") + c.qin + "\n");
    std::vector<std::string> args{"--cases", "one.csv", "--mode", "precise"};
    if (c.body != nullptr) args.insert(args.end(), {"--die-body", c.body});
    const ProcessResult one = Run(args);
    ASSERT_EQ(one.status, 0) << one.err;
    std::string expected = SplitLines(one.out)[1];
    expected.replace(0, 1, std::to_string(c.row));
    std::string row = rows[c.row];
    if (c.body != nullptr) row.replace(row.find("list/../"), 8, "");  // the path as the column resolved it
    if (c.body == nullptr) {
      // A rigid case's row still has the body's three columns, empty and zero.
      const std::string rigid = ",,0,0,";
      ASSERT_NE(row.find(rigid), std::string::npos) << row;
      row.erase(row.find(rigid), rigid.size() - 1);
    }
    EXPECT_EQ(row, expected) << c.row;
  }
}

TEST_F(DieBodyBatch, RefusedBeforeAnyWork) {
  WriteFile(folder_ / "bad.toml", "[deflection]\nmodel = \"local\"\nslot2_per_P1_um_per_MPa = -1\n");
  ProcessResult run = Run({"--die-body", "bad.toml", "-o", "r.txt"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err, "--die-body: bad.toml: key 'deflection.slot2_per_P1_um_per_MPa': must not be negative\n");
  EXPECT_FALSE(fs::exists(folder_ / "r.txt"));
  run = Run({"--die-body", "body.toml", "--set", "W=60", "-o", "r.txt"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "--die-body: body.toml: key 'machined.slot2_gap.x_cm': point 66 lies beyond the die width W = 60 cm\n");
  run = Run({"--die-body", "body.toml", "--sweep", "H2=0.03:0.05:3"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "--sweep H2: the die body's machined slot2_gap replaces it\n");
  run = Run({"--die-body", "body.toml", "--set", "H2=0.03"});
  EXPECT_EQ(run.err, "--set H2: the die body's machined slot2_gap replaces it\n");
  run = Run({"--die-body", "body.toml", "--sweep", "W=70:60:3"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("lies beyond the die width W = 65 cm"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(folder_ / "r.txt"));
  // Every other run that would name a machined gap, or take a die narrower than a profile.
  WriteFile(folder_ / "h2.csv", "H2\n0.04\n");
  WriteFile(folder_ / "w.csv", "W\n66\n60\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } refused[] = {
      {{"--optimise", "H2=0.03:0.05"}, 1, "--optimise H2: the die body's machined slot2_gap replaces it\n"},
      {{"--sensitivity", "--set", "H2=0.04"}, 1, "--set H2: the die body's machined slot2_gap replaces it\n"},
      {{"--tolerance", "H2=0.001"}, 1, "--tolerance H2: the die body's machined slot2_gap replaces it\n"},
      {{"--window", "h2.csv"}, 1, "--window column H2: the die body's machined slot2_gap replaces it\n"},
      {{"--tolerance", "H1=0.001", "--window", "h2.csv"},
       1,
       "--window column H2: the die body's machined slot2_gap replaces it\n"},
      {{"--optimise", "W=60:70"}, 2, "lies beyond the die width W = 60 cm"},
      {{"--tolerance", "W=1"}, 2, "lies beyond the die width W = 65 cm"},
      {{"--window", "w.csv", "--optimise", "Lend1=1:3"}, 2, "lies beyond the die width W = 60 cm"},
  };
  for (const auto& r : refused) {
    std::vector<std::string> args{"--die-body", "body.toml", "--csv", "out.csv"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    run = Run(args);
    EXPECT_EQ(run.status, r.status) << r.args[0] << " " << run.err;
    EXPECT_NE(run.err.find(r.err), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(folder_ / "out.csv")) << r.args[0];
  }
}

}  // namespace
}  // namespace tarnivel::test
