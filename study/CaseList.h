// --cases FILE.csv: a list of cases, one row each, columns named by parameter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/StudyPlan.h"

namespace tarnivel {

struct CaseList {
  std::string error;            // empty when the file was read
  std::vector<int> parameters;  // the columns: indices into kParameters, kTemperatureColumn, kMaterialColumn
  std::vector<std::vector<std::string>> rows;  // the texts of each case, one per column

  bool ok() const { return error.empty(); }
};

// A list file (study/ListFile.h) whose first line names the parameters (as
// --set names them), and may name the columns temperature (deg C) and
// material (a material file per case); every further line holds one case's
// texts.  The texts are not converted here: a text that is not a number is
// that case's outcome, as with --set.  A material path holding a NUL byte is
// refused.  A list holds at most kMaxCases cases, or that many per shard of
// `shard`.
CaseList ParseCaseList(std::string_view content, const std::string& path);
CaseList ReadCaseList(const std::string& path, const std::optional<Shard>& shard = std::nullopt);

}  // namespace tarnivel
