#include "python/Results.h"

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

// The report's columns: stations 1 to 101 for the profiles, intervals 1 to 100 for the rest.
py::array_t<double> ColumnOf(const Result& r, const ResultColumn& c) {
  return ArrayOf(ColumnValues(r.state->table, c));
}

py::object FigureOrNone(const Result& r, double value) {
  return r.converged() ? py::object(py::float_(value)) : py::object(py::none());
}

// A precise run's figure; None for a shooting run or a case that failed.
py::object PreciseOrNone(const Result& r, const py::object& figure) {
  return r.converged() && !r.figures.preciseStart.empty() ? figure : py::object(py::none());
}

std::string Repr(const Result& r) {
  std::string text = "<tarnivel.Result " + std::string(OutcomeName(r.figures.outcome));
  if (r.converged()) {
    text += " after " + std::to_string(r.figures.sweeps) + " sweeps: entrance pressure " +
            FormatNumber(r.figures.entrancePressureMPa) + " MPa, uniformity " + FormatNumber(r.figures.uniformity);
  } else {
    text += ": " + r.figures.message;
  }
  return text + ">";
}

}  // namespace

// A case's warnings (study/MeltWarnings.h's text, "; " between two) as a list.
py::list WarningList(const std::string& text) {
  py::list out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find("; ", at), text.size());
    out.append(py::str(text.substr(at, end - at)));
    at = end + 2;
  }
  return out;
}

void BindResults(py::module_& m) {
  m.doc() = "Tarnivel's solver, report writer and study runner (the compiled part of the tarnivel package).";

  py::class_<Result> result(m, "Result", "One solved case: its outcome, figures and report columns.");
  result
      .def_property_readonly(
          "outcome", [](const Result& r) { return std::string(OutcomeName(r.figures.outcome)); },
          "converged, not-converged, code-001, code-002, not-a-number, fp-fault or "
          "(precise) no-solution")
      .def_property_readonly("converged", &Result::converged)
      .def_property_readonly(
          "message", [](const Result& r) { return r.figures.message; },
          "the program's message for a failed case; empty when converged")
      .def_property_readonly(
          "warnings", [](const Result& r) { return WarningList(r.figures.warnings); },
          "with a material: where the die runs outside the shear rates and temperatures its law was fitted to "
          "(the part, how far in decades, the share of the pressure drop) and values that look like a slip of "
          "unit; empty without a material")
      .def_property_readonly(
          "sweeps",
          [](const Result& r) { return r.figures.sweeps < 0 ? py::object(py::none()) : py::int_(r.figures.sweeps); },
          "marching sweeps the solver made, None when it failed before the first one ended")
      .def_property_readonly("entrance_pressure_pa",
                             [](const Result& r) { return FigureOrNone(r, r.state->table.P1[1].v); })
      .def_property_readonly("entrance_pressure_mpa",
                             [](const Result& r) { return FigureOrNone(r, r.figures.entrancePressureMPa); })
      .def_property_readonly("uniformity", [](const Result& r) { return FigureOrNone(r, r.figures.uniformity); })
      .def_property_readonly(
          "exit_mean_c",
          [](const Result& r) {
            return r.melt.thermal ? FigureOrNone(r, r.figures.exitMeanC) : py::object(py::none());
          },
          "with thermal=: the exit temperature's mean weighted by the exit flow (deg C); None otherwise")
      .def_property_readonly(
          "exit_min_c",
          [](const Result& r) { return r.melt.thermal ? FigureOrNone(r, r.figures.exitMinC) : py::object(py::none()); },
          "with thermal=: the lowest exit temperature (deg C); None otherwise")
      .def_property_readonly(
          "exit_max_c",
          [](const Result& r) { return r.melt.thermal ? FigureOrNone(r, r.figures.exitMaxC) : py::object(py::none()); },
          "with thermal=: the highest exit temperature (deg C); None otherwise")
      .def_property_readonly(
          "exit_temperatures_c",
          [](const Result& r) {
            if (!r.melt.thermal || !r.converged()) return py::object(py::none());
            std::vector<double> exit;
            for (int i = 1; i <= kIntervals; ++i) exit.push_back(r.state->heat.exit[i].v);
            return py::object(ArrayOf(exit));
          },
          "with thermal=: the exit temperature of each of the 100 intervals (deg C); None otherwise")
      .def_property_readonly("params", [](const Result& r) { return DictOf(r.values); })
      .def_property_readonly(
          "precise_start", [](const Result& r) { return PreciseOrNone(r, py::str(r.figures.preciseStart)); },
          "precise mode: shooting, assumed or path (where Newton's method converged from); None otherwise")
      .def_property_readonly(
          "newton_steps", [](const Result& r) { return PreciseOrNone(r, py::int_(r.figures.newtonSteps)); },
          "precise mode: the Newton steps taken; None otherwise")
      .def_property_readonly(
          "error_growth", [](const Result& r) { return PreciseOrNone(r, py::float_(r.figures.growthFactor)); },
          "precise mode: growth of entrance-pressure errors across the die; None otherwise")
      .def_property_readonly(
          "step_x_stiffness", [](const Result& r) { return PreciseOrNone(r, py::float_(r.figures.maxStepStiffness)); },
          "precise mode: largest step size x stiffness (above 2.785 the 100 intervals are unreliable near the far "
          "end); None otherwise")
      .def_property_readonly(
          "x_stations",
          [](const Result& r) {
            return ArrayOf(
                ColumnPositions(ColumnSpan::Stations, r.values[FindParameter("W")], IntervalMiddle::BetweenStations));
          },
          "cm, the 101 stations")
      .def_property_readonly(
          "x_intervals",
          [](const Result& r) {
            return ArrayOf(
                ColumnPositions(ColumnSpan::Intervals, r.values[FindParameter("W")], IntervalMiddle::BetweenStations));
          },
          "cm, the midpoints of the 100 intervals")
      .def_property_readonly(
          "columns",
          [](const Result& r) {
            py::dict columns;
            for (const ResultColumn& c : kResultColumns) columns[py::str(std::string(c.name))] = ColumnOf(r, c);
            return columns;
          },
          "every report column by its header name")
      .def("__repr__", &Repr);
  for (const ResultColumn& c : kResultColumns) {
    result.def_property_readonly(std::string(c.name).c_str(), [&c](const Result& r) { return ColumnOf(r, c); });
  }
}

}  // namespace tarnivel::python
