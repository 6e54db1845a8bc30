#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include <optional>

#include "solver/NumberText.h"

namespace tarnivel {
namespace {

struct Accepted {
  const char* text;
  char separator;
  double expected;
};

TEST(TextToFloat, AcceptsPlainAndScientificDecimals) {
  const Accepted cases[] = {
      // The default field texts.
      {"4.1804", '.', 4.1804},
      {"0.1", '.', 0.1},
      {"66.0", '.', 66.0},
      {"0.04", '.', 0.04},
      {"33.0", '.', 33.0},
      // Numbers as a data file carries them from a report.
      {"0.1000", '.', 0.1},
      {"66.00", '.', 66.0},
      {"1.23457E06", '.', 1234570.0},
      {"1.234568E0007", '.', 12345680.0},
      {"5E-05", '.', 5e-05},
      // Whole numbers, a bare mark on either side, signs.
      {"10", '.', 10.0},
      {"5.", '.', 5.0},
      {".5", '.', 0.5},
      {"+2.5", '.', 2.5},
      {"-2.5", '.', -2.5},
      {"-0", '.', -0.0},
      {"007", '.', 7.0},
      // Exponents in either case, with or without sign.
      {"1e3", '.', 1000.0},
      {"1E+3", '.', 1000.0},
      {"-1.5e-2", '.', -0.015},
      // Blanks around the number.
      {"  1.2", '.', 1.2},
      {"1.2   ", '.', 1.2},
      {" -3 ", '.', -3.0},
      // The locale's mark, and the point still read when the mark is a comma.
      {"1,5", ',', 1.5},
      {"-0,25E1", ',', -2.5},
      {"1.5", ',', 1.5},
      // Correct rounding of many digits.
      {"0.1000000000000000055511151231257827", '.', 0.1},
      {"1.7976931348623157e308", '.', 1.7976931348623157e308},
      // Below the smallest double: zero, keeping the sign.
      {"1e-310", '.', 1e-310},
      {"2e-324", '.', 0.0},
      {"-1e-400", '.', -0.0},
      {"1e-5000", '.', 0.0},  // beyond even the long double's range
      {"-0.00000000000000000000000000000000000000000000000000000000000001e-4950", '.', -0.0},
      {"1e-99999999999999999999", '.', 0.0},
      {"12345e-330", '.', 0.0},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "' separator '" + c.separator + "'");
    double value = 0;
    ASSERT_NO_THROW(value = TextToFloat(c.text, c.separator));
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
    const std::optional<double> answer = TryTextToFloat(c.text, c.separator);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(std::signbit(*answer), std::signbit(c.expected));
    EXPECT_EQ(*answer, c.expected);
  }
}

TEST(TextToFloat, RejectsEverythingElseQuotingTheTextAsGiven) {
  struct Rejected {
    std::string text;
    char separator;
  };
  // One rejected text a line, with the reason beside it.
  // clang-format off
  const Rejected cases[] = {
      {"", '.'},
      {" ", '.'},
      {"   ", '.'},
      {"abc", '.'},
      {"x1", '.'},
      {"1x", '.'},
      {"12.5 cm", '.'},
      {"1.2.3", '.'},
      {"1..2", '.'},
      {".", '.'},
      {"-", '.'},
      {"+", '.'},
      {"+-1", '.'},
      {"- 1", '.'},
      {"1 2", '.'},
      {"1e", '.'},
      {"1e+", '.'},
      {"e5", '.'},
      {"1e5.5", '.'},
      {"0x10", '.'},
      {"\t1.2", '.'},
      {"1.2\t", '.'},
      {"\n1.2", '.'},
      {"1.2\r", '.'},
      {"1,234", '.'},      // a comma is no thousands separator
      {"1,234.5", '.'},
      {"1 234", '.'},
      {"1,5", '.'},        // nor a decimal mark unless it is the locale's
      {"1,5,0", ','},
      {"1.5,0", ','},
      {"inf", '.'},
      {"INF", '.'},
      {"-inf", '.'},
      {"infinity", '.'},
      {"nan", '.'},
      {"NAN", '.'},
      {"1e309", '.'},     // beyond the range of a double
      {"-1e400", '.'},
      {"2.5E308", '.'},
      {"\x82\x50", '.'},  // a full-width digit one in code page 932
  };
  // clang-format on
  for (const Rejected& c : cases) {
    SCOPED_TRACE("text '" + c.text + "' separator '" + c.separator + "'");
    EXPECT_EQ(TryTextToFloat(c.text, c.separator), std::nullopt);
    try {
      const double value = TextToFloat(c.text, c.separator);
      ADD_FAILURE() << "accepted as " << value;
    } catch (const ConversionError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + c.text + "' is not a valid floating point value");
    }
  }
}

// Beyond the largest double stays an error, whatever the size of the exponent.
TEST(TextToFloat, HugeNumbersAreRejected) {
  for (const char* text : {"1e5000", "1e99999999999999999999", "0.001e312", "-100000e304"}) {
    EXPECT_THROW(TextToFloat(text), ConversionError) << text;
  }
  EXPECT_EQ(TextToFloat("0.0001e311"), 1e307);
}

// A NUL byte (from a data file) and control characters are quoted as they are.
TEST(TextToFloat, MessageHoldsTheWholeText) {
  const std::string text("33\0x\x1b[31m", 9);
  try {
    TextToFloat(text);
    FAIL() << "accepted";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.message(), "'" + text + "' is not a valid floating point value");
  }
}

TEST(TextToFloat, MessageKeepsTheBlanksOfTheText) {
  try {
    TextToFloat("  12a  ");
    FAIL() << "accepted";
  } catch (const std::runtime_error& e) {  // also catchable as a plain runtime error
    EXPECT_STREQ(e.what(), "'  12a  ' is not a valid floating point value");
  }
}

// Tries a few common names of locales whose decimal mark is a comma; none of
// them needs to be installed.
bool SelectCommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "fr_FR", "nl_NL.UTF-8",
                           "ru_RU.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "pt_BR.UTF-8"}) {
    if (std::setlocale(LC_ALL, name) != nullptr && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
      return true;
    }
  }
  return false;
}

TEST(TextToFloat, DoesNotDependOnTheCLocale) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (!SelectCommaLocale()) {
    std::setlocale(LC_ALL, previous.c_str());
    GTEST_SKIP() << "no locale with a comma as decimal mark is installed";
  }
  EXPECT_EQ(TextToFloat("1.5"), 1.5);
  EXPECT_EQ(TextToFloat("-2.25E2"), -225.0);
  EXPECT_THROW(TextToFloat("1,5"), ConversionError);
  EXPECT_EQ(TextToFloat("1,5", ','), 1.5);
  std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
}  // namespace tarnivel
