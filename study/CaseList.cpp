#include "study/CaseList.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "solver/ModelState.h"
#include "study/CsvText.h"
#include "study/StudyPlan.h"

namespace tarnivel {

namespace {

// The column indices of the header, or an error.
std::string ReadHeader(const std::vector<std::string>& fields, std::vector<int>& parameters) {
  for (const std::string& field : fields) {
    const std::string name = TrimBlanks(field);
    // Besides the parameters a case may name its melt: a material file and its temperature.
    const int k = name == "temperature" ? kTemperatureColumn
                  : name == "material"  ? kMaterialColumn
                                        : FindParameter(name);
    if (k < 0) return "column '" + name + "' is not a parameter name; the names are " + ParameterNames();
    for (const int seen : parameters) {
      if (seen == k) return "column " + name + " is given more than once";
    }
    parameters.push_back(k);
  }
  return std::string();
}

}  // namespace

CaseList ParseCaseList(std::string_view content, const std::string& path) {
  CaseList list;
  bool header = true;
  std::vector<std::string> fields;
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start < content.size();) {
    const std::size_t end = std::min(content.find('\n', start), content.size());
    std::string_view line = content.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(' ') == std::string_view::npos) continue;
    const std::string where = "--cases \"" + path + "\", line " + std::to_string(lineNumber) + ": ";
    if (!SplitCsvLine(line, fields)) {
      list.error = where + "a quote is not closed";
      return list;
    }
    if (header) {
      header = false;
      if (const std::string error = ReadHeader(fields, list.parameters); !error.empty()) {
        list.error = where + error;
        return list;
      }
      continue;
    }
    if (fields.size() != list.parameters.size()) {
      list.error =
          where + std::to_string(fields.size()) + " values for " + std::to_string(list.parameters.size()) + " columns";
      return list;
    }
    list.rows.push_back(fields);
  }
  if (header) list.error = "--cases \"" + path + "\": the file is empty; its first line names the parameters";
  return list;
}

CaseList ReadCaseList(const std::string& path) {
  std::error_code ec;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  if (file) content << file.rdbuf();
  if (!file || file.bad() || std::filesystem::is_directory(path, ec)) {
    CaseList list;
    list.error = "--cases: cannot read \"" + path + "\"";
    return list;
  }
  return ParseCaseList(content.str(), path);
}

}  // namespace tarnivel
