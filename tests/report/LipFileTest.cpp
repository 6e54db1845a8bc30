// Lip files and gauge scans: what they read, and each refusal with the file,
// the key or the line and the reason.
#include "report/LipFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"

namespace tarnivel {
namespace {

constexpr const char* kBeam = R"(name = "flex lip, 1 inch bolts"
slot = 2
bolt_x_cm = { first = 1.27, pitch = 2.54 }
travel_um = { min = -60.0, max = 60.0 }
influence = "beam"
influence_length_cm = 2.0
)";

LipResult Parse(const std::string& text, const std::string& folder = "") { return ParseLip(text, "lip.toml", folder); }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(LipFile, ReadsEvenlySpacedBoltsWithinTheWidthAndAList) {
  const LipResult read = Parse(kBeam);
  ASSERT_TRUE(read.ok()) << read.message;
  const Lip& lip = *read.lip;
  EXPECT_EQ(lip.name, "flex lip, 1 inch bolts");
  EXPECT_EQ(lip.slot, 2);
  EXPECT_EQ(lip.influence, LipInfluence::Beam);
  EXPECT_EQ(lip.lengthCm, 2.0);
  EXPECT_EQ(lip.travelMinUm, -60.0);
  const std::vector<double> x = BoltPositions(lip, 66.0);
  ASSERT_EQ(x.size(), 26u);  // 1.27 + 25 * 2.54 = 64.77 <= 66 < 67.31
  EXPECT_DOUBLE_EQ(x.back(), 1.27 + 25 * 2.54);
  EXPECT_EQ(CheckLipWidth(lip, 66.0), "");

  const LipResult list = Parse(Replaced(kBeam, "{ first = 1.27, pitch = 2.54 }", "[1.0, 30, 65.5]"));
  ASSERT_TRUE(list.ok()) << list.message;
  EXPECT_EQ(BoltPositions(*list.lip, 66.0), (std::vector<double>{1.0, 30.0, 65.5}));
  EXPECT_EQ(CheckLipWidth(*list.lip, 60.0),
            "lip.toml: key 'bolt_x_cm': bolt 3 at 65.5 cm lies beyond the die width W = 60 cm");
}

TEST(LipFile, ReadsABumpTestBesideTheFile) {
  test::ScratchFolder folder;
  std::ofstream(folder / "bump.csv") << "offset_cm,response\n-3,0\n-1,0.4\n0,1\n1,0.4\n3,0\n";
  const std::string text =
      Replaced(Replaced(kBeam, "\"beam\"", "\"table\""), "influence_length_cm = 2.0", "influence_csv = \"bump.csv\"");
  const LipResult read = Parse(text, folder.path().string());
  ASSERT_TRUE(read.ok()) << read.message;
  const Lip& lip = *read.lip;
  EXPECT_EQ(lip.influence, LipInfluence::Table);
  EXPECT_EQ(LipResponse(lip, 0.0), 1.0);
  EXPECT_DOUBLE_EQ(LipResponse(lip, -0.5), 0.7);
  EXPECT_DOUBLE_EQ(LipResponse(lip, 2.0), 0.2);
  EXPECT_EQ(LipResponse(lip, 3.5), 0.0);  // beyond the bump test's points

  std::ofstream(folder / "bump.csv") << "offset_cm,response\n-1,0.4\n1,0.4\n";
  EXPECT_EQ(Parse(text, folder.path().string()).message,
            (folder / "bump.csv").string() + ": no point at offset 0 (where the response is 1)");
  std::ofstream(folder / "bump.csv") << "offset_cm,response\n-1,0.4\n0,one\n";
  EXPECT_EQ(Parse(text, folder.path().string()).message,
            (folder / "bump.csv").string() + ": line 3: 'one' in column response is not a finite number");
}

// The beam's response: 1 at the bolt, even, and exp(-u) (cos u + sin u) is
// 0 at u = 3 pi / 4 (u = |s| / l), below 0 beyond it.
TEST(LipResponse, TheBeamOnAnElasticFoundation) {
  Lip lip;
  lip.lengthCm = 2.0;
  EXPECT_EQ(LipResponse(lip, 0.0), 1.0);
  EXPECT_EQ(LipResponse(lip, 1.5), LipResponse(lip, -1.5));
  EXPECT_NEAR(LipResponse(lip, 2.0 * 3.0 * M_PI / 4.0), 0.0, 1e-15);
  EXPECT_LT(LipResponse(lip, 2.0 * 3.0), 0.0);  // the lip dips beyond it
}

TEST(LipFile, RefusesEachFaultWithTheKeyAndTheReason) {
  struct Case {
    std::string from, to, message;
  };
  const std::vector<Case> cases{
      {"slot = 2", "slot = 2\ncolour = \"red\"", "lip.toml: key 'colour': unknown key"},
      {"slot = 2", "slot = 3", "lip.toml: key 'slot': must be 1 or 2"},
      {"{ first = 1.27, pitch = 2.54 }", "[]", "lip.toml: key 'bolt_x_cm': no bolts"},
      {"{ first = 1.27, pitch = 2.54 }", "[3.0, 2.0]", "lip.toml: key 'bolt_x_cm': must rise from bolt to bolt"},
      {"{ first = 1.27, pitch = 2.54 }", "[-1.0]",
       "lip.toml: key 'bolt_x_cm': must not be negative (the inlet end is at 0)"},
      {"pitch = 2.54", "pitch = 0", "lip.toml: key 'bolt_x_cm.pitch': must be positive"},
      {"pitch = 2.54", "pitch = -2.54", "lip.toml: key 'bolt_x_cm.pitch': must be positive"},
      {"pitch = 2.54", "pitch = 2.54, step = 1", "lip.toml: key 'bolt_x_cm.step': unknown key"},
      {"min = -60.0, max = 60.0", "min = 10.0, max = -10.0", "lip.toml: key 'travel_um': min lies above max"},
      {"min = -60.0, max = 60.0", "min = -60.0", "lip.toml: key 'travel_um.max': missing"},
      {"\"beam\"", "\"spring\"", "lip.toml: key 'influence': must be beam or table, not \"spring\""},
      {"influence_length_cm = 2.0", "influence_length_cm = 0.0",
       "lip.toml: key 'influence_length_cm': must be positive"},
      {"influence_length_cm = 2.0", "influence_length_cm = \"2\"",
       "lip.toml: key 'influence_length_cm': must be a number"},
      {"bolt_x_cm = { first = 1.27, pitch = 2.54 }", "", "lip.toml: key 'bolt_x_cm': missing"},
  };
  for (const Case& c : cases) {
    const LipResult read = Parse(Replaced(kBeam, c.from, c.to));
    EXPECT_FALSE(read.ok()) << c.to;
    EXPECT_EQ(read.message, c.message) << c.to;
  }
  EXPECT_EQ(Parse("slot = [").message.rfind("lip.toml: line 1, column ", 0), 0u);
}

TEST(ThicknessScan, ReadsColumnsInEitherOrder) {
  const ThicknessScanResult read = ParseThicknessScan("thickness_um,x_cm\n50,0\n51,10\n49.5,20\n", "scan.csv");
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(read.scan->xCm, (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(read.scan->thicknessUm, (std::vector<double>{50, 51, 49.5}));
}

TEST(ThicknessScan, RefusesEachFaultWithTheLine) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"x_cm,thickness_um\n0,50\n10,51\n", "scan.csv: 2 points, a scan needs at least 3"},
      {"x_cm,thickness_um\n0,50\n10,5l\n20,50\n",
       "scan.csv: line 3: '5l' in column thickness_um is not a finite number"},
      {"x_cm,thickness_um\n0,50\n10,51,3\n20,50\n", "scan.csv: line 3: 3 fields, not 2"},
      {"x_cm,gauge\n0,50\n", "scan.csv: line 1: unknown column 'gauge'"},
      {"x_cm\n0\n", "scan.csv: line 1: no column thickness_um"},
      {"", "scan.csv: empty: no header x_cm,thickness_um"},
      {"x_cm,thickness_um\n0,50\n10,51\n5,50\n", "scan.csv: line 4: x_cm must rise from point to point"},
      {"x_cm,thickness_um\n0,50\n10,0\n20,50\n", "scan.csv: line 3: thickness_um must be positive"},
      {"x_cm,thickness_um\n0,50\n10,50\n20,1e300\n", "scan.csv: line 4: thickness_um must be below 1e6 (a metre)"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(ParseThicknessScan(text, "scan.csv").message, message) << text;
}

}  // namespace
}  // namespace tarnivel
