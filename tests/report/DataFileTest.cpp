#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "report/DataFile.h"
#include "report/Report.h"
#include "solver/FieldTexts.h"

namespace tarnivel {
namespace {

namespace fs = std::filesystem;

// The values that lines 3 to 23 of the default report carry.
const char* const kPrintedDefaults[kParameterCount] = {
    "4.1804", "0.1000", "8.5558", "3.00",  "2.50", "66.00", "0.0400", "14.60", "1.300", "3.0000", "7.1056",
    "2.50",   "0.0400", "14.80",  "1.300", "10",   "1",     "0.500",  "50",    "1.200", "33.00",
};

DataLines ValidLines() {
  DataLines lines;
  for (int k = 0; k < kParameterCount; ++k) lines[k] = std::string(kParameters[k].name) + " = " + std::to_string(k);
  return lines;
}

// --------------------------------------------------------------- parsing

TEST(ParseDataFileLines, ValueIsTheWordAfterTheFirstEquals) {
  struct Case {
    const char* line;
    const char* value;
  };
  const Case cases[] = {
      {"Qin = 40 cm3/s", "40"},
      {"Qin=40", "40"},
      {"Qin =", ""},
      {"Qin =      ", ""},
      {"=5", "5"},
      {"   Initial flow rate   Qin (cm3/s)                        =  33.00", "33.00"},
      {"a = b = 3", "b"},
      {"a == 3", "="},
      {"x =\t5", "\t5"},  // a tab is no space: it stays in the value
      {"x = 5\t6 7", "5\t6"},
      {"x = 5\t", "5\t"},
      {"x = \x83\xC1 y", "\x83\xC1"},
      {"x = 1,5 ", "1,5"},
      {"x = 5\r", "5\r"},  // line ends are the reader's business
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line '") + c.line + "'");
    DataLines lines = ValidLines();
    lines[20] = c.line;
    DataLines values;
    ASSERT_TRUE(ParseDataFileLines(lines, values));
    EXPECT_EQ(values[20], c.value);
    EXPECT_EQ(values[0], "0");
    EXPECT_EQ(values[19], "19");
  }
}

TEST(ParseDataFileLines, AnyLineWithoutEqualsFailsAndChangesNothing) {
  const DataLines untouched = [] {
    DataLines v;
    for (std::string& s : v) s = "old";
    return v;
  }();
  for (int bad = 0; bad < kParameterCount; ++bad) {
    for (const char* line : {"", "   ", "Qin 40", "Qin : 40"}) {
      DataLines lines = ValidLines();
      lines[bad] = line;
      DataLines values = untouched;
      EXPECT_FALSE(ParseDataFileLines(lines, values)) << "line " << bad + 1 << " '" << line << "'";
      EXPECT_EQ(values, untouched) << "line " << bad + 1;
    }
  }
}

// ------------------------------------------------------------------ files

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
  }

  static std::string Join(const std::vector<std::string>& lines, const std::string& end) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + end;
    return bytes;
  }

  // A complete report of the default case, as the calculation writes it.
  fs::path WriteDefaultReport() {
    const fs::path path = dir_ / "Report.txt";
    ModelState state;
    FieldTexts texts = FieldTexts::Defaults();
    texts.resultFileName = path.string();
    ReadDieInput(state.input, texts);
    EXPECT_TRUE(WriteInputData(state.input));
    EXPECT_TRUE(WriteResults(state));
    return path;
  }

  test::ScratchFolder folder_;
  const fs::path dir_ = folder_.path();
};

std::vector<std::string> ReportParameterLines() {
  DieInput in;
  ReadDieInput(in, FieldTexts::Defaults());
  const std::vector<std::string> section = InputSectionLines(in);
  return {section.begin() + 2, section.end()};
}

TEST_F(DataFileTest, ReportLines3To23AreAValidDataFile) {
  for (const char* end : {"\r\n", "\n"}) {
    SCOPED_TRACE(end[0] == '\r' ? "CR LF" : "LF");
    const fs::path path = Write("data.txt", Join(ReportParameterLines(), end));
    const DataFileResult result = LoadDataFile(path.string());
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(result.status, DataFileResult::Status::Ok);
    for (int k = 0; k < kParameterCount; ++k) EXPECT_EQ(result.values[k], kPrintedDefaults[k]) << kParameters[k].name;

    // The printed values read back as the numbers of the default case.
    FieldTexts texts = FieldTexts::Defaults();
    for (int k = 0; k < kParameterCount; ++k) texts.parameters[k] = result.values[k];
    DieInput fromFile, defaults;
    ReadDieInput(fromFile, texts);
    ReadDieInput(defaults, FieldTexts::Defaults());
    for (int k = 0; k < kParameterCount; ++k) {
      EXPECT_EQ(fromFile.*kParameters[k].member, defaults.*kParameters[k].member) << kParameters[k].name;
    }
  }
}

TEST_F(DataFileTest, ReadDataLinesStripsLineEnds) {
  std::vector<std::string> lines = ReportParameterLines();
  std::string bytes = Join({lines.begin(), lines.begin() + 10}, "\r\n") + Join({lines.begin() + 10, lines.end()}, "\n");
  bytes.resize(bytes.size() - 1);  // no line end after the last line
  const fs::path path = Write("mixed.txt", bytes);
  DataLines read;
  ASSERT_TRUE(ReadDataLines(path.string(), read));
  for (int k = 0; k < kParameterCount; ++k) EXPECT_EQ(read[k], lines[k]) << "line " << k + 1;
}

TEST_F(DataFileTest, LinesAfterThe21stAreIgnored) {
  std::vector<std::string> lines = ReportParameterLines();
  lines.push_back("");
  lines.push_back("Comment block without any equals sign");
  lines.push_back("Qin = 99");
  const fs::path path = Write("comment.txt", Join(lines, "\r\n"));
  const DataFileResult result = LoadDataFile(path.string());
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(result.values[20], "33.00");
}

TEST_F(DataFileTest, ShortFilesAreReadWithEmptyLinesAndThenRejected) {
  std::vector<std::string> lines = ReportParameterLines();
  lines.pop_back();
  const fs::path path = Write("short.txt", Join(lines, "\r\n"));

  DataLines read;
  for (std::string& s : read) s = "stale";
  ASSERT_TRUE(ReadDataLines(path.string(), read));  // reading past the end is no failure
  EXPECT_EQ(read[19], lines[19]);
  EXPECT_EQ(read[20], "");

  const DataFileResult result = LoadDataFile(path.string());
  EXPECT_EQ(result.status, DataFileResult::Status::NotCorrect);
  EXPECT_EQ(result.message, "\"" + path.string() + "\" is not a correct data file!");

  const fs::path empty = Write("empty.txt", "");
  EXPECT_EQ(LoadDataFile(empty.string()).status, DataFileResult::Status::NotCorrect);
}

TEST_F(DataFileTest, AFailing20thLineRejectsTheWholeFile) {
  std::vector<std::string> lines = ReportParameterLines();
  lines[19] = "   Density 1.200";
  const fs::path path = Write("bad20.txt", Join(lines, "\r\n"));
  DataLines read;
  ASSERT_TRUE(ReadDataLines(path.string(), read));
  DataLines values;
  for (std::string& s : values) s = "field";
  EXPECT_FALSE(ParseDataFileLines(read, values));
  for (const std::string& v : values) EXPECT_EQ(v, "field");
  EXPECT_EQ(LoadDataFile(path.string()).status, DataFileResult::Status::NotCorrect);
}

TEST_F(DataFileTest, AWholeReportIsRejectedNamingItsPath) {
  const fs::path path = WriteDefaultReport();
  const DataFileResult result = LoadDataFile(path.string());
  EXPECT_EQ(result.status, DataFileResult::Status::NotCorrect);
  EXPECT_EQ(result.message, "\"" + path.string() + "\" is not a correct data file!");
  EXPECT_EQ(NotCorrectDataFileMessage("C:\\a b\\x.txt"), "\"C:\\a b\\x.txt\" is not a correct data file!");
}

TEST_F(DataFileTest, FilesThatCannotBeOpened) {
  for (const std::string& path : {(dir_ / "missing.txt").string(), dir_.string(), std::string()}) {
    SCOPED_TRACE("path '" + path + "'");
    DataLines read;
    for (std::string& s : read) s = "kept";
    EXPECT_FALSE(ReadDataLines(path, read));
    for (const std::string& s : read) EXPECT_EQ(s, "kept");
    const DataFileResult result = LoadDataFile(path);
    EXPECT_EQ(result.status, DataFileResult::Status::CannotOpen);
    EXPECT_EQ(result.message, "Data file can not open!");
    EXPECT_EQ(result.systemError, path == dir_.string() ? EISDIR : ENOENT);  // the system's reason, for the batch
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing.txt"));
  EXPECT_EQ(kDataFileCanNotOpen, "Data file can not open!");
  EXPECT_EQ(kSelectOneDataFile, "Select one data file! Please try again.");
}

// --------------------------------------------------- limits of the reader

// A line may be as long as kMaxDataLineBytes; one byte more and the file is
// not correct, however the rest of it looks.
TEST_F(DataFileTest, LinesAreBoundedInLength) {
  for (const std::size_t length : {kMaxDataLineBytes, kMaxDataLineBytes + 1}) {
    SCOPED_TRACE(length);
    std::vector<std::string> lines = ReportParameterLines();
    lines[4] = "Lend1 = 2.5 " + std::string(length - 12, 'x');
    ASSERT_EQ(lines[4].size(), length);
    const fs::path path = Write("long.txt", Join(lines, "\r\n"));
    const DataFileResult result = LoadDataFile(path.string());
    if (length == kMaxDataLineBytes) {
      ASSERT_TRUE(result.ok()) << result.message.substr(0, 200);
      EXPECT_EQ(result.values[4], "2.5");  // the line's own value, the ones after it too
      EXPECT_EQ(result.values[20], "33.00");
    } else {
      EXPECT_EQ(result.status, DataFileResult::Status::NotCorrect);
    }
  }
}

// A device that never ends a line: read up to the bound, then rejected (an
// unbounded reader runs out of memory here).
TEST_F(DataFileTest, EndlessDeviceIsNotACorrectDataFile) {
  const DataFileResult result = LoadDataFile("/dev/zero");
  EXPECT_EQ(result.status, DataFileResult::Status::NotCorrect);
  EXPECT_EQ(result.message, "\"/dev/zero\" is not a correct data file!");
}

// A FIFO nobody writes to reads as empty instead of blocking the open.
TEST_F(DataFileTest, FifoWithoutWriterReadsAsEmpty) {
  const fs::path fifo = dir_ / "die.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  DataLines read;
  read.fill("stale");
  ASSERT_TRUE(ReadDataLines(fifo.string(), read));
  for (const std::string& line : read) EXPECT_EQ(line, "");
  EXPECT_EQ(LoadDataFile(fifo.string()).status, DataFileResult::Status::NotCorrect);
}

// A pipe with a writer (as /dev/stdin or <(...) give) is read to its data,
// however slowly the data comes.
TEST_F(DataFileTest, PipeWithAWriterIsReadToItsData) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string bytes = Join(ReportParameterLines(), "\r\n");
  std::thread writer([&] {
    for (std::size_t at = 0; at < bytes.size(); at += 100) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ASSERT_GT(::write(ends[1], bytes.data() + at, std::min<std::size_t>(100, bytes.size() - at)), 0);
    }
    ::close(ends[1]);
  });
  const DataFileResult result = LoadDataFile("/proc/self/fd/" + std::to_string(ends[0]));
  writer.join();
  ::close(ends[0]);
  ASSERT_TRUE(result.ok()) << result.message;
  for (int k = 0; k < kParameterCount; ++k) EXPECT_EQ(result.values[k], kPrintedDefaults[k]);
}

// A material's record after the 21 lines: the window's Read Data File takes
// the 21 as before, the record reads back whole (a path with blanks too), and
// a path is written from the folder of the file that records it.
TEST_F(DataFileTest, MaterialRecordFollowsThe21LinesAndReadsBack) {
  const MaterialRecord record{"../melts/LDPE film grade.toml", "0123456789abcdef", "230", false};
  std::string text;
  for (const std::string& line : DataFileLines(FieldTexts::Defaults().parameters)) text += line + "\r\n";
  for (const std::string& line : MaterialRecordLines(record)) text += line + "\r\n";
  const fs::path path = dir_ / "die.txt";
  std::ofstream(path, std::ios::binary) << text;
  const DataFileResult loaded = LoadDataFile(path.string());
  ASSERT_TRUE(loaded.ok()) << loaded.message;
  EXPECT_EQ(loaded.values[20], "33.0");
  const std::optional<MaterialRecord> back = ReadMaterialRecord(path.string());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->path, record.path);
  EXPECT_EQ(back->digest, record.digest);
  EXPECT_EQ(back->temperature, record.temperature);
  for (const std::string& line : MaterialRecordLines(record)) EXPECT_EQ(line.find('='), 58u) << line;
  // A data file without one has none.
  std::ofstream(dir_ / "plain.txt", std::ios::binary) << text.substr(0, text.find("   Material file"));
  EXPECT_FALSE(ReadMaterialRecord((dir_ / "plain.txt").string()).has_value());

  EXPECT_EQ(MaterialPathFrom("out/best.txt", "resin.toml"), "../resin.toml");
  EXPECT_EQ(MaterialPathFrom("best.txt", "melts/resin.toml"), "melts/resin.toml");
  EXPECT_EQ(MaterialPathFrom("/a/b/best.txt", "/a/c/resin.toml"), "../c/resin.toml");
}

}  // namespace
}  // namespace tarnivel
