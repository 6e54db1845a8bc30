// The result report: a fixed-width text file in code page 932 with CR LF line
// ends.  WriteInputData creates it with the input section (lines 1 to 23)
// before the solver runs; WriteResults appends the two zone tables and the
// summary lines (lines 24 to 236) after a converged run.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "report/DataFile.h"
#include "solver/Messages.h"
#include "solver/ModelState.h"

namespace tarnivel {

inline constexpr int kInputSectionLines = 23;
inline constexpr int kReportLines = 236;

// A failure while writing or closing an open report file, e.g. a full disk.
class ReportWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lines 1 to 23 and 24 to 236, without line ends; only the Greek letters of
// the input labels are outside ASCII (two bytes each, code page 932).
// With a material (`material` given), the lines of parameters 16-19 (and 20,
// the density, when the material gives it) say so after their value, and the
// material's record (report/DataFile.h) follows line 23: lines 3 to 23 and
// the record's read as a data file that names its material.
std::vector<std::string> InputSectionLines(const DieInput& input, char decimalSeparator = '.',
                                           const MaterialRecord* material = nullptr);
std::vector<std::string> ResultLines(const ModelState& state, char decimalSeparator = '.');

// A general melt law's lines after line 236: the law, each of its parameters
// with its unit, the temperature shift and the melt temperature.  None for the
// die's own law (also when a material file gave it), whose report keeps its
// 236 lines.
std::vector<std::string> MeltLines(const DieInput& input);

// A die body's lines after line 236, before MeltLines: the file and the body's
// name, its model, each slot's largest opening (um) and its station, and the
// uniformity of the same die if it were rigid (`rigidUniformity`; nothing:
// the rigid die did not solve).  None for a rigid die, whose report keeps its
// lines.
inline constexpr std::string_view kDieBodyLine = "Die body = ";

// The thermal model's lines after line 236, before DieBodyLines: the file
// and its name, the inlet temperature, the exit temperature's mean weighted
// by the exit flows, its lowest and highest (with their intervals and x),
// the largest cavity temperature, and the uniformity the same die would have
// with the melt at the inlet temperature throughout (`isothermalUniformity`;
// nothing: that die did not solve).  None without a thermal model.
inline constexpr std::string_view kThermalLine = "Thermal model = ";
std::vector<std::string> ThermalLines(const ModelState& state, std::optional<double> isothermalUniformity);
std::vector<std::string> DieBodyLines(const ModelState& state, std::optional<double> rigidUniformity);

// Every line of the report of a die: the input section (with the material's
// record), and when the die converged the lines WriteResults appends, as
// WriteInputData and WriteResults write them (without line ends).
std::vector<std::string> ReportLines(const ModelState& state, bool converged, char decimalSeparator = '.',
                                     const MaterialRecord* material = nullptr,
                                     std::optional<double> rigidUniformity = std::nullopt,
                                     std::optional<double> isothermalUniformity = std::nullopt);

// Create or empty input.ResultFileName and write the input section.  False
// when the file cannot be opened (nothing is created then; the caller shows
// kFileCanNotOpen); ReportWriteError when a write or the close fails.
bool WriteInputData(const DieInput& input, char decimalSeparator = '.', const MaterialRecord* material = nullptr);

// Append the result tables (and DieBodyLines, MeltLines) to the existing report file, which is not created
// when missing.  False when it cannot be opened; ReportWriteError as above.
bool WriteResults(const ModelState& state, char decimalSeparator = '.',
                  std::optional<double> rigidUniformity = std::nullopt,
                  std::optional<double> isothermalUniformity = std::nullopt);

}  // namespace tarnivel
