#include "cli/BatchHelp.h"

#include <string_view>
#include <utility>

#include "optimise/CrownOptimiser.h"
#include "optimise/Optimiser.h"
#include "report/Report.h"
#include "solver/MeltLaw.h"
#include "solver/ModelState.h"
#include "solver/PreciseDiagnostics.h"
#include "study/CsvText.h"
#include "study/StudyPlan.h"

namespace tarnivel::batch {

namespace {

// The help text's numbers, taken from the constants they describe, so the
// text cannot drift from the program: each @NAME@ becomes its number.
std::string WithNumbers(std::string text) {
  const std::pair<std::string_view, std::string> numbers[] = {
      {"@PARAMETERS@", std::to_string(kParameterCount)},
      {"@INPUT_LINES@", std::to_string(kInputSectionLines)},
      {"@REPORT_LINES@", std::to_string(kReportLines)},
      {"@INTERVALS@", std::to_string(kIntervals)},
      {"@STATIONS@", std::to_string(kStations)},
      {"@MAX_CASES@", std::to_string(kMaxCases)},
      {"@MAX_EVALUATIONS@", std::to_string(optimise::kDefaultMaxEvaluations)},
      {"@MIN_EVALUATIONS@", std::to_string(optimise::kMinEvaluations)},
      {"@MAX_CROWNS@", std::to_string(optimise::kDefaultCrownEvaluations)},
      {"@STABILITY_LIMIT@", FormatNumber(kRungeKuttaStabilityLimit)},
  };
  for (const auto& [token, number] : numbers) {
    for (std::size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, token.size(), number);
  }
  return text;
}

}  // namespace

// NOLINTNEXTLINE(readability-function-size): the help text, a table of data
std::string HelpText(unsigned cores) {
  std::string h;
  h += R"(Usage: tarnivel-batch [DATAFILE] [options]

Runs the Tarnivel slot-die calculation without its window: either one case,
which writes the same report as the window's OK button, a parameter study
(--sweep or --cases), which writes one CSV row per case, an optimisation
(--optimise), which finds the parameter values that give the most even exit
flow, or the die over an operating window (--window), alone or optimised.

The @PARAMETERS@ parameters come from DATAFILE, a data file as the window's Read Data
File button reads it (@PARAMETERS@ lines "text = value"; lines 3 to @INPUT_LINES@ of a report will
do), or from the window's default texts when no DATAFILE is given.  Unlike the
window, the batch uses all @PARAMETERS@ lines: the six parameters that the window locks
(marked * below) are read from the file too.

One case:
  -o, --output REPORT    write the report to REPORT (default: Result.txt in the
                         current folder); @REPORT_LINES@ lines when the case converges,
                         the @INPUT_LINES@ input lines only when it does not
  --plot FILE            also draw the converged case to FILE (.svg or .png):
                         Q_DIFF1 and Q_DIFF2 in % at the middle of each of the
                         @INTERVALS@ intervals, and the cavity pressures P1 and P2 in
                         MPa at the @STATIONS@ stations, across the die width in cm;
                         with --die-body below them each slot's machined gap
                         and gap under load in um

Any run:
  --set NAME=TEXT        use TEXT for parameter NAME (repeatable); TEXT is read
                         exactly like a field of the window
  --mode MODE            how the die is solved (default: shooting, but
                         precise for --optimise and with a material):
                         shooting  the window's iteration on the entrance
                                   pressures (fast; gives up on some dies)
                         precise   Newton's method on all @STATIONS@ stations at
                                   once, checked to rounding; answers where
                                   shooting gives up and reports two
                                   diagnostics (error growth across the die,
                                   step size x stiffness)
  --material FILE.toml   the melt of a material file (tarnivel-fit writes
                         them): a power-law-plateau, power-law, cross or
                         carreau-yasuda law with an optional temperature
                         shift, or a data sheet's cross-wlf law (formulas
                         below), in place of parameters 16-19 (Eta0, Gamma0,
                         PowerN, GammaCr), which --set, --sweep, --cases and
                         --optimise may then not name.  The report adds the
                         law, its parameters and the melt temperature; its
                         input lines 16-19 say the material replaces them,
                         and after line @INPUT_LINES@ it names the material file
                         (from the report's folder, with the file's digest)
                         and the melt temperature, as --write-data does after
                         its @PARAMETERS@ lines: DATAFILE reads them back (a warning
                         when the material file changed since).  A material's
                         density_g_per_cm3 replaces Rho, which may then not
                         be named either.  Every run warns ("Warning:" lines;
                         studies, windows and tolerances a summary and a
                         warnings column) where a cavity or slot runs outside
                         the shear rates of the material's [fit] table (how
                         far, in decades, and the share of the die's pressure
                         drop there), where the melt temperature lies outside
                         its temperatures, and at values that look like a slip
                         of unit: an activation energy below 5 or above 400
                         kJ/mol, a temperature below -50 C or above 450 C, a
                         reference_C above 450 C, a WLF C1 above 30, a
                         cross-wlf A1 below 10 or above 100 or constants
                         giving an activation energy outside 5 to 400 kJ/mol.
                         A cross-wlf law with D3_K_per_Pa above 0 takes each
                         slot interval's viscosity at the mean of the
                         pressures at the slot's two ends, each cavity
                         station's at its pressure
  --die-body FILE.toml   the die's body: machined gap profiles of both slots
                         and their opening under pressure (local or matrix
                         compliances; see the README).  The report's H1 and
                         H2 columns are then the gaps under load, and it ends
                         with the body's largest openings and the uniformity
                         of the same die rigid; the CSV of every run of
                         dies adds die_body, max_opening_slot1_um and
                         max_opening_slot2_um.  Every run, both modes;
                         --sensitivity adds the body's numbers
  --thermal FILE.toml    the die wall's heater zones and the melt's inlet
                         temperature and heat (see the README), with a
                         --material that has a temperature shift (or a
                         cross-wlf law): the melt heats by dissipation and
                         exchanges heat with the wall, each cavity cell and
                         slot at its own viscosity.  The inlet temperature
                         replaces --temperature.  The report ends with the
                         exit temperatures and the uniformity at the inlet
                         temperature throughout; a study's CSV adds
                         exit_mean_C, exit_min_C and exit_max_C.  Its numbers
                         are parameters of --set, --sweep, --optimise,
                         --tolerance and --cases columns:
                         inlet_temperature_C, slot_nusselt, cavity_nusselt,
                         wall_C_1 .. wall_C_N.  One case, --sweep, --cases,
                         --optimise, --window and --tolerance, both modes,
                         and --sensitivity
  --temperatures-csv FILE
                         with --thermal, one case: the temperatures of every
                         interval (cavities, slots' means and outlets, exit)
  --temperature CELSIUS  the melt temperature in deg C (default: the law's
                         reference temperature; a law without a shift
                         ignores it; a cross-wlf law, which has none, needs
                         it)

Parameter study:
  --sweep NAME=FROM:TO:COUNT
                         run COUNT evenly spaced values of NAME from FROM to TO
                         (COUNT 1: FROM alone).  Several --sweep options make a
                         grid; the first one varies slowest.  At most @MAX_CASES@
                         cases.  Values between the ends are rounded to 15
                         significant digits, so 0:0.3:7 gives 0, 0.05, 0.1, ...
                         NAME temperature sweeps the melt temperature (deg C)
                         of --material
  --cases FILE.csv       run a list of cases instead of a grid: the first line
                         of FILE.csv names parameters, one column each; every
                         further line is one case's texts.  Parameters not
                         named come from DATAFILE, --set or the defaults.
                         Columns temperature (deg C) and material (a material
                         file per case, relative to FILE.csv's folder) give
                         each case its melt; a case with a material and no
                         temperature is at --temperature or at its
                         material's reference temperature.  With a material
                         column, --set may not name parameters 16-19.
                         Column die_body gives each case a die-body file
                         (relative to FILE.csv's folder; empty: a rigid
                         die), each file read once; not with --die-body
  --shard K/N            run only the K-th of N interleaved slices of the
                         study (--sweep or --cases): cases K, K+N, K+2N, ...
                         with their numbers in the whole study, so the CSVs
                         of shards 1 to N hold every case once.  The limit of
                         @MAX_CASES@ cases holds for each shard
  --csv FILE             write the CSV to FILE instead of standard output;
                         while the study runs its rows so far are in
                         FILE.partial, renamed to FILE at the end
  --plot FILE            with two --sweep options: also draw the map of
                         log10(1 - U) over the grid to FILE (.svg or .png),
                         the failed cases hatched by outcome, the best cell
                         marked
  -j, --jobs N           run N cases at a time (default: one per core, )";
  h += std::to_string(cores);
  h += R"( here)
  -h, --help             show this text
  --version              show the program's version number

  Every case runs on its own; a case that fails becomes a row saying why and
  the study goes on.  Rows come in case order whatever N is.  Ctrl-C stops
  the study: the rows finished so far are written, in order, and the exit
  status is 130; SIGTERM and SIGHUP do the same, with status 143 and 129.
  A progress bar is shown when standard error is a terminal.  A study writes
  no reports.

Optimisation:
  --optimise NAME=FROM:TO
                         vary NAME within FROM .. TO (FROM below TO), starting
                         from its value in DATAFILE, the defaults or --set;
                         repeatable, one NAME once; the others stay as
                         given.  Not with --sweep, --cases or --shard
  --objective uniformity|max-deviation
                         maximise the uniformity U of the exit flow (default),
                         or minimise the largest |Q_DIFF2| in %
  --max-pressure MPA     the entrance pressure must not exceed MPA
  --max-evaluations N    solve at most N dies (default @MAX_EVALUATIONS@, at least @MIN_EVALUATIONS@)
  --objective worst-uniformity|mean-uniformity
                         with --window: maximise the smallest U of the points
                         (default) or their weighted mean U
  --write-data FILE      write the optimum as a @PARAMETERS@-line data file, readable by
                         tarnivel-batch DATAFILE and the window's Read Data File
  -o, --output REPORT    write the optimum's report (none without -o)
  --plot FILE            draw the optimum (.svg or .png), overlaid on the
                         start when the start solves
  --csv FILE             write every die tried as a row: the columns of a
                         study in the same mode, then stage (start, global,
                         local, rounding, report-digits), objective (1 - U,
                         or max |Q_DIFF2| in %) and feasible (yes/no)
  -j, --jobs N           run up to N local searches at a time; the result does
                         not depend on N

  Every die is solved in precise mode unless --mode shooting is given.  A
  global search over the whole box (DIRECT-L) is followed by local searches
  from its best points (BOBYQA; COBYLA under --max-pressure; Subplex for
  max-deviation).  Dies that do not solve or exceed the pressure limit are
  infeasible and never the optimum.  The optimum's values are printed with
  the digits the search resolved and solved again at exactly those texts:
  --set NAME=TEXT with them, in the same mode, gives the printed figures.
  The summary says when the optimum lies on a bound, and what rounding its
  values to the report's input digits would cost.  Ctrl-C ends the search with the best feasible
  point so far (status 130).

Operating window:
  --window FILE.csv      solve the die at every point of an operating window:
                         the first line of FILE.csv names the columns, every
                         further line is one point.  Columns: parameter names
                         (as --set names them; every cell a number), weight
                         (a number above 0, default 1) and label (any text,
                         default the point's number), and the point's melt:
                         material (a material file, relative to FILE.csv's
                         folder) and temperature (deg C), as a --cases file
                         gives them.  Parameters not named come from
                         DATAFILE, --set or the defaults, the melt from
                         --material and --temperature.  With a material
                         file (--material or a material column), parameters
                         16-19 may not be columns nor named by --set or
                         --optimise, and --csv and --points-csv add the
                         columns material and temperature_C after the
                         parameters'.
                         Precise mode unless --mode shooting is given.  Not
                         with --sweep, --cases or --shard
  --window alone         prints one row per point (label, weight, U, 1 - U,
                         max |Q_DIFF2|, entrance pressure), the worst point,
                         the weighted mean U and the spread of U (largest -
                         smallest); --csv writes one row per point with the
                         columns of a study and label and weight after case;
                         --plot draws U and the entrance pressure across the
                         points; -j solves N points at a time
  --window with --optimise
                         optimises the die over the window (--objective
                         worst-uniformity or mean-uniformity); --max-pressure
                         holds at every point, and a die that fails at any
                         point is infeasible.  The summary shows the start,
                         the optimum at the first point alone (found in the
                         same run, 600 evaluations) and the window optimum
                         side by side, each with its worst and mean U over
                         the window.  --max-evaluations counts dies, each
                         solved at every point (default 150); -o writes the
                         optimum's report at the first point, --write-data
                         the optimum's data file, --plot the three dies'
                         U and entrance pressure across the points, --csv
                         every die tried (the worst point's figures, then
                         worst_point, mean_uniformity and
                         max_entrance_pressure_MPa); -j solves N points of
                         a die at a time.  The worst U is a minimum with a
                         kink where the worst point changes, so the local
                         search (COBYLA) works on its epigraph form: maximise
                         t with U >= t at every point.  Results do not
                         depend on -j
  --points-csv FILE      with --window: also write each die's figures at
                         every point, one row per die and point: die, then
                         the columns --window --csv writes.  The die is
                         "die" for the window alone; start, point-optimum
                         (the optimum at the first point) and window-optimum
                         with --optimise, each row then ending with the
                         die's dimensions it varied (die_NAME, one column a
                         parameter).  tarnivel-view draws the file

Crown of a slot (with --die-body):
  --optimise-crown SLOT:K
                         find the machined gap profile of slot1 or slot2
                         that makes the die most even under load: K control
                         points (2 to 25) evenly spaced across the width,
                         linear between them, each within --crown-range of
                         the slot's nominal gap (H1 or H2), the mean of the
                         machined gap over stations 1-100 held at the
                         nominal gap.  Gradient-based (SLSQP) on the
                         sensitivities' exact gradients, in precise mode;
                         the summary says how many dies it solved and sets
                         the rigid die, the die under load without a crown
                         and with it side by side (U, the largest openings)
  --crown-range MICRONS  each control point within +-MICRONS (default 50)
  --crown-free-mean      lift the mean's constraint; needs --max-pressure
  --max-pressure MPA     the entrance pressure must not exceed MPA (at every
                         point of a window)
  --window FILE.csv      the crown best over the window: --objective
                         worst-uniformity (default; on its epigraph form) or
                         mean-uniformity
  --max-evaluations N    try at most N crowns (default @MAX_CROWNS@)
  --write-die-body FILE.toml
                         write the die-body file with the crown found and
                         the body's compliances
  --csv FILE             write every crown tried as a row: case, the K
                         control points' gaps (slot2_gap[1], ... in cm),
                         then the columns of the optimiser's trace

Sensitivities:
  --sensitivity          solve the die in precise mode and print, for every
                         parameter, dU/dparameter and d(entrance
                         pressure)/dparameter, raw and as elasticities
                         (parameter / U * dU/dparameter), sorted by the size
                         of their effect on U.  Exact to rounding: the
                         implicit function theorem on the converged Newton
                         system.  With --material, the material's
                         parameters (by their file keys) and temperature
                         take the place of parameters 16-19.  With
                         --die-body, the body's numbers follow: the local
                         model's compliances (slot2_per_P1_um_per_MPa, each
                         point of a profile as [1], [2], ...) and each point
                         of a machined gap (slot2_gap[1], ...).  With
                         --thermal, the derivatives of the self-consistent
                         thermal solution, inlet_temperature_C in place of
                         temperature, then slot_nusselt, cavity_nusselt and
                         wall_C_1 .. wall_C_N.  Not with --mode shooting
  --csv FILE             write the table: parameter, value, dU_dparameter,
                         dP1_dparameter_Pa, elasticity_U, elasticity_P1

Lip settings:
  --set-lip              find the bolt moves of the die's adjustable lip that
                         make its exit flow most even (max U, or --objective
                         max-deviation), each within its travel: Gauss-Newton
                         steps on the bounded least-squares problem with the
                         exact derivatives of every interval's exit flow by
                         bolt, the die solved again after each step, in
                         precise mode.  Prints the bolt table and the
                         predicted U and max |Q_DIFF2| before and after.
                         With --die-body the bolts move the body's machined
                         profile.  Not with --sweep, --cases, --optimise,
                         --window or --mode shooting
  --lip FILE.toml        the lip: the slot it sets, the bolts' positions and
                         travel, and the lip's response to a bolt's move
                         (beam or a bump test's table; see the README)
  --smoothing MU         add MU times the sum of squared differences of
                         neighbouring moves (um^2) to the sum of squared
                         Q_DIFF2 (%^2): a lip is not bent into ripples
  --measured FILE.csv    a gauge's scan across the width (x_cm,
                         thickness_um, at least 3 points): the settings
                         flatten the scan plus the predicted change from the
                         die as measured; prints the scan's spread before
                         and the predicted spread after
  --measured-range FROM:TO
                         the scan's own positions FROM and TO are the die's
                         0 and W (default: x_cm is in the die's cm)
  --csv FILE             write the bolt table: bolt, x_cm, move_um, at_limit
  --profile-csv FILE     write the exit profile before and after: interval,
                         x_cm, Q_DIFF2_before_pct, Q_DIFF2_after_pct (with
                         --measured, the scan's and the predicted); the
                         viewer draws it on the page of the bolt table
                         FILE.csv when it is named FILE.profile.csv
  --interaction-csv FILE write d(Q_DIFF2 of interval i, %)/d(move of bolt
                         j, um) at the die as set: interval, x_cm, bolt_1 ...
  --write-die-body FILE.toml
                         write the die-body file of the new profile (the
                         machined gap plus the moves)
  -o REPORT, --plot FILE the report of the die with the settings; the exit
                         flow before and after above the bolt moves as bars

Tolerance study:
  --tolerance NAME=DELTA vary NAME within +-DELTA of its value (repeatable,
                         one NAME once): a Monte Carlo of the die on all
                         cores, in precise mode unless --mode shooting is
                         given.  Not with --sweep, --cases, --optimise, -o
                         or --plot.  NAME=P% varies it within +-P % of its
                         value.  With --material, NAME may also be
                         temperature (deg C) or a key of the material's law
                         (eta0=5%, activation_energy_J_per_mol=2000); with
                         --thermal, a thermal number (wall_C_3=1, a zone's
                         controller that holds +-1 K; inlet_temperature_C=2)
                         instead of temperature
  --samples N            dies to solve (default 1000, at most 1000000)
  --seed S               seed of the draws (default 1): the same seed gives
                         the same dies and figures whatever -j is
  --distribution uniform|normal
                         uniformly within +-DELTA (default), or normally with
                         DELTA as 3 standard deviations
  --min-uniformity U     also give the share of dies whose uniformity is
                         below U (a die that does not solve counts as below)
  --csv FILE             write every die as a row, with the columns of a
                         study in the same mode (NAME: the die's texts)
  -j, --jobs N           solve N dies at a time (default: one per core)
  --window FILE.csv      study the window's worst point: the window is
                         solved first, and its point of the lowest U is
                         the nominal die

  The summary gives the minimum and the 1st, 5th and 50th percentiles of U,
  the 99th percentile and the maximum of the entrance pressure, each beside
  its linear estimate: the same draws through the nominal die's
  sensitivities, so a difference shows where the die is not linear.

The resin's uncertainty:
  --material-uncertainty with a fitted material (its [fit] table's covariance,
                         which tarnivel-fit writes): U and the entrance
                         pressure +- one standard deviation from the resin
                         alone, the covariance through the die's
                         sensitivities to the fitted parameters (precise
                         mode).  Not with --sweep, --cases, --optimise,
                         --window, -o or --plot
  --samples N            also a Monte Carlo of N laws drawn from the fit's
                         distribution (normal in the fitted transforms: the
                         logarithm of a log-fitted parameter), solved in
                         precise mode unless --mode shooting is given
  --seed S               seed of the draws (default 1), as for --tolerance
  --csv FILE             write every drawn law's die as a row (the drawn
                         parameters in their keys' columns)

CSV columns (one header line, then one row per case; numbers are printed
exactly, with as many digits as a double needs):
  case                   1, 2, ... in the order of the grid
  NAME ...               one column per --sweep or --cases column: the text
                         the case used
  outcome                converged, not-converged, code-001, code-002,
                         not-a-number, fp-fault, (precise) no-solution,
                         (a die body) gap-closed or (a thermal model)
                         exit-inflow
  sweeps                 marching sweeps the solver made (empty if unknown;
                         precise: those of the shooting iteration it starts
                         with)
  entrance_pressure_MPa  P1 at the inlet end, in MPa    } empty unless the
  uniformity             uniformity of the exit flow    } case converged
  Q_DIFF2_min_pct        smallest and largest deviation }
  Q_DIFF2_max_pct        of the exit flow from uniform  }
  message                the program's message for a failed case
  With a material file (--material, or a material column in --cases), two
  more columns after the parameters' (and no temperature among them):
  material               the case's material file
  temperature_C          its melt temperature in deg C
  and one more after message:
  warnings               where the die runs outside the data the law was
                         fitted to and which values look like a slip of
                         unit, "; " between them; empty when none
  With --die-body, three more columns after Q_DIFF2_max_pct:
  die_body               the die-body file
  max_opening_slot1_um   each slot's largest opening under load over
  max_opening_slot2_um   stations 1-100, in um (empty unless converged)
  With --thermal, three more columns after those (empty unless converged):
  exit_mean_C            the exit temperature's mean weighted by the exit
                         flow, in deg C
  exit_min_C             its lowest and highest over the intervals
  exit_max_C
  With --mode precise, four more columns before message (empty unless the
  case converged):
  precise_start          where Newton's method converged from: shooting,
                         assumed (profile) or path (from the default die)
  newton_steps           Newton steps taken
  error_growth           growth of entrance-pressure errors across the die
  step_x_stiffness       largest step size x stiffness (above @STABILITY_LIMIT@ the
                         @INTERVALS@ intervals are unreliable near the far end)

Parameters (NAME, unit, default text, meaning; * = locked in the window):
)";
  for (int k = 0; k < kParameterCount; ++k) {
    std::string line = "  " + std::string(kParameters[k].name);
    line.resize(14, ' ');
    line += kParameters[k].unit;
    line.resize(22, ' ');
    line += kParameters[k].defaultText;
    line.resize(31, ' ');
    line += kParameters[k].meaning;
    if (!kParameters[k].enabled) line += " *";
    h += line + "\n";
  }
  h += "\n";
  h += kMeltLawFormulas;
  h += R"(
Numbers: the decimal separator is always a point ('.'), whatever the locale;
an exponent is allowed (1.5e-2).  Blanks around a number are ignored.

Exit status:
  0    done: the case converged and its report (and plot) are written, or
       every case of the study has its row
  1    bad command line (unknown option or parameter name, malformed range,
       COUNT below 1, a grid over @MAX_CASES@ cases, options that do not go
       together, two options naming the same file), or a --window file
       that is empty, names an unknown column, holds a cell that is not a
       number or a weight that is not above 0; nothing is computed
  2    the data file cannot be read, or is not a correct data file; or the
       --cases file cannot be read or has a line that is not a case; or the
       --window file cannot be read
  3    a parameter text is not a number
  4    an output cannot be written: the report ("File can not open!" or a
       write error), the CSV, the plot or standard output.  CSV and plot
       paths are checked before any case runs
  5    the case does not converge ("Sorry, this case does not converge.");
       with --mode precise: no solution was found ("No solution found: ...")
  6    a slot leak cannot be evaluated (Code-001 / Code-002), a die
       body's gap is not positive under load, or (a thermal model) melt
       flows into the die through its exit
  7    a floating-point fault (division by zero, overflow, invalid operation)
  8    optimisation: no die tried within the bounds solved (within the
       pressure limit); nothing but the CSV is written
  130  the study was stopped by Ctrl-C (the rows done so far are written), or
       the optimisation was (its best feasible point so far is written)
  143  the same for SIGTERM, 129 for SIGHUP
Statuses 2 to 7 stop a single case; in a study or an optimisation, statuses
3, 5, 6 and 7 of one case are only its outcome.  An optimisation refuses a
starting value outside its bounds with status 1, before any work.

Examples:
  tarnivel-batch                                  default case -> Result.txt
  tarnivel-batch die.txt -o die-report.txt --plot die.png
  tarnivel-batch --set Qin=40 --set TaperGamma=0.2
  tarnivel-batch --set A2=0.3 --mode precise
  tarnivel-batch --sweep TaperGamma=0:0.3:7 --csv taper.csv
  tarnivel-batch die.txt --sweep Qin=10:60:6 --sweep Lend1=2:3:5 -j 2
  tarnivel-batch --sweep Qin=10:60:51 --sweep W=60:70:11 --shard 3/8 --csv part-3.csv
  tarnivel-batch die.txt --cases monte-carlo.csv --csv results.csv
  tarnivel-batch --optimise TaperGamma=-0.5:1.5 --optimise Lend1=1:3
                 --max-pressure 0.135 --write-data best.txt -o best-report.txt
  tarnivel-batch die.txt --window window.csv --csv points.csv --plot points.svg
  tarnivel-batch --window window.csv --optimise TaperGamma=-0.5:1.5
                 --optimise Lend1=1:3 --write-data robust.txt
  tarnivel-batch --sensitivity --csv sensitivities.csv
  tarnivel-batch --lip lip.toml --set-lip --csv bolts.csv --write-die-body set.toml
  tarnivel-batch --lip lip.toml --set-lip --measured scan.csv --smoothing 0.01
  tarnivel-batch --tolerance H1=0.001 --tolerance H2=0.001 --samples 2000
                 --min-uniformity 0.997
  tarnivel-batch --material ldpe.toml --temperature 230 --material-uncertainty
                 --samples 500
)";
  return WithNumbers(h);
}

}  // namespace tarnivel::batch
