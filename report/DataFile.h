// Parameter data files: 21 lines "free text = value", one per parameter in
// canonical order.  Lines 3 to 23 of a report form a valid data file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
struct MaterialRecord;
// The whole file of DataFileLines, then the material's record lines when
// there is one, each line ended by CR LF: what --write-data writes.
std::string DataFileText(const std::array<std::string, kParameterCount>& texts,
                         const MaterialRecord* material = nullptr);

// The material of a case, as a data file and a report's input section record
// it on lines after the 21 parameters' (which the window's Read Data File
// does not read): the material file's path, from the folder of the file that
// records it where it can be (else as given), its digest, and the melt
// temperature's text.
struct MaterialRecord {
  std::string path;
  std::string digest;       // MaterialDigest of the file when written; may be empty
  std::string temperature;  // deg C; empty: the material's reference temperature
  bool density = false;     // the material gives the density (parameter 20); not a line of the record
};

// The record's lines: "label  =  value", the labels as long as the
// parameters' and the value the rest of the line (a path may hold blanks).
std::vector<std::string> MaterialRecordLines(const MaterialRecord& record);
// The record in `lines` (a data file's after its 21st, or a report's after its
// 23rd): nothing when they hold none.  A line of the record must hold its
// path, the others may be left out.
std::optional<MaterialRecord> ParseMaterialRecord(const std::vector<std::string_view>& lines);
// The record of the data file at `path`, read after its 21 lines; nothing when
// it holds none or cannot be read.
std::optional<MaterialRecord> ReadMaterialRecord(const std::string& path);
// How many of `lines`, from the first, are lines of a record.
std::size_t MaterialRecordLineCount(const std::vector<std::string_view>& lines, std::size_t from);

// `material` (a path as a run names it) as seen from the folder of `beside`
// (a data file or report being written): relative where both can be made
// absolute and share a root, else `material` itself.
std::string MaterialPathFrom(const std::string& beside, const std::string& material);

}  // namespace tarnivel
