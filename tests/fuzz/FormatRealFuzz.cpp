// Any double, format, precision and digits through the report's number
// formatting.  Input: 8 bytes of the double, 1 byte format and decimal mark,
// 4 bytes precision, 4 bytes digits (native byte order; short inputs are
// padded with zeros).
//
// Checked for every result: only the characters a number may have, no minus
// sign on a zero, at most kMaxLength bytes, and - for every finite value - the
// printed text read back lies within half a unit of its last significant digit
// of the value (plus the rounding of the 18-digit decimal expansion on which the
// printed rounding works).  In the fixed form the last printed digit is the
// last fraction digit as long as the precision reaches that far, and the
// fraction always has exactly `digits` digits.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "report/FormatReal.h"

namespace {

using tarnivel::FloatFormat;

// Longest possible text: a fixed number with all 18 significant digits
// before the decimal mark and 18 fraction digits after it, with a sign:
// "-" + 18 + "." + 18.  The scientific form is shorter ("-" 18 digits, mark,
// "E-" and at most 4 exponent digits: 25).
constexpr std::size_t kMaxLength = 38;
constexpr int kExpansionDigits = 18;

void Fail(const char* what, int line, double value, int format, int precision, int digits, const std::string& text) {
  std::fprintf(stderr, "FormatReal: %s (line %d) for %.17g (%a) format %d precision %d digits %d -> '%s'\n", what, line,
               value, value, format, precision, digits, text.c_str());
  std::abort();
}

#define CHECK(cond)                                                                               \
  do {                                                                                            \
    if (!(cond)) Fail(#cond, __LINE__, value, static_cast<int>(format), precision, digits, text); \
  } while (0)

// Decimal exponent E of |value| = 0.d1 d2 ... x 10^E in its 18-digit expansion,
// before any rounding for printing.
int ExpansionExponent(double magnitude) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, kExpansionDigits - 1);
  const char* e = std::find(buffer, result.ptr, 'e');
  int exponent = 0;
  const char* first = e + 1;
  if (*first == '+') ++first;
  std::from_chars(first, result.ptr, exponent);
  return exponent + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t raw[17] = {};
  std::memcpy(raw, data, std::min(size, sizeof raw));
  double value;
  std::int32_t precision;
  std::int32_t digits;
  std::memcpy(&value, raw, 8);
  const FloatFormat format = (raw[8] & 1) ? FloatFormat::General : FloatFormat::Fixed;
  const char separator = (raw[8] & 2) ? ',' : '.';
  std::memcpy(&precision, raw + 9, 4);
  std::memcpy(&digits, raw + 13, 4);

  const std::string text = tarnivel::FormatReal(value, format, precision, digits, separator);

  CHECK(!text.empty());
  CHECK(text.size() <= kMaxLength);
  if (std::isnan(value)) {
    CHECK(text == "NAN");
    return 0;
  }
  if (std::isinf(value)) {
    CHECK(text == (value < 0 ? "-INF" : "INF"));
    return 0;
  }
  CHECK(text.find_first_not_of(std::string("0123456789-E") + separator) == std::string::npos);
  CHECK(std::count(text.begin(), text.end(), separator) <= 1);

  const std::size_t ePos = text.find('E');
  const bool scientific = ePos != std::string::npos;
  const std::string mantissa = text.substr(0, ePos);
  const bool printedZero = mantissa.find_first_of("123456789") == std::string::npos;
  CHECK(!(printedZero && text[0] == '-'));
  CHECK(text[0] != '-' || value < 0);
  if (scientific) {
    CHECK(!printedZero);
    // One digit before the mark, and an exponent of at least `digits` digits
    // (counted only within 0 to 4; in the fixed form `digits` above 18 counts as 18).
    const std::size_t sign = text[0] == '-' ? 1 : 0;
    CHECK(mantissa.size() == sign + 1 || mantissa[sign + 1] == separator);
    std::string exponent = text.substr(ePos + 1);
    if (!exponent.empty() && exponent[0] == '-') exponent.erase(0, 1);
    CHECK(!exponent.empty() && exponent.find_first_not_of("0123456789") == std::string::npos);
    int minimum = format == FloatFormat::Fixed && (digits < 0 || digits > kExpansionDigits) ? 0 : digits;
    if (minimum < 0 || minimum > 4) minimum = 0;
    minimum = std::max(minimum, 1);
    CHECK(exponent.size() >= static_cast<std::size_t>(minimum));
    CHECK(exponent.size() == static_cast<std::size_t>(minimum) || exponent[0] != '0');
  } else if (format == FloatFormat::Fixed) {
    const int fraction = (digits < 0 || digits > kExpansionDigits) ? kExpansionDigits : digits;
    const std::size_t mark = text.find(separator);
    if (fraction == 0) {
      CHECK(mark == std::string::npos);
    } else {
      CHECK(mark != std::string::npos && text.size() - mark - 1 == static_cast<std::size_t>(fraction));
    }
    const std::size_t sign = text[0] == '-' ? 1 : 0;
    const std::size_t integerDigits = (mark == std::string::npos ? text.size() : mark) - sign;
    CHECK(integerDigits >= 1 && (integerDigits == 1 || text[sign] != '0'));
  }

  // Read back, in long double so that a rounded-up DBL_MAX still reads.
  std::string readable = text;
  std::replace(readable.begin(), readable.end(), separator, '.');
  char* end = nullptr;
  const long double back = std::strtold(readable.c_str(), &end);
  CHECK(end == readable.c_str() + readable.size());
  if (value == 0.0) {
    CHECK(back == 0.0L);
    return 0;
  }

  // Significant digits kept: n = min(E + k, p), k the fraction digits in the
  // fixed form and unlimited in the general form; the last one is worth 10^(E - n).
  const int p = std::clamp(precision, 2, kExpansionDigits);
  const int E = ExpansionExponent(std::fabs(value));
  int n = p;
  if (format == FloatFormat::Fixed) {
    const int k = (digits < 0 || digits > kExpansionDigits) ? kExpansionDigits : digits;
    n = std::min(E + k, p);
  }
  const long double unit = std::pow(10.0L, static_cast<long double>(E - n));
  const long double expansionError = 0.5L * std::pow(10.0L, static_cast<long double>(E - kExpansionDigits));
  // Reading the text back rounds once more (64-bit mantissa).
  const long double readError = std::fabs(back) * LDBL_EPSILON;
  const long double allowed = (0.5L * unit + expansionError) * (1.0L + 1e-15L) + readError;
  const long double difference = std::fabs(back - static_cast<long double>(value));
  CHECK(difference <= allowed);
  return 0;
}
