#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "report/FormatReal.h"
#include "solver/NumberText.h"

namespace tarnivel {
namespace {

constexpr FloatFormat kFixed = FloatFormat::Fixed;
constexpr FloatFormat kGeneral = FloatFormat::General;

struct Case {
  double value;
  FloatFormat format;
  int precision;
  int digits;
  const char* expected;
};

std::string Describe(const Case& c) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.17g %s p=%d d=%d", c.value, c.format == kFixed ? "fixed" : "general",
                c.precision, c.digits);
  return buffer;
}

void ExpectAll(const Case* begin, const Case* end, char separator = '.') {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(FormatReal(c->value, c->format, c->precision, c->digits, separator), c->expected) << Describe(*c);
  }
}

TEST(FormatReal, InputSectionDefaults) {
  // The 21 default parameters with the format of their report line.
  const Case cases[] = {
      {4.1804, kFixed, 7, 4, "4.1804"}, {0.1, kFixed, 6, 4, "0.1000"},    {8.5558, kFixed, 7, 4, "8.5558"},
      {3.0, kFixed, 5, 2, "3.00"},      {2.5, kFixed, 5, 2, "2.50"},      {66.0, kFixed, 6, 2, "66.00"},
      {0.04, kFixed, 6, 4, "0.0400"},   {14.6, kFixed, 6, 2, "14.60"},    {1.3, kFixed, 5, 3, "1.300"},
      {3.0, kFixed, 7, 4, "3.0000"},    {7.1056, kFixed, 7, 4, "7.1056"}, {2.5, kFixed, 5, 2, "2.50"},
      {0.04, kFixed, 6, 4, "0.0400"},   {14.8, kFixed, 6, 2, "14.80"},    {1.3, kFixed, 5, 3, "1.300"},
      {10.0, kGeneral, 5, 2, "10"},     {1.0, kGeneral, 5, 2, "1"},       {0.5, kFixed, 5, 3, "0.500"},
      {50.0, kGeneral, 5, 2, "50"},     {1.2, kFixed, 5, 3, "1.200"},     {33.0, kFixed, 7, 2, "33.00"},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(FormatReal, DocumentedExamples) {
  const Case cases[] = {
      // More integer digits than the precision: the scientific form, `digits` exponent digits.
      {1234567.0, kFixed, 6, 2, "1.23457E06"},
      {12345678.0, kFixed, 7, 4, "1.234568E0007"},
      // The general lines drop a zero fraction and switch below 1e-4.
      {10.0, kGeneral, 5, 2, "10"},
      {123456.0, kGeneral, 5, 2, "1.2346E05"},
      {0.0001, kGeneral, 5, 2, "0.0001"},
      {0.00005, kGeneral, 5, 2, "5E-05"},
      // The switch uses the exponent after rounding.
      {99999.5, kFixed, 5, 2, "1E05"},
      // A fixed field shows zeros beyond its precision.
      {1234.56789, kFixed, 5, 4, "1234.6000"},
      // Rounding to zero drops the minus sign; rounding away from zero keeps it.
      {-0.0004, kFixed, 7, 3, "0.000"},
      {-0.0006, kFixed, 7, 3, "-0.001"},
      // Ties round away from zero on the decimal expansion of the double.
      {0.125, kFixed, 7, 2, "0.13"},
      {2.675, kFixed, 7, 2, "2.67"},
      // Pressure columns (general, 5, 2).
      {12345.6, kGeneral, 5, 2, "12346"},
      {1234.56, kGeneral, 5, 2, "1234.6"},
      {12345678.0, kGeneral, 5, 2, "1.2346E07"},
      {-1234567.0, kGeneral, 5, 2, "-1.2346E06"},
      // A zero flow in the flow-rate and leak-flow columns.
      {0.0, kFixed, 8, 3, "0.000"},
      {0.0, kFixed, 8, 4, "0.0000"},
      // Summary lines.
      {-0.1234, kFixed, 6, 4, "-0.1234"},
      {12345678.0 / 1000000.0, kFixed, 7, 3, "12.346"},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(FormatReal, ResultColumnFormats) {
  // Where the precision of each table column and summary line starts to bite.
  const Case cases[] = {
      {62500.0, kGeneral, 5, 2, "62500"},  // pressures
      {-0.00005, kGeneral, 5, 2, "-5E-05"},
      {99999.99949, kFixed, 8, 3, "99999.999"},  // flow rates, cavity shear rates, residence times
      {12345.6789, kFixed, 8, 4, "12345.6790"},  // leak flows, viscosities, geometry
      {-0.00005, kFixed, 8, 4, "-0.0001"},
      {0.00049999, kFixed, 8, 4, "0.0005"},
      {1234567.8, kFixed, 7, 3, "1234568.000"},  // deviations, slot lengths, entrance pressure
      {0.1375, kFixed, 7, 3, "0.138"},
      {123456789.0, kFixed, 8, 2, "1.2345679E08"},  // slot shear rates
      {0.99999, kFixed, 6, 4, "1.0000"},            // uniformity
      {0.123456, kFixed, 6, 4, "0.1235"},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(FormatReal, NonFiniteValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (FloatFormat f : {kFixed, kGeneral}) {
    EXPECT_EQ(FormatReal(inf, f, 5, 2), "INF");
    EXPECT_EQ(FormatReal(-inf, f, 5, 2), "-INF");
    EXPECT_EQ(FormatReal(nan, f, 5, 2), "NAN");
    EXPECT_EQ(FormatReal(-nan, f, 5, 2), "NAN");
  }
}

TEST(FormatReal, ZeroNeverCarriesASign) {
  const Case cases[] = {
      {0.0, kGeneral, 5, 2, "0"},
      {-0.0, kGeneral, 5, 2, "0"},
      {-0.0, kFixed, 8, 3, "0.000"},
      {-1e-300, kGeneral, 5, 2, "-1E-300"},
      {-1e-300, kFixed, 8, 3, "0.000"},
      {-0.4, kFixed, 5, 0, "0"},
      {-0.5, kFixed, 5, 0, "-1"},
      {0.0, kFixed, 5, 0, "0"},
      {5e-324, kFixed, 18, 18, "0.000000000000000000"},
      {-0.00049, kFixed, 8, 3, "0.000"},
      {-0.0005, kFixed, 8, 3, "-0.001"},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(FormatReal, FixedFormat) {
  const Case cases[] = {
      // Rounding carries through nines, out of the first digit.
      {9.9996, kFixed, 7, 3, "10.000"},
      {0.9996, kFixed, 7, 3, "1.000"},
      {99.95, kFixed, 5, 1, "100.0"},  // 99.9500000000000028...
      {-9.99999, kFixed, 8, 4, "-10.0000"},
      // Precision limits the significant digits, the rest of the field is zeros.
      {123.456789, kFixed, 5, 4, "123.4600"},
      {0.000123456, kFixed, 3, 8, "0.00012300"},
      {987654.0, kFixed, 6, 2, "987654.00"},
      {987654.4, kFixed, 6, 2, "987654.00"},
      {987654.5, kFixed, 6, 2, "987655.00"},
      {999999.5, kFixed, 6, 2, "1E06"},   // rounds to seven integer digits
      {1e6, kFixed, 7, 2, "1000000.00"},  // seven integer digits fit precision 7
      {-1234567.0, kFixed, 6, 2, "-1.23457E06"},
      {1e20, kFixed, 8, 3, "1E020"},
      {1.5e-5, kFixed, 8, 3, "0.000"},
      {0.0015, kFixed, 8, 3, "0.002"},  // 0.00150000000000000003...
      {0.0025, kFixed, 8, 3, "0.003"},  // 0.00250000000000000005...
      {1.0005, kFixed, 8, 3, "1.000"},  // 1.000499999999999989...
      {-5.5, kFixed, 5, 0, "-6"},
      {12.5, kFixed, 5, 0, "13"},
      // No separator at all with zero fraction digits.
      {3.25, kFixed, 5, 0, "3"},
      // Digits outside 0..18 count as 18.
      {0.5, kFixed, 18, -1, "0.500000000000000000"},
      {0.5, kFixed, 18, 25, "0.500000000000000000"},
      {0.1, kFixed, 18, 20, "0.100000000000000006"},  // the 18-digit expansion, not the shortest text
      // Scientific fall-back: exponent digits are `digits`, counted as 0 above 4.
      {1234567.0, kFixed, 5, 0, "1.2346E6"},
      {1234567.0, kFixed, 5, 5, "1.2346E6"},
      {1234567.0, kFixed, 5, 3, "1.2346E006"},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(FormatReal, GeneralFormat) {
  const Case cases[] = {
      {0.1, kGeneral, 5, 2, "0.1"},
      {0.5, kGeneral, 5, 2, "0.5"},
      {1.5, kGeneral, 5, 2, "1.5"},
      {-2.25, kGeneral, 5, 2, "-2.25"},
      {3.14159265, kGeneral, 5, 2, "3.1416"},
      {99999.0, kGeneral, 5, 2, "99999"},
      {99999.5, kGeneral, 5, 2, "1E05"},
      {100000.0, kGeneral, 5, 2, "1E05"},
      {100000.0, kGeneral, 6, 2, "100000"},
      {0.00099999, kGeneral, 5, 2, "0.00099999"},
      {0.000999995, kGeneral, 5, 2, "0.001"},  // rounding lifts it over the limit
      {0.0000999996, kGeneral, 5, 2, "0.0001"},
      {0.000123456, kGeneral, 5, 2, "0.00012346"},
      {0.0000123456, kGeneral, 5, 2, "1.2346E-05"},
      {1e-300, kGeneral, 5, 2, "1E-300"},
      {1e300, kGeneral, 5, 2, "1E300"},
      {1.7976931348623157e308, kGeneral, 18, 0, "1.79769313486231571E308"},
      {5e-324, kGeneral, 18, 0, "4.94065645841246544E-324"},
      // Exponent digits: at least `digits` for 0..4, at least one otherwise.
      {1e5, kGeneral, 5, 0, "1E5"},
      {1e5, kGeneral, 5, 1, "1E5"},
      {1e5, kGeneral, 5, 3, "1E005"},
      {1e5, kGeneral, 5, 4, "1E0005"},
      {1e5, kGeneral, 5, 5, "1E5"},
      {1e5, kGeneral, 5, -1, "1E5"},
      {1e-5, kGeneral, 5, 4, "1E-0005"},
      {1e10, kGeneral, 5, 2, "1E10"},
      {-1e100, kGeneral, 5, 4, "-1E0100"},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(FormatReal, PrecisionIsClampedTo2Through18) {
  const Case cases[] = {
      {1.23456, kGeneral, 0, 2, "1.2"},
      {1.23456, kGeneral, 1, 2, "1.2"},
      {1.23456, kGeneral, -5, 2, "1.2"},
      {1.23456, kGeneral, 2, 2, "1.2"},
      {123.0, kGeneral, 1, 2, "1.2E02"},
      {123.0, kFixed, 1, 2, "1.2E02"},
      {0.123456789012345678, kGeneral, 18, 2, "0.123456789012345677"},
      {0.123456789012345678, kGeneral, 30, 2, "0.123456789012345677"},
      {1.0 / 3.0, kGeneral, 99, 2, "0.333333333333333315"},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(FormatReal, DecimalSeparatorParameter) {
  EXPECT_EQ(FormatReal(4.1804, kFixed, 7, 4, ','), "4,1804");
  EXPECT_EQ(FormatReal(-0.1234, kFixed, 6, 4, ','), "-0,1234");
  EXPECT_EQ(FormatReal(1234.56, kGeneral, 5, 2, ','), "1234,6");
  EXPECT_EQ(FormatReal(0.0001, kGeneral, 5, 2, ','), "0,0001");
  EXPECT_EQ(FormatReal(1234567.0, kFixed, 6, 2, ','), "1,23457E06");
  EXPECT_EQ(FormatReal(10.0, kGeneral, 5, 2, ','), "10");
  EXPECT_EQ(FormatReal(1e5, kGeneral, 5, 2, ','), "1E05");
  // Never a thousands separator, whatever the mark.
  EXPECT_EQ(FormatReal(1234567.0, kFixed, 7, 2, ','), "1234567,00");
  EXPECT_EQ(FormatReal(1234567.0, kFixed, 7, 2, '.'), "1234567.00");
}

TEST(FormatReal, PrintedValuesReadBackExactlyAtFullPrecision) {
  // A printed value read back through a data file keeps the value it printed.
  for (double v : {0.1, 1.0 / 3.0, 2.675, 4.1804, 123456.789, 6.02214076e23, 1e-10}) {
    const std::string text = FormatReal(v, kGeneral, 18, 2);
    EXPECT_EQ(TextToFloat(text), v) << text;
  }
}

TEST(PadLeft, PadsToTheWidthAndNeverCuts) {
  EXPECT_EQ(PadLeft("1", 3), "  1");
  EXPECT_EQ(PadLeft("100", 3), "100");
  EXPECT_EQ(PadLeft("1000", 3), "1000");
  EXPECT_EQ(PadLeft("-1.2346E06", 9), "-1.2346E06");
  EXPECT_EQ(PadLeft("", 4), "    ");
  EXPECT_EQ(PadLeft("", 0), "");
  EXPECT_EQ(PadLeft("abc", 0), "abc");
  EXPECT_EQ(PadLeft("abc", -5), "abc");
  // Width counts bytes, so a two-byte letter takes two places.
  EXPECT_EQ(PadLeft("\x83\xC1", 3), " \x83\xC1");
}

}  // namespace
}  // namespace tarnivel
