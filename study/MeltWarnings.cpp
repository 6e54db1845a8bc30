#include "study/MeltWarnings.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "solver/MeltParameters.h"
#include "study/CaseMaterial.h"
#include "study/CsvText.h"

namespace tarnivel {

namespace {

// Three significant digits, as a warning shows a rate or a factor.
std::string Shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

std::string Shown4(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

std::string Fixed(double value, int digits) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

// A temperature that would be plausible once the slip is undone.
bool Plausible(double temperatureC) {
  return temperatureC >= kLowestMeltTemperatureC && temperatureC <= kHighestMeltTemperatureC;
}

std::string HighTemperatureSlip(double temperatureC) {
  std::string slips;
  const double fromKelvin = temperatureC - kCelsiusZeroInKelvin;
  if (Plausible(fromKelvin)) {
    slips += " kelvin typed as Celsius? " + FormatNumber(temperatureC) + " K is " + Shown4(fromKelvin) + " C";
  }
  const double fromFahrenheit = (temperatureC - 32.0) * 5.0 / 9.0;
  if (Plausible(fromFahrenheit)) {
    slips += std::string(slips.empty() ? "" : ". Or") + " Fahrenheit typed as Celsius? " + FormatNumber(temperatureC) +
             " F is " + Shown4(fromFahrenheit) + " C";
  }
  return slips.empty() ? " a slip of unit or of a digit?" : slips;
}

struct Part {
  const char* name;
  Column StationTable::*rates;
};

constexpr Part kParts[] = {
    {"cavity 1", &StationTable::APP_SR_C1},
    {"slot 1", &StationTable::SR_S1},
    {"cavity 2", &StationTable::APP_SR_C2},
    {"slot 2", &StationTable::SR_S2},
};

// The pressure's work on the melt in each part's interval i (see the header).
double IntervalWork(const StationTable& t, int part, int i) {
  const double p1 = (t.P1[i].v + t.P1[i + 1].v) / 2.0;
  const double p2 = (t.P2[i].v + t.P2[i + 1].v) / 2.0;
  switch (part) {
    case 0:
      return (t.Q1[i].v + t.Q1[i + 1].v) / 2.0 * (t.P1[i].v - t.P1[i + 1].v);
    case 1:
      return t.DelQ1[i].v * (p1 - p2);
    case 2:
      return (t.Q2[i].v + t.Q2[i + 1].v) / 2.0 * (t.P2[i].v - t.P2[i + 1].v);
    default:
      return t.DelQ2[i].v * p2;
  }
}

std::string FitRateRange(const FitRange& fit) {
  return FormatNumber(fit.shearRateMin) + " to " + FormatNumber(fit.shearRateMax) + " 1/s";
}

// A cross-wlf law's A1 outside its range, and the flow activation energy its
// constants give at the melt temperature (E = R T^2 d ln aT / dT =
// R T^2 A1 A2 / (A2 + T - D2)^2, T in K) outside the Arrhenius shift's.
std::vector<std::string> CrossWlfWarnings(const MeltLaw& law, double temperatureC) {
  std::vector<std::string> out;
  if (law.kind != LawKind::CrossWlf) return out;
  const double a1 = law.a1;
  if (a1 < kLowestCrossWlfA1) {
    std::string w = "A1 = " + FormatNumber(a1);
    w += " is below 10: the base-10 constant (C1 of log10 aT) in place of the natural one? ln 10 x ";
    w += FormatNumber(a1) + " is " + Shown(a1 * std::log(10.0));
    out.push_back(std::move(w));
  } else if (a1 > kHighestCrossWlfA1) {
    std::string w = "A1 = " + FormatNumber(a1);
    w += " is above 100: multiplied by ln 10 twice? " + FormatNumber(a1) + " / ln 10 is " + Shown(a1 / std::log(10.0));
    out.push_back(std::move(w));
  }
  const double T = temperatureC + kCelsiusZeroInKelvin;
  const double d = law.a2 + T - law.d2;
  const double energy = kGasConstant * T * T * law.a1 * law.a2 / (d * d);
  if (std::isfinite(energy) && (energy < kLowestActivationEnergy || energy > kHighestActivationEnergy)) {
    std::string w = "the cross-wlf constants give a flow activation energy of " + Shown(energy / 1000.0);
    w += " kJ/mol at " + FormatNumber(temperatureC) + " C, outside 5 to 400 kJ/mol: A1, A2_K or D2_K mistyped?";
    out.push_back(std::move(w));
  }
  return out;
}

}  // namespace

std::vector<std::string> PlausibilityWarnings(const MeltLaw& law, double temperatureC) {
  std::vector<std::string> out;
  if (temperatureC < kLowestMeltTemperatureC) {
    out.push_back("the melt temperature " + FormatNumber(temperatureC) +
                  " C is below -50 C: a wrong sign, or a temperature difference in place of the temperature?");
  } else if (temperatureC > kHighestMeltTemperatureC) {
    out.push_back("the melt temperature " + FormatNumber(temperatureC) +
                  " C is above 450 C:" + HighTemperatureSlip(temperatureC));
  }
  const TemperatureShift& shift = law.shift;
  if (shift.kind != ShiftKind::None && shift.referenceC > kHighestMeltTemperatureC) {
    out.push_back("temperature.reference_C = " + FormatNumber(shift.referenceC) +
                  " is above 450 C:" + HighTemperatureSlip(shift.referenceC));
  }
  if (shift.kind == ShiftKind::Arrhenius) {
    const double e = shift.activationEnergy;
    if (e < kLowestActivationEnergy) {
      out.push_back("temperature.activation_energy_J_per_mol = " + FormatNumber(e) +
                    " is below 5 kJ/mol: kJ/mol typed as J/mol? " + FormatNumber(e) + " kJ/mol is " +
                    FormatNumber(e * 1000.0) + " J/mol (or E/R in K: " + FormatNumber(e) + " K is " +
                    Shown(e * kGasConstant) + " J/mol)");
    } else if (e > kHighestActivationEnergy) {
      out.push_back("temperature.activation_energy_J_per_mol = " + FormatNumber(e) +
                    " is above 400 kJ/mol: J/kmol, or kJ/mol multiplied by 1000 twice? " + FormatNumber(e) +
                    " J/kmol is " + Shown(e / 1000.0) + " J/mol");
    }
  }
  for (std::string& w : CrossWlfWarnings(law, temperatureC)) out.push_back(std::move(w));
  if (shift.kind == ShiftKind::Wlf && shift.c1 > kHighestWlfC1) {
    out.push_back("temperature.C1 = " + FormatNumber(shift.c1) +
                  " is above 30: the constant of the natural logarithm's form (ln aT) in place of log10 aT's? " +
                  FormatNumber(shift.c1) + " / ln 10 is " + Shown(shift.c1 / std::log(10.0)));
  }
  return out;
}

std::string FitTemperatureWarning(const Material& material, double temperatureC) {
  if (!material.fit || !material.fit->temperatureMinC || !material.fit->temperatureMaxC) return {};
  const double low = *material.fit->temperatureMinC, high = *material.fit->temperatureMaxC;
  if (temperatureC >= low && temperatureC <= high) return {};
  const bool below = temperatureC < low;
  const std::string fitted = low == high ? FormatNumber(low) : FormatNumber(low) + " to " + FormatNumber(high);
  return "the melt temperature " + FormatNumber(temperatureC) + " C is " +
         FormatNumber(below ? low - temperatureC : temperatureC - high) + " C " + (below ? "below" : "above") +
         " the " + fitted + " C of the data the law was fitted to: " +
         (material.law.shift.kind == ShiftKind::None
              ? "the law has no temperature shift, its viscosities are the data's"
              : "there the shift is extrapolated");
}

std::vector<RangeExcursion> FitRangeExcursions(const ModelState& state, const FitRange& fit, double shiftFactor) {
  const StationTable& t = state.table;
  double total = 0;
  for (int part = 0; part < 4; ++part) {
    for (int i = 1; i <= kIntervals; ++i) total += IntervalWork(t, part, i);
  }
  std::vector<RangeExcursion> out;
  for (int part = 0; part < 4; ++part) {
    for (const bool below : {true, false}) {
      RangeExcursion e;
      e.part = kParts[part].name;
      e.below = below;
      e.farthestRate = below ? std::numeric_limits<double>::infinity() : 0.0;
      double work = 0;
      for (int i = 1; i <= kIntervals; ++i) {
        const double rate = shiftFactor * (t.*kParts[part].rates)[i].v;
        if (!std::isfinite(rate) || !(rate > 0)) continue;  // at rest: the law's limit, no rate to extrapolate to
        if (below ? !(rate < fit.shearRateMin) : !(rate > fit.shearRateMax)) continue;
        if (e.intervals == 0) e.firstInterval = i;
        e.lastInterval = i;
        ++e.intervals;
        e.farthestRate = below ? std::min(e.farthestRate, rate) : std::max(e.farthestRate, rate);
        work += IntervalWork(t, part, i);
      }
      if (e.intervals == 0) continue;
      e.decades = below ? std::log10(fit.shearRateMin / e.farthestRate) : std::log10(e.farthestRate / fit.shearRateMax);
      e.pressureShare = total > 0 ? work / total : 0.0;
      out.push_back(e);
    }
  }
  return out;
}

std::string ExcursionText(const RangeExcursion& e, const FitRange& fit) {
  const std::string where = e.intervals == kIntervals ? "on all 100 intervals"
                            : e.intervals == 1
                                ? "on interval " + std::to_string(e.firstInterval)
                                : "on " + std::to_string(e.intervals) + " intervals between " +
                                      std::to_string(e.firstInterval) + " and " + std::to_string(e.lastInterval);
  const std::string far = Fixed(e.decades, 2) + " decades " + (e.below ? "below" : "above");
  const std::string share = e.pressureShare < 0.0005 ? std::string("under 0.1") : Fixed(100.0 * e.pressureShare, 1);
  return e.part + " runs " + (e.below ? "below" : "above") + " the " + FitRateRange(fit) + " the law was fitted to " +
         where + ", " + (e.below ? "down to " : "up to ") + Shown(e.farthestRate) +
         " 1/s at the reference temperature (" + far + "), " + share + " % of the die's pressure drop is spent there";
}

std::vector<std::string> CaseWarnings(const FieldTexts& texts, const ModelState* solved) {
  if (texts.material.empty()) return {};
  const MaterialFiles::Entry read = MaterialOf(texts);
  if (!read.material) return {};
  const Material& material = read.material->material();
  std::string error;
  const std::optional<double> temperature = MeltTemperature(material.law, texts.temperature, error);
  if (!temperature) return {};
  std::vector<std::string> out = PlausibilityWarnings(material.law, *temperature);
  if (std::string t = FitTemperatureWarning(material, *temperature); !t.empty()) out.push_back(std::move(t));
  if (solved != nullptr && material.fit) {
    const double aT = ShiftFactor(material.law.shift, *temperature);
    for (const RangeExcursion& e : FitRangeExcursions(*solved, *material.fit, aT)) {
      out.push_back(ExcursionText(e, *material.fit));
    }
  }
  return out;
}

std::string WarningsText(const std::vector<std::string>& warnings) {
  std::string text;
  for (const std::string& w : warnings) text += (text.empty() ? "" : "; ") + w;
  return text;
}

void WarningTally::Add(const std::string& name, const std::string& warnings) {
  ++total_;
  if (warnings.empty()) return;
  if (warned_++ == 0) {
    first_ = name;
    firstWarnings_ = warnings;
  }
}

std::string WarningTally::Text(std::string_view what) const {
  if (warned_ == 0) return {};
  return "Warnings: " + std::to_string(warned_) + " of " + std::to_string(total_) + " " + std::string(what) +
         " (each in the warnings column of the CSV); the first, " + first_ + ": " + firstWarnings_;
}

void NameTheMelt(std::string& message, const FieldTexts& texts, bool whileSettingMelt) {
  if (texts.material.empty()) return;
  const MaterialFiles::Entry read = MaterialOf(texts);
  if (!read.material) return;
  const Material& material = read.material->material();
  std::string error;
  const std::optional<double> temperature = MeltTemperature(material.law, texts.temperature, error);
  if (!temperature) return;
  const double aT = ShiftFactor(material.law.shift, *temperature);
  const bool doubtful = !PlausibilityWarnings(material.law, *temperature).empty() ||
                        !FitTemperatureWarning(material, *temperature).empty();
  const bool farShifted = !(std::isfinite(aT) && aT > 0) || std::fabs(std::log10(aT)) > 2;
  if (!whileSettingMelt && !doubtful && !farShifted) return;
  std::string melt = whileSettingMelt ? "the melt's law cannot be evaluated: " : "the melt is the likely cause: ";
  melt += std::string(LawName(material.law.kind)) + " law at " + FormatNumber(*temperature) + " C";
  if (material.law.shift.kind != ShiftKind::None) {
    melt += ", " + std::string(ShiftName(material.law.shift.kind)) + " shift factor aT = " + Shown(aT) +
            " from its reference " + FormatNumber(material.law.shift.referenceC) + " C";
  }
  if (material.fit) {
    melt += "; fitted to " + FitRateRange(*material.fit);
    if (material.fit->temperatureMinC && material.fit->temperatureMaxC) {
      melt += " at " + FormatNumber(*material.fit->temperatureMinC) + " to " +
              FormatNumber(*material.fit->temperatureMaxC) + " C";
    }
  }
  message += (message.empty() ? "" : " (") + melt + (message.empty() ? "" : ")");
}

}  // namespace tarnivel
