// The real tarnivel-batch executable, run in a scratch folder: its reports
// against the window's calculation command, its exit statuses, its studies
// and its plots.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "BatchProcess.h"
#include "report/DataFile.h"
#include "report/Report.h"
#include "study/Calculation.h"

#ifdef TARNIVEL_BATCH_NO_PLOT
#define SKIP_WITHOUT_PLOTS() GTEST_SKIP() << "tarnivel-batch was built without Qt Charts"
constexpr bool kPlots = false;
#else
#define SKIP_WITHOUT_PLOTS() (void)0
constexpr bool kPlots = true;
#endif

namespace tarnivel {
namespace {

using namespace tarnivel::test;

// 21 lines "NAME = value" with the default texts, some of them replaced.
std::string DataFileText(const std::vector<std::pair<std::string, std::string>>& changes) {
  FieldTexts texts = FieldTexts::Defaults();
  for (const auto& [name, value] : changes) texts.parameters[FindParameter(name)] = value;
  std::string file;
  for (int k = 0; k < kParameterCount; ++k) {
    file += "   " + std::string(kParameters[k].name) + " (unit)  =  " + texts.parameters[k] + "\r\n";
  }
  return file + "comment lines after the 21st are ignored\r\n";
}

// What the window writes: its Read Data File sets the enabled fields only,
// then OK runs the calculation command on the field texts.
std::string WindowReport(const fs::path& dataFile, const fs::path& report) {
  FieldTexts texts = FieldTexts::Defaults();
  if (!dataFile.empty()) {
    const DataFileResult loaded = LoadDataFile(dataFile.string());
    EXPECT_TRUE(loaded.ok());
    for (int k = 0; k < kParameterCount; ++k) {
      if (kParameters[k].enabled) texts.parameters[k] = loaded.values[k];
    }
  }
  texts.resultFileName = report.string();
  ModelState state;
  EXPECT_TRUE(RunCalculation(state, texts).completed());
  return ReadFile(report);
}

std::string Line(const std::string& report, int number) {  // 1-based, without CR LF
  return SplitLines(report, "\r\n").at(number - 1);
}

TEST(BatchReport, DefaultTextsGiveTheWindowsReportInResultTxt) {
  ScratchFolder folder;
  const ProcessResult run = RunBatchProcess(folder.path(), {});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string batch = ReadFile(folder / "Result.txt");
  EXPECT_EQ(batch, WindowReport({}, folder / "window.txt"));

  EXPECT_EQ(SplitLines(batch, "\r\n").size(), 236u);
  EXPECT_EQ(batch.substr(batch.size() - 2), "\r\n");
  EXPECT_EQ(Line(batch, 2), "[INPUT DATA]");
  EXPECT_NE(run.out.find("Result.txt: converged after"), std::string::npos);
  EXPECT_NE(run.out.find(Line(batch, 236)), std::string::npos);  // the uniformity line, as printed
}

// --mode precise: the report keeps the report's format, the summary names
// the mode and gives the diagnostics; a die without a found solution says so
// with exit status 5 and a report of the input lines only.
TEST(BatchReport, PreciseModeWritesTheSameReportFormat) {
  ScratchFolder folder;
  const ProcessResult run = RunBatchProcess(folder.path(), {"--set", "A2=0.3", "--mode", "precise"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = ReadFile(folder / "Result.txt");
  const std::vector<std::string> lines = SplitLines(report, "\r\n");
  ASSERT_EQ(lines.size(), 236u);
  EXPECT_EQ(Line(report, 235), "   Entrance pressure (MPa)  =  0.133");
  EXPECT_EQ(Line(report, 236), "   Uniformity (-)           =  0.9597");
  const std::vector<std::string> out = SplitLines(run.out, "\n");
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[0].rfind("Result.txt: converged in precise mode from the assumed profile in ", 0), 0u) << out[0];
  EXPECT_EQ(out[1], Line(report, 235));
  EXPECT_EQ(out[2], Line(report, 236));
  EXPECT_EQ(out[3].rfind("Diagnostics: entrance-pressure error growth across the die 1", 0), 0u) << out[3];
  EXPECT_NE(out[3].find("e+11, largest step size x stiffness 0.266 (interval 100)"), std::string::npos) << out[3];

  // The same die in the default mode: the shooting iteration gives up.
  EXPECT_EQ(RunBatchProcess(folder.path(), {"--set", "A2=0.3"}).status, 6);

  const ProcessResult none = RunBatchProcess(folder.path(), {"--set", "Qin=1e6", "--mode=precise", "-o", "n.txt"});
  EXPECT_EQ(none.status, 5);
  EXPECT_EQ(none.err.rfind("No solution found: ", 0), 0u) << none.err;
  EXPECT_EQ(SplitLines(ReadFile(folder / "n.txt"), "\r\n").size(), 23u);
}

TEST(BatchReport, DataFileWithChangedParametersGivesTheWindowsReport) {
  ScratchFolder folder;
  WriteFile(folder / "die.txt",
            DataFileText({{"TaperGamma", "0.25"}, {"Lend1", "2.2"}, {"H1", "0.05"}, {"A2", "3.4"}, {"Qin", "45"}}));
  const ProcessResult run = RunBatchProcess(folder.path(), {"die.txt", "-o", "batch.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string batch = ReadFile(folder / "batch.txt");
  EXPECT_EQ(batch, WindowReport(folder / "die.txt", folder / "window.txt"));

  // Independently of the window's code: the layout and the values of the file.
  ASSERT_EQ(SplitLines(batch, "\r\n").size(), 236u);
  const std::string label = "=  ";
  EXPECT_EQ(Line(batch, 4).substr(Line(batch, 4).rfind(label) + 3), "0.2500");
  EXPECT_EQ(Line(batch, 7).substr(Line(batch, 7).rfind(label) + 3), "2.20");
  EXPECT_EQ(Line(batch, 9).substr(Line(batch, 9).rfind(label) + 3), "0.0500");
  EXPECT_EQ(Line(batch, 12).substr(Line(batch, 12).rfind(label) + 3), "3.4000");
  EXPECT_EQ(Line(batch, 23).substr(Line(batch, 23).rfind(label) + 3), "45.00");
  EXPECT_EQ(Line(batch, 235).rfind("   Entrance pressure (MPa)  =  ", 0), 0u);
  // A different case from the default one, not a copy of it.
  ScratchFolder other;
  ASSERT_EQ(RunBatchProcess(other.path(), {}).status, 0);
  EXPECT_NE(Line(batch, 235), Line(ReadFile(other / "Result.txt"), 235));
}

// The window locks six fields and leaves them out of an import; the batch
// takes them from the file like the others.
TEST(BatchReport, LockedParametersAreReadFromTheDataFile) {
  ScratchFolder folder;
  WriteFile(folder / "die.txt", DataFileText({{"Eta0", "12.0"}, {"PowerN", "0.6"}, {"Lambda2", "15.5"}}));
  const ProcessResult run = RunBatchProcess(folder.path(), {"die.txt", "--output=batch.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string batch = ReadFile(folder / "batch.txt");
  EXPECT_EQ(Line(batch, 16).substr(Line(batch, 16).rfind("=  ") + 3), "15.50");
  EXPECT_EQ(Line(batch, 18).substr(Line(batch, 18).rfind("=  ") + 3), "12");
  EXPECT_EQ(Line(batch, 20).substr(Line(batch, 20).rfind("=  ") + 3), "0.600");

  FieldTexts all = FieldTexts::Defaults();
  all.parameters[FindParameter("Eta0")] = "12.0";
  all.parameters[FindParameter("PowerN")] = "0.6";
  all.parameters[FindParameter("Lambda2")] = "15.5";
  all.resultFileName = (folder / "all.txt").string();
  ModelState state;
  ASSERT_TRUE(RunCalculation(state, all).completed());
  EXPECT_EQ(batch, ReadFile(folder / "all.txt"));
  EXPECT_NE(batch, WindowReport(folder / "die.txt", folder / "window.txt"));
}

TEST(BatchReport, SetOverridesTheDataFile) {
  ScratchFolder folder;
  WriteFile(folder / "die.txt", DataFileText({{"Qin", "45"}}));
  ASSERT_EQ(RunBatchProcess(folder.path(), {"die.txt", "--set", "Qin=50.5", "--set=TaperGamma=0.2"}).status, 0);
  FieldTexts texts = FieldTexts::Defaults();
  texts.parameters[FindParameter("Qin")] = "50.5";
  texts.parameters[FindParameter("TaperGamma")] = "0.2";
  texts.resultFileName = (folder / "window.txt").string();
  ModelState state;
  ASSERT_TRUE(RunCalculation(state, texts).completed());
  EXPECT_EQ(ReadFile(folder / "Result.txt"), ReadFile(folder / "window.txt"));
}

// ------------------------------------------------------------ exit statuses

struct StatusCase {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string message;  // expected in stderr
  int reportLines;      // lines of Result.txt afterwards; -1: no Result.txt
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class ExitStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, EachFailureHasItsOwnStatusAndMessage) {
  const StatusCase& c = GetParam();
  ScratchFolder folder;
  WriteFile(folder / "short.txt", "Ain1 = 4\r\n");
  fs::create_directory(folder / "sub");
  const ProcessResult run = RunBatchProcess(folder.path(), c.args);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  if (c.reportLines < 0) {
    EXPECT_FALSE(fs::exists(folder / "Result.txt"));
  } else {
    EXPECT_EQ(SplitLines(ReadFile(folder / "Result.txt"), "\r\n").size(), static_cast<std::size_t>(c.reportLines));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Batch, ExitStatus,
    ::testing::Values(
        StatusCase{"Converged", {"--set", "Qin=20"}, 0, "", 236},
        StatusCase{"UnknownOption", {"--frobnicate"}, 1, "unknown option '--frobnicate'", -1},
        StatusCase{"MissingDataFile",
                   {"missing.txt"},
                   2,
                   "Data file can not open! (missing.txt: No such file or directory)\n",
                   -1},
        StatusCase{"DataFileIsAFolder", {"sub"}, 2, "Data file can not open! (sub: Is a directory)\n", -1},
        StatusCase{"ShortDataFile", {"short.txt"}, 2, "/short.txt\" is not a correct data file!", -1},
        StatusCase{
            "NotANumber", {"--set", "Qin=4O"}, 3, "'4O' is not a valid floating point value\n  in parameter Qin", -1},
        StatusCase{"EmptyText", {"--set", "Rho="}, 3, "in parameter Rho", -1},
        StatusCase{"ReportFolderMissing",
                   {"-o", "nowhere/r.txt"},
                   4,
                   "File can not open! (nowhere/r.txt: No such file or directory)\n",
                   -1},
        StatusCase{"ReportIsAFolder", {"-o", "sub"}, 4, "File can not open! (sub: Is a directory)\n", -1},
        StatusCase{"ReportOnFullDisk", {"-o", "/dev/full"}, 4, "Cannot write the result file", -1},
        StatusCase{"NotConverged",
                   {"--set", "H1=0.14", "--set", "H2=0.08", "--set", "Qin=300"},
                   5,
                   "Sorry, this case does not converge.",
                   23},
        StatusCase{"Code001", {"--set", "Lin1=0"}, 6, "Sorry, this case does not converge (Code-001) !", 23},
        StatusCase{"Code002", {"--set", "L2=0"}, 6, "Sorry, this case does not converge (Code-002) !", 23},
        StatusCase{"FaultWhileSolving", {"--set", "Pe2=0"}, 7, "Floating point division by zero", 23},
        StatusCase{"FaultWhileReading", {"--set", "W=0"}, 7, "Floating point division by zero", -1}),
    [](const auto& info) { return info.param.name; });

TEST(BatchHelp, ListsEveryParameterAndEveryExitStatus) {
  ScratchFolder folder;
  const ProcessResult run = RunBatchProcess(folder.path(), {"--help"});
  EXPECT_EQ(run.status, 0);
  for (const ParameterInfo& p : kParameters) {
    EXPECT_NE(run.out.find("\n  " + std::string(p.name) + " "), std::string::npos) << p.name;
  }
  for (const char* status :
       {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  5 ", "\n  6 ", "\n  7 ", "\n  130 "}) {
    EXPECT_NE(run.out.find(status), std::string::npos) << status;
  }
  EXPECT_TRUE(folder.Entries().empty());
}

TEST(BatchHelp, VersionIsTheProjectVersion) {
  ScratchFolder folder;
  const ProcessResult run = RunBatchProcess(folder.path(), {"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string("tarnivel-batch ") + TARNIVEL_VERSION + "\n");
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_TRUE(folder.Entries().empty());
}

// ---------------------------------------------------------------- bad input

class BadCommandLine : public ::testing::TestWithParam<BadInput> {};

// Refused before anything is computed: status 1, a message, and not one file
// created, not even a temporary one.
TEST_P(BadCommandLine, IsRefusedBeforeAnyWork) {
  ScratchFolder folder;
  const ProcessResult run = RunBatchProcess(folder.path(), GetParam().args);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--help"), std::string::npos);
  EXPECT_TRUE(run.out.empty());
  EXPECT_TRUE(folder.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BadCommandLine,
    ::testing::Values(
        BadInput{"UnknownSetName", {"--set", "Flow=3"}, "unknown parameter name 'Flow'"},
        BadInput{"WrongCase", {"--sweep", "qin=1:2:3"}, "did you mean Qin?"},
        BadInput{"MissingCount", {"--sweep", "Qin=1:2", "--csv", "s.csv"}, "NAME=FROM:TO:COUNT"},
        BadInput{"CountZero", {"--sweep", "Qin=1:2:0", "--csv", "s.csv"}, "COUNT must be a whole number of at least 1"},
        BadInput{"CountNotWhole", {"--sweep", "Qin=1:2:2.5"}, "COUNT must be a whole number"},
        BadInput{"FromNotANumber", {"--sweep", "Qin=a:2:3"}, "FROM 'a' is not a number"},
        BadInput{"GridTooLarge",
                 {"--sweep", "Qin=1:2:1001", "--sweep", "W=60:70:1000"},
                 "1001 x 1000 has more than 1000000"},
        BadInput{"SameParameterTwice", {"--set", "Qin=3", "--sweep", "Qin=1:2:3"}, "Qin is given more than once"},
        BadInput{"PlotFormat", {"--plot", "p.pdf"}, "must end in .svg or .png"},
        BadInput{"PlotWithSweep", {"--sweep", "Qin=1:2:3", "--plot", "p.png"}, "belongs to a single case"},
        BadInput{"CsvWithoutSweep", {"--csv", "s.csv"}, "--csv needs at least one --sweep"},
        BadInput{"TwoDataFiles", {"a.txt", "b.txt"}, "only one DATAFILE"},
        BadInput{"JobsZero", {"--sweep", "Qin=1:2:3", "-j", "0"}, "number of threads"}),
    [](const auto& info) { return info.param.name; });

// Output paths that cannot be written stop the run before a case is solved
// or a report is touched; nothing is left half-written.
TEST(BatchOutputs, UnwritableOutputsStopBeforeAnyWork) {
  ScratchFolder folder;
  fs::create_directory(folder / "taken.png");
  std::vector<std::vector<std::string>> cases{
      {"--sweep", "Qin=10:20:3", "--csv", "nowhere/s.csv"},
      {"--sweep", "Qin=10:20:3", "--csv", "."},
  };
  if (kPlots) cases.insert(cases.end(), {{"--plot", "nowhere/p.svg"}, {"--plot", "taken.png"}});
  for (const std::vector<std::string>& args : cases) {
    const ProcessResult run = RunBatchProcess(folder.path(), args);
    EXPECT_EQ(run.status, 4) << args.back();
    EXPECT_NE(run.err.find("cannot write \"" + args.back() + "\""), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"taken.png"});
  }
}

// ------------------------------------------------------------------ studies

TEST(BatchStudy, CsvIsTheSameOnOneAndOnTwoThreads) {
  ScratchFolder folder;
  const std::vector<std::string> study{"--sweep", "Qin=-1:3:5", "--sweep", "TaperGamma=0:0.3:4"};
  auto withJobs = [&](const std::string& jobs, const std::string& csv) {
    std::vector<std::string> args = study;
    args.insert(args.end(), {"-j", jobs, "--csv", csv});
    return RunBatchProcess(folder.path(), args);
  };
  ASSERT_EQ(withJobs("1", "one.csv").status, 0);
  ASSERT_EQ(withJobs("2", "two.csv").status, 0);
  const ProcessResult toStdout = RunBatchProcess(folder.path(), study);
  ASSERT_EQ(toStdout.status, 0);

  const std::string one = ReadFile(folder / "one.csv");
  EXPECT_EQ(one, ReadFile(folder / "two.csv"));
  EXPECT_EQ(one, toStdout.out);
  const std::vector<std::string> rows = SplitLines(one);
  ASSERT_EQ(rows.size(), 21u);
  EXPECT_EQ(rows[0],
            "case,Qin,TaperGamma,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,"
            "message");
  EXPECT_EQ(rows[1].rfind("1,-1,0,fp-fault,", 0), 0u) << rows[1];
  EXPECT_EQ(rows[6].rfind("6,0,0.1,fp-fault,", 0), 0u) << rows[6];
  EXPECT_EQ(rows[20].rfind("20,3,0.3,converged,", 0), 0u) << rows[20];
  // A study writes no reports.
  EXPECT_FALSE(fs::exists(folder / "Result.txt"));
}

TEST(BatchStudy, FailingCasesAreRowsAndTheStudyGoesOn) {
  ScratchFolder folder;
  const ProcessResult run = RunBatchProcess(folder.path(), {"--sweep", "Qin=-10:10:21", "-j", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = SplitLines(run.out);
  ASSERT_EQ(rows.size(), 22u);
  EXPECT_EQ(rows[1], "1,-10,fp-fault,,,,,,Invalid floating point operation");
  EXPECT_EQ(rows[11], "11,0,fp-fault,,,,,,Floating point division by zero");
  for (int r = 12; r <= 21; ++r) {
    EXPECT_EQ(rows[r].rfind(std::to_string(r) + "," + std::to_string(r - 11) + ",converged,", 0), 0u) << rows[r];
  }
}

// Ctrl-C: the cases that are running finish, the rows that are in order are
// written, status 130.  (Standard output gets each row as soon as it is in
// order, so the test can see the study running.)
TEST(BatchStudy, InterruptWritesTheRowsDoneSoFar) {
  ScratchFolder folder;
  BatchProcess process(folder.path(), {"--sweep", "TaperGamma=0:0.5:1000000", "-j", "2"});
  ASSERT_TRUE(process.started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto lines = [&] {
    const std::string out = process.OutputSoFar();
    return std::count(out.begin(), out.end(), '\n');
  };
  while (lines() < 4 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  process.Signal(SIGINT);
  const ProcessResult run = process.Wait();
  EXPECT_EQ(run.status, 130);

  const std::vector<std::string> rows = SplitLines(run.out);
  ASSERT_GE(rows.size(), 4u);
  ASSERT_LT(rows.size(), 1000001u);
  EXPECT_EQ(run.out.back(), '\n');  // no row cut in half
  for (std::size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].rfind(std::to_string(r) + ",", 0), 0u) << rows[r];
    ASSERT_NE(rows[r].find(",converged,"), std::string::npos) << rows[r];
  }
  EXPECT_NE(run.err.find("Interrupted: " + std::to_string(rows.size() - 1) + " of 1000000 cases written."),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(folder.Entries().empty());
}

// -------------------------------------------------------------------- plots

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// Without a display and without QT_QPA_PLATFORM: the program must find its
// own way to draw.
const std::vector<std::string> kHeadless{"PATH=/usr/bin:/bin", "HOME=/nonexistent", "LANG=C.UTF-8"};

TEST(BatchPlot, PngAndSvgAreDrawnWithoutADisplay) {
  SKIP_WITHOUT_PLOTS();
  ScratchFolder folder;
  const ProcessResult png = RunBatchProcess(folder.path(), {"--plot", "case.png"}, kHeadless);
  ASSERT_EQ(png.status, 0) << png.err;
  const std::string image = ReadFile(folder / "case.png");
  ASSERT_GT(image.size(), 24u);
  EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(BigEndian32(image, 16), 1200u);  // IHDR width
  EXPECT_EQ(BigEndian32(image, 20), 1350u);  // IHDR height
  EXPECT_GT(image.size(), 20000u);           // more than a blank page

  const ProcessResult svg = RunBatchProcess(folder.path(), {"--plot", "case.SVG", "-o", "r2.txt"}, kHeadless);
  ASSERT_EQ(svg.status, 0) << svg.err;
  EXPECT_TRUE(svg.err.empty()) << svg.err;
  const std::string drawing = ReadFile(folder / "case.SVG");
  EXPECT_NE(drawing.find("<svg"), std::string::npos);
  for (const char* text : {"Q_DIFF2", "Q_DIFF1", "P1", "P2", "(MPa)", "(%)", "x (cm)", "uniformity 0.9975"}) {
    EXPECT_NE(drawing.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"Result.txt", "case.SVG", "case.png", "r2.txt"}));
}

// A die with a body gets a fourth chart, its slots' machined gaps and gaps
// under load in um, a third of the plot's height below the other three.
TEST(BatchPlot, ADieBodyAddsItsGapsBelowTheCharts) {
  SKIP_WITHOUT_PLOTS();
  ScratchFolder folder;
  WriteFile(folder / "body.toml", "[deflection]\nmodel = \"local\"\nslot2_per_P2_um_per_MPa = 60.0\n");
  const ProcessResult png =
      RunBatchProcess(folder.path(), {"--plot", "body.png", "--die-body", "body.toml", "--set", "Qin=60"}, kHeadless);
  ASSERT_EQ(png.status, 0) << png.err;
  const std::string image = ReadFile(folder / "body.png");
  ASSERT_GT(image.size(), 24u);
  EXPECT_EQ(BigEndian32(image, 16), 1200u);
  EXPECT_EQ(BigEndian32(image, 20), 1350u + 450u);
  const ProcessResult svg = RunBatchProcess(
      folder.path(), {"--plot", "body.svg", "--die-body", "body.toml", "--set", "Qin=60", "-o", "r2.txt"}, kHeadless);
  ASSERT_EQ(svg.status, 0) << svg.err;
  const std::string drawing = ReadFile(folder / "body.svg");
  for (const char* text : {"Slot gaps: machined and under load", "slot 1 machined", "slot 2 under load", "Gap ("}) {
    EXPECT_NE(drawing.find(text), std::string::npos) << text;
  }
}

// A die with a thermal model gets the melt's temperatures beside the exit
// flow: a panel more, titled with the exit mean the report prints, the
// exit, cavity and setpoint lines named; with a die body too, both panels.
TEST(BatchPlot, AThermalModelAddsItsTemperaturesBesideTheExitFlow) {
  SKIP_WITHOUT_PLOTS();
  ScratchFolder folder;
  WriteFile(folder / "resin.toml",
            "name = \"resin\"\nlaw = \"cross\"\neta0 = 2425.47\nlambda = 0.367989\nn = 0.326877\n"
            "[temperature]\nshift = \"arrhenius\"\nreference_C = 210.0\nactivation_energy_J_per_mol = 44971.0\n");
  WriteFile(folder / "zones.toml",
            "name = \"two zones\"\ninlet_temperature_C = 230.0\nheat_capacity_J_per_kg_K = 2300.0\n"
            "thermal_conductivity_W_per_m_K = 0.25\n[zones]\nx_cm = [0.0, 33.0, 66.0]\nwall_C = [230.0, 236.0]\n");
  WriteFile(folder / "body.toml", "[deflection]\nmodel = \"local\"\nslot2_per_P2_um_per_MPa = 60.0\n");
  const std::vector<std::string> thermal{"--material", "resin.toml", "--thermal", "zones.toml"};
  const struct {
    std::vector<std::string> more;
    std::uint32_t height;
  } plots[] = {{{"--plot", "heated.png"}, 1350u + 450u},
               {{"--plot", "both.png", "--die-body", "body.toml"}, 1350u + 450u + 450u}};
  for (const auto& plot : plots) {
    std::vector<std::string> args = thermal;
    args.insert(args.end(), plot.more.begin(), plot.more.end());
    const ProcessResult png = RunBatchProcess(folder.path(), args, kHeadless);
    ASSERT_EQ(png.status, 0) << png.err;
    const std::string image = ReadFile(folder / plot.more[1]);
    ASSERT_GT(image.size(), 24u);
    EXPECT_EQ(BigEndian32(image, 16), 1200u);
    EXPECT_EQ(BigEndian32(image, 20), plot.height) << plot.more[1];
  }
  std::vector<std::string> args = thermal;
  args.insert(args.end(), {"--plot", "heated.svg", "-o", "heated.txt"});
  const ProcessResult svg = RunBatchProcess(folder.path(), args, kHeadless);
  ASSERT_EQ(svg.status, 0) << svg.err;
  const std::string report = ReadFile(folder / "heated.txt");
  const std::string label = "  exit temperature, mean weighted by the exit flow (C) = ";
  const std::size_t at = report.find(label);
  ASSERT_NE(at, std::string::npos);
  const std::string mean = report.substr(at + label.size(), report.find('\r', at) - at - label.size());
  const std::string drawing = ReadFile(folder / "heated.svg");
  for (const std::string& text : {std::string("Melt temperature across the width"), "exit mean " + mean + " \u00b0C",
                                  std::string("exit (slot 2 outlet)"), std::string("cavity 2"),
                                  std::string("wall setpoints of the zones"), std::string("Temperature (\u00b0C)")}) {
    EXPECT_NE(drawing.find(text), std::string::npos) << text;
  }
}

// Qt is loaded with the chart library, only when a plot is asked for; the
// dynamic loader's own log (LD_DEBUG) names every library it loads.
TEST(BatchPlot, QtIsLoadedOnlyForAPlot) {
  SKIP_WITHOUT_PLOTS();
  ScratchFolder folder;
  std::vector<std::string> environment = kHeadless;
  environment.push_back("LD_DEBUG=libs");
  const ProcessResult plain = RunBatchProcess(folder.path(), {}, environment);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err.find("libQt6"), std::string::npos);
  EXPECT_EQ(plain.err.find("libtarnivel_charts"), std::string::npos);

  const ProcessResult plot = RunBatchProcess(folder.path(), {"--plot", "case.png"}, environment);
  ASSERT_EQ(plot.status, 0) << plot.err;
  EXPECT_NE(plot.err.find("libtarnivel_charts.so"), std::string::npos);
  EXPECT_NE(plot.err.find("libQt6Charts"), std::string::npos);
}

TEST(BatchPlot, NoPlotForACaseThatFails) {
  SKIP_WITHOUT_PLOTS();
  ScratchFolder folder;
  const ProcessResult run = RunBatchProcess(folder.path(), {"--set", "Lin1=0", "--plot", "case.png"}, kHeadless);
  EXPECT_EQ(run.status, 6);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Result.txt"});
}

}  // namespace
}  // namespace tarnivel
