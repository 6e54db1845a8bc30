/*
 * Checks the report writer without running the solver: the inputs come from the default texts and
 * the station table is filled by hand, so every expected text can be worked out from known
 * numbers. The first tests look at the lines the formatting functions return, their byte
 * positions, rounding and overwide values. The later ones write real files in a scratch folder,
 * where the input section has to come first, since it starts the file anew and the results are
 * only appended to it. A name that cannot be opened gives false, a failed write an exception.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "report/FormatReal.h"
#include "report/Report.h"
#include "solver/FieldTexts.h"

namespace tarnivel {
namespace {

namespace fs = std::filesystem;

// The input section of the default case, byte for byte: code page 932 Greek
// letters, CR LF after every line.
const char* const kDefaultInputLines[kInputSectionLines] = {
    "",
    "[INPUT DATA]",
    "   Entrance cross sectional area of cavity-1  Ain1 (cm2)  =  4.1804",
    "   Cavity-1 taper factor   \x83\xC1 (-)                         =  0.1000",
    "   Entrance perimeter of cavity-1   Pein1 (cm)            =  8.5558",
    "   Entrance length of slot-1   Lin1 (cm)                  =  3.00",
    "   End length of slot-1   Lend1 (cm)                      =  2.50",
    "   Die width   W (cm)                                     =  66.00",
    "   Slot-1 gap   H1 (cm)                                   =  0.0400",
    "   Shape factor for viscous friction of cavity-1  \x83\xC9"
    "1 (-) =  14.60",
    "   Shape factor for inertia of cavity-1   \x83\xBF"
    "1 (-)         =  1.300",
    "   Cross sectional area of cavity-2  A2 (cm2)             =  3.0000",
    "   Perimeter of cavity-2   Pe2 (cm)                       =  7.1056",
    "   Length of slot-2   L2 (cm)                             =  2.50",
    "   Slot-2 gap   H2 (cm)                                   =  0.0400",
    "   Shape factor for viscous friction of cavity-2  \x83\xC9"
    "2 (-) =  14.80",
    "   Shape factor for inertia of cavity-2   \x83\xBF"
    "2 (-)         =  1.300",
    "   Reference viscosity   \x83\xC5"
    "0 (Pa.s)                       =  10",
    "   Reference shear rate   \x83\xC1"
    "0 (1/s)                       =  1",
    "   Power-law index   n (-)                                =  0.500",
    "   Critical shear rate   \x83\xC1"
    "cr (1/s)                       =  50",
    "   Density   \x83\xCF (g/cm3)                                   =  1.200",
    "   Initial flow rate   Qin (cm3/s)                        =  33.00",
};

// The whole file as it must be after the input section is written, starting with the CR LF of the
// empty first line.
std::string DefaultInputSectionBytes() {
  std::string bytes;
  for (const char* line : kDefaultInputLines) bytes += std::string(line) + "\r\n";
  return bytes;
}

// The file name travels inside the input and decides which file is written. Tests that only look
// at returned lines pass "x" as a filler.
DieInput DefaultInput(const std::string& fileName) {
  DieInput in;
  FieldTexts texts = FieldTexts::Defaults();
  texts.resultFileName = fileName;
  ReadDieInput(in, texts);
  return in;
}

// Binary, so that the CR LF pairs under test arrive unchanged. A missing file reads as empty.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream closes on return, so the bytes are in place before the
// code under test opens the file.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Splits at CR LF; a file that ends with CR LF gives no empty last element.
// Fails the test on a lone LF or CR.
std::vector<std::string> SplitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      // A non-fatal failure: the rest is still returned as a line, so the caller's own checks can
      // report as well.
      ADD_FAILURE() << "last line without CR LF";
      lines.push_back(bytes.substr(start));
      break;
    }
    const std::string line = bytes.substr(start, end - start);
    // The split is made at the first CR LF, so a CR or LF found inside the piece must be a lone
    // one.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line end in: " << line;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

// ------------------------------------------------------------ input section

TEST(InputSection, LabelsAreSixtyOneBytesWithTheValueFromByte62) {
  const std::vector<std::string> lines = InputSectionLines(DefaultInput("x"));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kInputSectionLines));
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "[INPUT DATA]");
  int greek = 0;
  for (int k = 2; k < kInputSectionLines; ++k) {
    const std::string& line = lines[k];
    SCOPED_TRACE(line);
    // Fatal, because the checks below read index 61 directly.
    ASSERT_GT(line.size(), 61u);
    EXPECT_EQ(line.substr(0, 3), "   ");
    EXPECT_EQ(line.substr(58, 3), "=  ");  // "=" at byte 59
    EXPECT_NE(line[61], ' ');              // the value starts at byte 62
    // The first "=" of the line is the one at byte 59, so no label contains one and a reader may
    // split there.
    EXPECT_EQ(line.find('='), 58u);
    // Each Greek letter is two bytes in code page 932, with 0x83 as the first. None of the second
    // bytes used here is 0x83, so this counts letters.
    for (char c : line.substr(0, 61)) greek += static_cast<unsigned char>(c) == 0x83;
  }
  EXPECT_EQ(greek, 9);  // gamma, lambda1, alpha1, lambda2, alpha2, eta0, gamma0, gamma-cr, rho
}

TEST(InputSection, DefaultCaseByteForByte) {
  const std::vector<std::string> lines = InputSectionLines(DefaultInput("x"));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kInputSectionLines));
  for (int k = 0; k < kInputSectionLines; ++k) EXPECT_EQ(lines[k], kDefaultInputLines[k]) << "line " << k + 1;
}

// Sets values that are too large, too small or negative for the usual form of their line. Index 61
// is where the value starts, so each substring is the bare number.
TEST(InputSection, FormatsOfTheParameterLines) {
  DieInput in = DefaultInput("x");
  in.W = 1234567;
  in.Ain1 = 12345678;
  in.Eta0 = 123456;
  in.Gamma0 = 0.00005;
  in.GammaCr = 0.0001;
  in.Qin = -0.006;
  in.Rho = -0.0004;
  const std::vector<std::string> lines = InputSectionLines(in);
  // 12345678 has more digits than this format keeps: seven remain, giving 1.234568, and the
  // exponent takes four places. W and Eta0 below keep six and five digits and a two-place
  // exponent.
  EXPECT_EQ(lines[2].substr(61), "1.234568E0007");
  EXPECT_EQ(lines[7].substr(61), "1.23457E06");
  EXPECT_EQ(lines[17].substr(61), "1.2346E05");
  // 0.00005 is small enough to switch to an exponent, while 0.0001 two lines on is still written
  // out.
  EXPECT_EQ(lines[18].substr(61), "5E-05");
  EXPECT_EQ(lines[20].substr(61), "0.0001");
  // -0.0004 rounds to zero at three decimals and then prints without its sign. In the next line
  // -0.006 rounds to -0.01 and keeps it.
  EXPECT_EQ(lines[21].substr(61), "0.000");
  EXPECT_EQ(lines[22].substr(61), "-0.01");
}

TEST(InputSection, DecimalSeparator) {
  const std::vector<std::string> lines = InputSectionLines(DefaultInput("x"), ',');
  EXPECT_EQ(lines[2].substr(61), "4,1804");
  // A number printed without decimals is the same with either separator.
  EXPECT_EQ(lines[17].substr(61), "10");
  EXPECT_EQ(lines[22].substr(61), "33,00");
}

// ------------------------------------------------------------ result tables

// A station table filled by hand: each column gets its own pattern, rows 1
// and 100 hold values whose texts are checked literally.
ModelState HandFilledState(const std::string& fileName) {
  ModelState s;
  s.input = DefaultInput(fileName);
  StationTable& t = s.table;
  // Covers all stations, also the last one, which is not printed. Columns of the same kind share a
  // formula in both zones: at station 50 the pressures are 55000, the flows 16.83, the areas 2 and
  // the lengths 2.75. Between rows 2 and 99 the formulas stay within the column widths, which the
  // check of the row lengths relies on.
  for (int i = 1; i <= kStations; ++i) {
    const double x = i;
    for (Column* c : {&t.P1, &t.P2}) (*c)[i] = 100000.0 - 900.0 * x;
    for (Column* c : {&t.Q1, &t.Q2}) (*c)[i] = 33.0 - 0.33 * (x - 1);
    for (Column* c : {&t.DelQ1, &t.DelQ2, &t.Q_DIFF1, &t.Q_DIFF2}) (*c)[i] = 0.33 + 0.001 * x;
    for (Column* c : {&t.APP_SR_C1, &t.APP_SR_C2, &t.SR_S1, &t.SR_S2}) (*c)[i] = 50.0 + x;
    for (Column* c : {&t.APP_VIS_C1, &t.APP_VIS_C2, &t.VIS_S1, &t.VIS_S2}) (*c)[i] = 1.4 - 0.01 * x;
    for (Column* c : {&t.A1, &t.A2, &t.Dh1, &t.Dh2, &t.H1, &t.H2}) (*c)[i] = 0.04 * x;
    for (Column* c : {&t.L1, &t.L2, &t.RTime}) (*c)[i] = 3.0 - 0.005 * x;
  }
  // Row 1 of zone 1.
  t.P1[1] = 12345678.0;
  t.Q1[1] = 33.0;
  t.DelQ1[1] = 0.3312345;
  t.Q_DIFF1[1] = -1.23456;
  t.APP_SR_C1[1] = 12.3456;
  t.SR_S1[1] = 1234.5678;
  t.APP_VIS_C1[1] = 1.41421356;
  t.VIS_S1[1] = 0.5;
  t.A1[1] = 4.1804;
  t.Dh1[1] = 1.9544;
  t.H1[1] = 0.04;
  t.L1[1] = 3.0;
  // Row 1 of zone 2: deviation and shear rate wider than their columns.
  t.P2[1] = 62500.0;
  t.Q2[1] = 0.0;
  t.DelQ2[1] = 0.33;
  // Seven significant digits are kept, so this prints as 12345.680, with a zero filling the third
  // decimal. The shear rate in the next line keeps eight and prints as 123456.790.
  t.Q_DIFF2[1] = 12345.6789;
  t.APP_SR_C2[1] = 123456.7891;
  // Below half of the last printed place, so it becomes 0.00. Row 100 has 0.005 in this column,
  // which becomes 0.01.
  t.SR_S2[1] = 0.004;
  t.APP_VIS_C2[1] = 1.41421356;
  t.VIS_S2[1] = 3.5;
  t.A2[1] = 3.0;
  t.Dh2[1] = 1.6887;
  t.H2[1] = 0.04;
  t.L2[1] = 2.5;
  t.RTime[1] = 0.5;
  // Row 100 of zone 2: a negative pressure and a shear rate rounded up to ten
  // characters, zero flows, a tiny deviation that loses its sign.
  t.P2[100] = -1234567.0;
  t.Q2[100] = 0.0;
  t.DelQ2[100] = 0.0;
  t.Q_DIFF2[100] = -0.0004;
  t.APP_SR_C2[100] = 99999.9996;
  t.SR_S2[100] = 0.005;
  t.APP_VIS_C2[100] = 10.0;
  t.VIS_S2[100] = 123.45678;
  t.A2[100] = 3.0;
  t.Dh2[100] = 1.68877;
  t.H2[100] = 0.04;
  t.L2[100] = 2.5;
  t.RTime[100] = 1234.5678;
  // Station 101 is never printed.
  t.P1[101] = t.P2[101] = 777.0;
  s.Uniformity = -0.1234;
  return s;
}

// Checks where each column name starts. The names of both tables share their positions, apart from
// RTime, which only the second table has.
TEST(ResultSection, HeaderAndUnitLines) {
  const std::vector<std::string> lines = ResultLines(HandFilledState("x"));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kReportLines - kInputSectionLines));
  const std::string& header1 = lines[26 - 24];
  const std::string& units1 = lines[27 - 24];
  const std::string& header2 = lines[131 - 24];
  const std::string& units2 = lines[132 - 24];
  EXPECT_EQ(header1.size(), 121u);
  EXPECT_EQ(units1.size(), 122u);
  EXPECT_EQ(header2.size(), 133u);
  EXPECT_EQ(units2.size(), 131u);

  struct Start {
    int position;  // 1-based
    // A null name marks a column this table lacks; the loop skips it.
    const char* zone1;
    const char* zone2;
  };
  const Start starts[] = {{10, "P1", "P2"},
                          {21, "Q1", "Q2"},
                          {29, "DelQ1", "DelQ2"},
                          {38, "Q_DIFF1", "Q_DIFF2"},
                          {48, "APP_SR_C1", "APP_SR_C2"},
                          {59, "SR_S1", "SR_S2"},
                          {67, "APP_VIS_C1", "APP_VIS_C2"},
                          {79, "VIS_S1", "VIS_S2"},
                          {90, "A1", "A2"},
                          {100, "Dh1", "Dh2"},
                          {110, "H1", "H2"},
                          {120, "L1", "L2"},
                          {129, nullptr, "RTime"}};
  for (const Start& s : starts) {
    for (auto [header, name] : {std::pair{&header1, s.zone1}, std::pair{&header2, s.zone2}}) {
      if (name == nullptr) continue;
      const std::size_t at = static_cast<std::size_t>(s.position - 1);
      EXPECT_EQ(header->substr(at, std::string(name).size()), name) << name;
      // The blank in front proves that the name starts here and is not the tail of a longer one.
      // The smallest position is 10, so there is always a character before it.
      EXPECT_EQ((*header)[at - 1], ' ') << name;
    }
  }
  // Apparent viscosity in "(PA.s)", slot viscosity in "(Pa.s)", in both tables.
  for (const std::string* units : {&units1, &units2}) {
    EXPECT_EQ(units->substr(0, 12), "        (Pa)");
    EXPECT_NE(units->find("(1/s)     (PA.s)    (Pa.s)    (cm2)"), std::string::npos);
  }
  EXPECT_EQ(units1.substr(units1.size() - 4), "(cm)");
  EXPECT_EQ(units2.substr(units2.size() - 3), "(s)");
}

TEST(ResultSection, LayoutOfTheAppendedLines) {
  const std::vector<std::string> lines = ResultLines(HandFilledState("x"));
  ASSERT_EQ(lines.size(), 213u);
  // Takes line numbers of the finished report, so the numbers below can be compared with a report
  // file. It returns a copy of the line.
  auto line = [&](int reportLine) { return lines[static_cast<std::size_t>(reportLine - 24)]; };
  const std::string note = "(Note: \"APP_\" denotes apparent, \"_C\" denotes cavity ,and \"_S\" denotes slot)";
  EXPECT_EQ(note.size(), 75u);
  EXPECT_EQ(line(24), "");
  EXPECT_EQ(line(25), "[RESULT-1]");
  EXPECT_EQ(line(128), note);
  EXPECT_EQ(line(129), "");
  EXPECT_EQ(line(130), "[RESULT-2]");
  EXPECT_EQ(line(233), note);
  EXPECT_EQ(line(234), "");
  // Comes from P1 of station 1: 12345678 Pa are 12.345678 MPa, rounded to three decimals.
  EXPECT_EQ(line(235), "   Entrance pressure (MPa)  =  12.346");
  EXPECT_EQ(line(236), "   Uniformity (-)           =  -0.1234");

  for (int i = 1; i <= kIntervals; ++i) {
    // The row number is set right in three places, followed by two blanks: "  7  ", " 42  ", "100
    // ".
    const std::string number = (i < 10 ? "  " : i < 100 ? " " : "") + std::to_string(i) + "  ";
    const std::string& row1 = line(27 + i);
    const std::string& row2 = line(132 + i);
    EXPECT_EQ(row1.substr(0, 5), number) << row1;
    EXPECT_EQ(row2.substr(0, 5), number) << row2;
    // Every value of rows 2 to 99 fits its column.
    if (i > 1 && i < 100) {
      // Rows of zone 2 are ten characters longer because of the RTime column. Rows 1 and 100 are
      // left out, since their hand-set values may be wider than their columns.
      EXPECT_EQ(row1.size(), 123u) << row1;
      EXPECT_EQ(row2.size(), 133u) << row2;
    }
  }
}

TEST(ResultSection, RowsExactly) {
  const std::vector<std::string> lines = ResultLines(HandFilledState("x"));
  auto line = [&](int reportLine) { return lines[static_cast<std::size_t>(reportLine - 24)]; };
  // The station values were chosen to round: 0.3312345 becomes 0.3312, -1.23456 becomes -1.235 and
  // 1234.5678 becomes 1234.57. The pressure 12345678 has too many digits for the plain form and
  // changes to an exponent.
  EXPECT_EQ(line(28),
            "  1  1.2346E07    33.000    0.3312    -1.235    12.346   1234.57    1.4142    0.5000"
            "    4.1804    1.9544    0.0400    3.000");
  // Row 2 of zone 1 from the patterns: P1 = 98200, Q1 = 32.67, 0.332, 52, 1.38, 0.08, 2.99.
  EXPECT_EQ(line(29),
            "  2      98200    32.670    0.3320     0.332    52.000     52.00    1.3800    1.3800"
            "    0.0800    0.0800    0.0800    2.990");
  EXPECT_EQ(line(133),
            "  1      62500     0.000    0.3300  12345.680  123456.790      0.00    1.4142    3.5000"
            "    3.0000    1.6887    0.0400    2.500     0.500");
  // Row 100 of zone 2: two values of ten characters push the rest of the row right.
  EXPECT_EQ(line(232),
            "100  -1.2346E06     0.000    0.0000     0.000  100000.000      0.01   10.0000  123.4568"
            "    3.0000    1.6888    0.0400    2.500  1234.568");
  // Row 100 of zone 1 follows the patterns: P1 = 10000, Q1 = 0.33, A1 = 4.
  EXPECT_EQ(line(127),
            "100      10000     0.330    0.4300     0.430   150.000    150.00    0.4000    0.4000"
            "    4.0000    4.0000    4.0000    2.500");
  // A row for station 101 would have to begin with this text, as the number fills its three places
  // and two blanks follow.
  for (const std::string& l : lines) EXPECT_EQ(l.find("101  "), std::string::npos) << l;
}

// -------------------------------------------------------------- the files

class ReportFileTest : public ::testing::Test {
 protected:
  // Without a scratch folder the test body does not run, so no file is written relative to the
  // current directory.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  bool DirIsEmpty() const { return fs::is_empty(dir_); }

  // Declared before dir_, which is initialized from it.
  test::ScratchFolder folder_;
  const fs::path dir_ = folder_.path();
};

TEST_F(ReportFileTest, CompleteReportHas236CrLfLines) {
  const fs::path file = dir_ / "Result.txt";
  ModelState state = HandFilledState(file.string());
  ASSERT_TRUE(WriteInputData(state.input));
  // Checked between the two writes: at this point the file holds the input section and nothing
  // else.
  EXPECT_EQ(ReadBytes(file), DefaultInputSectionBytes());
  ASSERT_TRUE(WriteResults(state));

  const std::string bytes = ReadBytes(file);
  // Keeps size() - 2 in the next line from wrapping around on an empty file.
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_EQ(bytes.substr(0, DefaultInputSectionBytes().size()), DefaultInputSectionBytes());
  const std::vector<std::string> lines = SplitCrLf(bytes);
  ASSERT_EQ(lines.size(), 236u);
  const std::vector<std::string> results = ResultLines(state);
  for (std::size_t k = 0; k < results.size(); ++k) EXPECT_EQ(lines[23 + k], results[k]) << "line " << 24 + k;
  // Only the Greek letters of the labels leave ASCII.
  int highBytes = 0;
  for (char c : bytes) highBytes += static_cast<unsigned char>(c) >= 0x80;
  // Nine letters of two bytes each, and both bytes of each letter are 0x80 or above, so 18.
  EXPECT_EQ(highBytes, 2 * 9);
}

TEST_F(ReportFileTest, WriteInputDataEmptiesALongerOlderFile) {
  const fs::path file = dir_ / "Result.txt";
  // Much longer than the input section, so bytes left over from the old content would show in the
  // comparison.
  WriteBytes(file, std::string(20000, 'x') + "\r\n");
  ASSERT_TRUE(WriteInputData(DefaultInput(file.string())));
  EXPECT_EQ(ReadBytes(file), DefaultInputSectionBytes());

  // A complete report is cut back to its input section by the next calculation.
  ModelState state = HandFilledState(file.string());
  // Appends to the input section written above, which makes the file a complete report before it
  // is cut back.
  ASSERT_TRUE(WriteResults(state));
  ASSERT_TRUE(WriteInputData(state.input));
  EXPECT_EQ(ReadBytes(file), DefaultInputSectionBytes());
}

TEST_F(ReportFileTest, RelativeNameIsResolvedAgainstTheCurrentDirectory) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  ModelState state = HandFilledState("Result.txt");
  const bool written = WriteInputData(state.input) && WriteResults(state);
  // Restored before the assertion, because a failed ASSERT returns at once and would leave the
  // whole test process in the scratch folder.
  fs::current_path(previous);
  ASSERT_TRUE(written);
  EXPECT_EQ(SplitCrLf(ReadBytes(dir_ / "Result.txt")).size(), 236u);
}

// Covers an empty name, a missing parent folder, and folders given with and without a final slash.
// Each must be refused with false and not with an exception, and leave the disk as it was.
TEST_F(ReportFileTest, NamesThatCannotBeOpenedCreateNothing) {
  fs::create_directory(dir_ / "folder");
  const std::string names[] = {
      "",
      (dir_ / "missing" / "Result.txt").string(),
      (dir_ / "folder").string(),
      dir_.string(),
      (dir_ / "folder").string() + "/",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE("name '" + name + "'");
    const DieInput in = DefaultInput(name);
    EXPECT_FALSE(WriteInputData(in));
    ModelState state = HandFilledState(name);
    EXPECT_FALSE(WriteResults(state));
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  // The one entry is "folder", made by the test itself, so none of the attempts left a file
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  EXPECT_EQ(kFileCanNotOpen, "File can not open!");
}

TEST_F(ReportFileTest, WriteResultsNeverCreatesTheFile) {
  const fs::path file = dir_ / "Result.txt";
  // No input section was written before, so there is no file to append to. The call has to fail
  // and must not start a report that has results only.
  EXPECT_FALSE(WriteResults(HandFilledState(file.string())));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(DirIsEmpty());
}

TEST_F(ReportFileTest, WriteResultsAppendsToWhateverIsThere) {
  const fs::path file = dir_ / "Result.txt";
  WriteBytes(file, "kept\r\n");
  ModelState state = HandFilledState(file.string());
  ASSERT_TRUE(WriteResults(state));
  const std::vector<std::string> lines = SplitCrLf(ReadBytes(file));
  // The one line already there and the 213 result lines. The first of these is empty, so the
  // heading is at index 2.
  ASSERT_EQ(lines.size(), 214u);
  EXPECT_EQ(lines[0], "kept");
  EXPECT_EQ(lines[2], "[RESULT-1]");
}

TEST(ReportWriteFailure, FullDiskIsAWriteErrorNeverSuccess) {
  // This Linux device can be opened, but each write to it fails as on a full disk. The test is
  // skipped where it does not exist.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const DieInput in = DefaultInput("/dev/full");
  // Opening succeeds, so the result is not false as for a bad name. The error must surface even if
  // it only appears when buffered bytes are flushed.
  EXPECT_THROW(WriteInputData(in), ReportWriteError);
  ModelState state = HandFilledState("/dev/full");
  EXPECT_THROW(WriteResults(state), ReportWriteError);
  // EXPECT_THROW does not give access to the exception, so the call is repeated to check that the
  // message names the file. That it throws at all is covered above.
  try {
    WriteInputData(in);
  } catch (const ReportWriteError& e) {
    EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tarnivel
