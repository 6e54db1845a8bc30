/*
 * Turns a double into text with a chosen decimal separator, either with a fixed number of decimals
 * or in a general form without trailing zeros. FormatReal settles NaN, infinity and the precision
 * range; both forms then take their digits from RoundedDigits and differ in layout. Both switch to
 * Scientific when the integer part has more digits than the precision, the general form also for
 * very small values.
 */
#include "report/FormatReal.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tarnivel {

namespace {

constexpr int kExpansionDigits = 18;
// Large enough that `precision` alone sets the cut, yet adding an exponent to it cannot overflow.
constexpr int kUnlimited = INT_MAX / 2;

// |value| = 0.d1 d2 ... dn x 10^exponent with d1 != 0, as rounded for printing;
// no digits means the printed number is zero.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// The 18-significant-digit expansion of `magnitude` (rounded to nearest, ties
// to even), cut to min(exponent + fractionDigits, precision) digits and rounded
// half away from zero on the next one; trailing zeros dropped.
Decimal RoundedDigits(double magnitude, int fractionDigits, int precision) {
  Decimal d;
  if (magnitude == 0.0) return d;
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, kExpansionDigits - 1);
  std::string expansion;  // "d.ddd...e+XX" without point and exponent
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p != '.') expansion.push_back(*p);
  }
  const char* exponentText = p + 1;
  if (*exponentText == '+') ++exponentText;
  int exponent10 = 0;
  std::from_chars(exponentText, result.ptr, exponent10);
  d.exponent = exponent10 + 1;

  // Counted from the first significant digit: 0.05 has exponent -1, so two decimals keep one
  // digit. A negative count means the value is below a tenth of the last decimal place and prints
  // as zero.
  const int keep = std::min(d.exponent + fractionDigits, precision);
  if (keep < 0) return d;
  d.digits = expansion.substr(0, static_cast<std::size_t>(keep));
  if (keep < static_cast<int>(expansion.size()) && expansion[static_cast<std::size_t>(keep)] >= '5') {
    // 9.96875 with one decimal keeps "99" before a 6: the carry runs through both nines, leaving
    // "1" with exponent 2, printed as 10.0. When keep is 0, as for 0.75 without decimals, j starts
    // at -1 and the same branch gives 1.
    int j = keep - 1;
    while (j >= 0 && d.digits[static_cast<std::size_t>(j)] == '9') d.digits[static_cast<std::size_t>(j--)] = '0';
    if (j >= 0) {
      ++d.digits[static_cast<std::size_t>(j)];
    } else {  // carry out of the first digit
      d.digits = "1";
      d.exponent += 1;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// The k-th kept digit (0-based), '0' past the end.
char DigitAt(const std::string& digits, int k) {
  return k < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(k)] : '0';
}

// Needs at least one digit, which both callers check. One digit stands before the separator, so
// the printed exponent is d.exponent - 1. It gets no plus sign and is zero-padded to
// exponentDigits; a width outside 0 to 4 means no padding.
std::string Scientific(const Decimal& d, bool negative, int exponentDigits, char separator) {
  std::string s = negative ? "-" : "";
  s.push_back(d.digits[0]);
  if (d.digits.size() > 1) {
    s.push_back(separator);
    s.append(d.digits, 1, std::string::npos);
  }
  s.push_back('E');
  const int e = d.exponent - 1;
  if (e < 0) s.push_back('-');
  std::string magnitude = std::to_string(std::abs(e));
  if (exponentDigits < 0 || exponentDigits > 4) exponentDigits = 0;
  if (static_cast<int>(magnitude.size()) < exponentDigits) {
    magnitude.insert(0, static_cast<std::size_t>(exponentDigits) - magnitude.size(), '0');
  }
  return s + magnitude;
}

std::string FormatFixed(double value, int precision, int digits, char separator) {
  if (digits < 0 || digits > kExpansionDigits) digits = kExpansionDigits;
  const Decimal d = RoundedDigits(std::fabs(value), digits, precision);
  const bool zero = d.digits.empty();
  // A value that rounds to zero loses its sign: -0.001 with two decimals prints 0.00.
  const bool negative = value < 0.0 && !zero;
  // Here `digits` turns from decimals into exponent width: 123456 with precision 4 and digits 2
  // prints 1.235E05.
  if (!zero && d.exponent > precision) return Scientific(d, negative, digits, separator);

  std::string s = negative ? "-" : "";
  const int E = zero ? 0 : d.exponent;
  if (E <= 0) {
    s.push_back('0');
  } else {
    for (int k = 0; k < E; ++k) s.push_back(DigitAt(d.digits, k));
  }
  if (digits > 0) {
    s.push_back(separator);
    int written = 0;
    for (int z = 0; z < -E && written < digits; ++z, ++written) s.push_back('0');
    for (int k = std::max(E, 0); k < static_cast<int>(d.digits.size()) && written < digits; ++k, ++written) {
      s.push_back(d.digits[static_cast<std::size_t>(k)]);
    }
    for (; written < digits; ++written) s.push_back('0');
  }
  return s;
}

std::string FormatGeneral(double value, int precision, int digits, char separator) {
  const Decimal d = RoundedDigits(std::fabs(value), kUnlimited, precision);
  if (d.digits.empty()) return "0";
  const bool negative = value < 0.0;
  const int E = d.exponent;
  // 0.0001 has exponent -3 and is still written out; 0.00001 has -4 and becomes 1E-5 when digits
  // is 0.
  if (E > precision || E < -3) return Scientific(d, negative, digits, separator);

  std::string s = negative ? "-" : "";
  if (E <= 0) {
    s.push_back('0');
    s.push_back(separator);
    s.append(static_cast<std::size_t>(-E), '0');
    s.append(d.digits);
    return s;
  }
  for (int k = 0; k < E; ++k) s.push_back(DigitAt(d.digits, k));
  if (static_cast<int>(d.digits.size()) > E) {
    s.push_back(separator);
    s.append(d.digits, static_cast<std::size_t>(E), std::string::npos);
  }
  return s;
}

}  // namespace

std::string FormatReal(double value, FloatFormat format, int precision, int digits, char decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  precision = std::clamp(precision, 2, kExpansionDigits);
  return format == FloatFormat::Fixed ? FormatFixed(value, precision, digits, decimalSeparator)
                                      : FormatGeneral(value, precision, digits, decimalSeparator);
}

std::string PadLeft(std::string_view text, int width) {
  std::string s(text);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace tarnivel
