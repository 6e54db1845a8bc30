// The melt of a case when it has a material file: the file's law at the
// melt temperature, given to the die's input after its parameters are read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/DataFile.h"
#include "report/MaterialFile.h"
#include "solver/FieldTexts.h"
#include "solver/RunSolver.h"

namespace tarnivel {

// Parameters 16-19 (Eta0, Gamma0, PowerN, GammaCr): the die's own melt law,
// which a material file replaces, so that no front end lets them be named too.
bool IsMeltParameter(int k);
inline constexpr char kMeltParametersFromFile[] =
    "parameters 16-19 (Eta0, Gamma0, PowerN, GammaCr) come from the material file";

// Why the law's shift cannot be taken to `temperatureC`, or "": not a finite
// number, not above absolute zero, or for a WLF shift not above
// reference_C - C2, where aT has its pole.
std::string MeltTemperatureProblem(const TemperatureShift& shift, double temperatureC);

// The melt temperature of the texts: the text's value, or the law's reference
// temperature when the text is empty; nothing with `error` when the text is
// not a number or not usable with the shift.
std::optional<double> MeltTemperature(const MeltLaw& law, const std::string& text, std::string& error);

// A material file named in a list file (a --cases or --window file) at
// `listPath`: a relative path is relative to the list's folder, so that a list
// and its materials move together; an absolute or empty one is kept.
std::string MaterialPathBeside(const std::string& listPath, const std::string& material);

// The material file at `path`, read into `files` the first time it is asked
// for and found there after: a run reads each of its files once.
const MaterialFiles::Entry& ReadMaterialOnce(MaterialFiles& files, const std::string& path);

// Gives `texts` the material files at `paths` (and the one texts.material
// names), each read once: its own files with these added, which every case
// made from the texts then shares.  The run's edge calls it before any case.
void ReadMaterials(FieldTexts& texts, const std::vector<std::string>& paths = {});

// The material texts.material names: the one read with the texts, or, for
// texts whose edge read none (a single calculation), the file read now.
MaterialFiles::Entry MaterialOf(const FieldTexts& texts);

// The record of texts.material for a data file or report written at
// `beside` (report/DataFile.h): the path from its folder, the file's digest
// and the melt temperature's text.  Nothing without a material.
std::optional<MaterialRecord> MaterialRecordOf(const FieldTexts& texts, const std::string& beside);

// The melt temperature's text of a row of such a list that names its own
// material file but no temperature: the run's --temperature when it was given,
// else that material's reference temperature (never another material's),
// found among the materials of `texts`.  Empty when the material cannot be read.
std::string RowTemperatureText(const FieldTexts& texts, const std::string& material,
                               const std::optional<std::string>& runTemperature);

// The message of a floating-point fault of a case whose melt comes from a
// material file, naming the melt, where a law's numbers may have taken the
// relations out of range: "Floating point overflow (melt: pitch.toml at 20
// C)", without " at ..." at the law's reference temperature.  Without a
// material file the message as it is.
std::string WithMeltNamed(const std::string& message, const FieldTexts& texts);

// Gives `input` the law of texts.material (MaterialOf) at texts.temperature
// (SetMelt), and the material's density in place of parameter 20 when it
// has one; nothing happens when texts.material is empty.  A file that cannot
// be read or a temperature that is not a number or not usable is NotANumber
// with the reason, a fault in the law's evaluation FloatingPointFault with
// the melt named (WithMeltNamed).
std::optional<SolverOutcome> ApplyMaterialFailure(DieInput& input, const FieldTexts& texts);

}  // namespace tarnivel
