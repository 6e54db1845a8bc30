// The result columns of a solved case, as the report's two zone tables print
// them: one table for the report writer and reader, the plots and the Python
// module.  A column's name is its header in the report, and the name every
// other output gives it.  (A study's columns per case are study/CaseRow.h's.)
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "report/FormatReal.h"
#include "solver/ModelState.h"

namespace tarnivel {

// Where a column's values lie: the profiles at stations 1 to 101, everything
// else on intervals 1 to 100.  The report prints rows 1 to 100 of both.
enum class ColumnSpan { Stations, Intervals };

struct ResultColumn {
  std::string_view name;  // the report's header, e.g. "Q_DIFF2"
  std::string_view unit;  // as the units line prints it, parentheses and all
  ColumnSpan span;
  Column StationTable::*values;
  int zone;  // the report table that prints it: 1 ([RESULT-1]) or 2 ([RESULT-2])
  // The report's number: format, precision, fraction (or exponent) digits, field width.
  FloatFormat format;
  int precision;
  int digits;
  int width;
  // Where the header and the units line start the name and the unit (0-based).
  int nameAt;
  int unitAt;

  constexpr int count() const { return span == ColumnSpan::Stations ? kStations : kIntervals; }
};

// In the report's order: zone 1, then zone 2.  The apparent viscosities'
// unit is printed "(PA.s)", the slots' "(Pa.s)".
// clang-format off
inline constexpr std::array<ResultColumn, 25> kResultColumns{{
    {"P1",         "(Pa)",    ColumnSpan::Stations,  &StationTable::P1,         1, FloatFormat::General, 5, 2, 9,   9,   8},
    {"Q1",         "(cm3/s)", ColumnSpan::Stations,  &StationTable::Q1,         1, FloatFormat::Fixed,   8, 3, 8,  20,  18},
    {"DelQ1",      "(cm3/s)", ColumnSpan::Intervals, &StationTable::DelQ1,      1, FloatFormat::Fixed,   8, 4, 8,  28,  27},
    {"Q_DIFF1",    "(%)",     ColumnSpan::Intervals, &StationTable::Q_DIFF1,    1, FloatFormat::Fixed,   7, 3, 8,  37,  39},
    {"APP_SR_C1",  "(1/s)",   ColumnSpan::Intervals, &StationTable::APP_SR_C1,  1, FloatFormat::Fixed,   8, 3, 8,  47,  49},
    {"SR_S1",      "(1/s)",   ColumnSpan::Intervals, &StationTable::SR_S1,      1, FloatFormat::Fixed,   8, 2, 8,  58,  58},
    {"APP_VIS_C1", "(PA.s)",  ColumnSpan::Intervals, &StationTable::APP_VIS_C1, 1, FloatFormat::Fixed,   8, 4, 8,  66,  68},
    {"VIS_S1",     "(Pa.s)",  ColumnSpan::Intervals, &StationTable::VIS_S1,     1, FloatFormat::Fixed,   8, 4, 8,  78,  78},
    {"A1",         "(cm2)",   ColumnSpan::Intervals, &StationTable::A1,         1, FloatFormat::Fixed,   8, 4, 8,  89,  88},
    {"Dh1",        "(cm)",    ColumnSpan::Intervals, &StationTable::Dh1,        1, FloatFormat::Fixed,   8, 4, 8,  99,  98},
    {"H1",         "(cm)",    ColumnSpan::Intervals, &StationTable::H1,         1, FloatFormat::Fixed,   8, 4, 8, 109, 108},
    {"L1",         "(cm)",    ColumnSpan::Intervals, &StationTable::L1,         1, FloatFormat::Fixed,   7, 3, 7, 119, 118},
    {"P2",         "(Pa)",    ColumnSpan::Stations,  &StationTable::P2,         2, FloatFormat::General, 5, 2, 9,   9,   8},
    {"Q2",         "(cm3/s)", ColumnSpan::Stations,  &StationTable::Q2,         2, FloatFormat::Fixed,   8, 3, 8,  20,  18},
    {"DelQ2",      "(cm3/s)", ColumnSpan::Intervals, &StationTable::DelQ2,      2, FloatFormat::Fixed,   8, 4, 8,  28,  27},
    {"Q_DIFF2",    "(%)",     ColumnSpan::Intervals, &StationTable::Q_DIFF2,    2, FloatFormat::Fixed,   7, 3, 8,  37,  39},
    {"APP_SR_C2",  "(1/s)",   ColumnSpan::Intervals, &StationTable::APP_SR_C2,  2, FloatFormat::Fixed,   8, 3, 8,  47,  49},
    {"SR_S2",      "(1/s)",   ColumnSpan::Intervals, &StationTable::SR_S2,      2, FloatFormat::Fixed,   8, 2, 8,  58,  58},
    {"APP_VIS_C2", "(PA.s)",  ColumnSpan::Intervals, &StationTable::APP_VIS_C2, 2, FloatFormat::Fixed,   8, 4, 8,  66,  68},
    {"VIS_S2",     "(Pa.s)",  ColumnSpan::Intervals, &StationTable::VIS_S2,     2, FloatFormat::Fixed,   8, 4, 8,  78,  78},
    {"A2",         "(cm2)",   ColumnSpan::Intervals, &StationTable::A2,         2, FloatFormat::Fixed,   8, 4, 8,  89,  88},
    {"Dh2",        "(cm)",    ColumnSpan::Intervals, &StationTable::Dh2,        2, FloatFormat::Fixed,   8, 4, 8,  99,  98},
    {"H2",         "(cm)",    ColumnSpan::Intervals, &StationTable::H2,         2, FloatFormat::Fixed,   8, 4, 8, 109, 108},
    {"L2",         "(cm)",    ColumnSpan::Intervals, &StationTable::L2,         2, FloatFormat::Fixed,   7, 3, 7, 119, 118},
    {"RTime",      "(s)",     ColumnSpan::Intervals, &StationTable::RTime,      2, FloatFormat::Fixed,   8, 3, 8, 128, 128},
}};
// clang-format on

// The index in kResultColumns of the column printed as `name`; -1 when none is.
constexpr int ResultColumnIndex(std::string_view name) {
  for (std::size_t c = 0; c < kResultColumns.size(); ++c) {
    if (kResultColumns[c].name == name) return static_cast<int>(c);
  }
  return -1;
}

// The column printed as `name`, for the columns a program names: in a
// constant expression a name that is not a column does not compile.
constexpr const ResultColumn& ResultColumnNamed(std::string_view name) {
  const int c = ResultColumnIndex(name);
  if (c < 0) throw std::invalid_argument("no result column " + std::string(name));
  return kResultColumns[static_cast<std::size_t>(c)];
}

}  // namespace tarnivel
