#include "report/MaterialFile.h"
#include "report/BoundedFile.h"

#include "solver/MeltParameters.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>

#include "report/TomlReading.h"

namespace tarnivel {

using namespace toml_reading;  // NOLINT: the readers' shared parts

namespace {

// A material file is a few hundred bytes; anything much longer is not one.
constexpr std::size_t kMaxMaterialFileBytes = std::size_t{1024} * 1024;

constexpr double kIndexMax = 1.5;  // the largest power-law index a law may have
// The largest viscosity a law may name (Pa.s; for K the viscosity at 1/s): a
// melt that viscous is a glass (the glass transition lies near 1e12 Pa.s).
// The relations of far larger ones leave the range of a double in the solve.
constexpr double kViscosityMax = 1e12;

constexpr std::string_view kShiftKey = "shift";

// The keys of a law, in the order files and reports list them.
std::vector<std::string_view> LawKeyNames(LawKind kind) {
  std::vector<std::string_view> out;
  for (const MeltKey& k : LawKeys(kind)) out.push_back(k.key);
  return out;
}

// The keys of a shift's [temperature] table, "shift" first.
std::vector<std::string_view> ShiftKeyNames(ShiftKind kind) {
  if (kind == ShiftKind::None) return {};
  std::vector<std::string_view> out{kShiftKey};
  for (const MeltKey& k : ShiftKeys(kind)) out.push_back(k.key);
  return out;
}

std::vector<std::string_view> EveryLawKey() {
  std::vector<std::string_view> keys;
  for (LawKind kind :
       {LawKind::PowerLawPlateau, LawKind::PowerLaw, LawKind::Cross, LawKind::CarreauYasuda, LawKind::CrossWlf}) {
    for (std::string_view key : LawKeyNames(kind)) keys.push_back(key);
  }
  return keys;
}

std::string LawNamesText() { return "power-law-plateau, power-law, cross, carreau-yasuda or cross-wlf"; }

LawKind ReadLawKind(const TableReader& top) {
  const std::string name = top.Text("law");
  const std::optional<LawKind> kind = ParseLawName(name);
  if (!kind) Refuse("law", "must be " + LawNamesText() + ", not \"" + name + "\"");
  return *kind;
}

void RefuseUnknownTopKeys(const TableReader& top, LawKind kind) {
  std::vector<std::string_view> known = LawKeyNames(kind);
  for (std::string_view key : {"name", "law", "temperature", "fit"}) known.push_back(key);
  for (const MaterialPropertyKey& p : kMaterialPropertyKeys) known.push_back(p.key);
  const std::vector<std::string_view> everyLawKey = EveryLawKey();
  // A key of another law gets its own reason: the file probably names the wrong law.
  std::vector<std::string_view> ofAnotherLaw;
  for (std::string_view key : everyLawKey) {
    if (!Contains(known, key)) ofAnotherLaw.push_back(key);
  }
  std::vector<std::string_view> all = known;
  all.insert(all.end(), ofAnotherLaw.begin(), ofAnotherLaw.end());
  top.RefuseOthers(all, "");
  top.RefuseOthers(known, "the " + std::string(LawName(kind)) + " law");
}

void ReadLawValues(const TableReader& top, MeltLaw& law) {
  for (const MeltKey& k : LawKeys(law.kind)) {
    double& value = *LawMember(law, k.parameter);
    switch (k.use) {
      case KeyUse::Required:
        value = top.Number(k.key);
        break;
      case KeyUse::Defaulted:
        value = top.OptionalNumber(k.key).value_or(k.byDefault);
        break;
      case KeyUse::Bound:
        if (const std::optional<double> bound = top.OptionalNumber(k.key)) {
          // Written out, the bound must be a viscosity; left out, it is none.
          if (!(*bound > 0)) Refuse(std::string(k.key), "must be positive");
          value = *bound;
        } else {
          value = k.byDefault;
        }
        break;
    }
  }
}

TemperatureShift ReadShift(const toml::table& table) {
  const TableReader reader(table, "temperature.");
  const std::string name = reader.Text(kShiftKey);
  const std::optional<ShiftKind> kind = ParseShiftName(name);
  if (!kind || *kind == ShiftKind::None) {
    Refuse("temperature.shift", "must be arrhenius or wlf, not \"" + name + "\" (leave the table out for no shift)");
  }
  std::vector<std::string_view> every = ShiftKeyNames(ShiftKind::Arrhenius);
  for (std::string_view key : ShiftKeyNames(ShiftKind::Wlf)) {
    if (!Contains(every, key)) every.push_back(key);
  }
  reader.RefuseOthers(every, "");
  reader.RefuseOthers(ShiftKeyNames(*kind), "the " + name + " shift");

  MeltLaw law;
  law.shift.kind = *kind;
  for (const MeltKey& k : ShiftKeys(*kind)) *LawMember(law, k.parameter) = reader.Number(k.key);
  return law.shift;
}

constexpr std::string_view kFitCovarianceKeys[] = {"parameters", "covariance", "correlation"};

// The fitted parameters' covariance and correlation of a [fit] table: the
// three keys together or none; the parameters keys of the law or its shift,
// each once; both matrices symmetric, the covariance's diagonal not
// negative, the correlations within -1 to 1 and 1 on the diagonal.
std::optional<FitCovariance> ReadFitCovariance(const TableReader& reader, const MeltLaw& law) {
  const auto given = std::count_if(std::begin(kFitCovarianceKeys), std::end(kFitCovarianceKeys),
                                   [&](std::string_view key) { return reader.Has(key); });
  if (given == 0) return std::nullopt;
  FitCovariance range;
  for (const std::string_view key : kFitCovarianceKeys) {
    if (!reader.Has(key)) Refuse(reader.Name(key), "missing (parameters, covariance and correlation go together)");
  }
  range.parameters = reader.Texts("parameters");
  std::vector<std::string_view> keys;
  for (const std::span<const MeltKey> table : {LawKeys(law.kind), ShiftKeys(law.shift.kind)}) {
    for (const MeltKey& k : table) keys.push_back(k.key);
  }
  for (std::size_t k = 0; k < range.parameters.size(); ++k) {
    const std::string& name = range.parameters[k];
    if (!Contains(keys, name)) Refuse("fit.parameters", Quoted(name) + " is not a parameter of the law or its shift");
    if (std::find(range.parameters.begin(), range.parameters.begin() + static_cast<std::ptrdiff_t>(k), name) !=
        range.parameters.begin() + static_cast<std::ptrdiff_t>(k)) {
      Refuse("fit.parameters", Quoted(name) + " is named twice");
    }
  }
  const std::size_t p = range.parameters.size();
  range.covariance = reader.Matrix("covariance", p);
  range.correlation = reader.Matrix("correlation", p);
  for (std::size_t i = 0; i < p; ++i) {
    if (!(range.covariance[i * p + i] >= 0)) Refuse("fit.covariance", "a variance (the diagonal) must not be negative");
    if (range.correlation[i * p + i] != 1) Refuse("fit.correlation", "must be 1 on the diagonal");
    for (std::size_t j = 0; j < p; ++j) {
      if (range.covariance[i * p + j] != range.covariance[j * p + i]) Refuse("fit.covariance", "must be symmetric");
      if (range.correlation[i * p + j] != range.correlation[j * p + i]) Refuse("fit.correlation", "must be symmetric");
      if (!(std::abs(range.correlation[i * p + j]) <= 1)) Refuse("fit.correlation", "must lie within -1 to 1");
    }
  }
  return range;
}

FitRange ReadFitRange(const toml::table& table) {
  const TableReader reader(table, "fit.");
  reader.RefuseOthers({"shear_rate_min_1_s", "shear_rate_max_1_s", "temperature_min_C", "temperature_max_C",
                       "parameters", "covariance", "correlation"},
                      "");
  FitRange range;
  range.shearRateMin = reader.Number("shear_rate_min_1_s");
  range.shearRateMax = reader.Number("shear_rate_max_1_s");
  if (!(range.shearRateMin > 0)) Refuse("fit.shear_rate_min_1_s", "must be positive");
  if (!(range.shearRateMax >= range.shearRateMin)) {
    Refuse("fit.shear_rate_max_1_s", "must not be below shear_rate_min_1_s");
  }
  if (reader.Has("temperature_min_C") != reader.Has("temperature_max_C")) {
    Refuse(reader.Has("temperature_min_C") ? "fit.temperature_max_C" : "fit.temperature_min_C",
           "missing (the temperature range takes both ends)");
  }
  range.temperatureMinC = reader.OptionalNumber("temperature_min_C");
  range.temperatureMaxC = reader.OptionalNumber("temperature_max_C");
  if (range.temperatureMinC && !(*range.temperatureMaxC >= *range.temperatureMinC)) {
    Refuse("fit.temperature_max_C", "must not be below temperature_min_C");
  }
  return range;
}

Material ReadMaterial(const toml::table& table) {
  const TableReader top(table, "");
  Material material;
  material.law.kind = ReadLawKind(top);
  RefuseUnknownTopKeys(top, material.law.kind);
  material.name = top.Text("name");
  ReadLawValues(top, material.law);
  for (const MaterialPropertyKey& p : kMaterialPropertyKeys) {
    const std::optional<double> value = top.OptionalNumber(p.key);
    if (value && !(*value > 0)) Refuse(std::string(p.key), "must be positive");
    material.*PropertyMember(p.property) = value;
  }
  if (const toml::table* temperature = top.OptionalTable("temperature")) {
    if (material.law.kind == LawKind::CrossWlf) {
      Refuse(
          "temperature",
          "the cross-wlf law shifts with temperature by its own D2_K, A1 and A2_K: leave the [temperature] table out");
    }
    material.law.shift = ReadShift(*temperature);
  }
  if (const toml::table* fit = top.OptionalTable("fit")) {
    material.fit = ReadFitRange(*fit);
    material.fitCovariance = ReadFitCovariance(TableReader(*fit, "fit."), material.law);
  }
  // A law without a shift describes the melt at its data's temperature: that
  // is the melt temperature a run takes when none is named (not 0 C).
  const FitRange* range = material.fit ? &*material.fit : nullptr;
  if (material.law.shift.kind == ShiftKind::None && material.law.kind != LawKind::CrossWlf && range &&
      range->temperatureMinC && range->temperatureMaxC) {
    material.law.shift.referenceC = (*range->temperatureMinC + *range->temperatureMaxC) / 2;
  }
  return material;
}

std::string CheckPositive(std::string_view key, double value) {
  return std::isfinite(value) && value > 0 ? std::string() : KeyProblem(key, "must be positive");
}

// A viscosity (or K, in Pa.s^n): positive and at most kViscosityMax.
std::string CheckViscosity(std::string_view key, double value, std::string_view unit) {
  if (!(std::isfinite(value) && value > 0)) return KeyProblem(key, "must be positive");
  if (!(value <= kViscosityMax)) return KeyProblem(key, "must be at most 1e12 " + std::string(unit) + " (a glass)");
  return {};
}

std::string CheckIndex(std::string_view key, double value) {
  if (!(std::isfinite(value) && value > 0)) return KeyProblem(key, "must be positive");
  if (!(value <= kIndexMax)) return KeyProblem(key, "must be at most 1.5");
  return {};
}

std::string CheckShift(const TemperatureShift& shift) {
  if (shift.kind == ShiftKind::None) return {};
  if (!(std::isfinite(shift.referenceC) && shift.referenceC > -kCelsiusZeroInKelvin)) {
    return KeyProblem("temperature.reference_C", "must be above absolute zero (-273.15)");
  }
  if (shift.kind == ShiftKind::Arrhenius) {
    return CheckPositive("temperature.activation_energy_J_per_mol", shift.activationEnergy);
  }
  if (std::string p = CheckPositive("temperature.C1", shift.c1); !p.empty()) return p;
  return CheckPositive("temperature.C2", shift.c2);
}

std::string FirstProblem(std::initializer_list<std::string> problems) {
  for (const std::string& p : problems) {
    if (!p.empty()) return p;
  }
  return {};
}

// D1 is the viscosity near the glass transition, not a melt's: no 1e12 bound.
std::string CheckCrossWlf(const MeltLaw& law) {
  std::string p =
      FirstProblem({CheckIndex("n", law.n), CheckPositive("tau_star_Pa", law.tauStar), CheckPositive("D1_Pa_s", law.d1),
                    CheckPositive("D2_K", law.d2), CheckPositive("A1", law.a1), CheckPositive("A2_K", law.a2)});
  if (!p.empty()) return p;
  if (!(std::isfinite(law.d3) && law.d3 >= 0)) return KeyProblem("D3_K_per_Pa", "must not be negative");
  return {};
}

std::string CheckLawValues(const MeltLaw& law) {
  switch (law.kind) {
    case LawKind::PowerLawPlateau:
      return FirstProblem({CheckViscosity("Eta0", law.plateauEta0, "Pa.s"), CheckPositive("Gamma0", law.plateauGamma0),
                           CheckIndex("PowerN", law.plateauN), CheckPositive("GammaCr", law.plateauGammaCr)});
    case LawKind::PowerLaw: {
      std::string p = FirstProblem({CheckViscosity("K", law.K, "Pa.s^n"), CheckIndex("n", law.n)});
      if (!p.empty()) return p;
      if (!(std::isfinite(law.etaMax) && law.etaMax >= 0)) return KeyProblem("eta_max", "must be positive");
      if (law.etaMax > 0) {
        if (std::string v = CheckViscosity("eta_max", law.etaMax, "Pa.s"); !v.empty()) return v;
      }
      if (law.n < 1 && !(law.etaMax > 0)) {
        return KeyProblem("eta_max", "missing (a power law with n < 1 needs the viscosity at rest)");
      }
      return {};
    }
    case LawKind::Cross:
      return FirstProblem(
          {CheckViscosity("eta0", law.eta0, "Pa.s"), CheckPositive("lambda", law.lambda), CheckIndex("n", law.n)});
    case LawKind::CarreauYasuda: {
      std::string p = FirstProblem({CheckViscosity("eta0", law.eta0, "Pa.s"), CheckPositive("lambda", law.lambda),
                                    CheckIndex("n", law.n), CheckPositive("a", law.a)});
      if (!p.empty()) return p;
      if (!(std::isfinite(law.etaInf) && law.etaInf >= 0)) return KeyProblem("eta_inf", "must not be negative");
      if (!(law.etaInf < law.eta0)) return KeyProblem("eta_inf", "must be below eta0");
      return {};
    }
    case LawKind::CrossWlf:
      return CheckCrossWlf(law);
  }
  return KeyProblem("law", "unknown");
}

MaterialResult Refused(std::string_view source, const std::string& what) {
  MaterialResult result;
  result.message = std::string(source) + ": " + what;
  return result;
}

// The parameters of `keys` with their values in `law`; a bound left unset is no key.
std::vector<MaterialParameter> Parameters(std::span<const MeltKey> keys, const MeltLaw& law) {
  std::vector<MaterialParameter> out;
  MeltLaw values = law;
  for (const MeltKey& k : keys) {
    const double value = *LawMember(values, k.parameter);
    if (k.use == KeyUse::Bound && !(value > 0)) continue;
    out.push_back({k.key, value, k.unit});
  }
  return out;
}

}  // namespace

std::string CheckMeltLaw(const MeltLaw& law) {
  if (std::string p = CheckLawValues(law); !p.empty()) return p;
  return CheckShift(law.shift);
}

MaterialResult ParseMaterial(std::string_view text, std::string_view source) {
  // A UTF-8 byte-order mark (an editor's "UTF-8 with BOM") is no part of the TOML text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  MaterialResult result;
  result.message = ParseTomlText(text, source, "a material file", [&](const toml::table& table) {
    Material material = ReadMaterial(table);
    material.digest = MaterialDigest(text);
    // The law's values against each other, once every key is read: the file as a whole is refused.
    if (std::string problem = CheckMeltLaw(material.law); !problem.empty()) {
      throw FileRefusal{std::string(source), std::move(problem)};
    }
    result.material = std::move(material);
  });
  return result;
}

namespace {
std::atomic<std::size_t> materialFileReads{0};
}  // namespace

std::size_t MaterialFileReads() { return materialFileReads.load(); }

MaterialResult ReadMaterialFile(const std::string& path) {
  materialFileReads.fetch_add(1);
  std::string problem;
  const std::optional<std::string> text = ReadBoundedFile(path, kMaxMaterialFileBytes, "a material file", problem);
  if (!text) return Refused(path, problem);
  return ParseMaterial(*text, path);
}

// The line is "# " kFittedToComment NAME ": " COUNT " points" ...; NAME may
// itself hold ": ", so the count is looked for from the end.
std::optional<std::string> FittedDataFileName(std::string_view materialText) {
  const std::string start = "# " + std::string(kFittedToComment);
  std::size_t at = 0;
  while (at < materialText.size()) {
    std::size_t end = materialText.find('\n', at);
    if (end == std::string_view::npos) end = materialText.size();
    std::string_view line = materialText.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, start.size()) != start) continue;
    const std::string_view rest = line.substr(start.size());
    for (std::size_t colon = rest.rfind(": "); colon != std::string_view::npos && colon > 0;
         colon = rest.rfind(": ", colon - 1)) {
      std::size_t digits = colon + 2;
      while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
      if (digits > colon + 2 && rest.substr(digits, 7) == " points") return std::string(rest.substr(0, colon));
    }
  }
  return std::nullopt;
}

std::vector<MaterialParameter> LawParameters(const MeltLaw& law) { return Parameters(LawKeys(law.kind), law); }

std::vector<MaterialParameter> ShiftParameters(const TemperatureShift& shift) {
  MeltLaw law;
  law.shift = shift;
  return Parameters(ShiftKeys(shift.kind), law);
}

std::string MaterialDigest(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string TomlFloatText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string TomlString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

namespace {

std::string KeyLine(std::string_view key, double value, std::string_view unit) {
  std::string line = std::string(key) + " = " + TomlFloatText(value);
  if (!unit.empty()) line += "  # " + std::string(unit);
  return line + "\n";
}

}  // namespace

std::string MaterialFileText(const Material& material, const std::vector<std::string>& comment) {
  std::ostringstream out;
  for (const std::string& line : comment) out << (line.empty() ? "#" : "# " + line) << "\n";
  if (!comment.empty()) out << "\n";
  out << "name = " << TomlString(material.name) << "\n";
  out << "law = " << TomlString(LawName(material.law.kind)) << "\n";
  for (const MaterialParameter& p : LawParameters(material.law)) out << KeyLine(p.key, p.value, p.unit);
  for (const MaterialPropertyKey& p : kMaterialPropertyKeys) {
    if (const std::optional<double>& value = material.*PropertyMember(p.property)) {
      out << KeyLine(p.key, *value, p.unit);
    }
  }
  if (material.law.shift.kind != ShiftKind::None) {
    out << "\n[temperature]\n";
    out << "shift = " << TomlString(ShiftName(material.law.shift.kind)) << "\n";
    for (const MaterialParameter& p : ShiftParameters(material.law.shift)) out << KeyLine(p.key, p.value, p.unit);
  }
  if (material.fit) {
    const FitRange& fit = *material.fit;
    out << "\n[fit]  # the rheometer data the law was fitted to\n";
    out << KeyLine("shear_rate_min_1_s", fit.shearRateMin, "");
    out << KeyLine("shear_rate_max_1_s", fit.shearRateMax, "");
    if (fit.temperatureMinC && fit.temperatureMaxC) {
      out << KeyLine("temperature_min_C", *fit.temperatureMinC, "");
      out << KeyLine("temperature_max_C", *fit.temperatureMaxC, "");
    }
    const std::size_t p = material.fitCovariance ? material.fitCovariance->parameters.size() : 0;
    if (p > 0 && material.fitCovariance->covariance.size() == p * p &&
        material.fitCovariance->correlation.size() == p * p) {
      const FitCovariance& c = *material.fitCovariance;
      out << "# the fitted parameters' covariance (each in its unit) and correlation, row by row\n";
      out << "parameters = [";
      for (std::size_t k = 0; k < p; ++k) out << (k == 0 ? "" : ", ") << TomlString(c.parameters[k]);
      out << "]\n";
      for (const auto& [key, matrix] : {std::pair{"covariance", &c.covariance}, {"correlation", &c.correlation}}) {
        out << key << " = [\n";
        for (std::size_t i = 0; i < p; ++i) {
          out << "  [";
          for (std::size_t j = 0; j < p; ++j) out << (j == 0 ? "" : ", ") << TomlFloatText((*matrix)[i * p + j]);
          out << "],\n";
        }
        out << "]\n";
      }
    }
  }
  return out.str();
}

}  // namespace tarnivel
