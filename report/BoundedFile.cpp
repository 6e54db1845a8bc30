#include "report/BoundedFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace tarnivel {

std::optional<std::string> ReadBoundedFile(const std::string& path, std::size_t limit, std::string_view what,
                                           std::string& problem) {
  // The system would open the name up to its NUL byte: another file than the one named.
  if (path.find('\0') != std::string::npos) {
    problem = "the name holds a NUL byte";
    return std::nullopt;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    problem = "is a folder, not a file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = "cannot be opened";
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > limit) {
      problem = "longer than " + std::to_string(limit / (std::size_t{1024} * 1024)) + " MiB, not ";
      problem += what;
      return std::nullopt;
    }
  }
  if (in.bad()) {
    problem = "cannot be read";
    return std::nullopt;
  }
  return text;
}

}  // namespace tarnivel
