// --cases files: the columns, the rows and the mistakes a user can make in them.
#include <gtest/gtest.h>

#include "solver/ModelState.h"
#include "study/CaseList.h"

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

}  // namespace
}  // namespace tarnivel
