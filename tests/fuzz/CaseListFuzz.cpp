// Arbitrary bytes as a --cases file, at lists/fuzz.csv.  The reader must end
// in one of two ways: columns that name parameters, the melt's columns
// (temperature, material, die_body) or the thermal model's numbers, each
// once, and rows of as many texts, no material path holding a NUL byte and a
// relative one taken beside the list; or a message that names the file -
// never a crash, a hang or a read past the bytes.  Besides:
//  - the file read from disk (ReadCaseList, through a stream) and its text
//    parsed (ParseCaseList) give the same list or the same message;
//  - a UTF-8 byte-order mark before the bytes changes nothing, not even a
//    message's line number (the lines here are far shorter than the longest
//    line a list may have, which the mark would lengthen);
//  - a list it reads, written out with every field quoted, reads back as the
//    same list.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "solver/ModelState.h"
#include "solver/Thermal.h"
#include "study/CaseList.h"
#include "study/StudyPlan.h"

namespace {

using namespace tarnivel;

constexpr char kFuzzTarget[] = "case list reader";
constexpr char kListPath[] = "lists/fuzz.csv";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

int g_file = -1;  // the scratch file the list is written to, for ReadCaseList
std::string g_filePath;

bool Same(const CaseList& a, const CaseList& b) {
  return a.error == b.error && a.parameters == b.parameters && a.rows == b.rows;
}

bool IsThermal(int column) {
  return column >= kFirstThermalColumn && column < kFirstThermalColumn + kThermalParameterCount;
}

// A column's name as a list's header names it.
std::string ColumnName(int column) {
  if (column >= 0 && column < kParameterCount) return std::string(kParameters[column].name);
  if (column == kTemperatureColumn) return "temperature";
  if (column == kMaterialColumn) return "material";
  if (column == kDieBodyColumn) return "die_body";
  if (IsThermal(column)) return std::string(ThermalParameterName(column - kFirstThermalColumn));
  FUZZ_FAIL("a column that names nothing");
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string Written(const CaseList& list) {
  std::string text;
  for (std::size_t c = 0; c < list.parameters.size(); ++c) {
    if (c > 0) text += ',';
    text += ColumnName(list.parameters[c]);
  }
  text += '\n';
  for (const std::vector<std::string>& row : list.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) text += ',';
      text += Quoted(row[c]);
    }
    text += '\n';
  }
  return text;
}

void CheckList(const CaseList& list) {
  CHECK(!list.parameters.empty());
  for (std::size_t c = 0; c < list.parameters.size(); ++c) {
    const int k = list.parameters[c];
    CHECK((k >= 0 && k < kParameterCount) || k == kTemperatureColumn || k == kMaterialColumn || k == kDieBodyColumn ||
          IsThermal(k));
    for (std::size_t d = 0; d < c; ++d) CHECK(list.parameters[d] != k);
  }
  for (const std::vector<std::string>& row : list.rows) {
    CHECK(row.size() == list.parameters.size());
    for (std::size_t c = 0; c < row.size(); ++c) {
      const int k = list.parameters[c];
      if (k != kMaterialColumn && k != kDieBodyColumn) continue;
      if (k == kMaterialColumn) CHECK(row[c].find('\0') == std::string::npos);
      // A relative path lies beside the list; an empty one stays empty.
      if (!row[c].empty() && row[c].front() != '/') CHECK(row[c].rfind("lists/", 0) == 0);
    }
  }
}

// The same bytes as a file on disk, read by ReadCaseList under the scratch
// file's name: the same list as ParseCaseList of the text under that name.
void CheckReadFromFile(std::string_view bytes) {
  if (g_file < 0) return;
  if (ftruncate(g_file, 0) != 0) FUZZ_FAIL("cannot empty the scratch file");
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = pwrite(g_file, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
    if (n <= 0) FUZZ_FAIL("cannot write the scratch file");
    written += static_cast<std::size_t>(n);
  }
  CHECK(Same(ReadCaseList(g_filePath), ParseCaseList(bytes, g_filePath)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file = memfd_create("tarnivel-cases", 0);
  if (g_file >= 0) g_filePath = "/proc/self/fd/" + std::to_string(g_file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const CaseList list = ParseCaseList(bytes, kListPath);
  CheckReadFromFile(bytes);
  if (!bytes.starts_with(kByteOrderMark)) {
    std::string marked(kByteOrderMark);
    marked += bytes;
    CHECK(Same(ParseCaseList(marked, kListPath), list));
  }
  if (!list.ok()) {
    CHECK(list.error.rfind("--cases \"lists/fuzz.csv\"", 0) == 0);
    return 0;
  }
  CheckList(list);
  // Written again: its paths already lie beside the list, so a list without
  // a folder keeps them as they are.
  const CaseList again = ParseCaseList(Written(list), "again.csv");
  CHECK(again.ok());
  CHECK(again.parameters == list.parameters);
  CHECK(again.rows == list.rows);
  return 0;
}
