// Arbitrary bytes as a data file.  The reader must end in one of two ways:
// 21 value texts that follow the "=" and space rules, or the "is not a correct
// data file!" outcome naming the file - never a crash, a hang or a read past
// the bytes.  The bytes go into a real file (an anonymous memory file, or a
// file in /tmp where that is not available), so the line reading is the one
// the program uses.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "report/DataFile.h"

namespace {

using tarnivel::DataLines;
using tarnivel::kParameterCount;

int g_fd = -1;
std::string g_path;

constexpr char kFuzzTarget[] = "data file reader";

void OpenScratchFile() {
  g_fd = memfd_create("tarnivel-datafile", 0);
  if (g_fd >= 0) {
    g_path = "/proc/self/fd/" + std::to_string(g_fd);
    return;
  }
  char name[] = "/tmp/tarnivel-datafile-XXXXXX";
  g_fd = mkstemp(name);
  if (g_fd < 0) FUZZ_FAIL("cannot create a scratch file");
  g_path = name;
}

void WriteScratchFile(const std::uint8_t* data, std::size_t size) {
  if (ftruncate(g_fd, 0) != 0) FUZZ_FAIL("ftruncate");
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(g_fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) FUZZ_FAIL("pwrite");
    done += static_cast<std::size_t>(n);
  }
}

// The first 21 lines as the format defines them: a line ends at LF, one CR in
// front of the LF belongs to the line end, lines missing at the end are empty.
// The last line needs no LF; a CR that ends the file is taken as its line end.
DataLines ExpectedLines(std::string_view bytes) {
  DataLines lines;
  std::size_t pos = 0;
  for (int k = 0; k < kParameterCount && pos < bytes.size(); ++k) {
    std::size_t end = bytes.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines[k] = std::string(line);
    pos = next;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OpenScratchFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WriteScratchFile(data, size);

  DataLines lines;
  lines.fill("untouched");
  CHECK(tarnivel::ReadDataLines(g_path, lines));
  CHECK(lines == ExpectedLines(bytes));

  DataLines values;
  values.fill("untouched");
  const bool parsed = tarnivel::ParseDataFileLines(lines, values);

  bool everyLineHasEquals = true;
  for (const std::string& line : lines) everyLineHasEquals = everyLineHasEquals && line.find('=') != std::string::npos;
  CHECK(parsed == everyLineHasEquals);

  if (parsed) {
    for (int k = 0; k < kParameterCount; ++k) {
      const std::string& v = values[k];
      CHECK(v.find(' ') == std::string::npos);
      // After the first "=", spaces skipped, the value, then a space or the end.
      std::string_view rest = std::string_view(lines[k]).substr(lines[k].find('=') + 1);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      CHECK(rest.substr(0, v.size()) == v);
      CHECK(rest.size() == v.size() || rest[v.size()] == ' ');
    }
  } else {
    for (const std::string& v : values) CHECK(v == "untouched");
  }

  const tarnivel::DataFileResult result = tarnivel::LoadDataFile(g_path);
  if (parsed) {
    CHECK(result.status == tarnivel::DataFileResult::Status::Ok);
    CHECK(result.message.empty());
    CHECK(result.values == values);
  } else {
    CHECK(result.status == tarnivel::DataFileResult::Status::NotCorrect);
    CHECK(result.message == "\"" + g_path + "\" is not a correct data file!");
  }
  return 0;
}
