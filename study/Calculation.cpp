#include "study/Calculation.h"

#include <cerrno>
#include <memory>
#include <optional>

#include "report/Report.h"
#include "solver/DieBody.h"
#include "solver/RunSolver.h"
#include "study/CaseMaterial.h"
#include "study/CaseThermal.h"
#include "study/MeltWarnings.h"

namespace tarnivel {

namespace {

CalculationOutcome Failure(Outcome status, std::string message, int sweeps = 0) {
  CalculationOutcome outcome;
  outcome.status = status;
  outcome.message = std::move(message);
  outcome.sweeps = sweeps;
  return outcome;
}

// A reading or solver failure as the command shows it; a fault gives no sweep count.
CalculationOutcome CommandFailure(const SolverOutcome& failed) {
  const bool faulted = failed.kind == Outcome::NotANumber || failed.kind == Outcome::FloatingPointFault;
  return Failure(failed.kind, failed.message, faulted ? 0 : failed.sweeps);
}

// The report could not be opened; errno, taken at once, says why.
CalculationOutcome CanNotOpen(int sweeps = 0) {
  const int reason = errno;
  CalculationOutcome outcome = Failure(Outcome::FileCanNotOpen, std::string(kFileCanNotOpen), sweeps);
  outcome.systemError = reason;
  return outcome;
}

CalculationOutcome Failure(const SolverOutcome& failed) {
  CalculationOutcome outcome = CommandFailure(failed);
  outcome.solver = failed;
  return outcome;
}

}  // namespace

std::optional<double> RigidUniformity(const DieInput& input, SolveMode mode) {
  auto rigid = std::make_unique<ModelState>();  // 25 kB of columns: on the heap
  rigid->input = input;
  auto machined = std::make_shared<DieBody>();
  machined->fileName = input.dieBody->fileName;
  machined->machined = input.dieBody->machined;
  rigid->input.dieBody = std::move(machined);
  const bool converged =
      mode == SolveMode::Precise ? RunPreciseSolver(*rigid).converged() : RunSolver(*rigid).converged();
  if (!converged) return std::nullopt;
  return rigid->Uniformity.v;
}

std::optional<double> IsothermalUniformity(const DieInput& input, SolveMode mode) {
  auto isothermal = std::make_unique<ModelState>();
  isothermal->input = input;
  isothermal->input.thermal = nullptr;
  const bool converged =
      mode == SolveMode::Precise ? RunPreciseSolver(*isothermal).converged() : RunSolver(*isothermal).converged();
  if (!converged) return std::nullopt;
  return isothermal->Uniformity.v;
}

CalculationOutcome RunCalculation(ModelState& state, const FieldTexts& texts, char sep) {
  return RunCalculation(state, texts, sep, SolveMode::Shooting);
}

CalculationOutcome RunCalculation(ModelState& state, const FieldTexts& texts, char sep, SolveMode mode,
                                  PreciseOutcome* precise) {
  if (const std::optional<SolverOutcome> failed = ReadCaseInput(state.input, texts, sep)) return Failure(*failed);

  try {
    const std::optional<MaterialRecord> material = MaterialRecordOf(texts, texts.resultFileName);
    if (!WriteInputData(state.input, sep, material ? &*material : nullptr)) return CanNotOpen();
  } catch (const ReportWriteError& e) {
    return Failure(Outcome::WriteError, e.what());
  }

  SolverOutcome solved;
  if (mode == SolveMode::Precise) {
    const PreciseOutcome run = RunPreciseSolver(state);
    solved = AsSolverOutcome(run);
    if (precise != nullptr) *precise = run;
  } else {
    solved = RunSolver(state);
  }
  if (solved.kind == Outcome::FloatingPointFault) solved.message = WithMeltNamed(solved.message, texts);
  if (!solved.converged()) {
    NameTheMelt(solved.message, texts, false);
    return Failure(solved);
  }
  const std::optional<double> rigid = state.input.dieBody ? RigidUniformity(state.input, mode) : std::nullopt;
  const std::optional<double> isothermal = state.input.thermal ? IsothermalUniformity(state.input, mode) : std::nullopt;

  try {
    if (!WriteResults(state, sep, rigid, isothermal)) return CanNotOpen(solved.sweeps);
  } catch (const ReportWriteError& e) {
    return Failure(Outcome::WriteError, e.what(), solved.sweeps);
  }
  CalculationOutcome done;
  done.sweeps = solved.sweeps;
  done.solver = solved;
  done.rigidUniformity = rigid;
  done.isothermalUniformity = isothermal;
  return done;
}

}  // namespace tarnivel
