#include "report/TomlReading.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "report/BoundedFile.h"

namespace tarnivel::toml_reading {

namespace {

// A control character TOML allows nowhere: all but tab, LF and CR.
bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7f;
}

// The length of the UTF-8 sequence at text[i] and its code point, or 0 when
// it is not one.
std::size_t Utf8Sequence(std::string_view text, std::size_t i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  const std::size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  cp = length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// The file's text in ASCII for toml++, or the reason (with its line) it is
// refused.  TOML allows characters outside ASCII only in comments and texts;
// toml++ 3.3 asks some of them whether they are white space through a table
// with gaps (undefined behaviour), also while it reports a malformed value.
// So it never sees one: in a text in double quotes each becomes its escape
// (\uXXXX, the same character once read), in a comment an "x"; elsewhere, in
// a text in single quotes or a multi-line one (no key takes one), it is
// refused, as is every control character but tab and the line ends, and a
// text nested deeper than kMaxNesting.
//
// toml++ parses a dotted key, a table header and a nested value with one
// level of recursion per level of nesting (and frees the tables it built the
// same way), so a file of one key 230,000 levels deep ("k.k.k...k = 1", well
// under the size limit) overflows the stack.  The project's files nest two
// levels deep; the text is refused long before the recursion could matter.
constexpr int kMaxNesting = 100;

// The nesting of the text as the scan meets its code (outside texts and
// comments): the arrays and inline tables open, which may span lines, plus
// the dots of the key being read (a dotted key "a.b.c" nests a table a
// level a dot).  Only a key's dots count, not those of the numbers in a
// value: a profile of a hundred points on one line nests one level.  A key
// is read at the start of a line, in a table's header and after an inline
// table's "{" or ","; "=" ends it.
class NestingDepth {
 public:
  // False when `c` takes the nesting beyond kMaxNesting.
  bool Add(char c) {
    switch (c) {
      case '[':  // an array, or a table's header where a key is read
        open_.push_back(c);
        break;
      case '{':  // an inline table: its first key follows
        open_.push_back(c);
        inKey_ = true;
        break;
      case ']':
      case '}':
        if (!open_.empty()) open_.pop_back();
        break;
      case ',':
        inKey_ = !open_.empty() && open_.back() == '{';
        break;
      case '=':
        inKey_ = false;
        keyDots_ = 0;
        break;
      case '.':
        if (inKey_) ++keyDots_;
        break;
      case '\n':
        if (open_.empty()) inKey_ = true;
        keyDots_ = 0;
        break;
      default:
        break;
    }
    return static_cast<int>(open_.size()) + keyDots_ <= kMaxNesting;
  }
  bool inKey() const { return inKey_; }

 private:
  std::vector<char> open_;  // the arrays ('[') and inline tables ('{') open, innermost last
  bool inKey_ = true;
  int keyDots_ = 0;
};

// toml++ 3.3 reads a bare value (a number, a date, true) into a history of
// 127 characters that it may step back through to read it again as another
// kind; a bare word longer than that history breaks its assumption (a
// 130-byte "0555-11___...-Ke" found by fuzzing).  No key or number of the
// program's files comes near 100 characters; a dotted key is words parted
// by its dots.
constexpr std::size_t kMaxBareWord = 100;

// A character that ends a bare word outside texts and comments.
bool EndsBareWord(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '=' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '#' || c == '"' || c == '\'';
}

}  // namespace

std::optional<std::string> TomlAsciiText(std::string_view text, std::string_view kind, std::string& problem) {
  enum class In { Code, Comment, Basic, Literal, MultiLine };
  In in = In::Code;
  int line = 1;
  NestingDepth nesting;
  std::size_t bareWord = 0;  // the characters of the bare word being read
  const std::string tooLong = "a key or value of more than " + std::to_string(kMaxBareWord) +
                              " characters outside quotes, not " + std::string(kind);
  const std::string tooDeep = "keys, tables or arrays nested more than " + std::to_string(kMaxNesting) +
                              " levels deep, not " + std::string(kind);
  std::string out;
  out.reserve(text.size());
  auto refuse = [&](const char* what) {
    problem = "line " + std::to_string(line) + ": " + what;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsControl(c)) return refuse("a control character");
    if (static_cast<unsigned char>(c) >= 0x80) {
      if (in == In::Comment) {
        out += 'x';
        continue;
      }
      if (in != In::Basic) return refuse("a character outside ASCII outside a comment or a text in double quotes");
      char32_t cp = 0;
      const std::size_t length = Utf8Sequence(text, i, cp);
      if (length == 0) return refuse("a text that is not UTF-8");
      char escape[16];
      std::snprintf(escape, sizeof escape, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(cp));
      out += escape;
      i += length - 1;
      continue;
    }
    out += c;
    if ((in == In::Code || c == '\n') && !nesting.Add(c)) return refuse(tooDeep.c_str());
    // A key's dots part its words (a dotted key's depth is the nesting's to bound).
    const bool partsWords = EndsBareWord(c) || (c == '.' && nesting.inKey());
    bareWord = in == In::Code && !partsWords ? bareWord + 1 : 0;
    if (bareWord > kMaxBareWord) return refuse(tooLong.c_str());
    if (c == '\n') {
      ++line;
      if (in != In::MultiLine) in = In::Code;
      continue;
    }
    switch (in) {
      case In::Code:
        if (c == '#') in = In::Comment;
        if (c == '"' || c == '\'') {
          const bool triple = text.substr(i, 3) == std::string(3, c);
          in = triple ? In::MultiLine : c == '"' ? In::Basic : In::Literal;
          if (triple) {
            out += std::string(2, c);
            i += 2;
          }
        }
        break;
      case In::Comment:
        break;
      case In::Basic:
        if (c == '\\' && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0x80 &&
            !IsControl(text[i + 1]) && text[i + 1] != '\n') {
          out += text[++i];  // an escaped character, a quote among them
        } else if (c == '"') {
          in = In::Code;
        }
        break;
      case In::Literal:
        if (c == '\'') in = In::Code;
        break;
      case In::MultiLine:
        if ((c == '"' || c == '\'') && text.substr(i, 3) == std::string(3, c)) {
          out += std::string(2, c);
          in = In::Code;
          i += 2;
        }
        break;
    }
  }
  return out;
}

namespace {

std::string Refused(std::string_view file, std::string_view what) {
  std::string message(file);
  message += ": ";
  message += what;
  return message;
}

std::string ParseProblem(const toml::parse_error& error) {
  const toml::source_position where = error.source().begin;
  std::string problem = "line " + std::to_string(where.line);
  problem += ", column " + std::to_string(where.column);
  problem += ": ";
  problem += error.description();
  return problem;
}

}  // namespace

std::string ParseTomlText(std::string_view text, std::string_view source, std::string_view kind,
                          const std::function<void(const toml::table&)>& read) {
  std::string problem;
  const std::optional<std::string> ascii = TomlAsciiText(text, kind, problem);
  if (!ascii) return Refused(source, problem);
  try {
    const toml::table table = toml::parse(*ascii, source);
    read(table);
    return {};
  } catch (const toml::parse_error& error) {
    return Refused(source, ParseProblem(error));
  } catch (const Refusal& refusal) {
    return Refused(source, KeyProblem(refusal.key, refusal.reason));
  } catch (const FileRefusal& refusal) {
    return Refused(refusal.file, refusal.reason);
  } catch (const TomlCheckFailed&) {
    return Refused(source, "not a TOML file the reader can follow");
  }
}

std::string NamedFileText(const std::string& path, std::size_t limit, std::string_view what) {
  std::string problem;
  std::optional<std::string> text = ReadBoundedFile(path, limit, what, problem);
  if (!text) throw FileRefusal{path, problem};
  return std::move(*text);
}

std::string JoinedPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || std::filesystem::path(name).is_absolute()) return name;
  return (std::filesystem::path(folder) / name).string();
}

}  // namespace tarnivel::toml_reading
