// The case-row schema: the columns each kind of file has, in the batch's
// order; every column the reader keeps read back from a row the writer
// printed, in every row shape; the cells of a failed die.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "study/CaseRow.h"
#include "study/StudyTable.h"

namespace tarnivel {
namespace {

constexpr SolveMode kShooting = SolveMode::Shooting;
constexpr SolveMode kPrecise = SolveMode::Precise;

TEST(CaseRowTest, EachRowShapeHasTheColumnsOfItsFile) {
  const std::string figures = ",outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct";
  const std::string precise = ",precise_start,newton_steps,error_growth,step_x_stiffness";
  const std::string trace = ",stage,objective,feasible";
  const std::string window = ",worst_point,mean_uniformity,max_entrance_pressure_MPa";
  const std::string body = ",die_body,max_opening_slot1_um,max_opening_slot2_um";
  const struct {
    RowShape shape;
    std::string header;
  } cases[] = {
      {{kShooting}, figures + ",message"},
      {{kPrecise}, figures + precise + ",message"},
      {{kShooting, true}, figures + ",message" + trace},
      {{kPrecise, true}, figures + precise + ",message" + trace},
      {{kShooting, true, true}, figures + ",message" + trace + window},
      {{kPrecise, true, true}, figures + precise + ",message" + trace + window},
      // The columns on request only where asked for: after the figures.
      {{kShooting, false, false, true}, figures + ",SR_S2_max_1_s,message"},
      {{kPrecise, true, true, true}, figures + ",SR_S2_max_1_s" + precise + ",message" + trace + window},
      // A die body's columns only with one, in either mode: after the figures and those on request.
      {{kShooting, false, false, false, true}, figures + body + ",message"},
      {{kPrecise, true, true, true, true}, figures + ",SR_S2_max_1_s" + body + precise + ",message" + trace + window},
      // A thermal model's exit temperatures only with one: after the die body's.
      {{.mode = kShooting, .thermal = true}, figures + ",exit_mean_C,exit_min_C,exit_max_C,message"},
      {{.mode = kPrecise, .dieBody = true, .thermal = true},
       figures + body + ",exit_mean_C,exit_min_C,exit_max_C" + precise + ",message"},
  };
  for (const auto& c : cases) EXPECT_EQ(CaseRowHeader(c.shape), c.header);
}

// A converged die with a different value in every field, over a window.
CaseResult Converged() {
  CaseResult r;
  r.outcome = Outcome::Converged;
  r.sweeps = 23;
  r.entrancePressureMPa = 0.125;
  r.uniformity = 0.9975;
  r.qDiff2Min = -0.375;
  r.qDiff2Max = 0.4375;
  r.slot2ShearRateMax = 812.5;
  r.preciseStart = "path";
  r.newtonSteps = 4;
  r.growthFactor = 5.5;
  r.maxStepStiffness = 0.0625;
  r.dieBody = "bodies/66 cm, \"A\".toml";
  r.maxOpeningUm = {0.25, 3.5};
  r.exitMeanC = 233.5;
  r.exitMinC = 231.25;
  r.exitMaxC = 236.75;
  return r;
}

CaseResult Failed() {
  CaseResult r;
  r.outcome = Outcome::FloatingPointFault;
  r.message = "Floating point overflow, at \"x\"";
  r.dieBody = "body.toml";
  return r;
}

// The number the reader should hold for `cell`: NaN for an empty field.
double ExpectedNumber(const Cell& cell) { return cell.present ? cell.number : std::nan(""); }

// Writes both rows in every shape the reader knows, reads them back and
// checks each kept column against the cell the writer printed.
TEST(CaseRowTest, EveryKeptColumnReadsBackIntoItsSlotInEveryShape) {
  const CaseResult converged = Converged(), failed = Failed();
  const std::vector<CaseRow> rows{CaseRow{converged, {"local", 0.0025, true}, {"hot, fast", 0.998, 0.75}},
                                  CaseRow{failed, {"global", 0, false}, {"cold", 0, 0}}};
  for (const int melt : {0, 1, 2, 3}) {  // a die body (1), a thermal model (2)
    const bool dieBody = (melt & 1) != 0, thermal = (melt & 2) != 0;
    for (const bool extras : {false, true}) {
      for (const SolveMode mode : {kShooting, kPrecise}) {
        for (const int trace : {0, 1, 2}) {
          RowShape shape{mode, trace > 0, trace > 1, extras, dieBody};
          shape.thermal = thermal;
          SCOPED_TRACE(CaseRowHeader(shape));
          std::string csv = "case,Qin" + CaseRowHeader(shape) + "\n";
          for (std::size_t k = 0; k < rows.size(); ++k) {
            csv += std::to_string(k + 1) + ",10" + CaseRowFields(rows[k], shape) + "\n";
          }
          const StudyTable table = ParseStudyTable(csv);
          ASSERT_TRUE(table.complete()) << TableProblemText(table);
          ASSERT_EQ(table.rows, rows.size());
          EXPECT_EQ(table.kind, trace > 0 ? TableKind::Trace : TableKind::Study);
          EXPECT_EQ(table.precise, mode == kPrecise);
          EXPECT_EQ(table.windowTrace, trace > 1);
          EXPECT_EQ(table.extras, extras);
          EXPECT_EQ(table.dieBody, dieBody);
          EXPECT_EQ(table.thermal, thermal);
          std::size_t numbers = 0;
          for (const CaseColumnInfo& c : kCaseColumns) {
            if (!HasColumn(shape, c)) continue;
            numbers += c.table.numbers != nullptr ? 1 : 0;
            for (std::size_t k = 0; k < rows.size(); ++k) {
              const Cell cell = c.cell(rows[k]);
              if (c.table.numbers != nullptr) {
                const double read = (table.*c.table.numbers).values[k];
                const double expected = ExpectedNumber(cell);
                EXPECT_TRUE(read == expected || (std::isnan(read) && std::isnan(expected))) << c.name << " row " << k;
              }
              if (c.table.words != nullptr) {
                const WordColumn& words = table.*c.table.words;
                EXPECT_EQ(words.words[words.codes[k]], cell.present ? cell.text : "") << c.name;
              }
              if (c.table.flags != nullptr) {
                EXPECT_EQ((table.*c.table.flags)[k], cell.number) << c.name;
              }
              if (c.table.texts != nullptr) {
                EXPECT_EQ(table.message(k), cell.text) << c.name;
              }
            }
          }
          // The viewer offers every number column the file has, besides the parameter.
          EXPECT_EQ(table.numberColumns().size(), numbers + 1);
        }
      }
    }
  }
}

// A die that failed at a window point: its figures and the window's empty,
// though the row knows the point; its message quoted; never feasible.
TEST(CaseRowTest, AFailedDieLeavesItsFiguresEmptyButSaysWhy) {
  const CaseResult failed = Failed();
  const CaseRow row{failed, {"global", 0.5, false}, {"cold", 0.9, 0.2}};
  EXPECT_EQ(CaseRowFields(row, {kPrecise, true, true}),
            ",fp-fault,,,,,,,,,,\"Floating point overflow, at \"\"x\"\"\",global,,no,,,");
  const CaseResult converged = Converged();
  EXPECT_EQ(
      CaseRowFields(CaseRow{converged, {"local", 0.0025, true}, {"hot, fast", 0.998, 0.75}}, {kShooting, true, true}),
      ",converged,23,0.125,0.9975,-0.375,0.4375,,local,0.0025,yes,\"hot, fast\",0.998,0.75");
}

}  // namespace
}  // namespace tarnivel
