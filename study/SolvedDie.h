// One die solved for a front end that shows it whole - the viewer's die
// page: its figures as a study's case gives them (SolveCase, so they equal
// the batch's bit for bit), the model state its curves come from and the
// lines of its report; and the texts of a die that a row of a batch's CSV
// names.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/ReportReader.h"
#include "solver/FieldTexts.h"
#include "solver/ModelState.h"
#include "solver/SolveMode.h"
#include "study/CaseResult.h"
#include "study/StudyTable.h"

namespace tarnivel {

struct SolvedDie {
  CaseResult result;
  std::shared_ptr<const ModelState> state;  // as the solver left it
  std::vector<std::string> reportLines;   // the report -o writes, code page 932, without line ends; none when it failed
  std::vector<std::string> thermalLines;  // of them, the thermal model's (ThermalLines); none without one
};

// Solves the die of `texts` on a model state of its own; safe to call from
// any thread.
SolvedDie SolveDie(const FieldTexts& texts, SolveMode mode);

// The die of row `row` of `table`, read from the file at `csvPath`: `base`
// with the row's parameter values (each as the shortest text that reads back
// as it, so the die is the row's to the bit), its melt temperature and its
// material file (a relative path taken from the CSV's folder), and its
// die-body file the same way (dieBody left null, to be read, unless the file
// is the base's).
FieldTexts RowTexts(const StudyTable& table, std::size_t row, FieldTexts base, const std::string& csvPath);

// The die a file gives, on `texts` (the defaults, say): a material file
// (.toml) its melt; a data file its 21 parameter texts and the material it
// records after them; a report the whole die it was solved from
// (ReportDieTexts: its inputs, material, die body and thermal model).
// False with the reason when the file is none of them.
bool ReadDieFile(const std::string& path, FieldTexts& texts, std::string& error);

// The die a report was solved from: its 21 inputs and the files it names,
// its material (the record's), its die-body file and its thermal file, each
// taken from the report's folder where it lies there (else as named) and read
// once, as the batch's edge reads them.  False with the reason naming the
// file when one cannot be read.
bool ReportDieTexts(const std::string& reportPath, const ReportContents& contents, FieldTexts& texts,
                    std::string& error);

// A report with a thermal model solved again from its files (ReportDieTexts
// on the defaults, SolveDie): in the batch's mode for its die, else in the
// other mode, whichever prints the report's thermal figures to their last
// digit.  Its temperatures across the width are then the report's die's.
struct SolvedReport {
  std::optional<SolvedDie> die;  // set when a solve printed the report's figures
  std::string problem;           // otherwise why not
};
SolvedReport SolveReportAgain(const std::string& reportPath, const ReportContents& contents);

// The mode the rows were solved in: precise when the file has its columns.
SolveMode ModeOf(const StudyTable& table);

}  // namespace tarnivel
