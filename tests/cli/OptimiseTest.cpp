// tarnivel-batch --optimise on the real solver, run as a user runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "BatchProcess.h"
#include "solver/NumberText.h"

namespace tarnivel {
namespace {

using namespace tarnivel::test;

const std::vector<std::string> kTwoParameters{"--optimise", "TaperGamma=-0.5:1.5", "--optimise", "Lend1=1:3"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The start and optimum columns of a summary row ("  Lend1   2.5   2.824643").
std::pair<std::string, std::string> Columns(const std::string& out, const std::string& label) {
  for (const std::string& line : SplitLines(out)) {
    if (line.rfind("  " + label + " ", 0) != 0) continue;
    std::istringstream fields(line.substr(label.size() + 2));
    std::string start, optimum;
    fields >> start >> optimum;
    return {start, optimum};
  }
  ADD_FAILURE() << "no row " << label << " in\n" << out;
  return {};
}

double Optimum(const std::string& out, const std::string& label) { return std::stod(Columns(out, label).second); }

class BadOptimiseCommandLine : public ::testing::TestWithParam<BadInput> {};

// Status 1 and not one file created, not even the outputs asked for.
TEST_P(BadOptimiseCommandLine, IsRefusedBeforeAnyWork) {
  ScratchFolder folder;
  const ProcessResult run =
      RunBatchProcess(folder.path(), With(GetParam().args, {"-o", "r.txt", "--write-data", "d.txt"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_TRUE(folder.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BadOptimiseCommandLine,
    ::testing::Values(
        BadInput{"FallingBounds", {"--optimise", "TaperGamma=1:0"}, "TaperGamma: the bounds 1:0 are not a range"},
        BadInput{"EmptyRange", {"--optimise", "TaperGamma=0.1:0.1"}, "are not a range"},
        BadInput{"WithCount", {"--optimise", "TaperGamma=0:1:5"}, "--optimise expects NAME=FROM:TO"},
        BadInput{"BoundNotANumber", {"--optimise", "TaperGamma=0:x"}, "TO 'x' is not a number"},
        BadInput{"UnknownName", {"--optimise", "Taper=0:1"}, "unknown parameter name 'Taper'"},
        BadInput{"SameNameTwice",
                 {"--optimise", "Qin=1:50", "--optimise", "Qin=2:40"},
                 "Qin is given more than once by --optimise"},
        BadInput{"WithSweep",
                 {"--optimise", "Qin=1:50", "--sweep", "W=60:70:3"},
                 "--optimise and --sweep do not go together"},
        BadInput{"WithCases",
                 {"--cases", "cases.csv", "--optimise", "Qin=1:50"},
                 "--optimise and --cases do not go together"},
        BadInput{
            "WithShard", {"--optimise", "Qin=1:50", "--shard", "1/2"}, "--optimise and --shard do not go together"},
        BadInput{"UnknownObjective",
                 {"--optimise", "Qin=1:50", "--objective", "best"},
                 "--objective must be uniformity or max-deviation, got 'best'"},
        BadInput{"PressureNotPositive", {"--optimise", "Qin=1:50", "--max-pressure", "0"}, "above 0"},
        BadInput{"TooFewEvaluations", {"--optimise", "Qin=1:50", "--max-evaluations", "5"}, "from 20 to"},
        BadInput{"ObjectiveAlone", {"--objective", "uniformity"}, "--objective needs at least one --optimise"},
        BadInput{"StartBelowBounds",
                 {"--optimise", "TaperGamma=0.5:1"},
                 "TaperGamma: the starting value 0.1 is outside 0.5:1"},
        BadInput{"StartFromSetAboveBounds",
                 {"--set", "Lend1=3.5", "--optimise", "Lend1=1:3"},
                 "the starting value 3.5 is outside 1:3"}),
    [](const auto& info) { return info.param.name; });

// The printed texts are the optimum: its data file, and --set with the
// printed texts, give the very report the optimiser wrote, in the mode it ran
// (precise, by default).
TEST(BatchOptimise, PrintedTextsDataFileAndReportAgree) {
  ScratchFolder folder;
  const ProcessResult run =
      RunBatchProcess(folder.path(), With(kTwoParameters, {"--max-evaluations", "150", "-o", "best.txt", "--write-data",
                                                           "best.dat", "--csv", "e.csv"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string taper = Columns(run.out, "TaperGamma").second;
  const std::string lend = Columns(run.out, "Lend1").second;
  const std::string report = ReadFile(folder / "best.txt");
  ASSERT_EQ(SplitLines(report, "\r\n").size(), 236u);

  const std::vector<std::string> data = SplitLines(ReadFile(folder / "best.dat"), "\r\n");
  ASSERT_EQ(data.size(), 21u);
  EXPECT_EQ(data[1].substr(data[1].rfind(' ') + 1), taper);
  EXPECT_EQ(data[4].substr(data[4].rfind(' ') + 1), lend);

  ASSERT_EQ(RunBatchProcess(folder.path(), {"best.dat", "--mode", "precise", "-o", "from-data.txt"}).status, 0);
  EXPECT_EQ(ReadFile(folder / "from-data.txt"), report);
  ASSERT_EQ(RunBatchProcess(folder.path(), {"--set", "TaperGamma=" + taper, "--set", "Lend1=" + lend, "--mode",
                                            "precise", "-o", "set.txt"})
                .status,
            0);
  EXPECT_EQ(ReadFile(folder / "set.txt"), report);

  // Every die tried is a row; the optimum is among them with its figures.
  const std::vector<std::string> rows = SplitLines(ReadFile(folder / "e.csv"));
  EXPECT_EQ(rows.front(),
            "case,TaperGamma,Lend1,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,"
            "precise_start,newton_steps,error_growth,step_x_stiffness,message,stage,objective,feasible");
  EXPECT_LE(rows.size() - 1, 150u);
  EXPECT_NE(rows[1].find(",0.1,2.5,converged,"), std::string::npos);  // the start, as given
  const std::string printedU = Columns(run.out, "uniformity U").second;
  bool found = false;
  for (const std::string& row : rows) {
    found = found || (row.find("," + taper + "," + lend + ",converged,") != std::string::npos &&
                      std::fabs(std::stod(SplitLines(row, ",").at(6)) - std::stod(printedU)) < 1e-10);
  }
  EXPECT_TRUE(found) << "no row of the optimum " << taper << ", " << lend;
  EXPECT_LT(1 - std::stod(printedU), 1e-5);  // the start has 2.5e-3
}

TEST(BatchOptimise, PressureLimitBindsAndIsKept) {
  ScratchFolder folder;
  const ProcessResult run =
      RunBatchProcess(folder.path(), With(kTwoParameters, {"--max-pressure", "0.135", "--max-evaluations", "200"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const double pressure = Optimum(run.out, "entrance pressure (MPa)");
  EXPECT_LE(pressure, 0.135);
  EXPECT_GT(pressure, 0.1349);
  EXPECT_NE(run.out.find("The pressure limit binds"), std::string::npos) << run.out;
  EXPECT_GT(Optimum(run.out, "uniformity U"), std::stod(Columns(run.out, "uniformity U").first));
}

// Each objective's CSV column is its own measure, and each objective's
// optimum is at least as good on its own measure as the other objective's
// optimum (the max-deviation search once stalled on a kink at 0.0038 %, where
// the most uniform die has 0.00007 %).
TEST(BatchOptimise, EachObjectiveWinsOnItsOwnMeasure) {
  ScratchFolder folder;
  std::map<std::string, std::pair<double, double>> optimum;  // objective -> (1 - U, max |Q_DIFF2|)
  for (const std::string objective : {"uniformity", "max-deviation"}) {
    const ProcessResult run =
        RunBatchProcess(folder.path(), With(kTwoParameters, {"--objective", objective, "--csv", "e.csv"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const bool uniformity = objective == "uniformity";
    EXPECT_NE(run.out.find(uniformity ? "maximise the uniformity U" : "minimise the largest |Q_DIFF2|"),
              std::string::npos);
    const std::string row = SplitLines(ReadFile(folder / "e.csv")).at(1);  // the start
    const std::vector<std::string> f = SplitLines(row, ",");
    const double expected = uniformity ? 1 - std::stod(f.at(6)) : std::max(-std::stod(f.at(7)), std::stod(f.at(8)));
    EXPECT_EQ(std::stod(f.at(15)), expected) << row;
    optimum[objective] = {std::stod(Columns(run.out, "1 - U").second), Optimum(run.out, "max |Q_DIFF2| (%)")};
  }
  EXPECT_LT(optimum["uniformity"].first, 1e-6);  // the start has 2.5e-3
  EXPECT_LE(optimum["uniformity"].first, optimum["max-deviation"].first);
  EXPECT_LT(optimum["max-deviation"].second, 1e-4);  // the start has 0.37 %
  EXPECT_LE(optimum["max-deviation"].second, optimum["uniformity"].second);
}

TEST(BatchOptimise, OptimumOnABoundIsSaid) {
  ScratchFolder folder;  // the uniformity rises with TaperGamma up to about 0.93
  const ProcessResult run =
      RunBatchProcess(folder.path(), {"--optimise", "TaperGamma=0:0.3", "--max-evaluations", "60"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Columns(run.out, "TaperGamma").second, "0.3");
  EXPECT_NE(run.out.find("TaperGamma lies on its upper bound 0.3"), std::string::npos) << run.out;
}

// The optimiser solves every die in precise mode unless --mode shooting is
// given: the start's uniformity is then the model's exact one (0.9975080,
// where the shooting iteration gives 0.9975038), the summary gives the
// optimum's diagnostics, and a start the shooting iteration gives up on
// (A2 = 0.3) is still a feasible point.
TEST(BatchOptimise, SolvesInPreciseModeUnlessShootingIsAsked) {
  ScratchFolder folder;
  const std::vector<std::string> taper{"--optimise", "TaperGamma=0:0.3", "--max-evaluations", "30"};
  const ProcessResult precise = RunBatchProcess(folder.path(), taper);
  ASSERT_EQ(precise.status, 0) << precise.err;
  EXPECT_EQ(precise.out.rfind("Optimisation in precise mode: ", 0), 0u) << precise.out;
  EXPECT_EQ(Columns(precise.out, "uniformity U").first, "0.9975080436");
  EXPECT_NE(precise.out.find("Diagnostics of the optimum: entrance-pressure error growth across the die "),
            std::string::npos)
      << precise.out;

  const ProcessResult shooting = RunBatchProcess(folder.path(), With(taper, {"--mode", "shooting", "--csv", "e.csv"}));
  ASSERT_EQ(shooting.status, 0) << shooting.err;
  EXPECT_EQ(shooting.out.rfind("Optimisation in shooting mode: ", 0), 0u) << shooting.out;
  EXPECT_EQ(Columns(shooting.out, "uniformity U").first, "0.9975037808");
  EXPECT_EQ(shooting.out.find("Diagnostics"), std::string::npos) << shooting.out;
  EXPECT_EQ(SplitLines(ReadFile(folder / "e.csv")).at(0),
            "case,TaperGamma,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,"
            "message,stage,objective,feasible");

  const ProcessResult small = RunBatchProcess(folder.path(), With({"--set", "A2=0.3"}, taper));
  ASSERT_EQ(small.status, 0) << small.err;
  EXPECT_EQ(Columns(small.out, "uniformity U").first.substr(0, 5), "0.959") << small.out;
}

// The optimum's plot overlays the start, each labelled with its uniformity.
TEST(BatchOptimise, PlotShowsTheStartBesideTheOptimum) {
#ifdef TARNIVEL_BATCH_NO_PLOT
  GTEST_SKIP() << "tarnivel-batch was built without Qt Charts";
#endif
  ScratchFolder folder;
  const ProcessResult run = RunBatchProcess(
      folder.path(), {"--optimise", "TaperGamma=0:0.3", "--max-evaluations", "30", "--plot", "best.svg"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string drawing = ReadFile(folder / "best.svg");
  EXPECT_NE(drawing.find("start (U 0.997508)"), std::string::npos);
  EXPECT_NE(drawing.find("optimum (U 0.9"), std::string::npos);
  EXPECT_EQ(drawing.find("uniformity 0."), std::string::npos);  // the title of a die drawn alone
}

// No die solves below 0.01 MPa: status 8, a message, and no optimum written.
TEST(BatchOptimise, NoFeasiblePointHasItsOwnStatus) {
  ScratchFolder folder;
  const ProcessResult run =
      RunBatchProcess(folder.path(), With(kTwoParameters, {"--max-pressure", "0.01", "--max-evaluations", "40", "-o",
                                                           "r.txt", "--write-data", "d.txt", "--csv", "e.csv"}));
  EXPECT_EQ(run.status, 8);
  EXPECT_NE(run.err.find("No feasible point"), std::string::npos) << run.err;
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"e.csv"});
  // All but the few evaluations kept for the optimum's texts were spent looking.
  const std::size_t rows = SplitLines(ReadFile(folder / "e.csv")).size() - 1;
  EXPECT_NE(run.out.find("Evaluations: " + std::to_string(rows) + " (" + std::to_string(rows) + " infeasible)"),
            std::string::npos)
      << run.out;
  EXPECT_GE(rows, 30u);
}

// One parameter: the optimum is at least as good as the best of a sweep with
// steps of 0.001 in the same mode, and lies within a step of it.
TEST(BatchOptimise, OneParameterBeatsAFineSweep) {
  ScratchFolder folder;
  ASSERT_EQ(RunBatchProcess(folder.path(), {"--sweep", "TaperGamma=0.6:1.2:601", "--mode", "precise", "--csv", "s.csv"})
                .status,
            0);
  double bestU = -1;
  double bestTaper = 0;
  for (const std::string& row : SplitLines(ReadFile(folder / "s.csv"))) {
    const std::vector<std::string> f = SplitLines(row, ",");
    if (f.at(2) != "converged") continue;
    if (std::stod(f.at(5)) > bestU) {
      bestU = std::stod(f.at(5));
      bestTaper = std::stod(f.at(1));
    }
  }
  const ProcessResult run = RunBatchProcess(folder.path(), {"--optimise", "TaperGamma=-0.5:1.5"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_GE(Optimum(run.out, "uniformity U"), bestU - 5e-11);  // the printed U carries 10 decimals
  EXPECT_NEAR(Optimum(run.out, "TaperGamma"), bestTaper, 0.001);
}

TEST(BatchOptimise, InterruptEndsWithTheBestPointSoFar) {
  ScratchFolder folder;
  BatchProcess process(folder.path(), With(kTwoParameters, {"--max-evaluations", "1000000", "--write-data", "d.txt"}));
  ASSERT_TRUE(process.started());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  process.Signal(SIGINT);
  const ProcessResult run = process.Wait();
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_NE(run.err.find("Interrupted: the best feasible point so far is shown."), std::string::npos) << run.err;
  EXPECT_GT(Optimum(run.out, "uniformity U"), 0.9975);
  EXPECT_EQ(SplitLines(ReadFile(folder / "d.txt"), "\r\n").size(), 21u);
}

}  // namespace
}  // namespace tarnivel
