// The texts the program fixes: every message a calculation can end with, in
// one place, so that the windows, the batch front end and the tests quote the
// same bytes.  Front ends decide how to show them; they never build their own.
#pragma once

#include <string>
#include <string_view>

namespace tarnivel {

// Floating-point faults (FloatingPointFault::what()).
inline constexpr std::string_view kInvalidOperationMessage = "Invalid floating point operation";
inline constexpr std::string_view kDivisionByZeroMessage = "Floating point division by zero";
inline constexpr std::string_view kOverflowMessage = "Floating point overflow";

// The solver's failures: a guarded evaluation of the flow derivatives (the
// slot-1 leak, the cavity-2 balance) and the shooting iteration giving up.
inline constexpr std::string_view kCode001Message = "Sorry, this case does not converge (Code-001) !";
inline constexpr std::string_view kCode002Message = "Sorry, this case does not converge (Code-002) !";
inline constexpr std::string_view kNotConvergedMessage = "Sorry, this case does not converge.";

// Precise mode: no self-consistent solution was found (the message goes on
// with what was tried), and the warning about a too stiff far end.
inline constexpr std::string_view kNoSolutionFoundMessage = "No solution found:";
inline constexpr std::string_view kUnreliableFarEndWarning =
    "step size x stiffness exceeds the Runge-Kutta stability limit 2.785: the 100-interval discretisation is "
    "unreliable near the far end";

// The report file and the data files.
inline constexpr std::string_view kFileCanNotOpen = "File can not open!";
inline constexpr std::string_view kDataFileCanNotOpen = "Data file can not open!";
inline constexpr std::string_view kSelectOneDataFile = "Select one data file! Please try again.";

// "Cannot write the result file \"NAME\": REASON": a write or the close of the report failed.
inline std::string CannotWriteResultFileMessage(std::string_view name, std::string_view reason) {
  return "Cannot write the result file \"" + std::string(name) + "\": " + std::string(reason);
}

// "'TEXT' is not a valid floating point value": a field text that is not a number.
inline std::string NotAFloatMessage(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid floating point value";
}

// "\"PATH\" is not a correct data file!"
inline std::string NotCorrectDataFileMessage(std::string_view path) {
  return "\"" + std::string(path) + "\" is not a correct data file!";
}

}  // namespace tarnivel
