// The list files of the batch: a --cases file (one case a row) and a --window
// file (one operating point a row).  Both are read by this one reader: the
// first line names the columns, every further line is one row, its fields
// quoted as CSV quotes them ("a ""b"", c"); lines end in LF or CR LF; blank
// lines are skipped.  The reader holds the file's bounds, so that a file that
// is no list (/dev/zero, a disk image) is refused with a reason instead of
// being read into memory whole; what the columns and fields mean is the
// caller's.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "study/StudyPlan.h"

namespace tarnivel {

// The longest line a list may have, without its line end: a row of 21
// numbers, a material file's path and a label is well under 8 KiB.
inline constexpr std::size_t kMaxListLineBytes = std::size_t{64} * 1024;

// What a caller's list is and how its lines are taken.
struct ListRules {
  std::string_view option;          // the option that names the file, "--cases": it leads every message
  std::string_view header;          // what the first line names, "the parameters"
  std::string_view rows;            // what a row is called, "cases"
  std::size_t maxRows = kMaxCases;  // more rows than this is refused
  std::string tooManyRowsNote;      // added to the message of too many rows
  // Takes the first line's fields; the reason when they do not name the columns.
  std::function<std::string(const std::vector<std::string>&)> takeHeader;
  // Takes one row, as many fields as the header has (the caller may keep
  // them); the reason when the row is refused.
  std::function<std::string(std::vector<std::string>&)> takeRow;
};

struct ListRead {
  std::string error;        // empty when every line was taken
  bool unreadable = false;  // the error is that the file cannot be read at all
  std::size_t rows = 0;     // the rows taken

  bool ok() const { return error.empty(); }
};

// Reads the list at `path` (named by it in the messages) line by line, never
// more than one line beyond the bounds.
ListRead ReadListFile(const std::string& path, const ListRules& rules);
// The same rules on a list's text.
ListRead ParseListFile(std::string_view content, const std::string& path, const ListRules& rules);

// A cell of a list as a message quotes it: 'TEXT', cut to its first 40 bytes
// and "..." when it is longer, so that a message stays readable.
std::string QuotedCell(std::string_view text);

// Why a cell of a material column cannot name a file (it holds a NUL byte,
// which would end the path the system opens), or "".
std::string MaterialCellProblem(std::string_view text);

}  // namespace tarnivel
