// The thermal model of a case (solver/Thermal.h): the run's thermal file with
// the case's own numbers (--set, a study's column), checked against the die,
// and the melt taken to its inlet temperature.
#pragma once

#include <memory>
#include <optional>

#include "solver/FieldTexts.h"
#include "solver/RunSolver.h"
#include "solver/Thermal.h"

namespace tarnivel {

// The setup of texts.thermal with texts.thermalTexts applied; nothing, with
// the reason in `problem` ("wall_C_7: the thermal file has 5 zones"), when a
// text is not a number, names a zone the file has not, or a value is not
// usable.  Null without a thermal file.
std::shared_ptr<const ThermalSetup> CaseThermalSetup(const FieldTexts& texts, std::string& problem);

// Reads the thermal file `path` for a run, completed with the heat of the
// texts' material (MaterialOf, read already): texts.thermalFile,
// texts.thermal, and the melt temperature its inlet temperature.  The reason,
// naming the file and the key, with `texts` left as they were when the file
// cannot be used (or the texts name no material that reads).
std::string ReadRunThermal(FieldTexts& texts, const std::string& path);

// The text of a varied column of a case (study/StudyPlan.h): a parameter's,
// or a thermal number's (its last text in texts.thermalTexts, else the
// thermal file's value).  Setting a thermal number's replaces its text.
std::string ColumnText(const FieldTexts& texts, int column);
void SetColumnText(FieldTexts& texts, int column, const std::string& text);
// A varied column's name: the parameter's or the thermal number's.
std::string ColumnNameOf(int column);

// The first wall setpoint of `setup` outside the range of `law`'s shift (for
// WLF, at or below its pole reference_C - C2), as the message refusing it,
// "zones.toml: wall_C_2: the melt temperature 150 C is below the wlf
// shift's range (above 158.4 C, reference_C - C2)"; empty when every wall
// lies within it.  The melt at a wall takes its temperature, so a wall
// outside the range would give the law temperatures it has no viscosity for.
std::string WallTemperatureProblem(const ThermalSetup& setup, const MeltLaw& law);

// The input of a case: ReadDieInput, the material (ApplyMaterialFailure) at
// the thermal model's inlet temperature when there is one, and the thermal
// setup, its zones checked against the die's width and its walls against the
// shift's range.  The failure as the case's outcome: NotANumber for a text or
// a value that cannot be used.
std::optional<SolverOutcome> ReadCaseInput(DieInput& input, const FieldTexts& texts, char decimalSeparator = '.');

}  // namespace tarnivel
