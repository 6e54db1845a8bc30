// Rheometer data for a fit: a CSV file whose first line names its columns,
// shear_rate_1_s and viscosity_Pa_s and optionally temperature_C, in any
// order; every further line is one point.  Rotational data enter through the
// Cox-Merz rule (shear rate = angular frequency, viscosity = |complex
// viscosity|); capillary data corrected (Bagley, Rabinowitsch) as they are.
//
// Lines end in LF or CR LF; a UTF-8 byte-order mark before the header (a
// spreadsheet's "CSV UTF-8") is skipped; blank lines and lines starting with
// "#" are skipped; fields may be quoted as CSV quotes them and have spaces
// around them.  Numbers are read in the C locale ("1.5e3").  A header line
// holding a semicolon outside quotes makes the file semicolon-separated, as
// spreadsheets write it where the comma is the decimal mark: there a value's
// one comma is its decimal point ("1,5e3"; "1.234,5" is not a number).
//
// How a file is read (RheometerReading) may rename its columns (an
// instrument's "Shear Rate (1/s)" as shear_rate_1_s), skip named columns and
// a units row below the header, and give the viscosity and temperature
// columns in other units; the points are always in Pa.s and deg C.  Every
// value must be a
// finite number, the shear rates and viscosities positive and the
// temperatures above absolute zero: a file with anything else is refused
// with one message naming the file, the line and the column (as the header
// names it, quoted when it is renamed),
//   "data.csv: line 4, column viscosity_Pa_s: \"abc\" is not a number".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnivel {

struct RheometerPoint {
  double shearRate = 0;     // 1/s
  double viscosity = 0;     // Pa.s
  double temperatureC = 0;  // deg C; 0 when the file has no temperature column
};

struct RheometerData {
  std::vector<RheometerPoint> points;  // in the file's order
  bool hasTemperature = false;
  bool semicolons = false;     // the file is semicolon-separated
  bool decimalCommas = false;  // and a value was written with a decimal comma
  std::string error;           // empty when the file was read

  bool ok() const { return error.empty(); }
};

// The names of a rheometer table's columns.  Prefixed, as the study's own
// column numbers (study/StudyPlan.h) take the plain names.
inline constexpr std::string_view kRheometerShearRateColumn = "shear_rate_1_s";
inline constexpr std::string_view kRheometerViscosityColumn = "viscosity_Pa_s";
inline constexpr std::string_view kRheometerTemperatureColumn = "temperature_C";

enum class ViscosityUnit { PascalSecond, MilliPascalSecond, Poise, Centipoise };
enum class TemperatureUnit { Celsius, Kelvin };

// "Pa.s", "mPa.s", "P", "cP" and "C", "K": the names of the command line.
std::optional<ViscosityUnit> ParseViscosityUnit(std::string_view name);
std::optional<TemperatureUnit> ParseTemperatureUnit(std::string_view name);
// Pa.s per unit: 1, 1e-3, 0.1, 1e-3.
double PascalSecondsPer(ViscosityUnit unit);

// How a file's columns are read.  A renamed column is read as the known
// column it names; an ignored one is skipped whatever it holds; both must be
// in the header.  With `unitsRow` the first line below the header (a row of
// units such as "1/s;Pa.s;C") is skipped unread.  A viscosity is its value
// times PascalSecondsPer(unit); a temperature in kelvin is its value minus
// 273.15 (and must be above 0 K).
struct RheometerReading {
  std::vector<std::pair<std::string, std::string>> renamed;  // the header's name, the known column
  std::vector<std::string> ignored;                          // the header's names
  bool unitsRow = false;
  ViscosityUnit viscosityUnit = ViscosityUnit::PascalSecond;
  TemperatureUnit temperatureUnit = TemperatureUnit::Celsius;
};

// The data of `content`; messages name it `source`.
RheometerData ParseRheometerData(std::string_view content, const std::string& source,
                                 const RheometerReading& reading = {});
RheometerData ReadRheometerData(const std::string& path, const RheometerReading& reading = {});

// The distinct temperatures of the points, ascending.
std::vector<double> DataTemperatures(const RheometerData& data);

}  // namespace tarnivel
