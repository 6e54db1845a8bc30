#include "study/CaseThermal.h"

#include <string>

#include "report/ThermalFile.h"
#include "solver/Melt.h"
#include "solver/NumberText.h"
#include "study/CaseMaterial.h"
#include "study/CsvText.h"
#include "study/StudyPlan.h"

namespace tarnivel {

namespace {

SolverOutcome Refused(std::string message) {
  SolverOutcome outcome;
  outcome.kind = Outcome::NotANumber;
  outcome.message = std::move(message);
  return outcome;
}

}  // namespace

std::string ReadRunThermal(FieldTexts& texts, const std::string& path) {
  ThermalFileResult read = ReadThermalFile(path);
  if (!read.ok()) return read.message;
  ThermalSetup& setup = *read.setup;
  setup.fileName = path;
  const MaterialFiles::Entry material = MaterialOf(texts);
  if (!material.material) return "the thermal model needs a material file (a material with a temperature shift)";
  if (std::string problem = CompleteThermalHeat(setup, material.material->material(), path); !problem.empty()) {
    return problem;
  }
  texts.thermalFile = path;
  texts.temperature = FormatNumber(setup.inletC);
  texts.thermal = std::make_shared<const ThermalSetup>(std::move(setup));
  return "";
}

std::shared_ptr<const ThermalSetup> CaseThermalSetup(const FieldTexts& texts, std::string& problem) {
  if (!texts.thermal) return nullptr;
  if (texts.thermalTexts.empty()) return texts.thermal;
  auto setup = std::make_shared<ThermalSetup>(*texts.thermal);
  for (const auto& [index, text] : texts.thermalTexts) {
    const std::string name(ThermalParameterName(index));
    double* number = ThermalParameterOf(*setup, index);
    if (number == nullptr) {
      problem = name;
      problem += ": the thermal file ";
      problem += setup->fileName;
      problem += " has " + std::to_string(setup->zones()) + " zones";
      return nullptr;
    }
    const std::optional<double> value = TryTextToFloat(text, '.');
    if (!value) {
      problem = name;
      problem += ": '";
      problem += text;
      problem += "' is not a number";
      return nullptr;
    }
    if (const std::string why = ThermalParameterProblem(index, *value); !why.empty()) {
      problem = name;
      problem += ": ";
      problem += why;
      return nullptr;
    }
    *number = *value;
  }
  return setup;
}

std::string ColumnText(const FieldTexts& texts, int column) {
  if (!IsThermalColumn(column)) return texts.parameters[column];
  const int index = column - kFirstThermalColumn;
  for (auto it = texts.thermalTexts.rbegin(); it != texts.thermalTexts.rend(); ++it) {
    if (it->first == index) return it->second;
  }
  if (!texts.thermal) return {};
  ThermalSetup copy = *texts.thermal;
  const double* value = ThermalParameterOf(copy, index);
  return value != nullptr ? FormatNumber(*value) : std::string();
}

void SetColumnText(FieldTexts& texts, int column, const std::string& text) {
  if (!IsThermalColumn(column)) {
    texts.parameters[column] = text;
    return;
  }
  const int index = column - kFirstThermalColumn;
  for (auto& [given, value] : texts.thermalTexts) {
    if (given == index) {
      value = text;
      return;
    }
  }
  texts.thermalTexts.emplace_back(index, text);
}

std::string ColumnNameOf(int column) {
  return IsThermalColumn(column) ? std::string(ThermalParameterName(column - kFirstThermalColumn))
                                 : std::string(kParameters[column].name);
}

std::string WallTemperatureProblem(const ThermalSetup& setup, const MeltLaw& law) {
  for (int zone = 1; zone <= setup.zones(); ++zone) {
    const std::string why = MeltTemperatureProblem(law, setup.wallC[zone - 1]);
    if (why.empty()) continue;
    std::string problem = setup.fileName;
    problem += ": ";
    problem += ThermalParameterName(2 + zone);  // wall_C_<zone> (Thermal.h)
    problem += ": ";
    problem += why;
    return problem;
  }
  return std::string();
}

std::optional<SolverOutcome> ReadCaseInput(DieInput& input, const FieldTexts& texts, char sep) {
  if (std::optional<SolverOutcome> failed = ReadDieInputFailure(input, texts, sep)) return failed;
  if (!texts.thermal) return ApplyMaterialFailure(input, texts);
  std::string problem;
  std::shared_ptr<const ThermalSetup> setup = CaseThermalSetup(texts, problem);
  if (!setup) return Refused(problem);
  // The inlet temperature is the melt's.
  FieldTexts atInlet = texts;
  atInlet.temperature = FormatNumber(setup->inletC);
  if (std::optional<SolverOutcome> failed = ApplyMaterialFailure(input, atInlet)) return failed;
  if (!input.melt || (input.melt->law().shift.kind == ShiftKind::None && input.melt->law().kind != LawKind::CrossWlf)) {
    return Refused(setup->fileName + ": needs a material with a temperature shift (arrhenius or wlf)");
  }
  if (std::string why = CheckThermalForDie(*setup, input.W.v, setup->fileName); !why.empty()) {
    return Refused(std::move(why));
  }
  if (std::string why = WallTemperatureProblem(*setup, input.melt->law()); !why.empty()) {
    return Refused(std::move(why));
  }
  input.thermal = std::move(setup);
  return std::nullopt;
}

}  // namespace tarnivel
