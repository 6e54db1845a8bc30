// --cases files: the columns, the rows and the mistakes a user can make in
// them; and the bounds of every list file, case lists and windows alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "solver/ModelState.h"
#include "study/CaseList.h"
#include "study/ListFile.h"
#include "study/OperatingWindow.h"

namespace tarnivel {
namespace {

// ParseCaseList turns the text of a cases file into a CaseList, and ReadCaseList starts from a
// path instead. The tests compare the parameters it found, the rows it kept or the single message
// in error. The file name passed along with the text comes back quoted in the messages.
TEST(CaseList, ReadsColumnsAndRowsAsTexts) {
  // CR LF or LF, blanks around names, quoted fields, blank lines, texts kept as written.
  const CaseList list =
      ParseCaseList(" Qin ,TaperGamma,Rho\r\n10,0.1,1.2\r\n\r\n\"2,5\",\"x \"\"y\"\"\", 1e-3 \n \n-0,,abc", "mc.csv");
  ASSERT_TRUE(list.ok()) << list.error;
  EXPECT_EQ(list.parameters,
            (std::vector<int>{FindParameter("Qin"), FindParameter("TaperGamma"), FindParameter("Rho")}));
  // Blanks around 1e-3 survive, while those around Qin in the header do not. The empty line and
  // the line holding one blank give no row, yet an empty field between commas stays as "", and the
  // last row counts without a line end.
  const std::vector<std::vector<std::string>> rows{
      {"10", "0.1", "1.2"}, {"2,5", "x \"y\"", " 1e-3 "}, {"-0", "", "abc"}};
  EXPECT_EQ(list.rows, rows);
}

TEST(CaseList, HeaderOnlyIsAStudyOfNoCases) {
  const CaseList list = ParseCaseList("Qin\n", "mc.csv");
  ASSERT_TRUE(list.ok()) << list.error;
  EXPECT_TRUE(list.rows.empty());
}

TEST(CaseList, MistakesNameTheFileAndLine) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "--cases \"mc.csv\": the file is empty; its first line names the parameters"},
      {"\n  \r\n", "--cases \"mc.csv\": the file is empty; its first line names the parameters"},
      {"Qin,qin\n1,2\n",
       "--cases \"mc.csv\", line 1: column 'qin' is not a parameter name; the names are Ain1, "
       "TaperGamma, Pein1, Lin1, Lend1, W, H1, Lambda1, Alpha1, A2, Pe2, L2, H2, Lambda2, Alpha2, "
       "Eta0, Gamma0, PowerN, GammaCr, Rho, Qin"},
      {"Qin,W,Qin\n", "--cases \"mc.csv\", line 1: column Qin is given more than once"},
      {"case,Qin\n",
       "--cases \"mc.csv\", line 1: column 'case' is not a parameter name; the names are Ain1, "
       "TaperGamma, Pein1, Lin1, Lend1, W, H1, Lambda1, Alpha1, A2, Pe2, L2, H2, Lambda2, Alpha2, "
       "Eta0, Gamma0, PowerN, GammaCr, Rho, Qin"},
      {"Qin,W\n1,2\n\n3\n", "--cases \"mc.csv\", line 4: 1 values for 2 columns"},
      {"Qin,W\n1,2,3\n", "--cases \"mc.csv\", line 2: 3 values for 2 columns"},
      {"Qin,W\n1,\"2\n", "--cases \"mc.csv\", line 2: a quote is not closed"},
  };
  for (const auto& [content, message] : cases) EXPECT_EQ(ParseCaseList(content, "mc.csv").error, message) << content;
}

TEST(CaseList, AFileThatCannotBeReadSaysSo) {
  EXPECT_EQ(ReadCaseList("/nonexistent/mc.csv").error, "--cases: cannot read \"/nonexistent/mc.csv\"");
  // A directory can be opened for reading on some platforms and fail only at the read, and that
  // must give the same message.
  EXPECT_EQ(ReadCaseList("/").error, "--cases: cannot read \"/\"");
}

std::string Repeated(const std::string& line, std::size_t times) {
  std::string text;
  text.reserve(line.size() * times);
  for (std::size_t k = 0; k < times; ++k) text += line;
  return text;
}

using namespace std::string_literals;

struct ListBound {
  const char* what;
  std::string content;
  std::string casesError;   // of the list as a --cases file, "" when it reads
  std::string windowError;  // of the list as a --window file
};

// A list file that no person typed - a device, a disk image, a runaway
// script's output - ends at the first line or row beyond the bounds, with the
// file and the reason; a message quotes a cell no longer than it reads.
TEST(ListFile, BoundsAndCellsOfCaseListsAndWindows) {
  const std::string longest = "0." + std::string(kMaxListLineBytes - 2, '0');  // a number, 64 KiB long
  const std::string cell(1000, '9');
  const std::vector<ListBound> cases{
      {"a line at the bound, CR LF", "Qin\r\n" + longest + "\r\n", "", ""},
      {"a line beyond it", "Qin\n1\n" + longest + "1\n",
       "--cases \"l.csv\", line 3: the line is longer than 65536 bytes",
       "--window \"l.csv\", line 3: the line is longer than 65536 bytes"},
      {"NUL bytes without a line end", "Qin\n" + std::string(3 * kMaxListLineBytes, '\0'),
       "--cases \"l.csv\", line 2: the line is longer than 65536 bytes",
       "--window \"l.csv\", line 2: the line is longer than 65536 bytes"},
      {"a million rows", "Qin\n" + Repeated("1\n", kMaxCases), "", ""},
      {"a row more", "Qin\n" + Repeated("1\n", kMaxCases + 1), "--cases \"l.csv\" has more than 1000000 cases",
       "--window \"l.csv\" has more than 1000000 points"},
      {"a material path with a NUL byte", "material,Qin\nldpe.toml\0junk,1\n"s,
       "--cases \"l.csv\", line 2: the material path 'ldpe.toml\0junk' holds a NUL byte"s,
       "--window \"l.csv\", line 2: the material path 'ldpe.toml\0junk' holds a NUL byte"s},
      {"a long cell", cell + "\n1\n",
       "--cases \"l.csv\", line 1: column '" + cell.substr(0, 40) + "...' is not a parameter name; the names are " +
           ParameterNames(),
       "--window \"l.csv\", line 1: column '" + cell.substr(0, 40) +
           "...' is neither a parameter name nor label, weight, material or temperature; the parameter names are " +
           ParameterNames()},
  };
  for (const ListBound& c : cases) {
    EXPECT_EQ(ParseCaseList(c.content, "l.csv").error, c.casesError) << c.what;
    EXPECT_EQ(ParseOperatingWindow(c.content, "l.csv").error, c.windowError) << c.what;
  }
  // A quoted cell is cut between characters, never inside one.
  EXPECT_EQ(QuotedCell(std::string(39, 'x') + "\xc3\xa9\xc3\xa9"), "'" + std::string(39, 'x') + "...'");
  EXPECT_EQ(ParseOperatingWindow("Qin,weight\n1," + cell + "\n", "w.csv").error,
            "--window \"w.csv\", line 2: the weight '" + cell.substr(0, 40) + "...' is not a positive number");
}

// The limit holds per shard: shard K of N refuses the list once its own
// slice has more than a million cases.
TEST(ListFile, ACaseListIsBoundedPerShard) {
  const test::ScratchFolder scratch;  // a folder of its own: the test may run in several builds at once
  const std::string path = (scratch.path() / "shard-list.csv").string();
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string rows = "Qin\n" + Repeated("1\n", 2 * kMaxCases + 1);
    std::fwrite(rows.data(), 1, rows.size(), file);
    std::fclose(file);
  }
  EXPECT_EQ(ReadCaseList(path, Shard{1, 2}).error,
            "--cases \"" + path + "\" has more than 1000000 cases per shard (--shard K/2)");
  const CaseList second = ReadCaseList(path, Shard{2, 2});
  EXPECT_TRUE(second.ok()) << second.error;
  EXPECT_EQ(second.rows.size(), static_cast<std::size_t>(2 * kMaxCases + 1));
  EXPECT_EQ(ReadCaseList(path).error, "--cases \"" + path + "\" has more than 1000000 cases");
}

}  // namespace
}  // namespace tarnivel
