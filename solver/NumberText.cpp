#include "solver/NumberText.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "solver/Messages.h"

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

// The decimal exponent of the first significant digit of a normalised
// number with at least one non-zero digit, saturated far beyond any double.
long long LeadingDigitExponent(std::string_view s) {
  constexpr long long kFar = 1'000'000'000;
  const std::size_t e = s.find('e');
  const std::string_view mantissa = s.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::size_t i = e + 1;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    for (; i < s.size(); ++i) exponent = std::min(exponent * 10 + (s[i] - '0'), kFar);
    if (negative) exponent = -exponent;
  }
  const std::size_t mark = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  // Digits between the first significant one and the mark count up; zeros
  // after the mark in front of it count down.
  const long long shift =
      first < mark ? static_cast<long long>(mark - first - 1) : -static_cast<long long>(first - mark);
  return exponent + shift;
}

// from_chars reports a number out of range both above the largest double and
// below the smallest one; a first significant digit below 10^0 tells that it
// is the latter, whatever the size of the exponent.
bool Underflows(std::string_view normalised) {
  return normalised.find_first_of("123456789", 0) < normalised.find('e') && LeadingDigitExponent(normalised) < 0;
}

}  // namespace

ConversionError::ConversionError(std::string_view text)
    : std::runtime_error(NotAFloatMessage(text)), message_(NotAFloatMessage(text)) {}

std::optional<double> TryTextToFloat(std::string_view text, char decimalSeparator) {
  std::string normalised;
  if (!Normalise(TrimSpaces(text), decimalSeparator, normalised)) return std::nullopt;
  double value = 0.0;
  const char* first = normalised.data();
  const char* last = first + normalised.size();
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range && end == last && Underflows(normalised)) {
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
