// Arbitrary field texts through the number conversion.  Input: one byte that
// picks the locale's decimal mark, then the text.
//
// Whatever is accepted must be the finite double that the C library's strtod
// gives for the text without its surrounding spaces and with the locale mark
// written as a point, the whole text consumed.  Whatever is rejected must be a
// ConversionError that quotes the text exactly as given, a NUL byte included.  The other way round,
// a plain decimal number that strtod reads to a finite, non-underflowed value
// must be accepted.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "solver/NumberText.h"

namespace {

void Fail(const char* what, int line, std::string_view text) {
  std::fprintf(stderr, "TextToFloat: %s (line %d) for text '%.*s'\n", what, line, static_cast<int>(text.size()),
               text.data());
  std::abort();
}

#define CHECK(cond, text)                     \
  do {                                        \
    if (!(cond)) Fail(#cond, __LINE__, text); \
  } while (0)

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// sign? (digits [. digits?] | . digits) ([eE] sign? digits)?, with a point.
bool IsPlainDecimal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  int mantissa = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++mantissa;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++mantissa;
  }
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    int exponent = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == s.size();
}

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

constexpr char kSeparators[] = {'.', ','};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char separator = kSeparators[data[0] % sizeof kSeparators];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  // What the C library makes of the same text.
  std::string mapped(TrimSpaces(text));
  for (char& c : mapped) {
    if (c == separator) c = '.';
  }
  const bool hasNul = mapped.find('\0') != std::string::npos;
  errno = 0;
  char* end = nullptr;
  const double reference = std::strtod(mapped.c_str(), &end);
  const bool wholeTextRead = !hasNul && !mapped.empty() && end == mapped.c_str() + mapped.size();

  bool accepted = false;
  double value = 0.0;
  try {
    value = tarnivel::TextToFloat(text, separator);
    accepted = true;
  } catch (const tarnivel::ConversionError& error) {
    // message() quotes the whole text, a NUL byte included; what() is a C
    // string and stops at it.
    std::string expected = "'" + std::string(text) + "' is not a valid floating point value";
    CHECK(error.message() == expected, text);
    expected.resize(std::min(expected.size(), expected.find('\0')));
    CHECK(std::string_view(error.what()) == expected, text);
  }

  if (accepted) {
    CHECK(std::isfinite(value), text);
    CHECK(wholeTextRead, text);
    CHECK(IsPlainDecimal(mapped), text);
    // Same bits, so a negative zero stays negative.
    CHECK(std::memcmp(&value, &reference, sizeof value) == 0, text);
  } else {
    // Below the smallest double (strtod: zero and ERANGE) reads as zero, so
    // every plain decimal with a finite value is accepted.
    CHECK(!(wholeTextRead && IsPlainDecimal(mapped) && std::isfinite(reference)), text);
  }
  return 0;
}
