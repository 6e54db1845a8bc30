// The skeleton the four TOML readers share (ParseTomlText): every refusal
// that comes before a reader's own keys reads the same in each, names the
// file and the file's kind, and leaves the reader's result empty; a file the
// TOML file names is refused by its own name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "report/DieBodyFile.h"
#include "report/LipFile.h"
#include "report/MaterialFile.h"
#include "report/ThermalFile.h"

namespace tarnivel {
namespace {

// A reader's message and whether it gave a value, for the text named "f.toml".
struct Outcome {
  std::string message;
  bool read = false;
};

struct Reader {
  std::string kind;  // as the scan's refusals name it
  std::function<Outcome(const std::string&)> parse;
};

template <class Result>
Outcome OutcomeOf(const Result& result) {
  return {result.message, result.ok()};
}

const std::vector<Reader>& Readers() {
  static const std::vector<Reader> readers{
      {"a material file", [](const std::string& t) { return OutcomeOf(ParseMaterial(t, "f.toml")); }},
      {"a die-body file", [](const std::string& t) { return OutcomeOf(ParseDieBody(t, "f.toml", "")); }},
      {"a lip file", [](const std::string& t) { return OutcomeOf(ParseLip(t, "f.toml", "")); }},
      {"a thermal file", [](const std::string& t) { return OutcomeOf(ParseThermal(t, "f.toml")); }},
  };
  return readers;
}

std::string Repeated(const std::string& part, int times) {
  std::string text;
  for (int k = 0; k < times; ++k) text += part;
  return text;
}

TEST(TomlReaders, RefuseWhatComesBeforeTheirKeysInOneWording) {
  struct Case {
    std::string text;
    std::string message;  // after "f.toml: "; KIND stands for the reader's kind
  };
  const std::vector<Case> cases{
      {"n = [ }", "not a TOML file the reader can follow"},
      {"n = [", "line 1, column 6: Error while parsing array: encountered end-of-file"},
      {"a.b = 1\na = 2", "line 2, column 5: Error while parsing key-value pair: cannot redefine existing table 'a'"},
      {"name = \"x\"\n# caf\xC3\xA9\nm = \xC3\xA9",
       "line 3: a character outside ASCII outside a comment or a text in double quotes"},
      {"n = 1\nm = \"\x01\"", "line 2: a control character"},
      {"k = " + Repeated("a", 101), "line 1: a key or value of more than 100 characters outside quotes, not KIND"},
      {Repeated("k.", 101) + "k = 1", "line 1: keys, tables or arrays nested more than 100 levels deep, not KIND"},
  };
  for (const Reader& reader : Readers()) {
    for (const Case& c : cases) {
      std::string expected = "f.toml: " + c.message;
      if (const std::size_t at = expected.find("KIND"); at != std::string::npos) {
        expected.replace(at, 4, reader.kind);
      }
      const Outcome outcome = reader.parse(c.text);
      EXPECT_EQ(outcome.message, expected) << reader.kind << ", text: " << c.text;
      EXPECT_FALSE(outcome.read) << reader.kind << ", text: " << c.text;
    }
  }
}

TEST(TomlReaders, RefuseAFileTheFileNamesByItsOwnName) {
  const std::string missing = "no-such-folder-for-toml-readers/named.csv";
  const Outcome body =
      OutcomeOf(ParseDieBody("[deflection]\nmodel = \"matrix\"\nslot1_matrix = \"" + missing + "\"", "f.toml", ""));
  EXPECT_EQ(body.message, missing + ": cannot be opened");
  EXPECT_FALSE(body.read);
  const Outcome lip =
      OutcomeOf(ParseLip("bolt_x_cm = [1.0]\ntravel_um = { min = -1, max = 1 }\ninfluence = "
                         "\"table\"\ninfluence_csv = \"" +
                             missing + "\"",
                         "f.toml", ""));
  EXPECT_EQ(lip.message, missing + ": cannot be opened");
  EXPECT_FALSE(lip.read);
}

// The system opens a name only up to a NUL byte, so "body.toml\0junk" would
// read body.toml: another file than the one named.  Each file kind refuses it,
// with the prefix's file there to be read.
TEST(TomlReaders, RefuseANameThatHoldsANulByte) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tarnivel-nul-names";
  std::filesystem::create_directories(folder);
  const std::string prefix = (folder / "f.toml").string();
  std::ofstream(prefix) << "name = \"x\"\n";
  const std::string named = prefix + std::string(1, '\0') + "junk";
  const std::vector<std::pair<std::string, std::string>> messages{
      {"material", ReadMaterialFile(named).message},
      {"die body", ReadDieBodyFile(named).message},
      {"lip", ReadLipFile(named).message},
      {"thermal", ReadThermalFile(named).message},
      {"thickness scan", ReadThicknessScan(named).message},
  };
  for (const auto& [kind, message] : messages) {
    EXPECT_EQ(message, named + ": the name holds a NUL byte") << kind;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tarnivel
