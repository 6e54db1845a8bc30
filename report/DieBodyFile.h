// Die-body files: the machined slot gaps across the width and the body's
// compliances (DieBody.h), in a small TOML file, for example
//
//   name = "66 cm die, 75 mm bodies"
//   [machined]
//   slot2_gap = { x_cm = [0.0, 22.0, 44.0, 66.0], gap_cm = [0.0395, 0.0398, 0.0400, 0.0401] }
//   [deflection]
//   model = "local"
//   slot1_per_P1_um_per_MPa = 0.0
//   slot2_per_P1_um_per_MPa = 2.5
//   slot2_per_P2_um_per_MPa = { x_cm = [0.0, 33.0, 66.0], um_per_MPa = [0.8, 1.4, 0.8] }
//
// slot1_gap likewise; a gap or a compliance is a number or a profile.  With
// model = "matrix" the keys are slot1_matrix and slot2_matrix, each the name
// of a CSV (relative to the TOML file's folder) of 101 rows of 202 numbers
// in um/MPa.  Both tables are optional, and so is every key of them (a
// compliance left out is 0, a slot without a matrix does not open).
//
// Every value is checked before any work: an unknown key, a wrong type, a
// bad value, a profile whose arrays differ in length or a matrix of the
// wrong shape is refused with one message naming the file and the key (or
// the CSV's line): "body.toml: key 'deflection.model': must be local or
// matrix, not \"fem\"", "body-compliance.csv: line 12: 201 numbers, not 202".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "solver/DieBody.h"

namespace tarnivel {

struct DieBodyResult {
  std::optional<DieBody> body;  // set when the file was correct; compliances in cm/Pa
  std::string message;          // otherwise the reason, naming the file and the key
  bool ok() const { return body.has_value(); }
};

// Reads and checks the die-body file at `path` and the matrices it names;
// messages name the files by `path` as given (a matrix by its path as the
// file names it, joined to the file's folder).
DieBodyResult ReadDieBodyFile(const std::string& path);

// The same checks on the text of a die-body file named `source`; matrices
// are read relative to `folder`.
DieBodyResult ParseDieBody(std::string_view text, std::string_view source, const std::string& folder);

// The text of a die-body file that reads back as `body`: gaps and
// positions in the fewest digits that read back as themselves, exactly;
// compliances in um/MPa, to the rounding of their unit's change.  A
// matrix model names `matrixFiles[k]` for slot k + 1 (empty: none).
std::string DieBodyFileText(const DieBody& body, const std::array<std::string, 2>& matrixFiles);

// Writes `body` as the die-body file `path` (a matrix model's matrices as
// the CSVs PATH-slot1-matrix.csv and PATH-slot2-matrix.csv beside it, less
// PATH's .toml), each under a temporary name renamed into place once it is
// complete.  Empty when written; the message, naming the file, otherwise.
std::string WriteDieBodyFile(const DieBody& body, const std::string& path);

// The width check, for the die's width W (cm): every profile's points lie
// within 0..W.  Empty when they do; the message otherwise, naming the file
// and the key.
std::string CheckDieBodyWidth(const DieBody& body, double W);

}  // namespace tarnivel
