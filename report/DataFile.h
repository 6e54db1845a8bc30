// Parameter data files: 21 lines "free text = value", one per parameter in
// canonical order.  Lines 3 to 23 of a report form a valid data file.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "Messages.h"
#include "ModelState.h"

namespace tarnivel {

using DataLines = std::array<std::string, kParameterCount>;

// Reads the first 21 lines of `path` (ending in CR LF or LF; lines missing at
// the end of the file are empty).  False when the file cannot be opened or read.
bool ReadDataLines(const std::string& path, DataLines& lines);

// The value of each line: the text after its first "=", leading spaces
// skipped, cut before the next space (only the space character counts; a tab
// stays in the value).  False, with `values` untouched, as soon as one line
// has no "=".
bool ParseDataFileLines(const DataLines& lines, DataLines& values);

struct DataFileResult {
  enum class Status { Ok, CannotOpen, NotCorrect };
  Status status = Status::CannotOpen;
  DataLines values;     // all 21, when Ok
  std::string message;  // the text to show, when not Ok

  bool ok() const { return status == Status::Ok; }
};

// ReadDataLines and ParseDataFileLines together, with the messages to show.
DataFileResult LoadDataFile(const std::string& path);

// The 21 lines of a data file holding `texts` exactly: each parameter's label
// as the report's input section prints it, then its text (without the blanks
// around it, which would end the value early).  Without line ends; files use
// CR LF like the report.
DataLines DataFileLines(const std::array<std::string, kParameterCount>& texts);

}  // namespace tarnivel
