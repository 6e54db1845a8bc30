#include "report/DieBodyFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"

namespace tarnivel {
namespace {

constexpr const char* kLocal = R"(name = "66 cm die, 75 mm bodies"
[machined]
slot2_gap = { x_cm = [0.0, 22.0, 44.0, 66.0], gap_cm = [0.0395, 0.0398, 0.0400, 0.0401] }
[deflection]
model = "local"
slot1_per_P1_um_per_MPa = 0.0
slot1_per_P2_um_per_MPa = 0
slot2_per_P1_um_per_MPa = 2.5
slot2_per_P2_um_per_MPa = { x_cm = [0.0, 33.0, 66.0], um_per_MPa = [0.8, 1.4, 0.8] }
)";

DieBodyResult Parse(const std::string& text) { return ParseDieBody(text, "b.toml", ""); }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A compliance matrix CSV: `rows` lines of `columns` numbers, each `value`.
std::string MatrixText(int rows, int columns, const std::string& value = "0.5") {
  std::string text;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) text += (j ? "," : "") + value;
    text += "\n";
  }
  return text;
}

TEST(DieBodyFile, ReadsTheLocalExampleInCmPerPa) {
  const DieBodyResult read = Parse(kLocal);
  ASSERT_TRUE(read.ok()) << read.message;
  const DieBody& body = *read.body;
  EXPECT_EQ(body.name, "66 cm die, 75 mm bodies");
  EXPECT_EQ(body.model, DeflectionModel::Local);
  EXPECT_FALSE(body.machined[0].has_value());
  ASSERT_TRUE(body.machined[1].has_value());
  // Linear between points, the end values beyond them.
  EXPECT_DOUBLE_EQ(body.machined[1]->At(11.0), 0.03965);
  EXPECT_EQ(body.machined[1]->At(-1.0), 0.0395);
  EXPECT_EQ(body.machined[1]->At(70.0), 0.0401);
  EXPECT_EQ(body.compliance[1][0].At(10.0), 2.5e-10);
  EXPECT_DOUBLE_EQ(body.compliance[1][1].At(16.5), 1.1e-10);
  EXPECT_EQ(body.compliance[0][0].At(10.0), 0.0);
}

TEST(DieBodyFile, EitherTableAlone) {
  const DieBodyResult machined = Parse("[machined]\nslot1_gap = 0.05\n");
  ASSERT_TRUE(machined.ok()) << machined.message;
  EXPECT_EQ(machined.body->model, DeflectionModel::None);
  EXPECT_EQ(machined.body->machined[0]->At(3.0), 0.05);
  const DieBodyResult opens = Parse("[deflection]\nmodel = \"local\"\nslot2_per_P2_um_per_MPa = 1\n");
  ASSERT_TRUE(opens.ok()) << opens.message;
  EXPECT_FALSE(opens.body->machined[1].has_value());
  EXPECT_EQ(opens.body->compliance[1][1].At(3.0), 1e-10);
}

// The nesting bound counts a key's dots, not a value's: a profile of a point
// a station, its hundred and one numbers on one line, is one level deep, and
// a key nested past the bound is still refused.
TEST(DieBodyFile, AProfileOfAPointAStationIsNotNestedDeep) {
  std::string x = "[", gap = "[";
  for (int i = 0; i <= 100; ++i) {
    x += (i ? ", " : "") + std::to_string(0.66 * i);
    gap += (i ? ", " : "") + std::to_string(0.0400 + 1e-6 * i);
  }
  const DieBodyResult read = Parse("[machined]\nslot2_gap = { x_cm = " + x + "], gap_cm = " + gap + "] }\n");
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_DOUBLE_EQ(read.body->machined[1]->At(33.0), 0.0400 + 1e-6 * 50);
  std::string deep = "k";
  for (int level = 0; level < 120; ++level) deep += ".k";
  EXPECT_EQ(Parse(deep + " = 1\n").message,
            "b.toml: line 1: keys, tables or arrays nested more than 100 levels deep, not a die-body file");
}

struct BadFile {
  const char* what;
  std::string text;
  std::string message;
};

TEST(DieBodyFile, RefusesWithTheFileTheKeyAndTheReason) {
  const std::vector<BadFile> cases = {
      {"unknown top key", std::string(kLocal) + "[extra]\n", "b.toml: key 'extra': unknown key"},
      {"unknown key", Replaced(kLocal, "model = \"local\"", "model = \"local\"\nslot3_per_P1_um_per_MPa = 1"),
       "b.toml: key 'deflection.slot3_per_P1_um_per_MPa': unknown key"},
      {"key of the other model", Replaced(kLocal, "model = \"local\"", "model = \"local\"\nslot1_matrix = \"m.csv\""),
       "b.toml: key 'deflection.slot1_matrix': not a key of the local model"},
      {"unknown model", Replaced(kLocal, "\"local\"", "\"fem\""),
       "b.toml: key 'deflection.model': must be local or matrix, not \"fem\""},
      {"missing model", Replaced(kLocal, "model = \"local\"", ""), "b.toml: key 'deflection.model': missing"},
      {"text for a number", Replaced(kLocal, "= 2.5", "= \"2.5\""),
       "b.toml: key 'deflection.slot2_per_P1_um_per_MPa': must be a number"},
      {"negative compliance", Replaced(kLocal, "= 2.5", "= -2.5"),
       "b.toml: key 'deflection.slot2_per_P1_um_per_MPa': must not be negative"},
      {"infinite compliance", Replaced(kLocal, "= 2.5", "= inf"),
       "b.toml: key 'deflection.slot2_per_P1_um_per_MPa': must be a finite number"},
      {"negative profile point", Replaced(kLocal, "[0.8, 1.4, 0.8]", "[0.8, -1.4, 0.8]"),
       "b.toml: key 'deflection.slot2_per_P2_um_per_MPa.um_per_MPa': must not be negative"},
      {"zero gap", Replaced(kLocal, "0.0398", "0.0"), "b.toml: key 'machined.slot2_gap.gap_cm': must be positive"},
      {"nan gap", Replaced(kLocal, "0.0398", "nan"),
       "b.toml: key 'machined.slot2_gap.gap_cm': must hold finite numbers only"},
      {"text in an array", Replaced(kLocal, "0.0398", "\"a\""),
       "b.toml: key 'machined.slot2_gap.gap_cm': must hold numbers only"},
      {"arrays of different lengths", Replaced(kLocal, "0.0400, 0.0401]", "0.0400]"),
       "b.toml: key 'machined.slot2_gap': x_cm and gap_cm differ in length (4 and 3)"},
      {"points not rising", Replaced(kLocal, "[0.0, 22.0, 44.0", "[0.0, 22.0, 22.0"),
       "b.toml: key 'machined.slot2_gap.x_cm': must rise from point to point"},
      {"point before the inlet", Replaced(kLocal, "[0.0, 22.0, 44.0", "[-1.0, 22.0, 44.0"),
       "b.toml: key 'machined.slot2_gap.x_cm': must not be negative (the inlet end is at 0)"},
      {"missing array", Replaced(kLocal, "x_cm = [0.0, 22.0, 44.0, 66.0], ", ""),
       "b.toml: key 'machined.slot2_gap.x_cm': missing"},
      {"unknown profile key", Replaced(kLocal, "gap_cm =", "gap_mm ="),
       "b.toml: key 'machined.slot2_gap.gap_mm': unknown key"},
      {"array not a table", Replaced(kLocal, "slot2_gap = {", "slot2_gap = [{"), ""},
      {"number for an array", Replaced(kLocal, "x_cm = [0.0, 33.0, 66.0]", "x_cm = 3"),
       "b.toml: key 'deflection.slot2_per_P2_um_per_MPa.x_cm': must be an array of numbers, [0.0, 33.0, 66.0]"},
      {"table not a table", "machined = 3\n", "b.toml: key 'machined': must be a table, written [machined]"},
      {"not TOML", "[machined\n", ""},
  };
  for (const BadFile& c : cases) {
    const DieBodyResult read = Parse(c.text);
    EXPECT_FALSE(read.ok()) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(read.message, c.message) << c.what;
    }
    EXPECT_EQ(read.message.rfind("b.toml: ", 0), 0u) << c.what << ": " << read.message;
  }
}

TEST(DieBodyFile, ProfilesMustLieWithinTheWidth) {
  const DieBodyResult read = Parse(kLocal);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(CheckDieBodyWidth(*read.body, 66.0), "");
  EXPECT_EQ(CheckDieBodyWidth(*read.body, 60.0),
            "b.toml: key 'machined.slot2_gap.x_cm': point 66 lies beyond the die width W = 60 cm");
}

TEST(DieBodyFile, MatricesBesideTheFile) {
  test::ScratchFolder folder;
  const std::string path = (folder / "body.toml").string();
  const std::string csv = (folder / "m.csv").string();
  std::ofstream(path) << "[deflection]\nmodel = \"matrix\"\nslot2_matrix = \"m.csv\"\n";
  std::ofstream(csv) << MatrixText(101, 202);
  const DieBodyResult read = ReadDieBodyFile(path);
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(read.body->model, DeflectionModel::Matrix);
  EXPECT_TRUE(read.body->matrix[0].empty());
  ASSERT_EQ(read.body->matrix[1].size(), 101u * 202u);
  EXPECT_EQ(read.body->MatrixAt(1, 101, 201), 0.5e-10);

  const std::vector<BadFile> cases = {
      {"short row", MatrixText(11, 202) + MatrixText(1, 201) + MatrixText(89, 202),
       csv + ": line 12: 201 numbers, not 202"},
      {"long row", MatrixText(1, 203) + MatrixText(100, 202), csv + ": line 1: 203 numbers, not 202"},
      {"too few rows", MatrixText(100, 202), csv + ": 100 rows, not 101 (stations 1-101)"},
      {"too many rows", MatrixText(102, 202), csv + ": line 102: more than 101 rows"},
      {"not a number", MatrixText(3, 202) + "x" + MatrixText(98, 202).substr(3),
       csv + ": line 4, number 1: 'x' is not a finite number"},
      {"negative", MatrixText(2, 202, "-1") + MatrixText(99, 202), csv + ": line 1, number 1: must not be negative"},
  };
  for (const BadFile& c : cases) {
    std::ofstream(csv, std::ios::trunc) << c.text;
    EXPECT_EQ(ReadDieBodyFile(path).message, c.message) << c.what;
  }
  std::filesystem::remove(csv);
  EXPECT_EQ(ReadDieBodyFile(path).message, csv + ": cannot be opened");
  std::ofstream(path, std::ios::trunc) << "[deflection]\nmodel = \"matrix\"\nslot2_per_P1_um_per_MPa = 1\n";
  EXPECT_EQ(ReadDieBodyFile(path).message,
            path + ": key 'deflection.slot2_per_P1_um_per_MPa': not a key of the matrix model");
  const std::string none = (folder / "none.toml").string();
  EXPECT_EQ(ReadDieBodyFile(none).message, none + ": cannot be opened");
  EXPECT_EQ(ReadDieBodyFile(folder.path().string()).message, folder.path().string() + ": is a folder, not a file");
}

// The writer's file reads back to the body it was written from: the name,
// the machined gaps bit for bit, the compliances to the rounding of their
// unit, and a matrix from the CSV it was read from, wherever the new file is.
TEST(DieBodyFile, WrittenBodiesReadBack) {
  const DieBodyResult local = Parse(kLocal);
  ASSERT_TRUE(local.ok()) << local.message;
  const DieBodyResult again = Parse(DieBodyText(*local.body));
  ASSERT_TRUE(again.ok()) << again.message << "\n" << DieBodyText(*local.body);
  EXPECT_EQ(again.body->name, local.body->name);
  EXPECT_EQ(again.body->model, DeflectionModel::Local);
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(again.body->machined[k].has_value(), local.body->machined[k].has_value());
    if (local.body->machined[k]) EXPECT_EQ(again.body->machined[k]->value, local.body->machined[k]->value);
    for (int m = 0; m < 2; ++m) {
      const WidthProfile& a = again.body->compliance[k][m];
      const WidthProfile& b = local.body->compliance[k][m];
      EXPECT_EQ(a.x, b.x);
      ASSERT_EQ(a.value.size(), b.value.size());
      EXPECT_EQ(a.value, b.value);  // bit for bit: the written body is the die that was read
    }
  }
  // Compliances in um/MPa whose stored cm/Pa times 1e10 is not the number
  // typed (2.7000000000000006 for 2.7), one whose product does not even read
  // back to the stored value (3.3500000000000005 for 3.35), are written as
  // the short numbers they were and read back bit for bit.
  const DieBodyResult typed = Parse(
      "[deflection]\nmodel = \"local\"\nslot2_per_P2_um_per_MPa = { x_cm = [0.0, 8.25, 66.0], "
      "um_per_MPa = [2.70, 3.35, 1.91] }\nslot1_per_P1_um_per_MPa = 4.343\n");
  ASSERT_TRUE(typed.ok()) << typed.message;
  const std::string written = DieBodyText(*typed.body);
  EXPECT_NE(written.find("um_per_MPa = [2.7, 3.35, 1.91] }"), std::string::npos) << written;
  EXPECT_NE(written.find("slot1_per_P1_um_per_MPa = 4.343\n"), std::string::npos) << written;
  const DieBodyResult typedAgain = Parse(written);
  ASSERT_TRUE(typedAgain.ok()) << typedAgain.message;
  EXPECT_EQ(typedAgain.body->compliance[1][1].value, typed.body->compliance[1][1].value);
  EXPECT_EQ(typedAgain.body->compliance[0][0].value, typed.body->compliance[0][0].value);
  test::ScratchFolder folder;
  std::filesystem::create_directory(folder / "bodies");
  std::ofstream(folder / "bodies" / "body.toml") << "[deflection]\nmodel = \"matrix\"\nslot1_matrix = \"m.csv\"\n";
  std::ofstream(folder / "bodies" / "m.csv") << MatrixText(101, 202);
  const DieBodyResult matrix = ReadDieBodyFile((folder / "bodies" / "body.toml").string());
  ASSERT_TRUE(matrix.ok()) << matrix.message;
  std::ofstream(folder / "copy.toml") << DieBodyText(*matrix.body);
  const DieBodyResult copy = ReadDieBodyFile((folder / "copy.toml").string());
  ASSERT_TRUE(copy.ok()) << copy.message;
  EXPECT_EQ(copy.body->matrix[0], matrix.body->matrix[0]);
  EXPECT_TRUE(copy.body->matrix[1].empty());
}

}  // namespace
}  // namespace tarnivel
