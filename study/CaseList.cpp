#include "study/CaseList.h"

#include <optional>

#include "report/CsvLines.h"
#include "solver/ModelState.h"
#include "study/CaseMaterial.h"
#include "study/CaseRow.h"
#include "study/CsvText.h"
#include "study/StudyPlan.h"

namespace tarnivel {

namespace {

// The column indices of the header, or an error.
std::string ReadHeader(const std::vector<std::string>& fields, std::vector<int>& parameters) {
  for (const std::string& field : fields) {
    const std::string name = TrimBlanks(field);
    // Besides the parameters a case may name its melt: a material file and its temperature.
    const int k = name == "temperature"                      ? kTemperatureColumn
                  : name == "material"                       ? kMaterialColumn
                  : name == CaseColumnNamed("die_body").name ? kDieBodyColumn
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
  CsvLines lines(content);
  for (std::string_view line; lines.Next(line);) {
    const std::size_t lineNumber = lines.number();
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
  // A case's material and die-body files lie beside the list, wherever the program runs.
  for (std::size_t c = 0; c < list.parameters.size(); ++c) {
    if (list.parameters[c] != kMaterialColumn && list.parameters[c] != kDieBodyColumn) continue;
    for (std::vector<std::string>& row : list.rows) row[c] = MaterialPathBeside(path, row[c]);
  }
  if (header) list.error = "--cases \"" + path + "\": the file is empty; its first line names the parameters";
  return list;
}

CaseList ReadCaseList(const std::string& path) {
  const std::optional<std::string> content = ReadWholeFile(path);
  if (!content) {
    CaseList list;
    list.error = "--cases: cannot read \"" + path + "\"";
    return list;
  }
  return ParseCaseList(*content, path);
}

}  // namespace tarnivel
