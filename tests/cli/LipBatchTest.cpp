// tarnivel-batch --set-lip: the outputs and their columns, the die-body file
// of the new profile read back, and every refusal before any output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BatchProcess.h"

namespace tarnivel::test {
namespace {

constexpr char kLip[] = R"(name = "flex lip, 1 inch bolts"
slot = 2
bolt_x_cm = { first = 1.27, pitch = 2.54 }
travel_um = { min = -60.0, max = 60.0 }
influence = "beam"
influence_length_cm = 2.0
)";

class LipBatch : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(folder_ / "lip.toml", kLip); }
  ProcessResult Run(const std::vector<std::string>& args) { return RunBatchProcess(folder_.path(), args); }
  std::vector<std::string> Lines(const std::string& name) { return SplitLines(ReadFile(folder_ / name), "\n"); }
  // The figure after `label` on the summary's line that starts with `line`.
  static std::string Figure(const std::string& out, const std::string& line, const std::string& label) {
    const std::size_t at = out.find(line);
    if (at == std::string::npos) return "";
    const std::size_t from = out.find(label, at) + label.size();
    return out.substr(from, out.find_first_of(",\n", from) - from);
  }

  ScratchFolder folder_;
};

TEST_F(LipBatch, WritesTheBoltTableTheMatrixAndTheNewBody) {
  const ProcessResult run =
      Run({"--lip", "lip.toml", "--set-lip", "--csv", "bolts.csv", "--interaction-csv", "matrix.csv",
           "--write-die-body", "set.toml", "-o", "r.txt", "--profile-csv", "bolts.profile.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> bolts = Lines("bolts.csv");
  ASSERT_GE(bolts.size(), 27u);
  EXPECT_EQ(bolts[0], "bolt,x_cm,move_um,at_limit");
  EXPECT_EQ(bolts[1].rfind("1,1.27,", 0), 0u) << bolts[1];
  EXPECT_EQ(bolts[26].rfind("26,64.7", 0), 0u) << bolts[26];
  const std::vector<std::string> matrix = Lines("matrix.csv");
  ASSERT_GE(matrix.size(), 101u);
  EXPECT_EQ(matrix[0].rfind("interval,x_cm,bolt_1,bolt_2,", 0), 0u);
  EXPECT_NE(matrix[0].find(",bolt_26"), std::string::npos);
  EXPECT_EQ(matrix[100].rfind("100,65.34", 0), 0u) << matrix[100];
  const std::vector<std::string> profile = Lines("bolts.profile.csv");
  ASSERT_GE(profile.size(), 101u);
  EXPECT_EQ(profile[0], "interval,x_cm,Q_DIFF2_before_pct,Q_DIFF2_after_pct");
  EXPECT_EQ(profile[1].rfind("1,0.33", 0), 0u) << profile[1];
  EXPECT_EQ(Lines("r.txt").size(), 236u + 5u);  // the report and its five die-body lines

  // The body of the new profile is the die with the settings: with the same
  // lip at rest on it, the die before is the first run's die after.
  const std::string after = Figure(run.out, "Predicted U:", "after ");
  const ProcessResult again = Run({"--die-body", "set.toml", "--lip", "lip.toml", "--set-lip"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Figure(again.out, "Predicted U:", "before "), after) << run.out << again.out;
  EXPECT_NE(after, "");
}

// The plot: the exit flow before and after above the bolt moves as bars.
TEST_F(LipBatch, PlotsTheExitFlowAndTheBoltMoves) {
#ifdef TARNIVEL_BATCH_NO_PLOT
  GTEST_SKIP() << "this build cannot draw plots";
#endif
  const ProcessResult run = Run({"--lip", "lip.toml", "--set-lip", "--plot", "lip.svg"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = ReadFile(folder_ / "lip.svg");
  for (const char* text : {"Exit flow", "before", "after", "Bolt moves"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
}

TEST_F(LipBatch, RefusesBadInputBeforeAnyOutput) {
  WriteFile(folder_ / "scan.csv", "x_cm,thickness_um\n0,50\n10,5O\n20,50\n");
  WriteFile(folder_ / "outside.csv", "x_cm,thickness_um\n0,50\n10,51\n70,50\n");
  WriteFile(folder_ / "ripple.toml", std::string(kLip) + "ripple = 1\n");
  WriteFile(folder_ / "body.toml", "[machined]\nslot2_gap = { x_cm = [0.0, 66.0], gap_cm = [0.0395, 0.0401] }\n");
  WriteFile(folder_ / "far.toml", R"(bolt_x_cm = [10.0, 70.0]
travel_um = { min = -60.0, max = 60.0 }
influence = "beam"
influence_length_cm = 2.0
)");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::vector<Case> cases{
      {{"--lip", "ripple.toml"}, 2, "--lip: ripple.toml: key 'ripple': unknown key\n"},
      {{"--lip", "far.toml"},
       2,
       "--lip: far.toml: key 'bolt_x_cm': bolt 2 at 70 cm lies beyond the die width W = 66 cm\n"},
      {{"--lip", "lip.toml", "--measured", "scan.csv"},
       2,
       "--measured: scan.csv: line 3: '5O' in column thickness_um is not a finite number\n"},
      {{"--lip", "lip.toml", "--measured", "outside.csv"},
       2,
       "--measured: outside.csv: line 4: x_cm = 70 lies outside the die (0 to W = 66 cm)\n"},
      {{"--lip", "lip.toml", "--smoothing", "-1"},
       1,
       "tarnivel-batch: --smoothing: MU must be a number not below 0, got '-1'\nTry 'tarnivel-batch --help' for more "
       "information.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    for (const char* out : {"--set-lip", "--csv", "bolts.csv", "--write-die-body", "set.toml", "-o", "r.txt"}) {
      args.push_back(out);
    }
    const ProcessResult run = Run(args);
    EXPECT_EQ(run.status, c.status) << c.args[1];
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    for (const char* out : {"bolts.csv", "set.toml", "r.txt"}) EXPECT_FALSE(fs::exists(folder_ / out)) << out;
  }
}

}  // namespace
}  // namespace tarnivel::test
