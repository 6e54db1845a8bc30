// tarnivel-batch with a die body: the report's added lines and its gaps
// under load, the study CSV's three columns (only with a die body), a body
// that changes nothing, and every refusal before any work.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BatchProcess.h"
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
// after the summary; in both modes.  The report reader refuses it.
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
    const ReportReadResult read = ReadReport((folder_ / "r.txt").string());
    EXPECT_EQ(read.status, ReportReadResult::Status::NotAReport);
    EXPECT_EQ(read.reason.rfind("line 237: the die was solved with a die body", 0), 0u) << read.reason;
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
  for (const std::vector<std::string>& other :
       {std::vector<std::string>{"--optimise", "Lend1=1:3"}, {"--sensitivity"}, {"--tolerance", "H1=0.001"}}) {
    std::vector<std::string> args{"--die-body", "body.toml"};
    args.insert(args.end(), other.begin(), other.end());
    run = Run(args);
    EXPECT_EQ(run.status, 1) << other[0];
    EXPECT_NE(run.err.find(other[0] + " and --die-body do not go together: a die body goes with one case"),
              std::string::npos)
        << run.err;
  }
}

}  // namespace
}  // namespace tarnivel::test
