// The texts of numbers and messages in CSV files: exact, independent of the C
// locale, and unable to break a line or steer a terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnivel {

// Shortest text that reads back as exactly `value` ("0.1", "33", "1e-07"),
// independent of the C locale.
std::string FormatNumber(double value);

// `text` with its control bytes written out: NUL as \0, the others as \xHH
// (\x1b for ESC).  Other bytes, UTF-8 included, stay as they are.
std::string EscapeControlBytes(std::string_view text);

// A text as one CSV field, quoted when it holds a comma, quote or line end.
std::string CsvField(std::string_view text);

// `text` without the blanks at either end.
std::string TrimBlanks(const std::string& text);

}  // namespace tarnivel
