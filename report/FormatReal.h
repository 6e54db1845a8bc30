// Number to text for the report.
#pragma once

#include <string>
#include <string_view>

namespace tarnivel {

enum class FloatFormat { Fixed, General };

// `precision` significant digits at most (clamped to 2..18); in the fixed
// format `digits` fraction digits, always written; in the general format the
// fewest digits that show the value, switching to the scientific form with at
// least `digits` exponent digits when the decimal exponent is too large or
// small.  Rounding is half away from zero on the value's 18-digit decimal
// expansion.  A fixed value with more integer digits than `precision` is
// written in the scientific form.  Zero never carries a minus sign.
std::string FormatReal(double value, FloatFormat format, int precision, int digits, char decimalSeparator = '.');

// Spaces in front of `text` up to `width` bytes; never cuts.
std::string PadLeft(std::string_view text, int width);

}  // namespace tarnivel
