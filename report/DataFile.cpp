#include "report/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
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

std::string DataFileText(const std::array<std::string, kParameterCount>& texts) {
  std::string contents;
  for (const std::string& line : DataFileLines(texts)) contents += line + "\r\n";
  return contents;
}

}  // namespace tarnivel
