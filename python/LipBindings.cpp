/*
 * Computes lip bolt settings for Python and returns the bolt table, the interaction matrix and the
 * uniformity before and after. The bound function merges the parameters and reads the melt,
 * LipRequestOf reads the files and checks everything into one request, and LipSettingsTable solves
 * it and lays out the columns. Bad input is a ValueError from the first two steps, while a solve
 * that fails is a RuntimeError from the last.
 */
#include "python/LipBindings.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "optimise/CrownOptimiser.h"
#include "optimise/LipSettings.h"
#include "optimise/WindowOptimiser.h"
#include "python/Arguments.h"
#include "python/DieBodyBindings.h"
#include "python/MaterialBindings.h"
#include "python/Results.h"
#include "python/StudyBindings.h"
#include "report/DataFile.h"
#include "report/DieBodyFile.h"
#include "report/LipFile.h"
#include "report/MaterialFile.h"
#include "report/Report.h"
#include "report/ResultColumns.h"
#include "report/ThermalFile.h"
#include "solver/FieldTexts.h"
#include "solver/NumberText.h"
#include "study/Calculation.h"
#include "study/CaseMaterial.h"
#include "study/CaseRow.h"
#include "study/CsvText.h"
#include "study/MeltRequest.h"
#include "study/MeltWarnings.h"
#include "study/OperatingWindow.h"
#include "study/ResultCurve.h"
#include "study/RunKind.h"
#include "study/SensitivityStudy.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"
#include "study/ToleranceStudy.h"
#include "study/WorkerPool.h"

namespace py = pybind11;

namespace tarnivel::python {

namespace {

// What tarnivel.lip_settings asks for, read and checked as tarnivel-batch
// --set-lip reads its files: ValueError with the batch's message.
struct LipArguments {
  std::string lip;  // the lip file
  std::optional<std::string> dieBody;
  std::optional<std::string> measured;  // a scan's CSV file
  // Has an effect only together with measured.
  std::optional<std::pair<double, double>> measuredRange;
  std::string objective = "uniformity";
  double smoothing = 0.0;
};

// The order matters: the die input is read from the texts first, because the width it yields is
// needed to check the die body and to place the scan.
optimise::LipRequest LipRequestOf(const Values& values, const CaseChoice& melt, const LipArguments& a) {
  FieldTexts texts = TextsOf(values, std::string(kDefaultResultFileName), melt);
  // The die body is read straight from its path here and not through DieBodyOf; MeltOf leaves the
  // choice's body empty, so nothing is replaced.
  if (a.dieBody) {
    DieBodyResult body = ReadDieBodyFile(*a.dieBody);
    if (!body.ok()) throw py::value_error(body.message);
    texts.dieBodyFile = *a.dieBody;
    texts.dieBody = std::make_shared<const DieBody>(std::move(*body.body));
  }
  optimise::LipRequest request;
  std::optional<SolverOutcome> unread = ReadDieInputFailure(request.input, texts, '.');
  // The material is applied on top of the die input, so it is tried only when that was read.
  // Either step returns an outcome only on failure.
  if (!unread) unread = ApplyMaterialFailure(request.input, texts);
  if (unread) throw py::value_error(unread->message);
  if (texts.dieBody) {
    if (const std::string p = CheckDieBodyWidth(*texts.dieBody, request.input.W.v); !p.empty())
      throw py::value_error(p);
  }
  LipResult lip = ReadLipFile(a.lip);
  if (!lip.ok()) throw py::value_error(lip.message);
  request.lip = std::move(*lip.lip);
  const std::optional<optimise::Objective> objective = optimise::ParseObjective(a.objective);
  if (!objective) throw py::value_error("objective must be uniformity or max-deviation, not " + a.objective);
  request.objective = *objective;
  request.smoothing = a.smoothing;
  // The request is checked before the scan is opened, so a bad setting is reported without reading
  // the measurements.
  if (const std::string p = optimise::LipRequestProblem(request); !p.empty()) throw py::value_error(p);
  if (a.measured) {
    const ThicknessScanResult scan = ReadThicknessScan(*a.measured);
    if (!scan.ok()) throw py::value_error(scan.message);
    std::optional<optimise::ScanRange> range;
    // Without a range the optional stays empty and MeasuredError is told of none.
    if (a.measuredRange) range = optimise::ScanRange{a.measuredRange->first, a.measuredRange->second};
    const optimise::MeasuredErrorResult error =
        optimise::MeasuredError(*scan.scan, *a.measured, request.input.W.v, range);
    if (!error.errorPct) throw py::value_error(error.message);
    request.measuredPct = error.errorPct;
  }
  return request;
}

// The bolt table and the interaction matrix of tarnivel-batch --set-lip --csv
// and --interaction-csv, and the predicted figures.
py::dict LipSettingsTable(const optimise::LipRequest& request) {
  optimise::LipSettings s;
  {
    // The solve needs no Python objects, so other threads may run meanwhile. The settings are
    // declared outside the block because the dicts below need the lock.
    py::gil_scoped_release unlocked;
    s = optimise::SetLip(request);
  }
  if (!s.ok) throw std::runtime_error(s.message);
  py::dict bolts;
  std::vector<long long> number;
  std::vector<std::string> atLimit;
  // Bolts are numbered from 1 in the table and from 0 in the vectors, so movesUm[0] is the move of
  // bolt 1.
  for (std::size_t j = 0; j < s.movesUm.size(); ++j) {
    number.push_back(static_cast<long long>(j + 1));
    atLimit.push_back(s.atLimit[j] ? "yes" : "no");
  }
  bolts["bolt"] = ArrayOf(number);
  bolts["x_cm"] = ArrayOf(s.boltXCm);
  bolts["move_um"] = ArrayOf(s.movesUm);
  bolts["at_limit"] = ListOf(atLimit);
  py::dict interaction;
  std::vector<long long> interval;
  std::vector<double> x;
  // Intervals run from 1 to kIntervals inclusive, as StationPosition is given them here.
  for (int i = 1; i <= kIntervals; ++i) {
    interval.push_back(i);
    x.push_back(StationPosition(i, request.input.W.v));
  }
  interaction["interval"] = ArrayOf(interval);
  interaction["x_cm"] = ArrayOf(x);
  // The matrix is held by interval and then by bolt; this turns it into one column per bolt. Row 1
  // of bolt_2 is byBolt[0][1].
  for (std::size_t j = 0; j < s.boltXCm.size(); ++j) {
    std::vector<double> column;
    for (int i = 1; i <= kIntervals; ++i) column.push_back(s.interaction.byBolt[i - 1][j]);
    interaction[py::str("bolt_" + std::to_string(j + 1))] = ArrayOf(column);
  }
  py::dict result;
  result["bolts"] = bolts;
  result["interaction"] = interaction;
  // When there is a measured state, the figure before the moves is taken from it and not from the
  // computed one, so it describes the die as scanned.
  const ModelState& before = s.asMeasured ? *s.asMeasured : s.before;
  result["uniformity_before"] = before.Uniformity.v;
  result["uniformity_after"] = s.after.Uniformity.v;
  result["steps"] = s.steps;
  result["solves"] = s.solves;
  return result;
}

}  // namespace

// Keywords other than the named arguments are collected in overrides and read as parameters, so
// W=120 works directly and wins over params.
void BindLipSettings(py::module_& m) {
  m.def(
      "lip_settings_table",
      [](const std::string& lip, const py::object& params, const std::optional<std::string>& dieBody,
         const std::optional<std::string>& measured, const std::optional<std::pair<double, double>>& measuredRange,
         const std::string& objective, double smoothing, const py::object& material,
         const std::optional<double>& temperature, const py::kwargs& overrides) {
        // Merging comes first, so an unknown parameter name is refused before any material file is
        // read.
        const Values values = MergedValues(params, overrides);
        const CaseChoice melt = MeltOf(material, temperature, NamedBy(params, overrides));
        // LipArguments is filled by position, so this list has to follow the order of its fields;
        // lip, dieBody and measured could be swapped without a compile error in some cases, as
        // they are all texts.
        return LipSettingsTable(
            LipRequestOf(values, melt, {lip, dieBody, measured, measuredRange, objective, smoothing}));
      },
      py::arg("lip"), py::arg("params") = py::none(), py::kw_only(), py::arg("die_body") = py::none(),
      py::arg("measured") = py::none(), py::arg("measured_range") = py::none(), py::arg("objective") = "uniformity",
      py::arg("smoothing") = 0.0, py::arg("material") = py::none(), py::arg("temperature") = py::none(),
      "The columns of tarnivel.lip_settings(): the bolt table and the interaction matrix.");
}

}  // namespace tarnivel::python
