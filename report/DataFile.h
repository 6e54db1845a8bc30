// Parameter data files: 21 lines "free text = value", one per parameter in
// canonical order.  Lines 3 to 23 of a report form a valid data file.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "solver/Messages.h"
#include "solver/ModelState.h"

namespace tarnivel {

using DataLines = std::array<std::string, kParameterCount>;

// The longest line of a data file, without its line end.
inline constexpr std::size_t kMaxDataLineBytes = std::size_t{1024} * 1024;

// Reads the first 21 lines of `path` (ending in CR LF or LF; lines missing at
// the end of the file are empty), and no more of the file than they need.  A
// line longer than kMaxDataLineBytes reads as empty, as do the lines after it,
// so the file is not correct.  A FIFO without a writer reads as empty.  False,
// with errno set, when the file cannot be opened or read.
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
  int systemError = 0;  // errno, when CannotOpen

  bool ok() const { return status == Status::Ok; }
};

// ReadDataLines and ParseDataFileLines together, with the messages to show.
DataFileResult LoadDataFile(const std::string& path);

// LoadDataFile on `path` made absolute and normal: the window names a data
// file by its full path in its messages.
DataFileResult LoadDataFileByFullPath(const std::string& path);

// The 21 lines of a data file holding `texts` exactly: each parameter's label
// as the report's input section prints it, then its text (without the blanks
// around it, which would end the value early).  Without line ends; files use
// CR LF like the report.
DataLines DataFileLines(const std::array<std::string, kParameterCount>& texts);

}  // namespace tarnivel
