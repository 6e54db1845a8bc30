#include "report/TomlReading.h"

#include <cstdio>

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
// refused, as is every control character but tab and the line ends.
}  // namespace

std::optional<std::string> TomlAsciiText(std::string_view text, std::string& problem) {
  enum class In { Code, Comment, Basic, Literal, MultiLine };
  In in = In::Code;
  int line = 1;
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

}  // namespace tarnivel::toml_reading
