#include "DataFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "Report.h"

namespace tarnivel {

bool ReadDataLines(const std::string& path, DataLines& lines) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return false;
  DataLines read;
  for (std::string& line : read) {
    if (!std::getline(in, line)) {
      if (in.bad()) return false;
      line.clear();  // past the end of the file: an empty line, no failure
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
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

}  // namespace tarnivel
