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

// The columns of a case (CaseRowHeader) follow the parameters.
std::string CsvHeader(const StudyPlan& plan, SolveMode mode = SolveMode::Shooting);
// Row of case k (0-based, of the whole study; the row says k + 1).
std::string CsvRow(const StudyPlan& plan, std::size_t k, const CaseResult& result,
                   SolveMode mode = SolveMode::Shooting);

}  // namespace tarnivel
