// Reading CSV texts: the lines of a text and the fields of one line, as the
// program's CSV inputs (case lists, operating windows, rheometer data, bump
// tests, scans, compliance matrices) read them.
//
// Why the batch's own CSVs are read otherwise (study/StudyTable.h): these
// inputs are typed by hand and read a line at a time, a quote never running
// past the line end, so that a stray quote is reported at its own line and
// nothing after it is swallowed.  The study table reader takes files the
// batch wrote, up to a million rows, for the viewer: as records in place
// (fields are views into the bytes, lines split with memchr) and tolerant of
// a quoted line end as CSV allows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnivel {

// The lines of a text, numbered from 1; a line ends in LF or CR LF, and the
// last one may have no line end.
class CsvLines {
 public:
  explicit CsvLines(std::string_view content) : content_(content) {}

  // The next line without its line end; false after the last one.
  bool Next(std::string_view& line);
  std::size_t number() const { return number_; }

 private:
  std::string_view content_;
  std::size_t start_ = 0;
  std::size_t number_ = 0;
};

// The fields of one CSV line, quoted as CSV quotes them ("a ""b"", c"),
// between separators (a comma, or the semicolon of a file written with
// decimal commas); false when a quote is left open.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields, char separator = ',');

// `field` without the spaces and tabs around it.
std::string_view TrimmedField(std::string_view field);

// True when `line` holds nothing but spaces and tabs.
bool BlankLine(std::string_view line);

}  // namespace tarnivel
