// The batch front end's studies in process, with its streams captured: the
// fixed texts checked first, both thread counts, a stop, plots refused by a
// build without them, the progress line.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "BatchProcess.h"
#include "cli/BatchRun.h"
#include "report/MaterialFile.h"

namespace tarnivel::batch {
namespace {

// ------------------------------------------------ the front end in process

struct Captured {
  int status;
  std::string out;
  std::string err;
};

Captured Batch(const std::vector<std::string>& args, const std::atomic<bool>* stop = nullptr) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  EXPECT_TRUE(parsed.ok()) << parsed.error;
  std::ostringstream out, err;
  BatchIo io{out, err, false, stop, {}, 2, {}, {}, {}};
  const int status = RunBatch(parsed.options, io);
  return {status, out.str(), err.str()};
}

TEST(BatchRun, StudyChecksTheFixedTextsBeforeAnyCase) {
  const Captured run = Batch({"--sweep", "Qin=1:2:3", "--set", "Rho=1.2.3"});
  EXPECT_EQ(run.status, kExitNotANumber);
  EXPECT_EQ(run.err, "'1.2.3' is not a valid floating point value\n  in parameter Rho\n");
  EXPECT_TRUE(run.out.empty());
  // The swept parameter's own base text does not matter.
  EXPECT_EQ(Batch({"--sweep", "Qin=1:2:2", "--set", "Rho=1.2"}).status, kExitOk);
}

TEST(BatchRun, StudyWithBothThreadCountsAndAStopBeforeTheStart) {
  const Captured one = Batch({"--sweep", "Qin=-20:300:9", "--sweep", "H1=0.04:0.14:3", "-j", "1"});
  const Captured two = Batch({"--sweep", "Qin=-20:300:9", "--sweep", "H1=0.04:0.14:3", "-j", "2"});
  EXPECT_EQ(one.status, kExitOk);
  EXPECT_EQ(one.out, two.out);
  EXPECT_EQ(test::SplitLines(one.out).size(), 28u);
  EXPECT_TRUE(one.err.empty());

  std::atomic<bool> stop{true};
  const Captured stopped = Batch({"--sweep", "Qin=1:2:3"}, &stop);
  EXPECT_EQ(stopped.status, kExitInterrupted);
  EXPECT_EQ(test::SplitLines(stopped.out).size(), 1u);  // the header
  EXPECT_EQ(stopped.err, "Interrupted: 0 of 3 cases written.\n");

  // A CSV file still gets its header and the rows done, under its own name.
  test::ScratchFolder folder;
  const std::string csv = (folder / "s.csv").string();
  EXPECT_EQ(Batch({"--sweep", "Qin=1:2:3", "--csv", csv}, &stop).status, kExitInterrupted);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"s.csv"});
  EXPECT_EQ(test::ReadFile(csv), test::SplitLines(stopped.out).front() + "\n");
}

// A window stopped before all its points are solved says so and writes no
// file: the CSV and points file named keep what they held.
TEST(BatchRun, InterruptedWindowWritesNothing) {
  test::ScratchFolder folder;
  const std::string window = (folder / "w.csv").string();
  const std::string csv = (folder / "out.csv").string();
  const std::string points = (folder / "points.csv").string();
  test::WriteFile(window, "Qin\n15\n60\n");
  test::WriteFile(csv, "keep me\n");
  test::WriteFile(points, "keep me too\n");
  std::atomic<bool> stop{true};
  const Captured run = Batch({"--window", window, "--csv", csv, "--points-csv", points}, &stop);
  EXPECT_EQ(run.status, kExitInterrupted);
  EXPECT_EQ(run.err, "Interrupted: not every point was solved; nothing is written.\n");
  EXPECT_EQ(run.out.find("CSV:"), std::string::npos) << run.out;
  EXPECT_EQ(test::ReadFile(csv), "keep me\n");
  EXPECT_EQ(test::ReadFile(points), "keep me too\n");
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"out.csv", "points.csv", "w.csv"}));
}

TEST(BatchRun, PlotRequestedFromABuildWithoutPlotsIsRefused) {
  test::ScratchFolder folder;
  const std::string plot = (folder / "p.png").string();
  const Captured run = Batch({"--plot", plot, "-o", (folder / "r.txt").string()});
  EXPECT_EQ(run.status, kExitUsage);
  EXPECT_TRUE(folder.Entries().empty());
}

// A map over a parameter and the melt temperature names both its axes.
TEST(BatchRun, TemperatureMapNamesItsAxes) {
  test::ScratchFolder folder;
  test::WriteFile(folder / "resin.toml",
                  "name = \"r\"\nlaw = \"cross\"\neta0 = 2400.0\nlambda = 0.35\nn = 0.32\n[temperature]\n"
                  "shift = \"arrhenius\"\nreference_C = 210.0\nactivation_energy_J_per_mol = 45000.0\n");
  const ParsedCommandLine parsed = ParseCommandLine(
      {"--material", (folder / "resin.toml").string(), "--sweep", "Qin=20:30:2", "--sweep", "temperature=200:220:2",
       "--plot", (folder / "map.png").string(), "--csv", (folder / "map.csv").string()});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  std::ostringstream out, err;
  StudyMap drawn;
  const MapWriter map = [&drawn](const StudyMap& m, PlotFormat, std::string& bytes, std::string&) {
    drawn = m;
    bytes = "map";
    return true;
  };
  BatchIo io{out, err, false, nullptr, {}, 2, map, {}, {}};
  ASSERT_EQ(RunBatch(parsed.options, io), kExitOk) << err.str();
  EXPECT_EQ(drawn.xName, "Qin");
  EXPECT_EQ(drawn.yName, "temperature (C)");
  EXPECT_EQ(drawn.y, (std::vector<double>{200, 220}));
}

TEST(BatchRun, ProgressLineCountsCases) {
  EXPECT_EQ(ProgressLine(0, 8), "\r[..............................]   0%  0/8 cases");
  EXPECT_EQ(ProgressLine(4, 8), "\r[###############...............]  50%  4/8 cases");
  EXPECT_EQ(ProgressLine(8, 8), "\r[##############################] 100%  8/8 cases");
}

// ------------------------------------------------ material files read once

// A run reads each material file it names once, before any case, and its
// cases carry the material: a sweep, a list and a window of many cases of
// the same files open each file once.
TEST(BatchRun, EachMaterialFileIsReadOnceARun) {
  test::ScratchFolder folder;
  test::WriteFile(folder / "a.toml",
                  "name = \"a\"\nlaw = \"cross\"\neta0 = 2400.0\nlambda = 0.35\nn = 0.32\n"
                  "[temperature]\nshift = \"arrhenius\"\nreference_C = 210.0\nactivation_energy_J_per_mol = 45000.0\n"
                  "[fit]\nshear_rate_min_1_s = 0.1\nshear_rate_max_1_s = 1000.0\n");
  test::WriteFile(folder / "b.toml", "name = \"b\"\nlaw = \"power-law\"\nK = 8000.0\nn = 0.4\neta_max = 3000.0\n");
  test::WriteFile(folder / "cases.csv", "material,Qin\na.toml,20\nb.toml,30\na.toml,40\nb.toml,25\na.toml,35\n");
  test::WriteFile(folder / "window.csv",
                  "label,material,temperature,Qin\nx,a.toml,190,20\ny,a.toml,215,33\nz,b.toml,240,60\n");
  const std::string a = (folder / "a.toml").string();
  const std::string report = (folder / "r.txt").string();
  const std::string csv = (folder / "out.csv").string();
  struct Run {
    std::vector<std::string> args;
    std::size_t reads;  // the distinct files the run names
  };
  const std::vector<Run> runs = {
      {{"--material", a, "--temperature", "230", "-o", report}, 1},  // the case and its fitted range's warning
      {{"--material", a, "--sweep", "temperature=190:240:11", "--csv", csv}, 1},
      {{"--material", a, "--sweep", "Qin=10:60:6", "--mode", "precise", "--csv", csv}, 1},
      {{"--material", a, "--sensitivity", "--csv", csv}, 1},
      {{"--cases", (folder / "cases.csv").string(), "--csv", csv}, 2},  // rows' temperatures from their files too
      {{"--window", (folder / "window.csv").string(), "--csv", csv}, 2},
  };
  for (const Run& run : runs) {
    const std::size_t before = MaterialFileReads();
    const Captured done = Batch(run.args);
    EXPECT_EQ(done.status, kExitOk) << run.args[1] << ": " << done.err;
    EXPECT_EQ(MaterialFileReads() - before, run.reads) << run.args[0] << " " << run.args[1];
  }
}

}  // namespace
}  // namespace tarnivel::batch
