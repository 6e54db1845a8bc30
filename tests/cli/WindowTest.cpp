// --window: the operating-window file, its summary, and tarnivel-batch over a
// window, alone and optimised, run as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>

#include "BatchProcess.h"
#include "study/OperatingWindow.h"
#include "study/StudyTable.h"

namespace tarnivel {
namespace {

using namespace tarnivel::test;

// The text mixes what the reader has to take in its stride: blanks around a column name, CRLF and
// LF line ends, a blank line between points, a comma inside quotes and an empty label. Label and
// weight are kept out of the parameters, so PowerN is parameter 1 of a point although it is the
// third column.
TEST(OperatingWindowFile, ReadsPointsLabelsAndWeights) {
  const OperatingWindow w = ParseOperatingWindow(
      "label, Qin ,PowerN,weight\r\n\"low, thin\",15,0.4,2\r\n\r\nnominal,33,0.5,0.5\r\n,60,6e-1,1\n", "w.csv");
  ASSERT_TRUE(w.ok()) << w.error;
  EXPECT_EQ(w.parameters, (std::vector<int>{FindParameter("Qin"), FindParameter("PowerN")}));
  ASSERT_EQ(w.points.size(), 3u);
  EXPECT_EQ(w.points[0].label, "low, thin");
  EXPECT_EQ(w.points[0].weight, 2);
  EXPECT_EQ(w.points[1].weight, 0.5);
  EXPECT_EQ(w.points[2].label, "");
  // The value stays the text that was written, "6e-1", and is not turned into 0.6 and back.
  EXPECT_EQ(w.points[2].parameters[1], std::make_pair(FindParameter("PowerN"), std::string("6e-1")));
  // Without label and weight columns: the point's number, weight 1.
  const OperatingWindow plain = ParseOperatingWindow("Qin\n15\n60\n", "w.csv");
  ASSERT_TRUE(plain.ok());
  // Points are numbered from 1, so index 1, the one with Qin 60, gets the label "2".
  EXPECT_EQ(plain.points[1].label, "2");
  EXPECT_EQ(plain.points[1].weight, 1);
  // The numbers filled in above do not count as labels given by the file.
  EXPECT_FALSE(plain.labelled);
}

// A point's melt: its material file beside the window file wherever the
// program runs (an absolute path as it is), its temperature as written; the
// point's texts carry both over the base's.
TEST(OperatingWindowFile, MeltColumnsGiveEachPointItsMaterialAndTemperature) {
  const OperatingWindow w = ParseOperatingWindow(
      "label,material,Qin,temperature\nhot,resin.toml,15,230\ncold,/lab/pp.toml,60,190\n", "designs/w.csv");
  ASSERT_TRUE(w.ok()) << w.error;
  EXPECT_EQ(w.parameters, (std::vector<int>{FindParameter("Qin")}));
  // The melt columns are listed apart from the parameters, by name and in the order of the header.
  EXPECT_EQ(w.extras, (std::vector<std::string>{"material", "temperature"}));
  // The base gets a material and a temperature that differ from those of both points, so a text
  // wrongly kept from the base would show below.
  FieldTexts base = FieldTexts::Defaults();
  base.material = "base.toml";
  base.temperature = "210";
  const FieldTexts hot = ScenarioTexts(base, w.points[0]);
  // The folder comes from the window's name, "designs/w.csv", handed to the parser. The content is
  // passed as a string, so neither that file nor the material has to exist here.
  EXPECT_EQ(hot.material, (std::filesystem::path("designs") / "resin.toml").string());
  EXPECT_EQ(hot.temperature, "230");
  EXPECT_EQ(hot.parameters[FindParameter("Qin")], "15");
  EXPECT_EQ(ScenarioTexts(base, w.points[1]).material, "/lab/pp.toml");
  // The default texts alone do not use a material (see the plain window below), so the answer here
  // comes from the window's own material column.
  EXPECT_TRUE(WindowUsesMaterial(w, FieldTexts::Defaults()));
  // Without melt columns the window uses a material only when the base does.
  const OperatingWindow plain = ParseOperatingWindow("Qin\n15\n", "designs/w.csv");
  EXPECT_FALSE(WindowUsesMaterial(plain, FieldTexts::Defaults()));
  EXPECT_TRUE(WindowUsesMaterial(plain, base));
  // A point without a melt column leaves the base's path as it is; "base.toml" is not moved into
  // "designs".
  EXPECT_EQ(ScenarioTexts(base, plain.points[0]).material, "base.toml");
}

TEST(OperatingWindowFile, MistakesNameTheFileAndLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "--window \"w.csv\": the file is empty"},
      {"\n  \n", "the file is empty"},
      {"Qin,PowerN\n", "names its columns but holds no point"},
      {"Qin,Viscosity\n15,1\n",
       "line 1: column 'Viscosity' is neither a parameter name nor label, weight, material or temperature"},
      {"Qin,temperature\n15,200\n15,hot\n", "line 3: temperature 'hot' is not a number"},
      {"Qin,Qin\n15,1\n", "line 1: column Qin is given more than once"},
      {"Qin\n15\n\n1.5.0\n", "line 4: Qin '1.5.0' is not a number"},
      {"Qin\n15\n3,3\n", "line 3: 2 values for 1 columns"},
      {"Qin,weight\n15,0\n", "line 2: the weight '0' is not a positive number"},
      {"Qin,weight\n15,-1\n", "the weight '-1' is not a positive number"},
      {"Qin,weight\n15,heavy\n", "the weight 'heavy' is not a positive number"},
      {"Qin,weight\n15,\n", "the weight '' is not a positive number"},
      {"label,Qin\n\"open,15\n", "line 2: a quote is not closed"},
  };
  for (const auto& [content, message] : cases) {
    const OperatingWindow w = ParseOperatingWindow(content, "w.csv");
    EXPECT_FALSE(w.ok()) << content;
    EXPECT_NE(w.error.find(message), std::string::npos) << content << " gave: " << w.error;
  }
}

// SummariseWindow is tried on results filled in by hand, so the expected figures can be worked out
// on paper and no flow is solved.
TEST(OperatingWindowSummary, WorstPointWeightedMeanAndSpread) {
  const OperatingWindow w = ParseOperatingWindow("Qin,weight\n10,1\n20,3\n30,1\n", "w.csv");
  ASSERT_TRUE(w.ok());
  std::vector<CaseResult> points(3);
  const double u[] = {0.99, 0.97, 0.995};
  const double p[] = {0.1, 0.3, 0.2};
  for (int k = 0; k < 3; ++k) {
    points[k].outcome = Outcome::Converged;
    points[k].uniformity = u[k];
    points[k].entrancePressureMPa = p[k];
  }
  const WindowSummary s = SummariseWindow(w, points);
  EXPECT_TRUE(s.allSolved);
  // The index counts from 0: point 1 has U = 0.97, the smallest of the three. It has the largest
  // weight and the highest pressure as well.
  EXPECT_EQ(s.worstPoint, 1u);
  EXPECT_EQ(s.worstUniformity, 0.97);
  // (0.99 + 2.91 + 0.995) / 5 = 0.979. The sum is written out in the order of the points because
  // EXPECT_EQ compares doubles exactly, and another order could differ in the last bit.
  EXPECT_EQ(s.meanUniformity, (1 * 0.99 + 3 * 0.97 + 1 * 0.995) / 5);
  EXPECT_EQ(s.spread, 0.995 - 0.97);
  EXPECT_EQ(s.maxPressureMPa, 0.3);
  // The point with the best U, 0.995, is now marked as not converged. It must become the worst
  // point all the same: a failed solve ranks below any uniformity, and its stored U must not hide
  // it.
  points[2].outcome = Outcome::NotConverged;
  const WindowSummary failed = SummariseWindow(w, points);
  EXPECT_FALSE(failed.allSolved);
  EXPECT_EQ(failed.worstPoint, 2u);
}

// Any finite positive weights give the weighted mean, at both ends of the
// doubles: two weights of 1e308 once overflowed their sum (a mean of NaN), two
// of 4.9e-324 rounded every w U to w (a mean of 1).  Ordinary weights give
// the very double they gave unscaled.
TEST(OperatingWindowSummary, AnyFinitePositiveWeightsGiveTheirMean) {
  const double u1 = 0.99621;
  const double u2 = 0.99887;
  struct Weights {
    const char* weights;
    double mean;
  };
  const Weights cases[] = {
      {"1e308,1e308", (u1 + u2) / 2},
      {"1.7976931348623157e308,1.7976931348623157e308", (u1 + u2) / 2},
      {"4.9e-324,4.9e-324", (u1 + u2) / 2},
      {"2.2250738585072014e-308,2.2250738585072014e-308", (u1 + u2) / 2},
      {"1e308,4.9e-324", u1},
      {"3,1", (3 * u1 + 1 * u2) / 4},
  };
  std::vector<CaseResult> points(2);
  points[0].uniformity = u1;
  points[1].uniformity = u2;
  for (CaseResult& point : points) point.outcome = Outcome::Converged;
  for (const Weights& c : cases) {
    const std::string text = c.weights;
    const std::size_t comma = text.find(',');
    const OperatingWindow w = ParseOperatingWindow(
        "Qin,weight\n10," + text.substr(0, comma) + "\n20," + text.substr(comma + 1) + "\n", "w.csv");
    ASSERT_TRUE(w.ok()) << w.error;
    const WindowSummary s = SummariseWindow(w, points);
    ASSERT_TRUE(s.allSolved);
    if (text == "3,1") {
      EXPECT_EQ(s.meanUniformity, c.mean);
    } else {
      EXPECT_DOUBLE_EQ(s.meanUniformity, c.mean) << c.weights;
    }
  }
}

// The same window through the batch: the printed mean is that of the two
// points' U, and the window optimiser over the mean finds its dies feasible.
TEST(WindowBatch, HugeAndTinyWeightsGiveTheMeanOfThePoints) {
  ScratchFolder folder;
  WriteFile(folder.path() / "even.csv", "Qin,weight\n20,1\n30,1\n");
  const ProcessResult even = RunBatchProcess(folder.path(), {"--window", "even.csv"});
  ASSERT_EQ(even.status, 0) << even.err;
  const std::size_t at = even.out.find("Weighted mean U: ");
  ASSERT_NE(at, std::string::npos) << even.out;
  const std::string meanLine = even.out.substr(at, even.out.find('\n', at) - at);
  for (const char* weight : {"1e308", "4.9e-324"}) {
    WriteFile(folder.path() / "w.csv", std::string("Qin,weight\n20,") + weight + "\n30," + weight + "\n");
    const ProcessResult run = RunBatchProcess(folder.path(), {"--window", "w.csv"});
    EXPECT_EQ(run.status, 0) << weight << ": " << run.err;
    EXPECT_NE(run.out.find(meanLine + "\n"), std::string::npos) << weight << ": " << run.out;
    const ProcessResult optimised = RunBatchProcess(
        folder.path(),
        {"--window", "w.csv", "--optimise", "Lend1=1:3", "--objective", "mean-uniformity", "--max-evaluations", "40"});
    EXPECT_EQ(optimised.status, 0) << weight << ": " << optimised.err;
  }
}

// A window or a case list read from a device that never ends is refused at
// the first line's bound, not read until the memory runs out.
TEST(WindowBatch, ListFilesFromAnEndlessDeviceAreRefused) {
  ScratchFolder folder;
  const ProcessResult window = RunBatchProcess(folder.path(), {"--window", "/dev/zero"});
  EXPECT_EQ(window.status, 1);
  EXPECT_EQ(window.err, "--window \"/dev/zero\", line 1: the line is longer than 65536 bytes\n");
  const ProcessResult cases = RunBatchProcess(folder.path(), {"--cases", "/dev/zero"});
  EXPECT_EQ(cases.status, 2);
  EXPECT_EQ(cases.err, "--cases \"/dev/zero\", line 1: the line is longer than 65536 bytes\n");
}

// The window shared by the WindowBatch tests below. Its middle label holds a comma, so it must be
// quoted in CSV but not in the printed table, and its first point, nominal, is the one the
// single-point optimum is made for. The weights 2, 1, 1 let a mixed-up row show.
const std::string kWindow = "label,Qin,PowerN,weight\nnominal,33,0.5,2\n\"low, thin\",15,0.4,1\nhigh,60,0.6,1\n";

// The --csv row's figures of every point equal those of the same point run as
// a case of --cases in the same mode, and -j does not change a byte.
TEST(WindowBatch, PointsAreTheCasesOfAStudyWhateverTheThreads) {
  ScratchFolder folder;
  WriteFile(folder.path() / "w.csv", kWindow);
  // The same three points in the same order, without label and weight, so that row k of one file
  // can be held against row k of the other.
  WriteFile(folder.path() / "cases.csv", "Qin,PowerN\n33,0.5\n15,0.4\n60,0.6\n");
  const ProcessResult one = RunBatchProcess(folder.path(), {"--window", "w.csv", "--csv", "one.csv", "-j", "1"});
  ASSERT_EQ(one.status, 0) << one.err;
  const ProcessResult two = RunBatchProcess(folder.path(), {"--window", "w.csv", "--csv", "two.csv", "-j", "2"});
  ASSERT_EQ(two.status, 0) << two.err;
  // The output is compared only up to "CSV:", because what follows names the file written, one.csv
  // or two.csv. Should that word be missing, find gives npos and the whole output is compared.
  EXPECT_EQ(one.out.substr(0, one.out.find("CSV:")), two.out.substr(0, two.out.find("CSV:")));
  EXPECT_EQ(ReadFile(folder.path() / "one.csv"), ReadFile(folder.path() / "two.csv"));
  // The window runs name no mode, while the study is told to be precise; the equality below holds
  // only if both solve in the same mode.
  const ProcessResult study =
      RunBatchProcess(folder.path(), {"--cases", "cases.csv", "--mode", "precise", "--csv", "study.csv"});
  ASSERT_EQ(study.status, 0) << study.err;

  const std::vector<std::string> window = SplitLines(ReadFile(folder.path() / "one.csv"));
  const std::vector<std::string> cases = SplitLines(ReadFile(folder.path() / "study.csv"));
  ASSERT_EQ(window.size(), 4u);
  ASSERT_EQ(cases.size(), 4u);
  // substr(5) takes "case," off the study's header; label and weight are then expected between the
  // case number and the remaining columns.
  EXPECT_EQ(window[0], "case,label,weight," + cases[0].substr(5));
  const std::string labels[] = {"nominal,2", "\"low, thin\",1", "high,1"};
  for (std::size_t k = 1; k < 4; ++k) {
    const std::string row = cases[k];
    // The study's row is kept from its first comma on, so its case number goes and the comma
    // stays. For k = 2 the expected row starts 2,"low, thin",1 and goes on with the study's text
    // unchanged, which makes the figures equal to the last digit.
    EXPECT_EQ(window[k], std::to_string(k) + "," + labels[k - 1] + row.substr(row.find(','))) << k;
  }
  // The table: every point, the worst of them (the thinnest melt) and the mean.
  EXPECT_NE(one.out.find("  low, thin "), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("Worst point: low, thin, U = "), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("Weighted mean U: "), std::string::npos);
  EXPECT_NE(one.out.find("Spread of U (largest - smallest): "), std::string::npos);
}

// One test for each BadInput: a name, the arguments and a part of the message expected. A first
// argument that starts with "FILE:" is not passed to the program; the rest of it is the content of
// w.csv.
class BadWindow : public ::testing::TestWithParam<BadInput> {};

// Refused with the usage status before anything is solved; the CSV named
// (which exists) is left as it was.
TEST_P(BadWindow, IsRefusedAndTouchesNoFile) {
  const BadInput& c = GetParam();
  ScratchFolder folder;
  WriteFile(folder.path() / "out.csv", "keep me\n");
  // rfind with position 0 asks whether the text starts with "FILE:", and substr(5) drops that
  // mark. A bare "FILE:" therefore writes an empty window file, as the EmptyFile row wants.
  if (!c.args.empty() && c.args[0].rfind("FILE:", 0) == 0) {
    WriteFile(folder.path() / "w.csv", c.args[0].substr(5));
  } else {
    // A valid window, so that a refusal can only come from the arguments. It names Qin and PowerN,
    // which the rows with --set and --optimise clash with.
    WriteFile(folder.path() / "w.csv", "Qin,PowerN\n15,0.4\n60,0.6\n");
  }
  std::vector<std::string> args{"--window", "w.csv", "--csv", "out.csv"};
  // Copying starts at the second argument when the first was file content, otherwise at the first.
  // {"--set", "Qin=20"} is added whole after --window and --csv, while {"FILE:"} adds nothing.
  args.insert(args.end(), c.args.begin() + (c.args.empty() || c.args[0].rfind("FILE:", 0) != 0 ? 0 : 1), c.args.end());
  const ProcessResult r = RunBatchProcess(folder.path(), args);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // The message goes to the error stream alone; nothing may have been printed as a result by then.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(folder.path() / "out.csv"), "keep me\n");
}

// The lambda at the end turns each row's name into the test's suffix, so names must be unique and
// alphanumeric as gtest demands. The sweep row uses W, which the window does not hold, so it is
// refused for the pair of options and not for a parameter given twice.
INSTANTIATE_TEST_SUITE_P(
    WindowBatch, BadWindow,
    ::testing::Values(
        BadInput{"EmptyFile", {"FILE:"}, "--window \"w.csv\": the file is empty"},
        BadInput{"UnknownColumn", {"FILE:Qin,Speed\n15,1\n"}, "column 'Speed' is neither a parameter name"},
        BadInput{"TooManyCells", {"FILE:Qin\n15\n1,5\n"}, "line 3: 2 values for 1 columns"},
        BadInput{"NotANumberCell", {"FILE:Qin\n15\nfast\n"}, "line 3: Qin 'fast' is not a number"},
        BadInput{"ZeroWeight", {"FILE:Qin,weight\n15,0\n"}, "line 2: the weight '0' is not a positive number"},
        BadInput{"SetAndWindow", {"--set", "Qin=20"}, "parameter Qin is given by --set and by the window file"},
        BadInput{"OptimisedAndWindow",
                 {"--optimise", "PowerN=0.3:0.7"},
                 "parameter PowerN is given by --optimise and by the window file"},
        BadInput{"WithSweep", {"--sweep", "W=60:70:3"}, "--window and --sweep do not go together"},
        BadInput{"WithCases", {"--cases", "w.csv"}, "--window and --cases do not go together"},
        BadInput{"ReportWithoutOptimise", {"-o", "r.txt"}, "-o belongs to a single case or an optimisation"},
        BadInput{"SinglePointObjective",
                 {"--optimise", "Lend1=1:3", "--objective", "max-deviation"},
                 "--objective max-deviation judges a single point"},
        BadInput{"UnknownObjective", {"--optimise", "Lend1=1:3", "--objective", "worst"}, "--objective must be"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return info.param.name; });

#ifndef TARNIVEL_BATCH_NO_PLOT
// The plot names every point along its axis and draws both figures.
TEST(WindowBatch, PlotDrawsUAndPressureAcrossThePoints) {
  ScratchFolder folder;
  WriteFile(folder.path() / "w.csv", kWindow);
  const ProcessResult r = RunBatchProcess(folder.path(), {"--window", "w.csv", "--plot", "w.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = ReadFile(folder.path() / "w.svg");
  // SVG is text, so captions and labels can be looked up in it as they are. "low, thin" must
  // appear without its CSV quotes.
  for (const char* text : {"Uniformity U", "Entrance pressure P1", "nominal", "low, thin", "high"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
}
#endif

// The reverse of the SinglePointObjective row above: there an objective for one point is refused
// with a window, here one for a window is refused without it.
TEST(WindowBatch, WindowObjectiveNeedsAWindow) {
  ScratchFolder folder;
  const ProcessResult r =
      RunBatchProcess(folder.path(), {"--optimise", "Lend1=1:3", "--objective", "worst-uniformity"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--objective worst-uniformity needs --window"), std::string::npos) << r.err;
}

// The three dies side by side; the window optimum is at least as good over
// the window as the start and the single-point optimum; the run does not
// depend on -j; the data file holds the window optimum.
TEST(WindowBatch, OptimisationComparesTheThreeDiesAndDoesNotDependOnTheThreads) {
  ScratchFolder folder;
  WriteFile(folder.path() / "w.csv", kWindow);
  // Both runs share these arguments, so they differ only in the threads and the files they write.
  // Two parameters are optimised with at most 40 evaluations.
  const std::vector<std::string> args{"--window",   "w.csv",     "--optimise",        "TaperGamma=-0.5:1.5",
                                      "--optimise", "Lend1=1:3", "--max-evaluations", "40"};
  std::vector<std::string> one = args;
  one.insert(one.end(), {"-j", "1", "--csv", "one.csv", "--write-data", "best.txt"});
  std::vector<std::string> two = args;
  two.insert(two.end(), {"-j", "2", "--csv", "two.csv"});
  const ProcessResult a = RunBatchProcess(folder.path(), one);
  ASSERT_EQ(a.status, 0) << a.err;
  const ProcessResult b = RunBatchProcess(folder.path(), two);
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(ReadFile(folder.path() / "one.csv"), ReadFile(folder.path() / "two.csv"));
  // Leaves out lines that differ for reasons other than the result: those starting "CSV:" and
  // "Data file:" go because the runs write different files and only the first writes a data file.
  const auto withoutTimes = [](const std::string& out) {
    std::string kept;
    for (const std::string& line : SplitLines(out)) {
      if (line.find(" s\n") == std::string::npos && line.find(" in ") == std::string::npos &&
          line.rfind("CSV:", 0) != 0 && line.rfind("Data file:", 0) != 0)
        kept += line + "\n";
    }
    return kept;
  };
  EXPECT_EQ(withoutTimes(a.out), withoutTimes(b.out));

  // worst U: start, optimum at the first point, window optimum.
  std::vector<double> worst;
  for (const std::string& line : SplitLines(a.out)) {
    if (line.rfind("  worst U ", 0) != 0) continue;
    // "  worst U " is 10 characters long, so the stream starts at the first figure. Reading stops
    // at the end of the line or at the first word that is not a number.
    std::istringstream fields(line.substr(10));
    for (double u; fields >> u;) worst.push_back(u);
  }
  // Must stop the test when it fails, since the figures are indexed from here on.
  ASSERT_EQ(worst.size(), 3u) << a.out;
  EXPECT_GE(worst[2], worst[0]);
  EXPECT_GE(worst[2], worst[1]);
  // The single-point optimum is made for the window's first point, and the output says which one
  // that is.
  EXPECT_NE(a.out.find("optimum at point nominal"), std::string::npos) << a.out;

  const std::vector<std::string> trace = SplitLines(ReadFile(folder.path() / "one.csv"));
  ASSERT_GE(trace.size(), 2u);
  EXPECT_NE(trace[0].find(",stage,objective,feasible,worst_point,mean_uniformity,max_entrance_pressure_MPa"),
            std::string::npos);
  // The header line plus at most 40 rows, the limit given to --max-evaluations.
  EXPECT_LE(trace.size(), 1u + 40u);
  const std::string data = ReadFile(folder.path() / "best.txt");
  // Qin is not among the optimised parameters, yet the data file names it.
  EXPECT_NE(data.find("Qin"), std::string::npos);
}

// --points-csv: the rows of --csv, each led by its die; an optimisation's
// start is the die the window alone evaluates, and the window optimum's
// smallest U is the summary's worst U.
TEST(WindowBatch, PointsCsvLeadsTheWindowRowsWithTheirDie) {
  ScratchFolder folder;
  WriteFile(folder.path() / "w.csv", kWindow);
  const ProcessResult alone =
      RunBatchProcess(folder.path(), {"--window", "w.csv", "--csv", "rows.csv", "--points-csv", "points.csv"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  const std::vector<std::string> rows = SplitLines(ReadFile(folder.path() / "rows.csv"));
  const std::vector<std::string> points = SplitLines(ReadFile(folder.path() / "points.csv"));
  ASSERT_EQ(rows.size(), 4u);
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0], "die," + rows[0]);
  for (std::size_t k = 1; k < 4; ++k) EXPECT_EQ(points[k], "die," + rows[k]);

  const ProcessResult optimised =
      RunBatchProcess(folder.path(), {"--window", "w.csv", "--optimise", "TaperGamma=-0.5:1.5", "--optimise",
                                      "Lend1=1:3", "--max-evaluations", "20", "--points-csv", "dies.csv"});
  ASSERT_EQ(optimised.status, 0) << optimised.err;
  const std::string diesCsv = ReadFile(folder.path() / "dies.csv");
  const std::vector<std::string> dies = SplitLines(diesCsv);
  ASSERT_EQ(dies.size(), 10u);
  // An optimisation's dies add the dimensions it varied, the start's texts
  // (the default die's) first; the window alone above has none.
  EXPECT_EQ(dies[0], "die," + rows[0] + ",die_TaperGamma,die_Lend1");
  for (std::size_t k = 1; k < 4; ++k) EXPECT_EQ(dies[k], "start," + rows[k] + ",0.1,2.5");
  // The viewer's reader takes the file as a window of three dies.
  const StudyTable table = ParseStudyTable(diesCsv);
  ASSERT_TRUE(table.complete()) << TableProblemText(table);
  EXPECT_EQ(table.kind, TableKind::Window);
  EXPECT_EQ(table.die.words, (std::vector<std::string>{"start", "point-optimum", "window-optimum"}));
  EXPECT_EQ(table.labels[4], "low, thin");
  EXPECT_EQ(table.weights.values[3], 2);
  ASSERT_EQ(table.dieParameters.size(), 2u);
  EXPECT_EQ(table.dieParameters[1].name, "Lend1");
  EXPECT_EQ(table.dieParameters[1].values[0], 2.5);
  double worst = 1;
  for (std::size_t row = 6; row < 9; ++row) {
    EXPECT_EQ(table.die.codes[row], 2);
    worst = std::min(worst, table.uniformity.values[row]);
  }
  char worstText[32];
  std::snprintf(worstText, sizeof worstText, "%.10f", worst);
  std::string summaryRow;
  for (const std::string& line : SplitLines(optimised.out)) {
    if (line.rfind("  worst U ", 0) == 0) summaryRow = line;
  }
  EXPECT_EQ(summaryRow.substr(summaryRow.size() - std::string(worstText).size()), worstText) << summaryRow;
}

TEST(WindowBatch, PointsCsvGoesWithAWindowOnly) {
  ScratchFolder folder;
  WriteFile(folder.path() / "w.csv", kWindow);
  // Each case is a command line and the message that refuses it. The last two do have a window and
  // are refused for what they combine with --points-csv.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--points-csv", "p.csv"}, "--points-csv needs --window"},
      {{"--sweep", "Qin=10:20:2", "--points-csv", "p.csv"}, "--points-csv needs --window"},
      {{"--window", "w.csv", "--tolerance", "H1=0.001", "--points-csv", "p.csv"},
       "--tolerance and --points-csv do not go together"},
      {{"--window", "w.csv", "--csv", "p.csv", "--points-csv", "p.csv"},
       "--csv 'p.csv' and --points-csv 'p.csv' name the same file"},
  };
  for (const auto& [args, message] : cases) {
    const ProcessResult r = RunBatchProcess(folder.path(), args);
    EXPECT_EQ(r.status, 1) << message;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    // No refused run may leave the file behind, not even when --csv names it too.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "p.csv")) << message;
  }
}

}  // namespace
}  // namespace tarnivel
