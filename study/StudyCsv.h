// The CSV rows of a study: the case number, the replaced parameters' texts,
// then the result columns of the solving mode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "solver/PreciseSolver.h"
#include "study/Study.h"
#include "study/StudyPlan.h"

namespace tarnivel {

// In precise mode, and only then, four diagnostic columns come before message.
std::string CsvHeader(const StudyPlan& plan, SolveMode mode = SolveMode::Shooting);
// Row of case k (0-based, of the whole study; the row says k + 1).
std::string CsvRow(const StudyPlan& plan, std::size_t k, const CaseResult& result,
                   SolveMode mode = SolveMode::Shooting);
// The names of the columns outcome to message, each after a comma: those of
// CsvResultFields, with the precise mode's four before message.
std::string CsvResultHeader(SolveMode mode);
// The columns outcome to message of a row, each after a comma; the four
// figures are those of a converged case, empty when `figures` is null.
// `beforeMessage` (comma-led fields) goes between the figures and the message.
std::string CsvResultFields(Outcome outcome, int sweeps, const double* figures, std::string_view message,
                            std::string_view beforeMessage = {});
// The four precise-mode columns of a case, each after a comma: its start,
// Newton steps, error growth and step size x stiffness; empty fields unless
// the case converged.
std::string PreciseDiagnosticFields(const CaseResult& result);

}  // namespace tarnivel
