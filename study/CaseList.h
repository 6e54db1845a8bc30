// --cases FILE.csv: a list of cases, one row each, columns named by parameter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnivel {

struct CaseList {
  std::string error;            // empty when the file was read
  std::vector<int> parameters;  // the columns: indices into kParameters, kTemperatureColumn, kMaterialColumn
  std::vector<std::vector<std::string>> rows;  // the texts of each case, one per column

  bool ok() const { return error.empty(); }
};

// The first line names the parameters (as --set names them), and may name
// the columns temperature (deg C) and material (a material file per case);
// every further
// line holds one case's texts, comma-separated, quoted as CSV quotes them
// ("a ""b"", c").  Lines end in LF or CR LF; blank lines are skipped.  The
// texts are not converted here: a text that is not a number is that case's
// outcome, as with --set.
CaseList ParseCaseList(std::string_view content, const std::string& path);
CaseList ReadCaseList(const std::string& path);

}  // namespace tarnivel
