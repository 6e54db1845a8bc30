#include "study/ListFile.h"

#include <filesystem>
#include <fstream>
#include <streambuf>

#include "report/CsvLines.h"

namespace tarnivel {

namespace {

constexpr std::size_t kMaxQuotedCellBytes = 40;

// A text read through a streambuf without a copy.
class TextBuffer : public std::streambuf {
 public:
  explicit TextBuffer(std::string_view text) {
    char* begin = const_cast<char*>(text.data());  // read only: the get area is never written
    setg(begin, begin, begin + text.size());
  }
};

enum class LineRead { Line, End, TooLong };

// The next line of `in` without its line end (LF, or CR LF), numbered from 1;
// reading stops within a line longer than kMaxListLineBytes.
LineRead NextLine(std::streambuf& in, std::string& line, std::size_t& number) {
  line.clear();
  int c = in.sbumpc();
  if (c == std::char_traits<char>::eof()) return LineRead::End;
  ++number;
  for (; c != std::char_traits<char>::eof() && c != '\n'; c = in.sbumpc()) {
    line += static_cast<char>(c);
    if (line.size() > kMaxListLineBytes + 1) return LineRead::TooLong;  // + 1: a CR before the LF
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line.size() > kMaxListLineBytes ? LineRead::TooLong : LineRead::Line;
}

std::string Named(const ListRules& rules, const std::string& path) {
  return std::string(rules.option) + " \"" + path + "\"";
}

ListRead ReadLines(std::streambuf& in, const std::string& path, const ListRules& rules) {
  ListRead read;
  bool header = true;
  std::size_t columns = 0;
  std::vector<std::string> fields;
  std::string line;
  std::size_t lineNumber = 0;
  for (LineRead got; (got = NextLine(in, line, lineNumber)) != LineRead::End;) {
    const std::string where = Named(rules, path) + ", line " + std::to_string(lineNumber) + ": ";
    if (got == LineRead::TooLong) {
      read.error = where + "the line is longer than " + std::to_string(kMaxListLineBytes) + " bytes";
      return read;
    }
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    if (!SplitCsvLine(line, fields)) {
      read.error = where + "a quote is not closed";
      return read;
    }
    if (header) {
      header = false;
      columns = fields.size();
      if (const std::string error = rules.takeHeader(fields); !error.empty()) read.error = where + error;
      if (!read.ok()) return read;
      continue;
    }
    if (fields.size() != columns) {
      read.error = where + std::to_string(fields.size()) + " values for " + std::to_string(columns) + " columns";
      return read;
    }
    if (read.rows >= rules.maxRows) {
      read.error = Named(rules, path) + " has more than " + std::to_string(kMaxCases) + " " + std::string(rules.rows) +
                   rules.tooManyRowsNote;
      return read;
    }
    if (const std::string error = rules.takeRow(fields); !error.empty()) {
      read.error = where + error;
      return read;
    }
    ++read.rows;
  }
  if (header) {
    read.error = Named(rules, path) + ": the file is empty; its first line names " + std::string(rules.header);
  }
  return read;
}

}  // namespace

ListRead ReadListFile(const std::string& path, const ListRules& rules) {
  std::error_code ec;
  std::ifstream file(path, std::ios::binary);
  if (!file || std::filesystem::is_directory(path, ec)) {
    ListRead read;
    read.error = std::string(rules.option) + ": cannot read \"" + path + "\"";
    read.unreadable = true;
    return read;
  }
  return ReadLines(*file.rdbuf(), path, rules);
}

ListRead ParseListFile(std::string_view content, const std::string& path, const ListRules& rules) {
  TextBuffer text(content);
  return ReadLines(text, path, rules);
}

std::string QuotedCell(std::string_view text) {
  if (text.size() <= kMaxQuotedCellBytes) return "'" + std::string(text) + "'";
  std::size_t cut = kMaxQuotedCellBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 character
  return "'" + std::string(text.substr(0, cut)) + "...'";
}

std::string MaterialCellProblem(std::string_view text) {
  if (text.find('\0') == std::string_view::npos) return {};
  return "the material path " + QuotedCell(text) + " holds a NUL byte";
}

}  // namespace tarnivel
