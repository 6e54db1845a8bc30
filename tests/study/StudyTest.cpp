// Studies: grid values, case order, outcomes of single cases, CSV rows, and
// the runner on one and on several threads, stopped, refused and sharded.
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include "solver/NumberText.h"
#include "study/CsvText.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"

namespace tarnivel {
namespace {

// Checks the path from a SweepAxis to a line of CSV: AxisTexts forms the values as texts,
// SweepPlan puts them into the base texts of each case, RunCase solves one case into a CaseResult,
// and CsvRow writes it. RunSweep drives that path over a whole plan or one shard and hands each
// result to onRow. Expected values are either spelled out or computed by calling the layer below
// directly, which is why figures are compared exactly and not within a tolerance.
SweepAxis Axis(const std::string& name, double from, double to, int count) {
  return SweepAxis{FindParameter(name), from, to, count};
}

TEST(SweepValues, DecimalRangesGiveTheDecimalsTyped) {
  EXPECT_EQ(AxisTexts(Axis("TaperGamma", 0, 0.3, 7)),
            (std::vector<std::string>{"0", "0.05", "0.1", "0.15", "0.2", "0.25", "0.3"}));
  EXPECT_EQ(AxisTexts(Axis("Qin", -10, 10, 5)), (std::vector<std::string>{"-10", "-5", "0", "5", "10"}));
  // A range may fall as well as rise.
  EXPECT_EQ(AxisTexts(Axis("Lend1", 3, 2.5, 3)), (std::vector<std::string>{"3", "2.75", "2.5"}));
  // With a count of 1 only the start is used and the end, 99, is ignored.
  EXPECT_EQ(AxisTexts(Axis("Qin", 33, 99, 1)), std::vector<std::string>{"33"});
  EXPECT_EQ(AxisTexts(Axis("H1", 1e-7, 3e-7, 3)), (std::vector<std::string>{"1e-07", "2e-07", "3e-07"}));
}

TEST(SweepValues, EveryTextReadsBackAsTheValueItShows) {
  // Ends typed with more digits than 15 stay exact, and a range narrower than
  // the 15-digit rounding keeps distinct, rising values.
  const double from = 0.12345678901234567;
  // The end lies three representable doubles above the start, so four values have to be four
  // neighbouring doubles. Rounded to 15 digits they would all collapse into one.
  const double to = std::nextafter(std::nextafter(std::nextafter(from, 1.0), 1.0), 1.0);
  const std::vector<std::string> narrow = AxisTexts(Axis("Ain1", from, to, 4));
  ASSERT_EQ(narrow.size(), 4u);
  EXPECT_EQ(TextToFloat(narrow.front()), from);
  EXPECT_EQ(TextToFloat(narrow.back()), to);
  for (std::size_t i = 1; i < narrow.size(); ++i) EXPECT_LT(TextToFloat(narrow[i - 1]), TextToFloat(narrow[i]));

  for (const std::string& text : AxisTexts(Axis("Qin", 1.0 / 3.0, 1e6 / 7.0, 50))) {
    // Reading a text and formatting it again must give the same text, so the value shown in a row
    // is exactly the value that was solved.
    EXPECT_EQ(FormatNumber(TextToFloat(text)), text);
  }
}

// Where FROM + (TO - FROM) * k / (COUNT - 1) overflows, the values are still
// formed, finite and between the ends, in order.
TEST(SweepValues, RangesNearTheLargestDoubleStayFiniteAndInside) {
  constexpr double kMax = std::numeric_limits<double>::max();
  // Each span is itself finite, but span * k is not: for -1e308 to 0 the product at k = 2 is
  // 2e308, above the largest double of about 1.8e308. The axes cover falling, rising and
  // sign-changing ranges.
  for (const SweepAxis& axis : {Axis("Qin", -1e308, 0, 5), Axis("Qin", kMax, kMax / 20, 7), Axis("W", 0, kMax, 4),
                                Axis("Rho", -kMax / 2, kMax / 2, 1000)}) {
    SCOPED_TRACE(FormatNumber(axis.from) + ":" + FormatNumber(axis.to) + ":" + std::to_string(axis.count));
    ASSERT_TRUE(AxisRangeError(axis).empty());
    const std::vector<std::string> texts = AxisTexts(axis);
    double previous = axis.from;
    for (const std::string& text : texts) {
      const double value = TextToFloat(text);  // throws for "inf"
      EXPECT_GE(value, std::min(axis.from, axis.to)) << text;
      EXPECT_LE(value, std::max(axis.from, axis.to)) << text;
      // Equal neighbours are accepted here; only a step against the direction of the axis fails.
      EXPECT_TRUE(axis.to > axis.from ? value >= previous : value <= previous) << text;
      previous = value;
    }
  }
  EXPECT_EQ(AxisTexts(Axis("Qin", -1e308, 0, 5)),
            (std::vector<std::string>{"-1e+308", "-7.5e+307", "-5e+307", "-2.5e+307", "0"}));
  // Here the span itself, twice the largest double, overflows, and such a range is refused with a
  // message.
  EXPECT_NE(AxisRangeError(Axis("Qin", -kMax, kMax, 3)), "");
}

// The texts of every range that could be formed before, with the step taken
// as FROM + span * k / (COUNT - 1), stay byte for byte what they were.
TEST(SweepValues, RangesThatFitKeepTheirTexts) {
  // The reference formula: the ends are formatted as they are, and a value between them is rounded
  // to 15 digits only if that moves it by at most a millionth of a step. With a step of 0.05 the
  // tolerance is 5e-8, so 0.15 comes out as typed; with steps of one double the rounding is
  // rejected.
  auto before = [](const SweepAxis& axis, int k) {
    if (k == 0 || axis.count == 1) return FormatNumber(axis.from);
    if (k == axis.count - 1) return FormatNumber(axis.to);
    const double span = axis.to - axis.from;
    // Multiplying before dividing is part of the reference: another order can change the last bit
    // and with it the text.
    const double value = axis.from + span * k / (axis.count - 1);
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15).ptr;
    double rounded = value;
    // from_chars leaves its target unchanged when it fails, so rounded starts out as value.
    std::from_chars(buffer, end, rounded);
    return FormatNumber(std::fabs(rounded - value) <= std::fabs(span) / (axis.count - 1) * 1e-6 ? rounded : value);
  };
  // The fixed seed makes a failing trial repeatable.
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  // The low exponents reach into the subnormal doubles. At the top an end is at most 1e301 in
  // size, so even a span of 2e301 times 59 stays finite and the reference formula never overflows.
  std::uniform_int_distribution<int> exponent(-320, 300), count(1, 60);
  for (int trial = 0; trial < 20000; ++trial) {
    const SweepAxis axis = Axis("Qin", mantissa(random) * std::pow(10.0, exponent(random)),
                                mantissa(random) * std::pow(10.0, exponent(random)), count(random));
    if (!AxisRangeError(axis).empty()) continue;
    for (int k = 0; k < axis.count; ++k) {
      const std::string old = before(axis, k);
      const double value = TextToFloat(old);
      // Rounding can carry the reference value just past an end of the range. Such a value is no
      // standard to hold AxisText to, so it is not compared.
      if (value < std::min(axis.from, axis.to) || value > std::max(axis.from, axis.to)) continue;
      ASSERT_EQ(AxisText(axis, k), old) << FormatNumber(axis.from) << ":" << FormatNumber(axis.to) << ":" << axis.count;
    }
  }
}

TEST(SweepPlan, FirstAxisVariesSlowest) {
  const SweepPlan plan(FieldTexts::Defaults(), {Axis("Qin", 10, 20, 2), Axis("TaperGamma", 0, 0.2, 3)});
  ASSERT_EQ(plan.caseCount(), 6u);
  EXPECT_EQ(plan.CaseValues(0), (std::vector<std::string>{"10", "0"}));
  EXPECT_EQ(plan.CaseValues(2), (std::vector<std::string>{"10", "0.2"}));
  EXPECT_EQ(plan.CaseValues(3), (std::vector<std::string>{"20", "0"}));
  EXPECT_EQ(plan.CaseValues(5), (std::vector<std::string>{"20", "0.2"}));
  // Case 4 of a 2 by 3 plan is 4 = 1 * 3 + 1: the second Qin and the second TaperGamma.
  const FieldTexts texts = plan.CaseTexts(4);
  EXPECT_EQ(texts.parameters[FindParameter("Qin")], "20");
  EXPECT_EQ(texts.parameters[FindParameter("TaperGamma")], "0.1");
  EXPECT_EQ(texts.parameters[FindParameter("W")], "66.0");  // the base text, untouched
}

// Starts from the default texts and replaces the named ones. The texts are not checked here, so
// unreadable or impossible inputs can be passed on to RunCase; the names must be real parameters,
// because the result of FindParameter is used directly as an index.
FieldTexts DefaultsWith(std::initializer_list<std::pair<const char*, const char*>> changes) {
  FieldTexts texts = FieldTexts::Defaults();
  for (const auto& [name, text] : changes) texts.parameters[FindParameter(name)] = text;
  return texts;
}

TEST(RunCase, ConvergedCaseGivesTheSolversFigures) {
  const FieldTexts texts = FieldTexts::Defaults();
  const CaseResult result = RunCase(texts);
  ASSERT_EQ(result.outcome, Outcome::Converged);

  ModelState state;
  // The input has to be read into the state before the solver runs on it. This second solve uses a
  // state of its own, independent of the one inside RunCase.
  ReadDieInput(state.input, texts);
  const SolverOutcome solved = RunSolver(state);
  EXPECT_EQ(result.sweeps, solved.sweeps);
  // The table counts from 1, so entry 1 is the entrance; dividing by 1e6 turns Pa into MPa.
  EXPECT_EQ(result.entrancePressureMPa, state.table.P1[1].v / 1e6);
  EXPECT_EQ(result.uniformity, state.Uniformity);
  // Both extremes start from the first interval and not from 0, so that a zero which no interval
  // holds cannot become the minimum or the maximum.
  double lo = state.table.Q_DIFF2[1].v, hi = lo;
  for (int i = 2; i <= kIntervals; ++i) {
    lo = std::min(lo, state.table.Q_DIFF2[i].v);
    hi = std::max(hi, state.table.Q_DIFF2[i].v);
  }
  EXPECT_EQ(result.qDiff2Min, lo);
  EXPECT_EQ(result.qDiff2Max, hi);
  EXPECT_LT(result.qDiff2Min, 0.0);  // not the untouched entry 101
  EXPECT_TRUE(result.message.empty());
}

TEST(RunCase, FailuresBecomeOutcomesWithTheProgramsMessages) {
  using O = Outcome;
  struct Failing {
    FieldTexts texts;
    O outcome;
    std::string message;
    // A run that ends in a fault, a code or an unreadable text reports -1; the case that does not
    // converge keeps its count of 50.
    int sweeps;
  };
  // RunCase has to return for all of these: a floating-point fault or an unreadable text arrives
  // as an outcome with its message and not as an exception that would end a whole study.
  const std::vector<Failing> cases{
      {DefaultsWith({{"H1", "0.14"}, {"H2", "0.08"}, {"Qin", "300"}}), O::NotConverged,
       "Sorry, this case does not converge.", 50},
      {DefaultsWith({{"Lin1", "0"}}), O::Code001, "Sorry, this case does not converge (Code-001) !", -1},
      {DefaultsWith({{"L2", "0"}}), O::Code002, "Sorry, this case does not converge (Code-002) !", -1},
      {DefaultsWith({{"Qin", "0"}}), O::FloatingPointFault, "Floating point division by zero", -1},
      {DefaultsWith({{"W", "0"}}), O::FloatingPointFault, "Floating point division by zero", -1},
      {DefaultsWith({{"Rho", "x"}}), O::NotANumber, "'x' is not a valid floating point value", -1},
  };
  for (const Failing& c : cases) {
    const CaseResult result = RunCase(c.texts);
    EXPECT_EQ(result.outcome, c.outcome) << c.message;
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.sweeps, c.sweeps) << c.message;
  }
}

// A die the shooting iteration gives up on; the precise mode answers it, with
// its diagnostics, and fails on an input that cannot be evaluated as the
// shooting iteration does.
TEST(RunCase, PreciseModeAnswersWhereShootingGivesUp) {
  using O = Outcome;
  const FieldTexts texts = DefaultsWith({{"A2", "0.3"}});
  EXPECT_EQ(RunCase(texts).outcome, O::Code001);

  const CaseResult precise = RunCase(texts, SolveMode::Precise);
  ASSERT_EQ(precise.outcome, O::Converged) << precise.message;
  ModelState state;
  ReadDieInput(state.input, texts);
  const PreciseOutcome solved = RunPreciseSolver(state);
  EXPECT_EQ(precise.entrancePressureMPa, state.table.P1[1].v / 1e6);
  EXPECT_EQ(precise.uniformity, state.Uniformity.v);
  // The shooting iteration fails on this die, so its profile cannot be the starting point and the
  // result names the other start.
  EXPECT_EQ(precise.preciseStart, "assumed");
  EXPECT_EQ(precise.newtonSteps, solved.newtonSteps);
  EXPECT_EQ(precise.growthFactor, solved.diagnostics.growthFactor);
  EXPECT_GT(precise.growthFactor, 1e10);
  EXPECT_EQ(precise.maxStepStiffness, solved.diagnostics.maxStepStiffness);
  EXPECT_EQ(precise.sweeps, 0);  // the shooting start failed in its first sweep

  const CaseResult invalid = RunCase(DefaultsWith({{"L2", "0"}}), SolveMode::Precise);
  EXPECT_EQ(invalid.outcome, O::Code002);
  EXPECT_EQ(invalid.message, "Sorry, this case does not converge (Code-002) !");
  // The input fails before any start is chosen, so the field stays empty.
  EXPECT_TRUE(invalid.preciseStart.empty());
}

// A result filled in by hand, so the row tests need no solver. The figures appear literally in the
// expected rows of two tests; 1e-20 makes one of them use the exponent form.
CaseResult ConvergedResult() {
  CaseResult converged;
  converged.outcome = Outcome::Converged;
  converged.sweeps = 22;
  converged.entrancePressureMPa = 0.1;
  converged.uniformity = 0.99;
  converged.qDiff2Min = -0.25;
  converged.qDiff2Max = 1e-20;
  return converged;
}

TEST(CsvRows, PreciseModeAddsTheDiagnosticColumns) {
  const SweepPlan plan(FieldTexts::Defaults(), {Axis("A2", 0.3, 3, 2)});
  EXPECT_EQ(CsvHeader(plan, SolveMode::Precise),
            "case,A2,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,"
            "precise_start,newton_steps,error_growth,step_x_stiffness,message\n");
  CaseResult converged = ConvergedResult();
  converged.preciseStart = "shooting";
  converged.newtonSteps = 2;
  converged.growthFactor = 4.5;
  converged.maxStepStiffness = 0.01;
  // Case indices count from 0 and the case column from 1: index 1 is written as case 2, with the
  // second axis value, 3.
  EXPECT_EQ(CsvRow(plan, 1, converged, SolveMode::Precise),
            "2,3,converged,22,0.1,0.99,-0.25,1e-20,shooting,2,4.5,0.01,\n");
  CaseResult failed;
  failed.outcome = Outcome::NoSolutionFound;
  failed.sweeps = 50;
  failed.message = "No solution found: Newton's method did not converge";
  // The sweep count of a failed case is kept, while its four figures and four diagnostics stay
  // empty. The commas remain, so the message still falls under its own column.
  EXPECT_EQ(CsvRow(plan, 0, failed, SolveMode::Precise),
            "1,0.3,no-solution,50,,,,,,,,,No solution found: Newton's method did not converge\n");
}

TEST(CsvRows, FailedCasesLeaveTheFiguresEmptyAndQuoteTheirMessage) {
  const SweepPlan plan(FieldTexts::Defaults(), {Axis("Qin", 1, 2, 2)});
  EXPECT_EQ(CsvHeader(plan),
            "case,Qin,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,message\n");
  CaseResult failed;
  failed.outcome = Outcome::NotANumber;
  failed.message = "'1,5' is not a \"number\"";
  // The comma and the quotes in the message force the field into quotes, with each inner quote
  // doubled. The sweep count was never set in this result, and its field is empty too.
  EXPECT_EQ(CsvRow(plan, 1, failed), "2,2,not-a-number,,,,,,\"'1,5' is not a \"\"number\"\"\"\n");

  // A NUL byte or an escape sequence from a text: shown, not obeyed.
  failed.message = std::string("'3\0\x1b[2J\x7f' is not", 16);
  // The message is built with an explicit length of 16, since a plain literal would end at the NUL
  // byte. Once escaped it holds no comma or quote, so the field is not quoted.
  EXPECT_EQ(CsvRow(plan, 0, failed), "1,1,not-a-number,,,,,,'3\\0\\x1b[2J\\x7f' is not\n");
  // Tab, CR and LF are escaped as well, which keeps a row on one line; the UTF-8 bytes of the
  // accented letter pass through unchanged.
  EXPECT_EQ(EscapeControlBytes("a\tb\r\n\x01\u00e9"), "a\\x09b\\x0d\\x0a\\x01\u00e9");

  EXPECT_EQ(CsvRow(plan, 0, ConvergedResult()), "1,1,converged,22,0.1,0.99,-0.25,1e-20,\n");
}

// Runs the plan and returns its CSV rows in the order they were delivered. RunSweep watches stop,
// while the callback sets stopFlag once stopAfter rows have arrived; passing one atomic as both
// stops a study from inside itself.
std::vector<std::string> Rows(const SweepPlan& plan, int threads, const std::atomic<bool>* stop = nullptr,
                              std::size_t stopAfter = 0, std::atomic<bool>* stopFlag = nullptr) {
  std::vector<std::string> rows;
  StudySettings settings;
  settings.threads = threads;
  settings.stop = stop;
  settings.onRow = [&](std::size_t k, const CaseResult& r) {
    // There is no lock around this append, so the helper relies on RunSweep never making two onRow
    // calls at once.
    rows.push_back(CsvRow(plan, k, r));
    if (stopFlag != nullptr && rows.size() == stopAfter) stopFlag->store(true);
    return true;
  };
  const StudySummary summary = RunSweep(plan, settings);
  EXPECT_EQ(summary.rows, rows.size());
  EXPECT_EQ(summary.total, plan.caseCount());
  return rows;
}

// A grid with failing and converging cases, so that the cases take very
// different times and finish out of order on several threads.
SweepPlan MixedPlan() {
  // Qin runs from -20 to 300 in steps of 40 and H1 takes 0.04, 0.09 and 0.14, which makes 27
  // cases.
  return SweepPlan(FieldTexts::Defaults(), {Axis("Qin", -20, 300, 9), Axis("H1", 0.04, 0.14, 3)});
}

TEST(RunSweep, RowsAreTheSameWhateverTheThreadCount) {
  const SweepPlan plan = MixedPlan();
  const std::vector<std::string> one = Rows(plan, 1);
  ASSERT_EQ(one.size(), 27u);
  EXPECT_EQ(Rows(plan, 2), one);
  EXPECT_EQ(Rows(plan, 5), one);
  EXPECT_EQ(Rows(plan, 64), one);  // more threads than cases
  for (std::size_t k = 0; k < one.size(); ++k) {
    // Each row must also equal the case solved alone, so nothing may carry over from a case solved
    // earlier on the same thread.
    EXPECT_EQ(one[k], CsvRow(plan, k, RunCase(plan.CaseTexts(k))));
  }
}

TEST(RunSweep, StopKeepsTheRowsInOrderUpToTheFirstUnfinishedCase) {
  // The study is far longer than the five rows after which it is stopped, so that work is still
  // outstanding when the flag is set.
  const SweepPlan plan(FieldTexts::Defaults(), {Axis("TaperGamma", 0, 0.3, 400)});
  std::atomic<bool> stop{false};
  const std::vector<std::string> rows = Rows(plan, 2, &stop, 5, &stop);
  // Cases finished by the time the flag is seen may still be delivered, so five is a lower bound.
  EXPECT_GE(rows.size(), 5u);
  EXPECT_LT(rows.size(), 400u);
  // rfind with position 0 tests for a prefix. Row k must start with number k + 1, so a gap left by
  // an unfinished case would show; the comma keeps 1 from matching 10.
  for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k].rfind(std::to_string(k + 1) + ",", 0), 0u);

  std::atomic<bool> stopped{true};
  // A flag set before the start yields no rows at all.
  EXPECT_TRUE(Rows(plan, 2, &stopped).empty());
}

TEST(RunSweep, RefusedRowStopsTheStudy) {
  const SweepPlan plan(FieldTexts::Defaults(), {Axis("TaperGamma", 0, 0.3, 200)});
  std::size_t offered = 0;
  StudySettings settings;
  settings.threads = 2;
  // The first two rows are accepted and the third is refused. The refused row does not count in
  // the summary, and no row may be offered after it, or offered would pass 3.
  settings.onRow = [&](std::size_t, const CaseResult&) { return ++offered < 3; };
  const StudySummary summary = RunSweep(plan, settings);
  EXPECT_EQ(offered, 3u);
  EXPECT_EQ(summary.rows, 2u);
  EXPECT_FALSE(summary.complete());
}

TEST(RunSweep, ShardsTogetherHoldEveryCaseOnceWithItsNumber) {
  const SweepPlan plan = MixedPlan();
  const std::vector<std::string> whole = Rows(plan, 2);
  for (const int n : {1, 2, 4, 27, 30}) {  // 30 shards for 27 cases: three of them are empty
    std::vector<std::string> merged(whole.size());
    std::size_t rows = 0;
    for (int k = 1; k <= n; ++k) {
      // Shard numbers run from 1 to n, while case indices start at 0.
      const Shard shard{k, n};
      StudySettings settings;
      settings.threads = 2;
      settings.onRow = [&](std::size_t global, const CaseResult& r) {
        // Cases are dealt out in turn: with n = 4, case index 5 leaves remainder 1 and belongs to
        // shard 2.
        EXPECT_EQ(global % n, static_cast<std::size_t>(k - 1));
        // An occupied slot means that two shards, or one shard twice, delivered the same case;
        // at() throws on an index outside the plan.
        EXPECT_TRUE(merged.at(global).empty());
        merged.at(global) = CsvRow(plan, global, r);
        ++rows;
        return true;
      };
      const StudySummary summary = RunSweep(plan, settings, shard);
      // The total is the shard's own share and not the whole plan, so a shard without cases is
      // complete with no rows.
      EXPECT_EQ(summary.total, shard.CaseCount(plan.caseCount()));
      EXPECT_TRUE(summary.complete());
    }
    EXPECT_EQ(rows, whole.size()) << n;
    // The callback receives the index within the whole plan, so the merged rows carry the same
    // case numbers as an undivided run and match it exactly.
    EXPECT_EQ(merged, whole) << n;
  }
}

}  // namespace
}  // namespace tarnivel
