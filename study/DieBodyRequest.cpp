#include "study/DieBodyRequest.h"

#include "report/DieBodyFile.h"
#include "solver/ModelState.h"

namespace tarnivel {

std::string MachinedGapRefusal(const DieBody& body, const std::vector<NamedParameter>& named) {
  for (const NamedParameter& n : named) {
    for (int k = 0; k < 2; ++k) {
      const Real DieInput::*gap = k == 0 ? &DieInput::H1 : &DieInput::H2;
      if (!body.machined[k] || n.parameter < 0 || n.parameter >= kParameterCount) continue;
      if (kParameters[n.parameter].member != gap) continue;
      return (n.by.empty() ? "" : n.by + " ") + std::string(kParameters[n.parameter].name) +
             ": the die body's machined slot" + std::to_string(k + 1) + "_gap replaces it";
    }
  }
  return "";
}

std::string DieBodyWidthProblem(const DieBody& body, const std::vector<double>& widths) {
  for (const double W : widths) {
    if (std::string problem = CheckDieBodyWidth(body, W); !problem.empty()) return problem;
  }
  return "";
}

std::string ReadRunDieBody(FieldTexts& texts, const std::string& path) {
  DieBodyResult read = ReadDieBodyFile(path);
  if (!read.ok()) return read.message;
  texts.dieBodyFile = path;
  texts.dieBody = std::make_shared<const DieBody>(std::move(*read.body));
  return "";
}

}  // namespace tarnivel
