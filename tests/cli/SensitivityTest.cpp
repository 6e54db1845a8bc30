// tarnivel-batch --sensitivity and --tolerance, run as a user runs them.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "BatchProcess.h"

namespace tarnivel {
namespace {

using namespace tarnivel::test;

// Runs the batch program in a scratch folder and judges it by its exit status, its printed text
// and its CSV files. A table of bad command lines feeds one parameterised test, while the other
// tests cover the derivative table, the tolerance study and the spread that comes from a fitted
// material's covariance. Several of them run one study in two ways and compare the files and
// figures as text, after cutting away the parts that rightly differ, such as times and file names.
class BadSensitivityCommandLine : public ::testing::TestWithParam<BadInput> {};

// Status 1, a message, nothing computed and not one file created, not even
// the CSV asked for.
TEST_P(BadSensitivityCommandLine, IsRefusedBeforeAnyWork) {
  ScratchFolder folder;
  std::vector<std::string> args = GetParam().args;
  // Asking for a CSV gives the program a file to create, so the empty folder checked below shows
  // that it stopped before opening its outputs.
  args.insert(args.end(), {"--csv", "out.csv"});
  const ProcessResult run = RunBatchProcess(folder.path(), args);
  EXPECT_EQ(run.status, 1);
  // A part of the message is enough, so a row of the table can give just the words that matter,
  // such as "got 'small'".
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_TRUE(folder.Entries().empty());
}

// Rows that test the value of --samples, --seed or --distribution also carry a valid --tolerance.
// Without it they could be refused for the missing tolerance, which is what SamplesAlone checks.
// The first text of a row becomes part of the test's name, so it must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Batch, BadSensitivityCommandLine,
    ::testing::Values(
        BadInput{"UnknownName", {"--tolerance", "Gap=0.001"}, "--tolerance: unknown parameter name 'Gap'"},
        BadInput{"NegativeDelta", {"--tolerance", "H1=-0.001"}, "--tolerance H1: DELTA must be a number of at least 0"},
        BadInput{"DeltaNotANumber", {"--tolerance", "H1=small"}, "got 'small'"},
        BadInput{"NoDelta", {"--tolerance", "H1"}, "--tolerance expects NAME=DELTA"},
        BadInput{"SameNameTwice",
                 {"--tolerance", "H1=0.001", "--tolerance", "H1=0.002"},
                 "H1 is given more than once by --tolerance"},
        BadInput{"SamplesZero", {"--tolerance", "H1=0.001", "--samples", "0"}, "--samples: N must be a whole number"},
        BadInput{"SeedNegative", {"--tolerance", "H1=0.001", "--seed", "1.5"}, "--seed: S must be a whole number"},
        BadInput{"UnknownDistribution",
                 {"--tolerance", "H1=0.001", "--distribution", "gauss"},
                 "--distribution must be uniform or normal, got 'gauss'"},
        BadInput{"SamplesAlone", {"--samples", "10"}, "--samples needs at least one --tolerance"},
        BadInput{"MinUniformityAlone", {"--min-uniformity", "0.99"}, "--min-uniformity needs at least one --tolerance"},
        BadInput{"ToleranceWithSweep",
                 {"--tolerance", "H1=0.001", "--sweep", "Qin=1:2:3"},
                 "--tolerance and --sweep do not go together"},
        BadInput{"ToleranceWithReport", {"--tolerance", "H1=0.001", "-o", "r.txt"}, "do not go together"},
        BadInput{"SensitivityInShootingMode",
                 {"--sensitivity", "--mode", "shooting"},
                 "--sensitivity needs the precise mode"},
        BadInput{"SensitivityAndTolerance",
                 {"--sensitivity", "--tolerance", "H1=0.001"},
                 "--sensitivity and --tolerance: give one of them"},
        BadInput{"SensitivityWithOptimise",
                 {"--sensitivity", "--optimise", "Qin=1:50"},
                 "--sensitivity and --optimise do not go together"},
        BadInput{"SensitivityWithJobs", {"--sensitivity", "-j", "2"}, "--sensitivity solves one die"}),
    [](const auto& info) { return info.param.name; });

// Splits at every comma and knows no quoting, so it suits only rows without quoted commas. An
// empty field in the middle is kept, but one after a final comma is lost: "a,,b" gives three
// fields and "a,b," gives two.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

// The table has its six columns, a row for each of the 21 parameters, and is
// sorted by the size of the effect on U.
TEST(SensitivityRun, WritesTheTableSortedByEffect) {
  ScratchFolder folder;
  const ProcessResult run = RunBatchProcess(folder.path(), {"--sensitivity", "--csv", "s.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = SplitLines(ReadFile(folder.path() / "s.csv"));
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], "parameter,value,dU_dparameter,dP1_dparameter_Pa,elasticity_U,elasticity_P1");
  // Infinity lets the first row pass whatever its size. Later rows may equal the one before, so
  // ties are allowed.
  double previous = INFINITY;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = CsvFields(lines[i]);
    ASSERT_EQ(f.size(), 6u) << lines[i];
    // The size ranks the rows, so a strong negative effect stands as high as a positive one. The
    // elasticity is also recomputed below as value / U * dU/dparameter: a value of 2 with a
    // derivative of 0.001 gives 2 / 0.9975080436 * 0.001, about 0.002005. The allowed error is
    // relative to the elasticity, so small effects are checked as strictly as large ones.
    const double elasticity = std::abs(std::stod(f[4]));
    EXPECT_LE(elasticity, previous) << lines[i];
    previous = elasticity;
    // The precise mode's U of the default die.
    EXPECT_NEAR(std::stod(f[4]), std::stod(f[1]) / 0.9975080436 * std::stod(f[2]), 1e-9 * elasticity) << lines[i];
    // The spaces around the name make it match as a whole word, so a longer name that begins with
    // the same letters does not count.
    EXPECT_NE(run.out.find("  " + f[0] + " "), std::string::npos) << f[0];
  }
  EXPECT_NE(run.out.find("U = 0.9975080436"), std::string::npos) << run.out;
}

// The same seed gives the same dies, rows and figures on one thread and on
// two; only the line with the time differs.
TEST(ToleranceRun, IsReproducibleWhateverTheThreads) {
  ScratchFolder folder;
  // The limit of 0.9975 lies just under the nominal die's U of 0.9975080.
  const std::vector<std::string> study{"--tolerance", "H1=0.001", "--tolerance", "H2=0.001",         "--samples",
                                       "50",          "--seed",   "42",          "--min-uniformity", "0.9975"};
  auto withJobs = [&](const char* jobs, const char* csv) {
    std::vector<std::string> args = study;
    args.insert(args.end(), {"-j", jobs, "--csv", csv});
    return RunBatchProcess(folder.path(), args);
  };
  const ProcessResult one = withJobs("1", "one.csv");
  const ProcessResult two = withJobs("2", "two.csv");
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(two.status, 0) << two.err;
  // Equal files mean that neither the drawn values nor the order of the rows may depend on which
  // thread finishes first.
  EXPECT_EQ(ReadFile(folder.path() / "one.csv"), ReadFile(folder.path() / "two.csv"));
  // Keeps the text before the time. What follows is dropped too, and if the words are absent the
  // whole output is compared.
  const auto figures = [](const std::string& out) { return out.substr(0, out.find("Solved in")); };
  EXPECT_EQ(figures(one.out), figures(two.out));
  EXPECT_NE(one.out.find("uniformity U, 5th percentile"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("share with U below 0.9975"), std::string::npos) << one.out;
  const std::vector<std::string> rows = SplitLines(ReadFile(folder.path() / "one.csv"));
  // A header and one row for each of the 50 samples.
  ASSERT_EQ(rows.size(), 51u);
  EXPECT_EQ(rows[0].rfind("case,H1,H2,outcome,", 0), 0u) << rows[0];
}

// With a window the study is that of its worst point: the same dies, rows
// and figures as the study of that point's die given by --set.
TEST(ToleranceRun, OverAWindowStudiesItsWorstPoint) {
  ScratchFolder folder;
  // The worst point stands in the middle row, so a program that simply took the first or the last
  // point would fail.
  WriteFile(folder.path() / "w.csv", "Qin,PowerN,label\n15,0.5,low\n60,0.4,high\n33,0.5,mid\n");
  // No seed is given, so the two runs can agree only if the default seed is the same from run to
  // run.
  const std::vector<std::string> study{"--tolerance", "H1=0.001", "--tolerance", "Lend1=0.01", "--samples", "30"};
  std::vector<std::string> overWindow = study;
  overWindow.insert(overWindow.end(), {"--window", "w.csv", "--csv", "window.csv"});
  std::vector<std::string> atPoint = study;
  atPoint.insert(atPoint.end(), {"--set", "Qin=60", "--set", "PowerN=0.4", "--csv", "point.csv"});
  const ProcessResult window = RunBatchProcess(folder.path(), overWindow);
  const ProcessResult point = RunBatchProcess(folder.path(), atPoint);
  ASSERT_EQ(window.status, 0) << window.err;
  ASSERT_EQ(point.status, 0) << point.err;
  EXPECT_EQ(window.out.rfind("Over the window's worst point, high (U = ", 0), 0u) << window.out;
  // The files match to the byte, header included, so the window run may not add columns for the
  // point it chose.
  EXPECT_EQ(ReadFile(folder.path() / "window.csv"), ReadFile(folder.path() / "point.csv"));
  const auto figures = [](const std::string& out) {
    // Skips the opening lines, where the window run names its worst point. If the heading were
    // missing, substr would throw and the test would fail instead of comparing empty texts.
    const std::size_t from = out.find("Tolerance study");
    return out.substr(from, out.find("Solved in") - from);
  };
  EXPECT_EQ(figures(window.out), figures(point.out));
}

// A nominal die that does not solve ends the run with its own status and
// message, and leaves no CSV.
TEST(ToleranceRun, StopsOnANominalDieThatFails) {
  ScratchFolder folder;
  // A flow of 0 is accepted on the command line and fails only in the solve, hence a status other
  // than the 1 of a refused command line.
  const ProcessResult run =
      RunBatchProcess(folder.path(), {"--tolerance", "H1=0.001", "--set", "Qin=0", "--csv", "mc.csv"});
  EXPECT_EQ(run.status, 7);
  EXPECT_NE(run.err.find("Floating point division by zero"), std::string::npos) << run.err;
  EXPECT_TRUE(folder.Entries().empty());
  // Text that is not a number gives status 3 when it comes through --set, whereas --tolerance
  // H1=small is refused with status 1.
  const ProcessResult text = RunBatchProcess(folder.path(), {"--sensitivity", "--set", "W=wide"});
  EXPECT_EQ(text.status, 3);
  EXPECT_NE(text.err.find("in parameter W"), std::string::npos) << text.err;
}

// A fitted Cross melt with its [fit] table's covariance (eta0, lambda, n).
constexpr const char* kFittedCross =
    "name = \"c\"\nlaw = \"cross\"\neta0 = 2400.0\nlambda = 0.35\nn = 0.32\n[fit]\nshear_rate_min_1_s = 0.1\n"
    "shear_rate_max_1_s = 1000.0\nparameters = [\"eta0\", \"lambda\", \"n\"]\n"
    "covariance = [[400.0, 0.18, 0.04], [0.18, 0.0001, 0.00002], [0.04, 0.00002, 0.00001]]\n"
    "correlation = [[1.0, 0.9, 0.632], [0.9, 1.0, 0.632], [0.632, 0.632, 1.0]]\n";

// The linear figures, then the Monte Carlo's: the same dies, rows and figures
// on one thread and on two, a row per drawn law with its keys' columns.
TEST(MaterialUncertaintyRun, PrintsTheResinsSpreadAndIsReproducibleWhateverTheThreads) {
  ScratchFolder folder;
  // The two matrices of this material agree: the standard deviations of eta0 and lambda are 20 and
  // 0.01, so their covariance of 0.18 is a correlation of 0.18 / (20 * 0.01) = 0.9. Anyone
  // changing one matrix should change the other to match.
  WriteFile(folder.path() / "c.toml", kFittedCross);
  const ProcessResult linear = RunBatchProcess(folder.path(), {"--material", "c.toml", "--material-uncertainty"});
  ASSERT_EQ(linear.status, 0) << linear.err;
  EXPECT_NE(linear.out.find("the covariance of eta0, lambda, n\n"), std::string::npos) << linear.out;
  EXPECT_NE(linear.out.find("  U = 0.99"), std::string::npos) << linear.out;
  // Without --samples only the linear figures are printed.
  EXPECT_EQ(linear.out.find("Monte Carlo"), std::string::npos) << linear.out;
  auto withJobs = [&](const char* jobs, const char* csv) {
    return RunBatchProcess(folder.path(), {"--material", "c.toml", "--material-uncertainty", "--samples", "12",
                                           "--seed", "5", "-j", jobs, "--csv", csv});
  };
  const ProcessResult one = withJobs("1", "one.csv");
  const ProcessResult two = withJobs("2", "two.csv");
  ASSERT_EQ(one.status, 0) << one.err;
  // Swapping the end of the second output for the first run's CSV line makes the texts comparable.
  // It also requires that line to be the last one printed.
  EXPECT_EQ(one.out, two.out.substr(0, two.out.find("CSV: ")) + "CSV: one.csv\n");
  EXPECT_EQ(ReadFile(folder.path() / "one.csv"), ReadFile(folder.path() / "two.csv"));
  // The Monte Carlo run must begin with the same linear figures. The comparison stops at the first
  // warning, or takes in the whole linear output if there is none.
  EXPECT_EQ(one.out.rfind(linear.out.substr(0, linear.out.find("Warning")), 0), 0u) << one.out;
  // Drawing eta0 and lambda as logarithms keeps them above 0 whatever the draw, while n is drawn
  // directly.
  EXPECT_NE(one.out.find("12 laws drawn from the fit's distribution (normal in ln eta0, ln lambda, n), seed 5"),
            std::string::npos)
      << one.out;
  const std::vector<std::string> rows = SplitLines(ReadFile(folder.path() / "one.csv"));
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[0].rfind("case,eta0,lambda,n,material,temperature_C,outcome,", 0), 0u) << rows[0];

  // The same law without its [fit] table, so the missing covariance is the only difference from
  // the material that worked.
  WriteFile(folder.path() / "bare.toml", "name = \"c\"\nlaw = \"cross\"\neta0 = 2400.0\nlambda = 0.35\nn = 0.32\n");
  const ProcessResult bare = RunBatchProcess(folder.path(), {"--material", "bare.toml", "--material-uncertainty"});
  EXPECT_EQ(bare.status, 1);
  // The whole error output is compared, so nothing else may be printed beside this message.
  EXPECT_EQ(bare.err,
            "--material-uncertainty: bare.toml: the material has no covariance of its fitted parameters (the [fit] "
            "table's parameters and covariance, which tarnivel-fit writes)\n");
}

}  // namespace
}  // namespace tarnivel
