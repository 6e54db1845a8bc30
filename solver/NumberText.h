// Text to number, as the calculation reads the parameter fields.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnivel {

// A text that is not a number; the message quotes the text as given.
// The text may hold any byte, a NUL included: message() has all of it, what()
// only what a C string can carry.
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(std::string_view text);
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Converts a decimal number: optional sign, digits with at most one decimal
// mark, optional exponent, with blanks (the space character only) around it.
// The decimal mark is the point or `decimalSeparator`, the user's locale mark.
// A number below the smallest double reads as zero.  Everything else - an
// empty text, letters, trailing characters, thousands separators, "inf",
// "nan", a number beyond the largest double - throws ConversionError.  The
// result does not depend on the C locale.
double TextToFloat(std::string_view text, char decimalSeparator = '.');

// The same conversion for the question "is this a number": the value, or
// nothing where TextToFloat throws.
std::optional<double> TryTextToFloat(std::string_view text, char decimalSeparator = '.');

}  // namespace tarnivel
