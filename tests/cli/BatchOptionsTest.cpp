// The command line of tarnivel-batch, parsed without running anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "cli/BatchHelp.h"
#include "cli/BatchOptions.h"
#include "cli/OutputPaths.h"
#include "solver/ModelState.h"

namespace tarnivel::batch {
namespace {

ParsedCommandLine Parse(std::vector<std::string> args) { return ParseCommandLine(args); }

TEST(BatchOptions, SingleCaseWithEverySpelling) {
  const ParsedCommandLine parsed =
      Parse({"die.txt", "-oout.txt", "--set", "Qin=40", "--set=Lend1=2.2", "--plot=Case.PNG"});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  const Options& o = parsed.options;
  EXPECT_EQ(o.dataFile, "die.txt");
  EXPECT_EQ(o.reportFile, "out.txt");
  ASSERT_EQ(o.sets.size(), 2u);
  EXPECT_EQ(o.sets[0], std::make_pair(FindParameter("Qin"), std::string("40")));
  EXPECT_EQ(o.sets[1], std::make_pair(FindParameter("Lend1"), std::string("2.2")));
  EXPECT_EQ(o.plotFile, "Case.PNG");
  EXPECT_EQ(o.plotFormat, PlotFormat::Png);
  EXPECT_FALSE(o.isSweep());
}

TEST(BatchOptions, ModeIsShootingUnlessPreciseIsAsked) {
  EXPECT_EQ(Parse({}).options.mode, SolveMode::Shooting);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--mode", "precise"},
                                               std::vector<std::string>{"--mode=precise", "--sweep", "Qin=1:2:2"}}) {
    const ParsedCommandLine parsed = Parse(args);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.options.mode, SolveMode::Precise);
  }
  EXPECT_EQ(Parse({"--mode", "shooting"}).options.mode, SolveMode::Shooting);
  EXPECT_EQ(Parse({"--mode", "Precise"}).error, "--mode: MODE must be shooting or precise, got 'Precise'");
  EXPECT_EQ(Parse({"--mode=", "x.txt"}).error, "--mode: MODE must be shooting or precise, got ''");
  EXPECT_EQ(Parse({"--mode", "precise", "--mode", "precise"}).error, "option --mode is given more than once");
  EXPECT_EQ(Parse({"--mode"}).error, "option --mode needs a value");
}

TEST(BatchOptions, SetTakesAnyTextAfterTheFirstEquals) {
  // The text is checked when the case runs, exactly like a field text.
  std::string error;
  EXPECT_EQ(ParseSet("Qin= 4 0", error), std::make_pair(FindParameter("Qin"), std::string(" 4 0")));
  EXPECT_EQ(ParseSet("W=a=b", error), std::make_pair(FindParameter("W"), std::string("a=b")));
  EXPECT_EQ(ParseSet("Rho=", error), std::make_pair(FindParameter("Rho"), std::string()));
}

TEST(BatchOptions, SweepsMakeAGridAndKeepTheirOrder) {
  const ParsedCommandLine parsed =
      Parse({"--sweep", "Qin=-10:10:21", "--sweep=TaperGamma=0.3:0:4", "-j", "2", "--csv", "s.csv", "--", "-odd.txt"});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  const Options& o = parsed.options;
  ASSERT_EQ(o.sweeps.size(), 2u);
  EXPECT_EQ(o.sweeps[0].parameter, FindParameter("Qin"));
  EXPECT_EQ(o.sweeps[0].from, -10.0);
  EXPECT_EQ(o.sweeps[0].to, 10.0);
  EXPECT_EQ(o.sweeps[0].count, 21);
  EXPECT_EQ(o.sweeps[1].parameter, FindParameter("TaperGamma"));
  EXPECT_EQ(o.sweeps[1].from, 0.3);  // a falling range is allowed
  EXPECT_EQ(o.sweeps[1].to, 0.0);
  EXPECT_EQ(o.threads, 2);
  EXPECT_EQ(o.csvFile, "s.csv");
  EXPECT_EQ(o.dataFile, "-odd.txt");  // after "--", a name that looks like an option
}

// A bound below the smallest double reads as zero, as a field text does.
TEST(BatchOptions, SweepBoundsBelowTheSmallestDoubleAreZero) {
  std::string error;
  const std::optional<SweepAxis> axis = ParseSweep("Qin=-1e-5000:1e-99999999999:3", error);
  ASSERT_TRUE(axis) << error;
  EXPECT_EQ(axis->from, 0.0);
  EXPECT_TRUE(std::signbit(axis->from));
  EXPECT_EQ(axis->to, 0.0);
  EXPECT_FALSE(ParseSweep("Qin=1e5000:1:3", error));
}

TEST(BatchOptions, GridOfExactlyAMillionCasesIsAllowed) {
  EXPECT_TRUE(Parse({"--sweep", "Qin=1:2:1000", "--sweep", "W=60:70:1000"}).ok());
  EXPECT_TRUE(Parse({"--sweep", "Qin=1:2:1000000"}).ok());
  EXPECT_FALSE(Parse({"--sweep", "Qin=1:2:1000001"}).ok());
  // Three large axes: the product must not wrap around to something small.
  EXPECT_FALSE(Parse({"--sweep", "Qin=1:2:1000000", "--sweep", "W=1:2:1000000", "--sweep", "H1=1:2:1000000"}).ok());
}

struct Refused {
  std::vector<std::string> args;
  std::string message;
};

TEST(BatchOptions, RefusesWithAMessageThatSaysWhy) {
  const std::vector<Refused> cases{
      {{"--set", "qin=3"}, "unknown parameter name 'qin' (did you mean Qin?)"},
      {{"--set", "Flow=3"}, "the names are Ain1, TaperGamma, Pein1"},
      {{"--set", "=3"}, "--set expects NAME=TEXT"},
      {{"--set", "Qin"}, "--set expects NAME=TEXT"},
      {{"--sweep", "Qin"}, "--sweep expects NAME=FROM:TO:COUNT"},
      {{"--sweep", "Qin=1:2:3:4"}, "--sweep expects NAME=FROM:TO:COUNT"},
      {{"--sweep", "Qin=1::3"}, "TO '' is not a number"},
      {{"--sweep", "Qin=1,5:2:3"}, "FROM '1,5' is not a number"},
      {{"--sweep", "Qin=1:2:-3"}, "COUNT must be a whole number of at least 1, got '-3'"},
      {{"--sweep", "Qin=1:2:"}, "COUNT must be a whole number of at least 1, got ''"},
      {{"--sweep", "Qin=1:2:1e3"}, "COUNT must be a whole number"},
      {{"--sweep", "Qin=1:2:99999999999999999999"}, "COUNT must be a whole number"},
      {{"--sweep", "Qin=-1e308:1e308:3"}, "too wide"},
      {{"--sweep", "W=1:2:3", "--sweep", "W=3:4:2"}, "W is given more than once"},
      {{"--set", "W=1", "--set", "W=2"}, "W is given more than once"},
      {{"-o", "a.txt", "--output", "b.txt"}, "option --output is given more than once"},
      {{"--sweep", "W=1:2:3", "-o", "r.txt"}, "-o belongs to a single case"},
      {{"-j", "2"}, "-j needs at least one --sweep"},
      {{"--sweep", "W=1:2:3", "-j", "two"}, "number of threads"},
      {{"--plot", "plot"}, "must end in .svg or .png"},
      {{"--set"}, "option --set needs a value"},
      {{"-x"}, "unknown option '-x'"},
      {{"--set-all=3"}, "unknown option '--set-all=3'"},
  };
  for (const Refused& c : cases) {
    const ParsedCommandLine parsed = Parse(c.args);
    EXPECT_FALSE(parsed.ok()) << c.args.front();
    EXPECT_NE(parsed.error.find(c.message), std::string::npos) << parsed.error;
  }
}

// The whole message, word for word: scripts and users match on these texts.
// With several mistakes, the first one on the line is the one reported.
TEST(BatchOptions, ReportsTheFirstMistakeInExactWords) {
  const std::vector<Refused> cases{
      {{"--sweep", "Qin=1:2:1000001"}, "--sweep Qin: COUNT 1000001 is more than the 1000000 cases a study may have"},
      {{"--sweep", "Qin=1::3"}, "--sweep Qin: TO '' is not a number (use a point as the decimal separator)"},
      {{"--sweep", "Qin=1:2:1000", "--sweep", "W=1:2:1001"}, "the study grid 1000 x 1001 has more than 1000000 cases"},
      {{"--set", "W=1", "--sweep", "W=1:2:3"}, "parameter W is given more than once by --set/--sweep"},
      {{"--csv=a", "--csv", "b"}, "option --csv is given more than once"},
      {{"--plot", "a.svg", "--plot=b.png"}, "option --plot is given more than once"},
      {{"--sweep", "W=1:2:3", "--output", "r.txt"},
       "-o belongs to a single case; a sweep writes one CSV row per case and no reports"},
      {{"--sweep", "W=1:2:3", "--plot", "p.svg"},
       "--plot belongs to a single case; a sweep writes one CSV row per case and no reports"},
      // Two --sweep options draw a map; more do not, nor a part of the grid.
      {{"--sweep", "W=1:2:3", "--sweep", "Qin=1:2:2", "--sweep", "H1=1:2:2", "--plot", "p.svg"},
       "--plot draws the map of a grid of two --sweep parameters; this one has 3"},
      {{"--sweep", "W=1:2:3", "--sweep", "Qin=1:2:2", "--shard", "1/2", "--plot", "p.svg"},
       "--plot draws the map of the whole grid; --shard runs a part of it"},
      {{"--cases", "c.csv", "--plot", "p.svg"},
       "--plot belongs to a single case; a study writes one CSV row per case and no reports"},
      {{"--csv", "x"}, "--csv needs at least one --sweep"},
      {{"--jobs", "2"}, "-j needs at least one --sweep; a single case runs on one thread"},
      {{"-j0", "--sweep", "W=1:2:3"}, "-j: the number of threads must be a whole number from 1 to 1024, got '0'"},
      // Decimal digits only: no hexadecimal, and 01025 is 1025, not octal.
      {{"--sweep", "W=1:2:3", "-j", "0x10"},
       "-j: the number of threads must be a whole number from 1 to 1024, got '0x10'"},
      {{"--sweep", "W=1:2:3", "-j", "01025"},
       "-j: the number of threads must be a whole number from 1 to 1024, got '01025'"},
      {{"--output"}, "option --output needs a value"},
      {{"a", "b"}, "only one DATAFILE can be given ('a' and 'b')"},
      {{"--", "a", "-b"}, "only one DATAFILE can be given ('a' and '-b')"},
      // Words that only look like numbers or flags are options all the same.
      {{"-5"}, "unknown option '-5'"},
      {{"---x"}, "unknown option '---x'"},
      {{"-hx"}, "unknown option '-hx'"},
      {{"--help=1"}, "unknown option '--help=1'"},
      // An empty value after '=' is a value, not a request for the next word.
      {{"--set=", "Qin=3"}, "--set expects NAME=TEXT, got ''"},
      {{"--plot=", "p.svg"}, "--plot: the file name must end in .svg or .png, got ''"},
      // Order: a mistake in a word wins over a clash of options found later.
      {{"--set", "W=1", "--set", "W=2", "-x"}, "unknown option '-x'"},
      {{"--csv", "c", "-x"}, "unknown option '-x'"},
      {{"--csv", "c", "a", "b"}, "only one DATAFILE can be given ('a' and 'b')"},
      {{"-o", "a", "-o", "b", "-x"}, "option -o is given more than once"},
      {{"-x", "-o", "a", "-o", "b"}, "unknown option '-x'"},
      {{"-x", "--set"}, "unknown option '-x'"},
      {{"--set", "W=1", "--sweep", "W=1:2:3", "--csv", "c", "--plot", "p.svg"},
       "parameter W is given more than once by --set/--sweep"},
      {{"--sweep", "Qin=1:2:1000000", "--sweep", "W=1:2:2", "-o", "r"},
       "-o belongs to a single case; a sweep writes one CSV row per case and no reports"},
  };
  for (const Refused& c : cases) EXPECT_EQ(Parse(c.args).error, c.message) << c.args.front();
}

TEST(BatchOptions, ShardsAndCaseListsMakeStudies) {
  const ParsedCommandLine cases = Parse({"--cases", "mc.csv", "--shard", "3/8", "-j", "2", "--csv", "out.csv"});
  ASSERT_TRUE(cases.ok()) << cases.error;
  EXPECT_TRUE(cases.options.isStudy());
  EXPECT_FALSE(cases.options.isSweep());
  EXPECT_EQ(cases.options.casesFile, "mc.csv");
  ASSERT_TRUE(cases.options.shard);
  EXPECT_EQ(cases.options.shard->index, 3);
  EXPECT_EQ(cases.options.shard->count, 8);

  // The case limit holds per shard: 2000 x 1000 cases in two shards is allowed, in one it is not.
  EXPECT_TRUE(Parse({"--sweep", "Qin=1:2:2000", "--sweep", "W=1:2:1000", "--shard", "2/2"}).ok());
  EXPECT_EQ(Parse({"--sweep", "Qin=1:2:2001", "--sweep", "W=1:2:1000", "--shard", "1/2"}).error,
            "the study grid 2001 x 1000 has more than 1000000 cases per shard (--shard K/2)");
  // Huge grids in many shards: the product must not wrap around.
  EXPECT_FALSE(Parse({"--sweep", "Qin=1:2:1000000", "--sweep", "W=1:2:1000000", "--sweep", "H1=1:2:1000000", "--shard",
                      "1/1000000"})
                   .ok());
}

TEST(BatchOptions, ShardAndCasesRefusalsInExactWords) {
  const std::string shardUsage = "--shard expects K/N, the K-th of N slices with 1 <= K <= N <= 1000000, got '";
  const std::vector<Refused> cases{
      {{"--sweep", "W=1:2:3", "--shard", "0/2"}, shardUsage + "0/2'"},
      {{"--sweep", "W=1:2:3", "--shard", "3/2"}, shardUsage + "3/2'"},
      {{"--sweep", "W=1:2:3", "--shard", "1/0"}, shardUsage + "1/0'"},
      {{"--sweep", "W=1:2:3", "--shard", "2"}, shardUsage + "2'"},
      {{"--sweep", "W=1:2:3", "--shard", "1/2/3"}, shardUsage + "1/2/3'"},
      {{"--sweep", "W=1:2:3", "--shard", "1/1000001"}, shardUsage + "1/1000001'"},
      {{"--sweep", "W=1:2:3", "--shard", "1/2", "--shard", "2/2"}, "option --shard is given more than once"},
      {{"--shard", "1/2"}, "--shard needs a study to divide: --sweep or --cases"},
      {{"--cases", "a.csv", "--sweep", "W=1:2:3"}, "--cases runs a list of cases and --sweep a grid: give one of them"},
      {{"--cases", "a.csv", "-o", "r.txt"},
       "-o belongs to a single case; a study writes one CSV row per case and no reports"},
      {{"--cases", "a.csv", "--cases", "b.csv"}, "option --cases is given more than once"},
      {{"--cases"}, "option --cases needs a value"},
  };
  for (const Refused& c : cases) EXPECT_EQ(Parse(c.args).error, c.message) << c.args.back();
}

// Which options go with which run, and which mistake is told when a line has
// several: a one-die run (--sensitivity, --tolerance) refuses what does not go
// with it before anything else; every other run first refuses the options of
// a tolerance study, then what clashes with the run, then the options that
// lack their partner (--optimise, --window).
TEST(BatchOptions, EachRunRefusesWhatDoesNotGoWithItFirstMistakeFirst) {
  const std::vector<Refused> cases{
      {{"--sensitivity", "--samples", "10", "--sweep", "W=1:2:2"}, "--sensitivity and --sweep do not go together"},
      {{"--window", "w.csv", "--samples", "10", "--sweep", "W=1:2:2"}, "--samples needs at least one --tolerance"},
      {{"--sensitivity", "--objective", "uniformity", "--points-csv", "p.csv"},
       "--sensitivity and --points-csv do not go together"},
      {{"--optimise", "W=1:2", "--objective", "worst-uniformity", "--points-csv", "p.csv"},
       "--points-csv needs --window"},
      {{"--objective", "uniformity", "--points-csv", "p.csv"}, "--objective needs at least one --optimise"},
      {{"--sweep", "W=1:2:2", "--sweep", "Qin=1:2:2", "--sweep", "H1=1:2:2", "--shard", "1/2", "--plot", "p.svg"},
       "--plot belongs to a single case; a sweep writes one CSV row per case and no reports"},
      {{"--window", "w.csv", "--optimise", "W=1:2", "--cases", "c.csv", "-o", "r.txt"},
       "--window and --cases do not go together"},
      {{"--window", "w.csv", "-o", "r.txt", "--shard", "1/2"}, "--window and --shard do not go together"},
      {{"--window", "w.csv", "-o", "r.txt"},
       "-o belongs to a single case or an optimisation; a window evaluation prints its table (--csv for its rows)"},
      {{"--window", "w.csv", "--sensitivity"}, "--sensitivity and --window do not go together"},
      {{"--sensitivity", "-j", "2", "--mode", "shooting"}, "-j goes with a study; --sensitivity solves one die"},
      {{"--sensitivity", "--mode", "shooting", "--plot", "p.svg"}, "--sensitivity and --plot do not go together"},
      {{"--sensitivity", "--material", "m.toml", "-j", "2"}, "-j goes with a study; --sensitivity solves one die"},
      {{"--tolerance", "H1=1", "--material", "m.toml", "--shard", "1/2"}, "--tolerance and --shard do not go together"},
      {{"--tolerance", "H1=1", "--material", "m.toml", "--samples", "0"},
       "--samples: N must be a whole number from 1 to 1000000, got '0'"},
      {{"--tolerance", "H1=1", "--window", "w.csv", "-o", "r.txt"}, "--tolerance and -o do not go together"},
      {{"--optimise", "W=1:2", "--cases", "c.csv", "--sweep", "W=1:2:2"}, "--optimise and --sweep do not go together"},
      {{"--optimise", "W=1:2", "--shard", "1/2", "-j", "2", "--csv", "c.csv"},
       "--optimise and --shard do not go together"},
      {{"--shard", "1/2", "-j", "2", "--csv", "c.csv"}, "--csv needs at least one --sweep"},
      {{"--shard", "1/2", "-j", "2"}, "--shard needs a study to divide: --sweep or --cases"},
      {{"--plot", "p.svg", "--csv", "c.csv", "--max-pressure", "1"}, "--csv needs at least one --sweep"},
      {{"--write-data", "d.txt", "--points-csv", "p.csv"}, "--write-data needs at least one --optimise"},
      {{"--window", "w.csv", "--write-data", "d.txt"}, "--write-data needs at least one --optimise"},
      {{"--window", "w.csv", "--objective", "worst-uniformity"}, "--objective needs at least one --optimise"},
      {{"--cases", "c.csv", "--objective", "uniformity", "--plot", "p.svg"},
       "--plot belongs to a single case; a study writes one CSV row per case and no reports"},
      {{"--cases", "c.csv", "--shard", "1/2", "-o", "r.txt"},
       "-o belongs to a single case; a study writes one CSV row per case and no reports"},
      {{"--sweep", "W=1:2:2", "--sweep", "Qin=1:2:2", "--cases", "c.csv", "--plot", "p.svg"},
       "--cases runs a list of cases and --sweep a grid: give one of them"},
      {{"--sweep", "W=1:2:2", "--window", "w.csv", "--optimise", "W=1:2"}, "--window and --sweep do not go together"},
      {{"--sensitivity", "--tolerance", "H1=1", "--sweep", "W=1:2:2"},
       "--sensitivity and --tolerance: give one of them"},
      {{"--set", "Eta0=1", "--material", "m.toml", "--sensitivity", "--sweep", "W=1:2:2"},
       "--set Eta0: with --material, parameters 16-19 (Eta0, Gamma0, PowerN, GammaCr) come from the material file"},
      {{"--sweep", "temperature=1:2:2", "--sensitivity", "--sweep", "W=1:2:2"},
       "--sweep temperature needs --material FILE.toml"},
      {{"--temperature", "200", "--window", "w.csv", "--sweep", "W=1:2:2"}, "--window and --sweep do not go together"},
      {{"--material-uncertainty", "--material", "m.toml", "--window", "w.csv", "--samples", "5"},
       "--material-uncertainty and --window do not go together"},
      {{"--material-uncertainty", "--distribution", "normal", "-o", "r.txt"},
       "--material-uncertainty and -o do not go together"},
      {{"--material-uncertainty", "--distribution", "normal"}, "--distribution needs at least one --tolerance"},
      {{"--material-uncertainty", "--tolerance", "H1=1"}, "--material-uncertainty and --tolerance: give one of them"},
      {{"--sensitivity", "--material-uncertainty"}, "--material-uncertainty and --sensitivity: give one of them"},
      {{"--material-uncertainty", "--optimise", "W=1:2"}, "--material-uncertainty and --optimise do not go together"},
  };
  for (const Refused& c : cases) EXPECT_EQ(Parse(c.args).error, c.message) << c.args.front() << " " << c.args[1];
}

struct RunOfLine {
  std::vector<std::string> args;
  Run run;
  SolveMode mode;
};

// Every option a run goes with is taken together; the mode is the run's own
// unless --mode says otherwise.
TEST(BatchOptions, EachRunTakesItsOptionsAndItsOwnDefaultMode) {
  const std::vector<RunOfLine> cases{
      {{"-o", "r.txt", "--plot", "p.svg", "--set", "Qin=3"}, Run::SingleCase, SolveMode::Shooting},
      {{"--sweep", "W=1:2:2", "--sweep", "Qin=1:2:2", "--plot", "m.svg", "--csv", "s.csv", "-j", "2"},
       Run::Sweep,
       SolveMode::Shooting},
      {{"--cases", "c.csv", "--shard", "2/3", "--csv", "s.csv", "-j", "2"}, Run::CaseList, SolveMode::Shooting},
      {{"--optimise", "W=1:2", "-o", "r.txt", "--plot", "p.svg", "--csv", "t.csv", "-j", "2", "--objective",
        "max-deviation", "--max-pressure", "1", "--max-evaluations", "50", "--write-data", "d.txt"},
       Run::Optimisation,
       SolveMode::Precise},
      {{"--optimise", "W=1:2", "--mode", "shooting"}, Run::Optimisation, SolveMode::Shooting},
      {{"--window", "w.csv", "--plot", "p.svg", "--csv", "c.csv", "--points-csv", "p.csv", "-j", "2"},
       Run::Window,
       SolveMode::Precise},
      {{"--window", "w.csv", "--optimise", "W=1:2", "-o", "r.txt", "--objective", "mean-uniformity", "--points-csv",
        "p.csv"},
       Run::WindowOptimisation,
       SolveMode::Precise},
      {{"--sensitivity", "--csv", "s.csv", "--material", "m.toml", "--mode", "precise"},
       Run::Sensitivity,
       SolveMode::Precise},
      {{"--tolerance", "H1=0.1", "--window", "w.csv", "--samples", "9", "--seed", "2", "--distribution", "normal",
        "--min-uniformity", "0.9", "--csv", "t.csv", "-j", "2"},
       Run::Tolerance,
       SolveMode::Precise},
      {{"--tolerance", "H1=0.1", "--mode", "shooting"}, Run::Tolerance, SolveMode::Shooting},
      {{"--material-uncertainty", "--material", "m.toml", "--samples", "9", "--seed", "2", "--csv", "u.csv", "-j", "2"},
       Run::MaterialUncertainty,
       SolveMode::Precise},
      {{"--material-uncertainty", "--samples", "9", "--mode", "shooting"},
       Run::MaterialUncertainty,
       SolveMode::Shooting},
      // With a material a case and a study are precise unless told.
      {{"--material", "m.toml"}, Run::SingleCase, SolveMode::Precise},
      {{"--material", "m.toml", "--sweep", "temperature=190:230:3"}, Run::Sweep, SolveMode::Precise},
      {{"--material", "m.toml", "--mode", "shooting"}, Run::SingleCase, SolveMode::Shooting},
  };
  for (const RunOfLine& c : cases) {
    const ParsedCommandLine parsed = Parse(c.args);
    ASSERT_TRUE(parsed.ok()) << c.args.front() << ": " << parsed.error;
    EXPECT_EQ(parsed.options.run, c.run) << c.args.front();
    EXPECT_EQ(parsed.options.mode, c.mode) << c.args.front();
  }
  // An optimisation over a window judges the worst point unless told otherwise.
  EXPECT_EQ(Parse({"--window", "w.csv", "--optimise", "W=1:2"}).options.objective,
            optimise::Objective::WorstUniformity);
  EXPECT_EQ(Parse({"--optimise", "W=1:2"}).options.objective, optimise::Objective::Uniformity);
}

// Every option alone and every pair of options, after a DATAFILE, with the
// message the line is refused with (none when it is taken): each line of the
// reference file is the arguments, a tab between two, then two tabs and the
// message.  Scripts match on these words and on which mistake is told first.
TEST(BatchOptions, EachOptionAndEachPairGetTheReferenceMessage) {
  std::ifstream file(TARNIVEL_CLI_TEST_DATA_DIR "/batch-refusals.txt", std::ios::binary);
  ASSERT_TRUE(file) << "missing reference file";
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    const std::size_t split = line.find("\t\t");
    ASSERT_NE(split, std::string::npos) << line;
    std::vector<std::string> args{"missing-data.txt"};
    for (std::size_t at = 0; at < split;) {
      const std::size_t end = std::min(line.find('\t', at), split);
      args.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    const ParsedCommandLine parsed = Parse(args);
    // Two outputs naming one file are the last refusal, as the program makes it.
    const bool stops = parsed.options.help || parsed.options.version;
    const std::string error = parsed.ok() && !stops ? SameFileError(parsed.options) : parsed.error;
    EXPECT_EQ(error, line.substr(split + 2)) << line;
  }
}

TEST(BatchOptions, EmptyValuesAfterEqualsAreKept) {
  const ParsedCommandLine parsed = Parse({"--output=", "--set=Rho=", "next.txt"});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  EXPECT_EQ(parsed.options.reportFile, "");
  EXPECT_EQ(parsed.options.sets.at(0), std::make_pair(FindParameter("Rho"), std::string()));
  EXPECT_EQ(parsed.options.dataFile, "next.txt");
}

TEST(BatchOptions, VersionStopsTheReadingLikeHelp) {
  const ParsedCommandLine version = Parse({"die.txt", "--version", "--nonsense"});
  EXPECT_TRUE(version.ok()) << version.error;
  EXPECT_TRUE(version.options.version);
  EXPECT_FALSE(version.options.help);
  EXPECT_EQ(Parse({"--nonsense", "--version"}).error, "unknown option '--nonsense'");
  EXPECT_EQ(Parse({"--", "--version"}).options.dataFile, "--version");
  EXPECT_EQ(VersionText(), std::string("tarnivel-batch ") + TARNIVEL_VERSION + "\n");
}

TEST(BatchOptions, HelpWinsOverTheRest) {
  const ParsedCommandLine parsed = Parse({"--set", "Qin=3", "-h", "--nonsense"});
  EXPECT_TRUE(parsed.ok());
  EXPECT_TRUE(parsed.options.help);
}

TEST(BatchOptions, HelpShowsUnitsDefaultsAndTheLockedParameters) {
  const std::string help = HelpText(2);
  EXPECT_NE(help.find("\n  Qin         cm3/s   33.0     flow rate entering cavity 1\n"), std::string::npos);
  EXPECT_NE(help.find("\n  Eta0        Pa.s    10.0     reference viscosity *\n"), std::string::npos);
  EXPECT_NE(help.find("one per core, 2 here"), std::string::npos);
  int locked = 0;
  for (const ParameterInfo& p : kParameters) {
    const std::size_t at = help.find("\n  " + std::string(p.name) + " ");
    ASSERT_NE(at, std::string::npos) << p.name;
    const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(" " + std::string(p.defaultText) + " "), std::string::npos) << line;
    EXPECT_EQ(line.back() == '*', !p.enabled) << line;
    locked += line.back() == '*';
  }
  EXPECT_EQ(locked, 6);
}

// The text a user reads is fixed; any change to it shows up here as a diff
// against the reference file.
TEST(BatchOptions, HelpTextIsTheReferenceText) {
  std::ifstream file(TARNIVEL_CLI_TEST_DATA_DIR "/batch-help.txt", std::ios::binary);
  ASSERT_TRUE(file) << "missing reference file";
  std::ostringstream reference;
  reference << file.rdbuf();
  EXPECT_EQ(HelpText(2), reference.str());
}

}  // namespace
}  // namespace tarnivel::batch
