// tarnivel-batch against careless and hostile command lines: outputs never
// destroy what stands at their path, and every failure names its file and
// reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "BatchProcess.h"
#include "solver/NumberText.h"

#ifdef TARNIVEL_BATCH_NO_PLOT
constexpr bool kPlots = false;
#else
constexpr bool kPlots = true;
#endif

namespace tarnivel {
namespace {

using namespace tarnivel::test;

const std::vector<std::string> kStudy{"--sweep", "Qin=10:30:3"};

std::vector<std::string> Study(std::vector<std::string> more) {
  std::vector<std::string> args = kStudy;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// lines 3 to 23 of a report: a data file with notes after its values.
std::string DataFile(ScratchFolder& folder) {
  EXPECT_EQ(RunBatchProcess(folder.path(), {"-o", "seed.txt"}).status, 0);
  const std::vector<std::string> lines = SplitLines(ReadFile(folder / "seed.txt"), "\r\n");
  std::string data;
  for (int k = 2; k < 23; ++k) data += lines.at(k) + "   note " + std::to_string(k) + "\r\n";
  fs::remove(folder / "seed.txt");
  return data;
}

// ------------------------------------------------------ one file named twice

struct SameFileCase {
  std::string name;
  std::vector<std::string> args;
  std::string options;  // the two options the message names, in its order
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class SameFile : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(SameFile, IsRefusedBeforeAnyWork) {
  ScratchFolder folder;
  const std::string data = DataFile(folder);
  WriteFile(folder / "die.txt", data);
  fs::create_symlink("die.txt", folder / "link.txt");
  fs::create_symlink("r.svg", folder / "plot.svg");  // to a file still to be written
  fs::create_directory(folder / "sub");
  WriteFile(folder / "Result.txt", data);  // an earlier report, read as a data file
  const std::vector<std::string> before = folder.Entries();

  const ProcessResult run = RunBatchProcess(folder.path(), GetParam().args);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(GetParam().options), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("name the same file\n"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(ReadFile(folder / "die.txt"), data);
  EXPECT_EQ(ReadFile(folder / "Result.txt"), data);
  EXPECT_EQ(folder.Entries(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Batch, SameFile,
    ::testing::Values(
        SameFileCase{"ReportOverDataFile", {"die.txt", "-o", "die.txt"}, "DATAFILE 'die.txt' and -o 'die.txt'"},
        SameFileCase{
            "ReportOverDataFileByAnotherName", {"die.txt", "-o", "./sub/../die.txt"}, "DATAFILE 'die.txt' and -o"},
        SameFileCase{"ReportThroughALinkToTheDataFile", {"die.txt", "--output=link.txt"}, "and -o 'link.txt'"},
        SameFileCase{"DefaultReportOverDataFile", {"Result.txt"}, "DATAFILE 'Result.txt' and the report Result.txt"},
        SameFileCase{"CsvOverDataFile", Study({"link.txt", "--csv", "./die.txt"}), "DATAFILE 'link.txt' and --csv"},
        SameFileCase{"CsvOverCaseList", {"--cases", "die.txt", "--csv", "link.txt"}, "--cases 'die.txt' and --csv"},
        SameFileCase{"OptimumOverDataFile",
                     {"die.txt", "--optimise", "Qin=10:60", "--write-data", "link.txt"},
                     "DATAFILE 'die.txt' and --write-data 'link.txt'"},
        SameFileCase{"PlotOverReport", {"-o", "same.svg", "--plot", "same.svg"}, "-o 'same.svg' and --plot 'same.svg'"},
        SameFileCase{
            "PlotThroughALinkOverReport", {"-o", "sub/../r.svg", "--plot", "plot.svg"}, "and --plot 'plot.svg'"}),
    [](const auto& info) { return info.param.name; });

// ----------------------------------------------------- what stands at a path

TEST(BatchOutputs, CsvIsWrittenThroughASymlinkIntoItsTarget) {
  ScratchFolder folder;
  fs::create_directory(folder / "results");
  WriteFile(folder / "results" / "real.csv", "old\n");
  fs::create_symlink("results/real.csv", folder / "link.csv");
  const ProcessResult run = RunBatchProcess(folder.path(), Study({"--csv", "link.csv"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "link.csv")));
  EXPECT_EQ(SplitLines(ReadFile(folder / "results" / "real.csv")).size(), 4u);
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"link.csv", "results"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "results"), fs::directory_iterator()), 1);
}

TEST(BatchOutputs, ReplacedCsvKeepsItsPermissionBits) {
  ScratchFolder folder;
  for (const fs::perms mode : {fs::perms(0640), fs::perms(0600), fs::perms(0664)}) {
    WriteFile(folder / "s.csv", "old\n");
    fs::permissions(folder / "s.csv", mode);
    const ProcessResult run = RunBatchProcess(folder.path(), Study({"--csv", "s.csv"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fs::status(folder / "s.csv").permissions(), mode);
    EXPECT_NE(ReadFile(folder / "s.csv"), "old\n");
  }
}

// Names of 244 to 255 bytes are legal; the temporary name must not make them
// too long.
TEST(BatchOutputs, LongestLegalNamesCanBeWritten) {
  ScratchFolder folder;
  for (const std::size_t length : {244u, 250u, 255u}) {
    const std::string csv = std::string(length - 4, 'c') + ".csv";
    const ProcessResult study = RunBatchProcess(folder.path(), Study({"--csv", csv}));
    EXPECT_EQ(study.status, 0) << study.err;
    EXPECT_EQ(SplitLines(ReadFile(folder / csv)).size(), 4u);
    if (kPlots) {
      const std::string plot = std::string(length - 4, 'p') + ".svg";
      const ProcessResult single = RunBatchProcess(folder.path(), {"--plot", plot});
      EXPECT_EQ(single.status, 0) << single.err;
      EXPECT_NE(ReadFile(folder / plot).find("<svg"), std::string::npos);
      fs::remove(folder / plot);
      fs::remove(folder / "Result.txt");
    }
    fs::remove(folder / csv);
    EXPECT_TRUE(folder.Entries().empty());
  }
}

// What a reader at the other end of a FIFO receives.
class FifoReader {
 public:
  explicit FifoReader(const fs::path& fifo) : thread_([this, fifo] { bytes_ = ReadFile(fifo); }) {}
  std::string Finish() {
    thread_.join();
    return bytes_;
  }

 private:
  std::string bytes_;
  std::thread thread_;
};

TEST(BatchOutputs, CsvAndPlotGoStraightIntoAFifo) {
  ScratchFolder folder;
  ASSERT_EQ(::mkfifo((folder / "out.fifo").c_str(), 0600), 0);
  const std::string expected = RunBatchProcess(folder.path(), kStudy).out;

  FifoReader csvReader(folder / "out.fifo");
  const ProcessResult study = RunBatchProcess(folder.path(), Study({"--csv", "out.fifo"}));
  EXPECT_EQ(study.status, 0) << study.err;
  EXPECT_EQ(csvReader.Finish(), expected);

  EXPECT_TRUE(fs::is_fifo(folder / "out.fifo"));

  // A link to this process's standard output, as /dev/stdout is: the file the
  // shell opened gets the CSV; the link stays.
  fs::create_symlink("/proc/self/fd/1", folder / "stdout.csv");
  const ProcessResult linked = RunBatchProcess(folder.path(), Study({"--csv", "stdout.csv"}));
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(linked.out, expected);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "stdout.csv")));

  if (kPlots) {
    ASSERT_EQ(::mkfifo((folder / "out.png").c_str(), 0600), 0);
    FifoReader plotReader(folder / "out.png");
    const ProcessResult plot = RunBatchProcess(folder.path(), {"--plot", "out.png", "-o", "r.txt"});
    EXPECT_EQ(plot.status, 0) << plot.err;
    EXPECT_EQ(plotReader.Finish().substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_TRUE(fs::is_fifo(folder / "out.png"));
  }
}

// A device node made here (root only): written into, never replaced.
TEST(BatchOutputs, CsvAndPlotGoStraightIntoADevice) {
  ScratchFolder folder;
  if (::mknod((folder / "null.csv").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod needs privileges";
  }
  ASSERT_EQ(::mknod((folder / "null.svg").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  const ProcessResult study = RunBatchProcess(folder.path(), Study({"--csv", "null.csv"}));
  EXPECT_EQ(study.status, 0) << study.err;
  if (kPlots) {
    const ProcessResult plot = RunBatchProcess(folder.path(), {"--plot", "null.svg", "-o", "r.txt"});
    EXPECT_EQ(plot.status, 0) << plot.err;
  }
  for (const char* name : {"null.csv", "null.svg"}) EXPECT_TRUE(fs::is_character_file(folder / name)) << name;
  EXPECT_EQ(folder.Entries().size(), kPlots ? 3u : 2u);  // the two nodes and r.txt
}

// ------------------------------------------------------------------ signals

class StopSignal : public ::testing::TestWithParam<int> {};

// SIGTERM and SIGHUP end a study as Ctrl-C does: the rows done so far under
// the CSV's own name, no temporary file, status 128 + the signal's number.
TEST_P(StopSignal, WritesTheRowsDoneSoFar) {
  ScratchFolder folder;
  BatchProcess process(folder.path(), {"--sweep", "TaperGamma=0:0.5:1000000", "-j", "2", "--csv", "s.csv"});
  ASSERT_TRUE(process.started());
  // The partial file the rows go to shows that the study has begun, with its handlers.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto begun = [&] {
    for (const std::string& name : folder.Entries()) {
      if (name == "s.csv.partial") return true;
    }
    return false;
  };
  while (!begun() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(begun());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  process.Signal(GetParam());
  const ProcessResult run = process.Wait();
  EXPECT_EQ(run.status, 128 + GetParam()) << run.err;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"s.csv"});

  const std::string csv = ReadFile(folder / "s.csv");
  const std::vector<std::string> rows = SplitLines(csv);
  ASSERT_GE(rows.size(), 1u);
  EXPECT_EQ(rows[0].rfind("case,TaperGamma,outcome,", 0), 0u);
  EXPECT_EQ(csv.back(), '\n');
  for (std::size_t r = 1; r < rows.size(); ++r) ASSERT_EQ(rows[r].rfind(std::to_string(r) + ",", 0), 0u);
  EXPECT_NE(run.err.find("Interrupted: " + std::to_string(rows.size() - 1) + " of 1000000 cases written."),
            std::string::npos)
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(Batch, StopSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT), [](const auto& info) {
  return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGHUP ? "SIGHUP" : "SIGINT");
});

class FitStopSignal : public ::testing::TestWithParam<int> {};

// tarnivel-fit stopped the same way removes its temporary files (the
// material file's and the plot's) and says it wrote nothing.  Its data are a
// FIFO that nobody writes, so the signal surely comes while the outputs are
// open and the fit waits for its data.
TEST_P(FitStopSignal, LeavesNoFileAndSaysSo) {
  ScratchFolder folder;
  ASSERT_EQ(::mkfifo((folder / "data.csv").c_str(), 0600), 0);
  BatchProcess process(folder.path(), {"data.csv", "--law", "cross", "-o", "out.toml", "--plot", "out.svg"}, {}, {},
                       TARNIVEL_FIT_EXE);
  ASSERT_TRUE(process.started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto open = [&] {
    int temporary = 0;
    for (const std::string& name : folder.Entries()) temporary += name.find(".tmp") != std::string::npos ? 1 : 0;
    return temporary == 2;
  };
  while (!open() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(open());
  process.Signal(GetParam());
  const ProcessResult run = process.Wait();
  EXPECT_EQ(run.status, 128 + GetParam()) << run.err;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.err, "Interrupted: nothing written.\n");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"data.csv"});
}

INSTANTIATE_TEST_SUITE_P(Fit, FitStopSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT), [](const auto& info) {
  return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGHUP ? "SIGHUP" : "SIGINT");
});

// ------------------------------------------------------------ sweep ranges

TEST(BatchOutputs, SweepValuesNearTheLargestDoubleStayInRange) {
  ScratchFolder folder;
  for (const std::string range : {"-1e308:0:5", "1.7976931348623157e308:1e307:7", "0:1.7976931348623157e308:4"}) {
    const ProcessResult run = RunBatchProcess(folder.path(), {"--sweep", "Qin=" + range});
    ASSERT_EQ(run.status, 0) << run.err;
    const double from = TextToFloat(range.substr(0, range.find(':')));
    const double to = TextToFloat(range.substr(range.find(':') + 1, range.rfind(':') - range.find(':') - 1));
    const std::vector<std::string> rows = SplitLines(run.out);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(std::stoi(range.substr(range.rfind(':') + 1))) + 1);
    for (std::size_t r = 1; r < rows.size(); ++r) {
      const std::string text =
          rows[r].substr(rows[r].find(',') + 1, rows[r].find(',', rows[r].find(',') + 1) - rows[r].find(',') - 1);
      const double value = TextToFloat(text);  // "inf" would throw
      EXPECT_TRUE(value >= std::min(from, to) && value <= std::max(from, to)) << range << ": " << text;
    }
  }
  // A range whose steps cannot be formed at all is refused.
  const ProcessResult wide = RunBatchProcess(folder.path(), {"--sweep", "Qin=-1.7e308:1.7e308:3"});
  EXPECT_EQ(wide.status, 1);
  EXPECT_NE(wide.err.find("too wide to be divided"), std::string::npos);
}

// ------------------------------------------- messages: whole and harmless

TEST(BatchMessages, ControlBytesAndNulAreShownEscapedAndWhole) {
  ScratchFolder folder;
  std::string data = DataFile(folder);
  const std::size_t qin = data.rfind("=  33.00");
  data.replace(qin, 8, std::string("=  33\0x", 7));
  WriteFile(folder / "nul.txt", data);
  const ProcessResult nul = RunBatchProcess(folder.path(), {"nul.txt", "-o", "r.txt"});
  EXPECT_EQ(nul.status, 3);
  EXPECT_EQ(nul.err, "'33\\0x' is not a valid floating point value\n  in parameter Qin\n");

  const ProcessResult escape = RunBatchProcess(folder.path(), {"--set", "Rho=\x1b[2J1.2\t", "-o", "r.txt"});
  EXPECT_EQ(escape.status, 3);
  EXPECT_EQ(escape.err, "'\\x1b[2J1.2\\x09' is not a valid floating point value\n  in parameter Rho\n");

  const ProcessResult option = RunBatchProcess(folder.path(), {"--frob\x1b]0;x\x07"});
  EXPECT_EQ(option.status, 1);
  EXPECT_NE(option.err.find("unknown option '--frob\\x1b]0;x\\x07'"), std::string::npos) << option.err;
}

// ------------------------------------------------------------ standard output

TEST(BatchOutputs, FullStandardOutputIsAnOutputFailure) {
  ScratchFolder folder;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{}, kStudy}) {
    BatchProcess process(folder.path(), args, {}, "/dev/full");
    const ProcessResult run = process.Wait();
    EXPECT_EQ(run.status, 4) << (args.empty() ? "" : args[0]);
    EXPECT_NE(run.err.find("tarnivel-batch: standard output could not be written"), std::string::npos) << run.err;
  }
}

// ------------------------------------------------------------------- plots

// Whatever platform the environment names, a plot needs no display; it is
// drawn, or the run ends with a message - never with an abort.
TEST(BatchOutputs, PlotIsDrawnWhateverPlatformTheEnvironmentNames) {
  if (!kPlots) GTEST_SKIP() << "tarnivel-batch was built without Qt Charts";
  ScratchFolder folder;
  for (const char* platform : {"xcb", "wayland", "no-such-platform"}) {
    const ProcessResult run =
        RunBatchProcess(folder.path(), {"--plot", "p.png"},
                        {"PATH=/usr/bin:/bin", "HOME=/nonexistent", std::string("QT_QPA_PLATFORM=") + platform});
    EXPECT_EQ(run.signal, 0) << platform;
    EXPECT_EQ(run.status, 0) << platform << ": " << run.err;
    EXPECT_EQ(ReadFile(folder / "p.png").substr(1, 3), "PNG");
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"Result.txt", "p.png"}));
  }
}

// Two --sweep options and --plot: the map of the grid beside the CSV, the
// same CSV as without it; a bad plot name stops the study before any case.
TEST(BatchOutputs, TwoParameterStudyDrawsItsMap) {
  if (!kPlots) GTEST_SKIP() << "tarnivel-batch was built without Qt Charts";
  ScratchFolder folder;
  const std::vector<std::string> study = {"--sweep", "Qin=-1:30:4", "--sweep", "TaperGamma=0:0.3:3", "-j", "2"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = study;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const ProcessResult plain = RunBatchProcess(folder.path(), with({"--csv", "plain.csv"}));
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const char* map : {"map.png", "map.svg"}) {
    const ProcessResult run = RunBatchProcess(folder.path(), with({"--csv", "mapped.csv", "--plot", map}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(folder / "mapped.csv"), ReadFile(folder / "plain.csv"));
    const std::string bytes = ReadFile(folder / map);
    if (std::string(map).ends_with(".png")) {
      ASSERT_GE(bytes.size(), 24u);
      EXPECT_EQ(bytes.substr(1, 3), "PNG");
      // The IHDR chunk: 1200 x 900 pixels.
      EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\x04\xb0\0\0\x03\x84", 8));
    } else {
      EXPECT_NE(bytes.find("<svg"), std::string::npos);
      EXPECT_NE(bytes.find("Uniformity over Qin and TaperGamma"), std::string::npos);
      EXPECT_NE(bytes.find("fp-fault (3)"), std::string::npos);  // Qin = -1 fails for each taper
    }
  }
  const ProcessResult refused =
      RunBatchProcess(folder.path(), with({"--csv", "late.csv", "--plot", "no/such/map.png"}));
  EXPECT_EQ(refused.status, 4);
  EXPECT_FALSE(fs::exists(folder / "late.csv"));
}

}  // namespace
}  // namespace tarnivel
