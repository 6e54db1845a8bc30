#include "fit/DefaultDie.h"

#include <memory>

#include "solver/FieldTexts.h"
#include "solver/Material.h"
#include "study/CsvText.h"
#include "study/Study.h"

namespace tarnivel {

std::vector<std::string> DefaultDieProblems(const MeltLaw& law) {
  Material material;
  material.name = "fitted";
  material.law = law;
  const std::string record = "the fitted law";
  auto files = std::make_shared<MaterialFiles>();
  files->Add(record, {std::make_shared<const ResolvedMaterial>(std::move(material)), {}});
  FieldTexts texts = FieldTexts::Defaults();
  texts.material = record;
  texts.materials = files;
  const std::string where = law.shift.kind == ShiftKind::None ? "" : " at " + FormatNumber(law.shift.referenceC) + " C";
  std::vector<std::string> problems;
  for (const SolveMode mode : {SolveMode::Shooting, SolveMode::Precise}) {
    const CaseResult result = RunCase(texts, mode);
    if (result.converged()) continue;
    problems.push_back("the fitted law does not solve the default die in " +
                       std::string(mode == SolveMode::Shooting ? "shooting" : "precise") + " mode" + where + ": " +
                       std::string(OutcomeName(result.outcome)) +
                       (result.message.empty() ? "" : " (" + result.message + ")"));
  }
  return problems;
}

}  // namespace tarnivel
