// The calculation command without its window: which step ends it, what the
// report file holds then, and how its outcome is shown.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ScratchFolder.h"
#include "report/Report.h"
#include "solver/Messages.h"
#include "study/Calculation.h"

namespace tarnivel {
namespace {

namespace fs = std::filesystem;

FieldTexts TextsWith(const std::vector<std::pair<const char*, const char*>>& changes, const fs::path& report) {
  FieldTexts texts = FieldTexts::Defaults();
  for (const auto& [name, text] : changes) texts.parameters[FindParameter(name)] = text;
  texts.resultFileName = report.string();
  return texts;
}

// Lines of the report ended by CR LF; -1 when there is no report.
int ReportLines(const fs::path& report) {
  std::ifstream in(report, std::ios::binary);
  if (!in) return -1;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int lines = 0;
  for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  return lines;
}

// Each step ends the command with its own outcome: reading writes nothing,
// the solver leaves the input section, a converged run the whole report.
TEST(RunCalculation, EachStepEndsTheCommandWithItsOwnOutcome) {
  struct Ending {
    const char* what;
    std::vector<std::pair<const char*, const char*>> changes;
    Outcome status;
    std::string message;
    int reportLines;
    bool errorBox;
    bool sweepsCounted;  // the solver made sweeps and the outcome tells them
  };
  const Ending endings[] = {
      {"converged", {}, Outcome::Converged, "", kReportLines, false, true},
      {"not a number",
       {{"Rho", "1.2.3"}},
       Outcome::NotANumber,
       "'1.2.3' is not a valid floating point value",
       -1,
       true,
       false},
      {"fault while reading",
       {{"W", "0"}},
       Outcome::FloatingPointFault,
       "Floating point division by zero",
       -1,
       true,
       false},
      {"fault while solving",
       {{"Qin", "0"}},
       Outcome::FloatingPointFault,
       "Floating point division by zero",
       kInputSectionLines,
       true,
       false},
      {"slot-1 leak",
       {{"Lin1", "0"}},
       Outcome::Code001,
       std::string(kCode001Message),
       kInputSectionLines,
       false,
       false},
      {"not converged",
       {{"H1", "0.14"}, {"H2", "0.08"}, {"Qin", "300"}},
       Outcome::NotConverged,
       std::string(kNotConvergedMessage),
       kInputSectionLines,
       false,
       true},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.what);
    test::ScratchFolder folder;
    const fs::path report = folder / "Result.txt";
    ModelState state;
    const CalculationOutcome outcome = RunCalculation(state, TextsWith(e.changes, report));
    EXPECT_EQ(outcome.status, e.status);
    EXPECT_EQ(outcome.completed(), e.status == Outcome::Converged);
    EXPECT_EQ(outcome.message, e.message);
    EXPECT_EQ(ReportLines(report), e.reportLines);
    EXPECT_EQ(outcome.isErrorBox(), e.errorBox);
    EXPECT_EQ(outcome.sweeps > 0, e.sweepsCounted) << outcome.sweeps;
    // The solver's (or the reading's) own outcome comes along, with the same kind.
    ASSERT_TRUE(outcome.solver.has_value());
    EXPECT_EQ(outcome.solver->kind, e.status);
  }
}

// A report that cannot be created stops the command before the solver runs,
// with errno to say why, and creates nothing.
TEST(RunCalculation, ReportThatCannotBeCreatedStopsBeforeSolving) {
  test::ScratchFolder folder;
  ModelState state;
  const CalculationOutcome outcome = RunCalculation(state, TextsWith({}, folder / "missing" / "Result.txt"));
  EXPECT_EQ(outcome.status, Outcome::FileCanNotOpen);
  EXPECT_EQ(outcome.message, kFileCanNotOpen);
  EXPECT_EQ(outcome.systemError, ENOENT);
  EXPECT_FALSE(outcome.isErrorBox());
  EXPECT_FALSE(outcome.solver.has_value());
  EXPECT_EQ(outcome.sweeps, 0);
  EXPECT_TRUE(folder.Entries().empty());
}

// The precise mode answers a die the shooting iteration cannot, writes the
// whole report and hands back its own outcome; the shooting command on the
// same die ends at the solver.
TEST(RunCalculation, PreciseModeWritesTheReportWhereShootingStops) {
  test::ScratchFolder folder;
  const fs::path report = folder / "Result.txt";
  const FieldTexts texts = TextsWith({{"A2", "0.3"}}, report);

  ModelState shot;
  EXPECT_EQ(RunCalculation(shot, texts).status, Outcome::Code001);
  EXPECT_EQ(ReportLines(report), kInputSectionLines);

  ModelState state;
  PreciseOutcome precise;
  const CalculationOutcome outcome = RunCalculation(state, texts, '.', SolveMode::Precise, &precise);
  ASSERT_TRUE(outcome.completed()) << outcome.message;
  EXPECT_EQ(ReportLines(report), kReportLines);
  EXPECT_TRUE(precise.converged());
  EXPECT_EQ(precise.start, PreciseStart::AssumedProfile);
  EXPECT_EQ(precise.shooting.kind, Outcome::Code001);
  EXPECT_EQ(outcome.solver->kind, Outcome::Converged);
}

}  // namespace
}  // namespace tarnivel
