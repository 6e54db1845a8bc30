// The columnar reader of study CSVs and optimisation traces: a study the
// study layer ran and wrote, read back to the last digit; the files that stop
// part-way, each naming its line and keeping the rows before it; random cuts,
// shuffles and garbage rows; the grid of a study and the percentiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "solver/ModelState.h"
#include "study/Calculation.h"
#include "study/OperatingWindow.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"
#include "study/StudyTable.h"

namespace tarnivel {
namespace {

// A CSV written the way the batch writes it, with the results kept.
struct WrittenStudy {
  std::string csv;
  std::vector<CaseResult> results;
};

WrittenStudy RunStudy(std::vector<SweepAxis> axes, SolveMode mode) {
  const SweepPlan plan(FieldTexts::Defaults(), std::move(axes));
  WrittenStudy study;
  study.csv = CsvHeader(plan, mode);
  study.results.resize(plan.caseCount());
  StudySettings settings;
  settings.mode = mode;
  settings.threads = 2;
  settings.onRow = [&](std::size_t k, const CaseResult& r) {
    study.csv += CsvRow(plan, k, r, mode);
    study.results[k] = r;
    return true;
  };
  RunSweep(plan, settings);
  return study;
}

SweepAxis Axis(const char* name, double from, double to, int count) { return {FindParameter(name), from, to, count}; }

void ExpectSame(double read, double written) {
  if (std::isnan(written)) {
    EXPECT_TRUE(std::isnan(read));
  } else {
    EXPECT_EQ(read, written);
  }
}

// Qin from -2 fails with floating-point faults up to 0; both modes, so the
// precise columns and the empty fields of failed cases are read too.
TEST(StudyTableTest, ReadsBackEveryColumnOfAStudyTheStudyLayerWrote) {
  for (const SolveMode mode : {SolveMode::Shooting, SolveMode::Precise}) {
    const WrittenStudy study = RunStudy({Axis("Qin", -2, 10, 4), Axis("TaperGamma", 0, 0.3, 3)}, mode);
    const StudyTable table = ParseStudyTable(study.csv);
    ASSERT_TRUE(table.complete()) << TableProblemText(table);
    EXPECT_EQ(table.kind, TableKind::Study);
    EXPECT_EQ(table.precise, mode == SolveMode::Precise);
    EXPECT_EQ(table.parameterNames, (std::vector<std::string>{"Qin", "TaperGamma"}));
    ASSERT_EQ(table.rows, 12u);
    int failed = 0;
    for (std::size_t k = 0; k < table.rows; ++k) {
      const CaseResult& r = study.results[k];
      SCOPED_TRACE(k);
      EXPECT_EQ(table.caseNumbers[k], static_cast<double>(k + 1));
      EXPECT_EQ(table.outcomeOf(k), OutcomeName(r.outcome));
      EXPECT_EQ(table.message(k), r.message);
      const bool converged = r.outcome == Outcome::Converged;
      EXPECT_EQ(table.converged(k), converged);
      failed += converged ? 0 : 1;
      const double nan = std::nan("");
      ExpectSame(table.uniformity.values[k], converged ? r.uniformity : nan);
      ExpectSame(table.entrancePressureMPa.values[k], converged ? r.entrancePressureMPa : nan);
      ExpectSame(table.qDiff2MinPct.values[k], converged ? r.qDiff2Min : nan);
      ExpectSame(table.qDiff2MaxPct.values[k], converged ? r.qDiff2Max : nan);
      if (mode == SolveMode::Precise && converged) {
        EXPECT_EQ(table.newtonSteps.values[k], r.newtonSteps);
        EXPECT_EQ(table.errorGrowth.values[k], r.growthFactor);
      }
    }
    EXPECT_EQ(failed, 3);  // Qin = -2 for the three tapers
    const StudyGrid grid = GridOf(table);
    ASSERT_TRUE(grid.ok());
    EXPECT_EQ(grid.axes[0], (std::vector<double>{-2, 2, 6, 10}));
    EXPECT_EQ(grid.axes[1], (std::vector<double>{0, 0.15, 0.3}));
    EXPECT_EQ(grid.axisIndex(5, 0), 1u);  // case 6: Qin = 2, TaperGamma = 0.3
    EXPECT_EQ(grid.axisIndex(5, 1), 2u);
  }
}

constexpr char kHeader[] =
    "case,Qin,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,message\n";
constexpr char kRow1[] = "1,2,converged,21,0.1,0.99,-0.1,0.2,\n";
constexpr char kRow2[] = "2,3,fp-fault,,,,,,\"Invalid, \"\"odd\"\" operation\"\n";

struct StoppedFile {
  const char* what;
  std::string bytes;
  std::size_t rows;
  std::size_t line;  // 0: read to the end
  const char* problem;
};

TEST(StudyTableTest, KeepsTheRowsBeforeTheLineThatStopsIt) {
  const std::string good = std::string(kHeader) + kRow1 + kRow2;
  const StoppedFile files[] = {
      {"complete, a quoted message", good, 2, 0, ""},
      {"Windows line ends and a blank line", std::string(kHeader) + "1,2,converged,21,0.1,0.99,-0.1,0.2,\r\n\n" + kRow2,
       2, 0, ""},
      {"a short row", good + "3,4,converged,21\n" + kRow1, 2, 4, "4 fields where the header has 9"},
      {"text in a number column", good + "3,4,converged,21,0.1,zero,-0.1,0.2,\n", 2, 4,
       "\"zero\" in column uniformity is not a number"},
      {"a row cut by a crash", good + "3,4,converged,21,0.1,0.9", 2, 4,
       "the last row is cut short (it has no line end)"},
      {"a complete-looking last row without its line end", good + "3,4,converged,21,0.1,0.99,-0.1,0.2,", 2, 4,
       "the last row is cut short (it has no line end)"},
      {"a quote left open", good + "3,4,fp-fault,,,,,,\"Invalid", 2, 4, "the row is cut short inside a quoted text"},
      {"a quote opened by the last row's first byte", good + "\"", 2, 4, "the row is cut short inside a quoted text"},
      {"an empty outcome", good + "3,4,,21,0.1,0.99,-0.1,0.2,\n", 2, 4, "the outcome is empty"},
      {"a case number that is not one", std::string(kHeader) + "x,2,converged,21,0.1,0.99,-0.1,0.2,\n", 0, 2,
       "\"x\" in column case is not a number"},
      {"not a study", "Tarnivel report\n" + good, 0, 1,
       "the first line is not the header of a study or an optimisation trace"},
      {"a result column missing", "case,Qin,outcome,sweeps,uniformity,message\n1,2,converged,21,0.9,\n", 0, 1,
       "the first line is not the header of a study or an optimisation trace"},
      {"empty", "", 0, 1, "the first line is not the header of a study or an optimisation trace"},
  };
  for (const StoppedFile& f : files) {
    SCOPED_TRACE(f.what);
    const StudyTable table = ParseStudyTable(f.bytes);
    EXPECT_EQ(table.rows, f.rows);
    EXPECT_EQ(table.problemLine, f.line);
    EXPECT_EQ(table.problem, f.problem);
    EXPECT_EQ(table.uniformity.values.size(), table.rows);
    EXPECT_EQ(table.outcome.codes.size(), table.rows);
  }
  const StudyTable quoted = ParseStudyTable(good);
  EXPECT_EQ(quoted.message(1), "Invalid, \"odd\" operation");
  EXPECT_EQ(quoted.outcomeOf(1), "fp-fault");
  EXPECT_TRUE(std::isnan(quoted.uniformity.values[1]));
  EXPECT_FALSE(quoted.converged(1));
}

TEST(StudyTableTest, RecognisesAnOptimisationTraceByItsColumns) {
  const std::string trace =
      "case,TaperGamma,Lend1,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,"
      "message,stage,objective,feasible\n"
      "1,0.1,2.5,converged,22,0.133,0.9975,-0.34,0.37,,start,0.0025,yes\n"
      "2,0.5,2,converged,31,0.14,0.9944,-0.76,0.82,,global,0.0055,no\n"
      "3,1.2,1,fp-fault,,,,,,Invalid floating point operation,global,,no\n"
      "4,0.5,2,converged,31,0.14,0.9944,-0.76,0.82,,local,0.0055,maybe\n";
  const StudyTable table = ParseStudyTable(trace);
  EXPECT_EQ(table.kind, TableKind::Trace);
  EXPECT_FALSE(table.precise);
  ASSERT_EQ(table.rows, 3u);
  EXPECT_EQ(table.feasible, (std::vector<std::uint8_t>{1, 0, 0}));
  EXPECT_EQ(table.stage.words, (std::vector<std::string>{"start", "global"}));
  EXPECT_EQ(table.objective.values[1], 0.0055);
  EXPECT_TRUE(std::isnan(table.objective.values[2]));
  EXPECT_EQ(TableProblemText(table), "line 5: feasible is \"maybe\", not yes or no");
  EXPECT_FALSE(GridOf(table).ok());  // the dies tried are no grid
}

// A study of a material has its warnings after message, a trace of one
// after message too: both read, the material's path and the warnings kept
// out of the numbers.
TEST(StudyTableTest, ReadsTheWarningsColumnOfCasesWithAMaterial) {
  const std::string study =
      "case,Qin,material,temperature_C,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,"
      "Q_DIFF2_max_pct,message,warnings\n"
      "1,25,resin.toml,210,converged,60,15.1,0.99,-1,1.3,,\"cavity 2 runs below the 61 to 1e+05 1/s, 0.1 %\"\n"
      "2,33,resin.toml,210,converged,75,17.9,0.993,-0.8,1.3,,\n";
  const StudyTable table = ParseStudyTable(study);
  EXPECT_EQ(table.kind, TableKind::Study);
  EXPECT_TRUE(table.withMaterial);
  ASSERT_EQ(table.rows, 2u) << TableProblemText(table);
  EXPECT_EQ(table.parameterNames, (std::vector<std::string>{"Qin", "temperature_C"}));
  EXPECT_EQ(table.entrancePressureMPa.values[1], 17.9);
  const std::string trace =
      "case,H2,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,message,warnings,"
      "stage,objective,feasible\n"
      "1,0.04,converged,22,0.133,0.9975,-0.34,0.37,,,start,0.0025,yes\n";
  const StudyTable traced = ParseStudyTable(trace);
  EXPECT_EQ(traced.kind, TableKind::Trace);
  EXPECT_EQ(traced.rows, 1u) << TableProblemText(traced);
  // Without a material there is no such column: a study's header with it and no material is still read.
  EXPECT_FALSE(ParseStudyTable(
                   "case,Qin,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,message\n"
                   "1,25,converged,60,0.1,0.99,-1,1.3,\n")
                   .withMaterial);
}

// A window's rows, with and without the die before case: labels (quoted
// ones too) and weights read, dies coded; a die column without label and
// weight is no batch file, and a weight that is no number stops the reading.
TEST(StudyTableTest, ReadsTheRowsOfAnOperatingWindowAndTheirDies) {
  const OperatingWindow window = ParseOperatingWindow("label,Qin,weight\n\"low, thin\",15,2\nhigh,60,0.5\n", "w.csv");
  ASSERT_TRUE(window.ok()) << window.error;
  std::vector<CaseResult> results(2);
  results[0].outcome = Outcome::Converged;
  results[0].uniformity = 0.99;
  results[0].entrancePressureMPa = 0.1;
  results[1].outcome = Outcome::FloatingPointFault;
  results[1].message = "Invalid floating point operation";
  const std::string rows =
      WindowPointsCsvRows(window, FieldTexts::Defaults(), kWindowDieStart, results, SolveMode::Shooting) +
      WindowPointsCsvRows(window, FieldTexts::Defaults(), kWindowDieWindowOptimum, results, SolveMode::Shooting);
  const StudyTable points =
      ParseStudyTable(WindowPointsCsvHeader(window, FieldTexts::Defaults(), SolveMode::Shooting) + rows);
  ASSERT_TRUE(points.complete()) << TableProblemText(points);
  EXPECT_EQ(points.kind, TableKind::Window);
  EXPECT_EQ(points.parameterNames, (std::vector<std::string>{"Qin"}));
  EXPECT_EQ(points.labels, (std::vector<std::string>{"low, thin", "high", "low, thin", "high"}));
  EXPECT_EQ(points.weights.values, (std::vector<double>{2, 0.5, 2, 0.5}));
  EXPECT_EQ(points.caseNumbers, (std::vector<double>{1, 2, 1, 2}));
  EXPECT_EQ(points.parameters[0].values, (std::vector<double>{15, 60, 15, 60}));
  EXPECT_EQ(points.die.words, (std::vector<std::string>{"start", "window-optimum"}));
  EXPECT_EQ(points.die.codes, (std::vector<std::uint8_t>{0, 0, 1, 1}));
  EXPECT_EQ(points.uniformity.values[0], 0.99);
  EXPECT_FALSE(points.converged(1));
  EXPECT_EQ(points.message(3), "Invalid floating point operation");

  const std::string header = WindowCsvHeader(window, FieldTexts::Defaults(), SolveMode::Shooting);
  const StudyTable alone =
      ParseStudyTable(header + WindowCsvRow(window, FieldTexts::Defaults(), 0, results[0], SolveMode::Shooting));
  EXPECT_EQ(alone.kind, TableKind::Window);
  EXPECT_TRUE(alone.die.words.empty());
  EXPECT_EQ(alone.labels, (std::vector<std::string>{"low, thin"}));

  EXPECT_EQ(ParseStudyTable("die," + std::string(kHeader) + "start," + kRow1).kind, TableKind::NotATable);
  const StudyTable heavy = ParseStudyTable(header + "1,a,heavy,15,converged,21,0.1,0.99,-0.1,0.2,\n");
  EXPECT_EQ(heavy.rows, 0u);
  EXPECT_EQ(TableProblemText(heavy), "line 2: \"heavy\" in column weight is not a number");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin + 1));
  }
  return lines;
}

// Whatever is done to a study's CSV, the reader keeps the rows before the
// first bad line and names that line; it never reads past the bytes (the
// sanitizer build runs this too).
TEST(StudyTableTest, RandomCutsShufflesAndGarbageRowsAlwaysGetAMessage) {
  const WrittenStudy study = RunStudy({Axis("Qin", -1, 30, 6), Axis("A2", 0.05, 0.5, 3)}, SolveMode::Precise);
  const std::vector<std::string> lines = Lines(study.csv);
  const std::size_t rows = lines.size() - 1;
  std::mt19937 random(24);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    // Cut at a random byte: the whole rows before it read, and a cut inside
    // a row is named.
    const std::size_t cut = std::uniform_int_distribution<std::size_t>(0, study.csv.size())(random);
    const StudyTable cutTable = ParseStudyTable(std::string_view(study.csv).substr(0, cut));
    std::size_t whole = 0, length = 0;
    while (whole < lines.size() && length + lines[whole].size() <= cut) length += lines[whole++].size();
    if (whole == 0) {
      EXPECT_EQ(cutTable.kind, TableKind::NotATable);
      EXPECT_FALSE(cutTable.problem.empty());
      continue;
    }
    EXPECT_EQ(cutTable.rows, whole - 1);
    EXPECT_EQ(cutTable.problem.empty(), length == cut);
    if (length != cut) {
      EXPECT_EQ(cutTable.problemLine, whole + 1);
    }

    // Rows in any order read all; the header elsewhere than first is no study.
    std::vector<std::string> shuffled(lines.begin() + 1, lines.end());
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::string bytes = lines.front();
    for (const std::string& line : shuffled) bytes += line;
    const StudyTable reordered = ParseStudyTable(bytes);
    EXPECT_TRUE(reordered.complete());
    EXPECT_EQ(reordered.rows, rows);
    EXPECT_TRUE(GridOf(reordered).ok());

    // A garbage row at a random place stops the reading there.
    const std::size_t at = std::uniform_int_distribution<std::size_t>(1, lines.size())(random);
    std::string garbage = "x";
    const int garbageLength = std::uniform_int_distribution<int>(0, 200)(random);
    for (int k = 0; k < garbageLength; ++k) {
      const char c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
      garbage += c == '\n' ? ',' : c;
    }
    bytes.clear();
    for (std::size_t k = 0; k < lines.size(); ++k) bytes += (k == at ? garbage + "\n" : "") + lines[k];
    if (at == lines.size()) bytes += garbage + "\n";
    const StudyTable spoilt = ParseStudyTable(bytes);
    EXPECT_EQ(spoilt.rows, at - 1);
    EXPECT_FALSE(spoilt.problem.empty());
    // A quote in the garbage may run on over the following lines; the line
    // named is where the garbage row starts all the same.
    EXPECT_EQ(spoilt.problemLine, at + 1);
  }
}

// A file of tens of megabytes is read in parts side by side: the parts join
// into the rows a single pass reads, outcomes and messages kept in step, and
// a bad row in a later part is named by its line in the whole file.
TEST(StudyTableTest, ABigFileReadInPartsIsTheFileReadInOne) {
  std::string csv = kHeader;
  const int rows = 500000;  // about 45 MB
  for (int k = 1; k <= rows; ++k) {
    const std::string n = std::to_string(k);
    if (k % 99991 == 0) {
      csv += n + "," + n + ",fp-fault,,,,,,\"Invalid, case " + n + "\"\n";
    } else if (k % 70001 == 0) {
      csv += n + "," + n + ",not-converged,100,,,,,Sorry\n";
    } else {
      csv += n + "," + n + ",converged,21,0.1" + n + ",0.99" + n + ",-0.1,0.2,\n";
    }
  }
  const StudyTable table = ParseStudyTable(csv);
  ASSERT_TRUE(table.complete()) << TableProblemText(table);
  ASSERT_EQ(table.rows, static_cast<std::size_t>(rows));
  for (const int k : {1, 70001, 99991, 250000, 399964, 420007, 500000}) {
    SCOPED_TRACE(k);
    const std::size_t row = static_cast<std::size_t>(k - 1);
    EXPECT_EQ(table.caseNumbers[row], k);
    EXPECT_EQ(table.parameters[0].values[row], k);
    const std::string n = std::to_string(k);
    if (k % 99991 == 0) {
      EXPECT_EQ(table.outcomeOf(row), "fp-fault");
      EXPECT_EQ(table.message(row), "Invalid, case " + n);
    } else if (k % 70001 == 0) {
      EXPECT_EQ(table.outcomeOf(row), "not-converged");
      EXPECT_EQ(table.message(row), "Sorry");
    } else {
      EXPECT_EQ(table.outcomeOf(row), "converged");
      EXPECT_EQ(table.uniformity.values[row], std::stod("0.99" + n));
      EXPECT_EQ(table.message(row), "");
    }
  }
  // A row spoilt late in the file: the rows before it, and its line.
  std::string spoilt = csv;
  const std::size_t at = spoilt.find("\n450000,") + 1;
  spoilt.insert(at, "x,y\n");
  const StudyTable stopped = ParseStudyTable(spoilt);
  EXPECT_EQ(stopped.rows, 449999u);
  EXPECT_EQ(TableProblemText(stopped), "line 450001: 2 fields where the header has 9");
  // A quoted text running over the lines where the parts would start: read
  // as one text all the same.
  std::string multiline = csv;
  const std::size_t middle = multiline.find("\n", multiline.size() / 2);
  multiline.insert(multiline.rfind("\n", middle - 1) + 1,
                   "0,0,fp-fault,,,,,,\"a text\n" + std::string(20 << 20, 'z') + "\nover lines\"\n");
  const StudyTable joined = ParseStudyTable(multiline);
  ASSERT_TRUE(joined.complete()) << TableProblemText(joined);
  EXPECT_EQ(joined.rows, static_cast<std::size_t>(rows) + 1);
}

// A study followed as it grows: the rows written since the first read,
// joined on, are the file read whole, cut anywhere between rows (failed
// cases with their messages and outcomes new to the first part included);
// rows of another header are refused and leave the reader to read again.
TEST(StudyTableTest, RowsJoinedOnAreTheFileReadWhole) {
  const WrittenStudy study = RunStudy({Axis("Qin", -2, 40, 8), Axis("TaperGamma", 0, 0.4, 3)}, SolveMode::Precise);
  const StudyTable whole = ParseStudyTable(study.csv);
  ASSERT_TRUE(whole.complete());
  const std::size_t header = study.csv.find('\n') + 1;
  for (std::size_t cut = header; cut < study.csv.size(); cut = study.csv.find('\n', cut) + 1) {
    SCOPED_TRACE(cut);
    StudyTable grown = ParseStudyTable(study.csv.substr(0, cut));
    ASSERT_TRUE(AppendStudyTable(grown, ParseStudyTable(study.csv.substr(0, header) + study.csv.substr(cut))));
    ASSERT_EQ(grown.rows, whole.rows);
    for (std::size_t row = 0; row < whole.rows; ++row) {
      EXPECT_EQ(grown.caseNumbers[row], whole.caseNumbers[row]);
      ExpectSame(grown.uniformity.values[row], whole.uniformity.values[row]);
      ExpectSame(grown.errorGrowth.values[row], whole.errorGrowth.values[row]);
      EXPECT_EQ(grown.outcomeOf(row), whole.outcomeOf(row));
      EXPECT_EQ(grown.message(row), whole.message(row));
      EXPECT_EQ(grown.preciseStart.words[grown.preciseStart.codes[row]],
                whole.preciseStart.words[whole.preciseStart.codes[row]]);
    }
  }
  StudyTable grown = ParseStudyTable(study.csv.substr(0, header));
  const WrittenStudy other = RunStudy({Axis("Qin", 10, 40, 2)}, SolveMode::Precise);
  EXPECT_FALSE(AppendStudyTable(grown, ParseStudyTable(other.csv)));
  const WrittenStudy shooting = RunStudy({Axis("Qin", -2, 40, 8), Axis("TaperGamma", 0, 0.4, 3)}, SolveMode::Shooting);
  EXPECT_FALSE(AppendStudyTable(grown, ParseStudyTable(shooting.csv)));
  EXPECT_FALSE(AppendStudyTable(grown, ParseStudyTable(study.csv.substr(0, header) + "1,2\n")));
}

// A material file per case, as many different ones as a list of cases
// names (more than the few words of an outcome), each row's kept through a
// file read in parts; the column is no parameter.
TEST(StudyTableTest, AMaterialColumnKeepsEveryRowsFileInEveryPart) {
  std::string csv =
      "case,Qin,material,temperature_C,outcome,sweeps,entrance_pressure_MPa,uniformity,"
      "Q_DIFF2_min_pct,Q_DIFF2_max_pct,message\n";
  const int rows = 400000;  // about 30 MB: read in parts
  auto file = [](int k) {
    const std::string n = std::to_string(k % 1000);
    return k % 7 == 0 ? "\"dies, " + n + ".toml\"" : "resin-" + n + ".toml";
  };
  for (int k = 1; k <= rows; ++k) {
    csv += std::to_string(k) + ",33," + file(k) + ",210,converged,21,0.1,0.99,-0.1,0.2,\n";
  }
  const StudyTable table = ParseStudyTable(csv);
  ASSERT_TRUE(table.complete()) << TableProblemText(table);
  ASSERT_EQ(table.rows, static_cast<std::size_t>(rows));
  EXPECT_EQ(table.parameterNames, (std::vector<std::string>{"Qin", "temperature_C"}));
  EXPECT_EQ(table.material.texts.size(), 1000u + 1000u);
  for (const int k : {1, 7, 999, 1000, 250001, 333333, 400000}) {
    SCOPED_TRACE(k);
    const std::string n = std::to_string(k % 1000);
    EXPECT_EQ(table.material.at(static_cast<std::size_t>(k - 1)),
              k % 7 == 0 ? "dies, " + n + ".toml" : "resin-" + n + ".toml");
  }
  EXPECT_TRUE(ParseStudyTable(std::string(kHeader) + "1,33,converged,21,0.1,0.99,-0.1,0.2,\n").material.codes.empty());
}

TEST(StudyTableTest, AListOfRandomCasesIsNoGridAndAGrowingGridIsOne) {
  std::string list =
      "case,Qin,H1,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,message\n";
  std::mt19937 random(1);
  for (int k = 1; k <= 50; ++k) {
    list += std::to_string(k) + "," + std::to_string(std::uniform_real_distribution<>(10, 60)(random)) + "," +
            std::to_string(std::uniform_real_distribution<>(0.03, 0.05)(random)) + ",converged,22,0.1,0.99,-1,1,\n";
  }
  EXPECT_FALSE(GridOf(ParseStudyTable(list)).ok());

  // 2.5 rows of a 4 x 4 grid, written in case order so far.
  std::string growing =
      "case,Qin,H1,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,message\n";
  for (int k = 0; k < 10; ++k) {
    growing += std::to_string(k + 1) + "," + std::to_string(10 * (k / 4)) + "," + std::to_string(k % 4) +
               ",converged,22,0.1,0.99,-1,1,\n";
  }
  const StudyGrid grid = GridOf(ParseStudyTable(growing));
  ASSERT_TRUE(grid.ok());
  EXPECT_EQ(grid.cellCount, 12u);

  // The same case twice is no grid either.
  EXPECT_FALSE(GridOf(ParseStudyTable(growing + "11,20,1,converged,22,0.1,0.99,-1,1,\n")).ok());
}

void ExpectSameGrid(const StudyGrid& extended, const StudyGrid& found) {
  EXPECT_EQ(extended.axes, found.axes);
  EXPECT_EQ(extended.index, found.index);
  EXPECT_EQ(extended.cellCount, found.cellCount);
  EXPECT_EQ(extended.taken, found.taken);
}

// A study followed as it grows (its columns reserved for all its rows, as a
// run from the workbench reserves them): the grid extended by the rows
// joined on since is the grid of the whole table found again, at every cut
// and in steps of any length, while the new values rise beyond the axes'
// last (a new value of the slowest axis, now and then the fastest's too).
TEST(StudyTableTest, AGridExtendedByTheRowsJoinedOnIsTheGridFoundAgain) {
  const WrittenStudy study =
      RunStudy({Axis("Qin", 10, 40, 5), Axis("TaperGamma", 0, 0.4, 3), Axis("Lend1", 1, 3, 4)}, SolveMode::Shooting);
  const std::size_t header = study.csv.find('\n') + 1;
  std::vector<std::size_t> lineEnds;
  for (std::size_t at = header; at < study.csv.size(); at = study.csv.find('\n', at) + 1) lineEnds.push_back(at);
  lineEnds.push_back(study.csv.size());
  for (const std::size_t step : {std::size_t{1}, std::size_t{5}, std::size_t{13}}) {
    SCOPED_TRACE(step);
    StudyTable grown = ParseStudyTable(study.csv.substr(0, lineEnds[1]));
    ReserveStudyTable(grown, 60);
    StudyGrid grid = GridOf(grown);
    ASSERT_TRUE(grid.ok());
    for (std::size_t cut = 1; cut + 1 < lineEnds.size();) {
      const std::size_t next = std::min(cut + step, lineEnds.size() - 1);
      SCOPED_TRACE(next);
      const double* before = grown.uniformity.values.data();
      ASSERT_TRUE(
          AppendStudyTable(grown, ParseStudyTable(study.csv.substr(0, header) +
                                                  study.csv.substr(lineEnds[cut], lineEnds[next] - lineEnds[cut]))));
      EXPECT_EQ(grown.uniformity.values.data(), before);  // reserved: the column did not move
      ASSERT_TRUE(ExtendGrid(grid, grown));
      ExpectSameGrid(grid, GridOf(grown));
      cut = next;
    }
    EXPECT_EQ(grid.cellCount, 60u);
  }
}

// Rows whose grid cannot be extended leave it as it was: a value between
// two of an axis (the rows before would have other indices), a value that
// is no number, a cell taken twice, cells far more than the rows.
TEST(StudyTableTest, AGridThatCannotBeExtendedIsLeftAsItWas) {
  const std::string header =
      "case,Qin,H1,outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,message\n";
  std::string first = header;
  for (int k = 0; k < 6; ++k) {
    first += std::to_string(k + 1) + "," + std::to_string(10 * (k / 3)) + "," + std::to_string(2 * (k % 3)) +
             ",converged,22,0.1,0.99,-1,1,\n";
  }
  const struct {
    const char* why;
    std::string rows;
  } kCases[] = {
      {"a value between two of an axis", "7,5,0,converged,22,0.1,0.99,-1,1,\n"},
      {"a value that is no number", "7,x,0,converged,22,0.1,0.99,-1,1,\n"},
      {"a cell taken twice", "7,10,2,converged,22,0.1,0.99,-1,1,\n"},
      {"a cell taken twice among the new rows",
       "7,20,0,converged,22,0.1,0.99,-1,1,\n8,20,0,converged,22,0.1,0.99,-1,1,\n"},
      {"far more cells than rows", "7,20,100,converged,22,0.1,0.99,-1,1,\n8,30,200,converged,22,0.1,0.99,-1,1,\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    StudyTable table = ParseStudyTable(first);
    StudyGrid grid = GridOf(table);
    ASSERT_TRUE(grid.ok());
    const StudyGrid before = grid;
    ASSERT_TRUE(AppendStudyTable(table, ParseStudyTable(header + c.rows)));
    EXPECT_FALSE(ExtendGrid(grid, table));
    ExpectSameGrid(grid, before);
  }
  // No grid before: none to extend.
  StudyTable table = ParseStudyTable(first);
  StudyGrid none;
  EXPECT_FALSE(ExtendGrid(none, table));
  EXPECT_FALSE(none.ok());
}

}  // namespace
}  // namespace tarnivel
