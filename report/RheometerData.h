// Rheometer data for a fit: a CSV file whose first line names its columns,
// shear_rate_1_s and viscosity_Pa_s and optionally temperature_C, in any
// order; every further line is one point.  Rotational data enter through the
// Cox-Merz rule (shear rate = angular frequency, viscosity = |complex
// viscosity|); capillary data corrected (Bagley, Rabinowitsch) as they are.
//
// Lines end in LF or CR LF; blank lines and lines starting with "#" are
// skipped; fields may be quoted as CSV quotes them and have spaces around
// them.  Numbers are read in the C locale ("1.5e3").  Every value must be a
// finite number, the shear rates and viscosities positive and the
// temperatures above absolute zero: a file with anything else is refused
// with one message naming the file, the line and the column,
//   "data.csv: line 4, column viscosity_Pa_s: \"abc\" is not a number".
#pragma once

#include <string>
#include <string_view>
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
  std::string error;  // empty when the file was read

  bool ok() const { return error.empty(); }
};

// The names of a rheometer table's columns.  Prefixed, as the study's own
// column numbers (study/StudyPlan.h) take the plain names.
inline constexpr std::string_view kRheometerShearRateColumn = "shear_rate_1_s";
inline constexpr std::string_view kRheometerViscosityColumn = "viscosity_Pa_s";
inline constexpr std::string_view kRheometerTemperatureColumn = "temperature_C";

// The data of `content`; messages name it `source`.
RheometerData ParseRheometerData(std::string_view content, const std::string& source);
RheometerData ReadRheometerData(const std::string& path);

// The distinct temperatures of the points, ascending.
std::vector<double> DataTemperatures(const RheometerData& data);

}  // namespace tarnivel
