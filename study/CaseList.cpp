#include "study/CaseList.h"
#include "solver/Thermal.h"

#include <optional>

#include "solver/ModelState.h"
#include "study/CaseMaterial.h"
#include "study/CaseRow.h"
#include "study/CsvText.h"
#include "study/ListFile.h"
#include "study/StudyPlan.h"

namespace tarnivel {

namespace {

// The column indices of the header, or an error.
std::string ReadHeader(const std::vector<std::string>& fields, std::vector<int>& parameters) {
  for (const std::string& field : fields) {
    const std::string name = TrimBlanks(field);
    // Besides the parameters a case may name its melt: a material file and its
    // temperature, its die body; and the thermal model's numbers (with --thermal).
    const int thermal = FindThermalParameter(name);
    const int k = name == "temperature"                      ? kTemperatureColumn
                  : name == "material"                       ? kMaterialColumn
                  : name == CaseColumnNamed("die_body").name ? kDieBodyColumn
                  : thermal >= 0                             ? kFirstThermalColumn + thermal
                                                             : FindParameter(name);
    if (k < 0) return "column " + QuotedCell(name) + " is not a parameter name; the names are " + ParameterNames();
    for (const int seen : parameters) {
      if (seen == k) return "column " + name + " is given more than once";
    }
    parameters.push_back(k);
  }
  return std::string();
}

// The rules of a case list at `path`; its rows go to `list`.  A case's
// material and die-body files lie beside the list, wherever the program runs.
ListRules CaseListRules(const std::string& path, const std::optional<Shard>& shard, CaseList& list) {
  ListRules rules;
  rules.option = "--cases";
  rules.header = "the parameters";
  rules.rows = "cases";
  if (shard) {
    // The limit holds for each shard: shard K of N has a case more than the
    // limit once the list has N * limit + K rows.
    rules.maxRows = static_cast<std::size_t>(kMaxCases) * static_cast<std::size_t>(shard->count) +
                    static_cast<std::size_t>(shard->index - 1);
    rules.tooManyRowsNote = " per shard (--shard K/" + std::to_string(shard->count) + ")";
  }
  rules.takeHeader = [&list](const std::vector<std::string>& fields) { return ReadHeader(fields, list.parameters); };
  rules.takeRow = [&list, path](std::vector<std::string>& fields) {
    for (std::size_t c = 0; c < list.parameters.size(); ++c) {
      if (list.parameters[c] == kDieBodyColumn) fields[c] = MaterialPathBeside(path, fields[c]);
      if (list.parameters[c] != kMaterialColumn) continue;
      if (std::string problem = MaterialCellProblem(fields[c]); !problem.empty()) return problem;
      fields[c] = MaterialPathBeside(path, fields[c]);
    }
    list.rows.push_back(fields);
    return std::string();
  };
  return rules;
}

}  // namespace

CaseList ParseCaseList(std::string_view content, const std::string& path) {
  CaseList list;
  list.error = ParseListFile(content, path, CaseListRules(path, std::nullopt, list)).error;
  return list;
}

CaseList ReadCaseList(const std::string& path, const std::optional<Shard>& shard) {
  CaseList list;
  list.error = ReadListFile(path, CaseListRules(path, shard, list)).error;
  return list;
}

}  // namespace tarnivel
