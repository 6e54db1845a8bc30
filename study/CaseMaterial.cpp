#include "study/CaseMaterial.h"

#include <cmath>
#include <filesystem>

#include "solver/Melt.h"
#include "solver/NumberText.h"
#include "solver/Outcome.h"
#include "study/CsvText.h"
#include "study/MeltWarnings.h"

namespace tarnivel {

namespace {

SolverOutcome Refused(Outcome kind, std::string message) {
  SolverOutcome outcome;
  outcome.kind = kind;
  outcome.message = std::move(message);
  return outcome;
}

}  // namespace

bool IsMeltParameter(int k) {
  return k >= 0 && k < kParameterCount &&
         (kParameters[k].name == "Eta0" || kParameters[k].name == "Gamma0" || kParameters[k].name == "PowerN" ||
          kParameters[k].name == "GammaCr");
}

std::string MeltTemperatureProblem(const TemperatureShift& shift, double temperatureC) {
  if (!std::isfinite(temperatureC)) return "the melt temperature must be a finite number";
  if (!(temperatureC > -kCelsiusZeroInKelvin)) return "the melt temperature must be above absolute zero (-273.15 C)";
  if (shift.kind == ShiftKind::Wlf && !(shift.c2 + (temperatureC - shift.referenceC) > 0)) {
    return "the melt temperature " + FormatNumber(temperatureC) + " C is below the wlf shift's range (above " +
           FormatNumber(shift.referenceC - shift.c2) + " C, reference_C - C2)";
  }
  return {};
}

std::optional<double> MeltTemperature(const MeltLaw& law, const std::string& text, std::string& error) {
  if (text.empty()) return law.shift.referenceC;
  const std::optional<double> value = TryTextToFloat(text, '.');
  if (!value) {
    error = "the melt temperature '" + text + "' is not a number";
    return std::nullopt;
  }
  error = MeltTemperatureProblem(law.shift, *value);
  if (!error.empty()) return std::nullopt;
  return value;
}

std::string MaterialPathBeside(const std::string& listPath, const std::string& material) {
  const std::filesystem::path path(material);
  const std::filesystem::path folder = std::filesystem::path(listPath).parent_path();
  if (material.empty() || path.is_absolute() || folder.empty()) return material;
  return (folder / path).string();
}

const MaterialFiles::Entry& ReadMaterialOnce(MaterialFiles& files, const std::string& path) {
  if (const MaterialFiles::Entry* found = files.Find(path)) return *found;
  MaterialResult read = ReadMaterialFile(path);
  MaterialFiles::Entry entry;
  if (read.ok()) {
    entry.material = std::make_shared<const ResolvedMaterial>(std::move(*read.material));
  } else {
    entry.problem = std::move(read.message);
  }
  files.Add(path, std::move(entry));
  return *files.Find(path);
}

void ReadMaterials(FieldTexts& texts, const std::vector<std::string>& paths) {
  auto files = texts.materials ? std::make_shared<MaterialFiles>(*texts.materials) : std::make_shared<MaterialFiles>();
  if (!texts.material.empty()) ReadMaterialOnce(*files, texts.material);
  for (const std::string& path : paths) ReadMaterialOnce(*files, path);
  texts.materials = std::move(files);
}

MaterialFiles::Entry MaterialOf(const FieldTexts& texts) {
  if (texts.materials) {
    if (const MaterialFiles::Entry* found = texts.materials->Find(texts.material)) return *found;
  }
  MaterialFiles once;
  return ReadMaterialOnce(once, texts.material);
}

std::optional<MaterialRecord> MaterialRecordOf(const FieldTexts& texts, const std::string& beside) {
  if (texts.material.empty()) return std::nullopt;
  MaterialRecord record;
  record.path = MaterialPathFrom(beside, texts.material);
  record.temperature = texts.temperature;
  const MaterialFiles::Entry read = MaterialOf(texts);
  if (read.material) {
    record.digest = read.material->material().digest;
    record.density = read.material->material().density.has_value();
    // Texts that name no temperature are at the law's own, which the record
    // states as the batch's texts do.
    std::string error;
    if (record.temperature.empty()) {
      if (const std::optional<double> t = MeltTemperature(read.material->law(), "", error)) {
        record.temperature = FormatNumber(*t);
      }
    }
  }
  return record;
}

std::string RowTemperatureText(const FieldTexts& texts, const std::string& material,
                               const std::optional<std::string>& runTemperature) {
  if (runTemperature) return *runTemperature;
  FieldTexts row;
  row.material = material;
  row.materials = texts.materials;
  const MaterialFiles::Entry read = MaterialOf(row);
  if (!read.material) return {};
  return FormatNumber(read.material->law().shift.referenceC);
}

std::string WithMeltNamed(const std::string& message, const FieldTexts& texts) {
  if (texts.material.empty()) return message;
  const std::string at = texts.temperature.empty() ? std::string() : " at " + texts.temperature + " C";
  return message + " (melt: " + texts.material + at + ")";
}

std::optional<SolverOutcome> ApplyMaterialFailure(DieInput& input, const FieldTexts& texts) {
  using K = Outcome;
  if (texts.material.empty()) return std::nullopt;
  const MaterialFiles::Entry material = MaterialOf(texts);
  if (!material.material) return Refused(K::NotANumber, material.problem);
  const ResolvedMaterial& resolved = *material.material;
  std::string error;
  const std::optional<double> temperature = MeltTemperature(resolved.law(), texts.temperature, error);
  if (!temperature) return Refused(K::NotANumber, error);
  if (const std::optional<StageFailure> failed =
          FailureOf([&] { SetMelt(input, resolved.law(), *temperature, resolved.Table()); })) {
    std::string message = WithMeltNamed(failed->message, texts);
    NameTheMelt(message, texts, true);
    return Refused(failed->outcome, std::move(message));
  }
  if (const std::optional<double>& density = resolved.material().density) input.Rho = *density;
  return std::nullopt;
}

}  // namespace tarnivel
