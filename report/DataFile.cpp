#include "report/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "report/Report.h"

namespace tarnivel {

namespace {

// Closes the file on every path, keeping errno for the caller.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    errno = saved;
  }
};

// Takes the line that ends at `end` off the front of `data`: without its LF
// and without one CR in front of the LF.
std::string TakeLine(std::string& data, std::size_t end) {
  std::string line = data.substr(0, end);
  data.erase(0, std::min(end + 1, data.size()));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

bool ReadDataLines(const std::string& path, DataLines& lines) {
  // Opened without blocking, so that a FIFO nobody writes to cannot hold the
  // open for ever; reads block again, so a pipe with a writer gives its data.
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return false;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  const int flags = ::fcntl(file.fd, F_GETFL);
  if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;

  DataLines read;    // lines past the end of the file stay empty: no failure
  std::string data;  // bytes read and not yet cut into lines
  bool atEnd = false;
  for (int k = 0; k < kParameterCount;) {
    const std::size_t lf = data.find('\n');
    // A line beyond the bound is no data line: it reads as empty, and the
    // rest of the file is not read (/dev/zero never ends its first line).
    if ((lf == std::string::npos ? data.size() : lf) > kMaxDataLineBytes + 1) break;
    if (lf != std::string::npos || (atEnd && !data.empty())) {
      std::string line = TakeLine(data, lf == std::string::npos ? data.size() : lf);
      if (line.size() > kMaxDataLineBytes) break;
      read[k++] = std::move(line);
      continue;
    }
    if (atEnd) break;
    char chunk[64 * 1024];
    const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    atEnd = n == 0;
    data.append(chunk, static_cast<std::size_t>(n));
  }
  lines = read;
  return true;
}

bool ParseDataFileLines(const DataLines& lines, DataLines& values) {
  DataLines parsed;
  for (int k = 0; k < kParameterCount; ++k) {
    const std::string& line = lines[k];
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    std::string value = line.substr(equals + 1);
    value.erase(0, value.find_first_not_of(' '));
    if (const std::size_t space = value.find(' '); space != std::string::npos) value.erase(space);
    parsed[k] = value;
  }
  values = parsed;
  return true;
}

DataFileResult LoadDataFile(const std::string& path) {
  DataFileResult result;
  DataLines lines;
  if (!ReadDataLines(path, lines)) {
    result.systemError = errno;
    result.status = DataFileResult::Status::CannotOpen;
    result.message = std::string(kDataFileCanNotOpen);
    return result;
  }
  if (!ParseDataFileLines(lines, result.values)) {
    result.status = DataFileResult::Status::NotCorrect;
    result.message = NotCorrectDataFileMessage(path);
    return result;
  }
  result.status = DataFileResult::Status::Ok;
  return result;
}

DataFileResult LoadDataFileByFullPath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  return LoadDataFile(full.lexically_normal().string());
}

DataLines DataFileLines(const std::array<std::string, kParameterCount>& texts) {
  const std::vector<std::string> section = InputSectionLines(DieInput{}, '.');
  DataLines lines;
  for (int k = 0; k < kParameterCount; ++k) {
    const std::string& line = section[k + 2];  // the report's line 3 holds the first parameter
    const std::string label = line.substr(0, line.find('=') + 1) + "  ";
    const std::string& text = texts[k];
    const std::size_t first = text.find_first_not_of(' ');
    const std::string value =
        first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
    lines[k] = label + value;
  }
  return lines;
}

namespace {

constexpr std::string_view kMaterialPathLabel = "Material file (from this file's folder)";
constexpr std::string_view kMaterialDigestLabel = "Material file's digest (FNV-1a 64)";
constexpr std::string_view kMeltTemperatureLabel = "Melt temperature of the material (C)";

// "   LABEL" padded to the "=" at byte 59, then "=  ", as the parameters' labels.
std::string RecordLabel(std::string_view label) {
  std::string line = "   " + std::string(label);
  if (line.size() < 58) line.resize(58, ' ');
  return line + "=  ";
}

// The value of a record line whose label is `label`; nothing for another line.
std::optional<std::string> RecordValue(std::string_view line, std::string_view label) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::string start = "   " + std::string(label);
  if (line.substr(0, start.size()) != start) return std::nullopt;
  const std::size_t equals = line.find('=', start.size());
  if (equals == std::string_view::npos) return std::nullopt;
  std::string_view value = line.substr(equals + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return std::string(value);
}

bool IsRecordLine(std::string_view line) {
  for (const std::string_view label : {kMaterialPathLabel, kMaterialDigestLabel, kMeltTemperatureLabel}) {
    if (RecordValue(line, label)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> MaterialRecordLines(const MaterialRecord& record) {
  std::vector<std::string> lines{RecordLabel(kMaterialPathLabel) + record.path};
  if (!record.digest.empty()) lines.push_back(RecordLabel(kMaterialDigestLabel) + record.digest);
  if (!record.temperature.empty()) lines.push_back(RecordLabel(kMeltTemperatureLabel) + record.temperature);
  return lines;
}

std::size_t MaterialRecordLineCount(const std::vector<std::string_view>& lines, std::size_t from) {
  std::size_t count = 0;
  while (from + count < lines.size() && IsRecordLine(lines[from + count])) ++count;
  return count;
}

std::optional<MaterialRecord> ParseMaterialRecord(const std::vector<std::string_view>& lines) {
  MaterialRecord record;
  bool named = false;
  for (const std::string_view line : lines) {
    if (std::optional<std::string> v = RecordValue(line, kMaterialPathLabel)) {
      record.path = std::move(*v);
      named = !record.path.empty();
    } else if (std::optional<std::string> d = RecordValue(line, kMaterialDigestLabel)) {
      record.digest = std::move(*d);
    } else if (std::optional<std::string> t = RecordValue(line, kMeltTemperatureLabel)) {
      record.temperature = std::move(*t);
    }
  }
  if (!named) return std::nullopt;
  return record;
}

std::optional<MaterialRecord> ReadMaterialRecord(const std::string& path) {
  constexpr std::size_t kLargest = std::size_t{1024} * 1024;  // a data file is a few kilobytes
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > kLargest || ec) {
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::vector<std::string> after;
  for (int k = 0; std::getline(in, line); ++k) {
    if (k >= kParameterCount) after.push_back(line);
  }
  const std::vector<std::string_view> views(after.begin(), after.end());
  return ParseMaterialRecord(views);
}

std::string MaterialPathFrom(const std::string& beside, const std::string& material) {
  std::error_code ec;
  const std::filesystem::path from = std::filesystem::absolute(beside, ec).parent_path();
  if (ec) return material;
  const std::filesystem::path to = std::filesystem::absolute(material, ec);
  if (ec || to.root_path() != from.root_path()) return material;
  const std::filesystem::path relative = to.lexically_normal().lexically_relative(from.lexically_normal());
  return relative.empty() ? material : relative.string();
}

std::string DataFileText(const std::array<std::string, kParameterCount>& texts, const MaterialRecord* material) {
  std::string contents;
  for (const std::string& line : DataFileLines(texts)) contents += line + "\r\n";
  if (material != nullptr) {
    for (const std::string& line : MaterialRecordLines(*material)) contents += line + "\r\n";
  }
  return contents;
}

}  // namespace tarnivel
