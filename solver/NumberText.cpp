#include "NumberText.h"

#include <charconv>
#include <system_error>

#include "Messages.h"

namespace tarnivel {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Checks the grammar and rewrites the number as from_chars reads it: no '+',
// a point as the decimal mark.  Returns false for anything that is not a plain
// decimal number.
bool Normalise(std::string_view s, char decimalSeparator, std::string& out) {
  std::size_t i = 0;
  out.clear();
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') out.push_back('-');
    ++i;
  }
  int mantissaDigits = 0;
  bool seenMark = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (IsDigit(c)) {
      ++mantissaDigits;
      out.push_back(c);
    } else if ((c == '.' || c == decimalSeparator) && !seenMark) {
      seenMark = true;
      out.push_back('.');
    } else {
      break;
    }
  }
  if (mantissaDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    out.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.push_back(s[i++]);
    int exponentDigits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++exponentDigits) out.push_back(s[i]);
    if (exponentDigits == 0) return false;
  }
  return i == s.size();
}

// A number too small for a double (from_chars reports it out of range like
// one too large); the wider long double tells the two apart.
bool Underflows(const char* first, const char* last) {
  long double wide = 0.0L;
  const auto [end, ec] = std::from_chars(first, last, wide, std::chars_format::general);
  return ec == std::errc() && end == last && wide > -1.0L && wide < 1.0L;
}

}  // namespace

ConversionError::ConversionError(std::string_view text) : std::runtime_error(NotAFloatMessage(text)) {}

std::optional<double> TryTextToFloat(std::string_view text, char decimalSeparator) {
  std::string normalised;
  if (!Normalise(TrimSpaces(text), decimalSeparator, normalised)) return std::nullopt;
  double value = 0.0;
  const char* first = normalised.data();
  const char* last = first + normalised.size();
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range && end == last && Underflows(first, last)) {
    return normalised.front() == '-' ? -0.0 : 0.0;  // below the smallest double: zero, as strtod gives
  }
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

double TextToFloat(std::string_view text, char decimalSeparator) {
  const std::optional<double> value = TryTextToFloat(text, decimalSeparator);
  if (!value) throw ConversionError(text);
  return *value;
}

}  // namespace tarnivel
