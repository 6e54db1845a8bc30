// Material files: a melt's viscosity law and its temperature shift in a small
// TOML file, for example
//
//   name = "LDPE film grade"
//   law = "cross"          # power-law-plateau | power-law | cross | carreau-yasuda
//   eta0 = 2400.0          # Pa.s
//   lambda = 0.35          # s
//   n = 0.32
//   [temperature]
//   shift = "arrhenius"    # or "wlf"; no table for none
//   reference_C = 210.0
//   activation_energy_J_per_mol = 45000.0
//
// The keys of each law: power-law-plateau Eta0, Gamma0, PowerN, GammaCr (the
// die's parameters 16-19); power-law K, n and eta_max (required when n < 1);
// cross eta0, lambda, n; carreau-yasuda eta0, lambda, n, eta_inf (default 0)
// and a (default 2).  A wlf shift takes C1 and C2 in place of the activation
// energy.  tarnivel-fit adds a [fit] table, the range of the rheometer data
// the law was fitted to, so that a die evaluated far outside it is warned
// about:
//
//   [fit]
//   shear_rate_min_1_s = 0.1
//   shear_rate_max_1_s = 1000.0
//   temperature_min_C = 190.0     # optional, both or neither
//   temperature_max_C = 230.0
//   parameters = ["eta0", "lambda", "n", "activation_energy_J_per_mol"]
//   covariance = [[...], ...]     # optional, the three together: the fitted
//   correlation = [[...], ...]    # parameters' matrices, row by row
//
// The covariance is of the parameters themselves, each in its unit; both
// matrices are symmetric, square, one row and column per parameter, the
// correlations within -1 to 1 with 1 on the diagonal.  A UTF-8 byte-order
// mark before the text is skipped.
//
// Every value is checked before any work: an unknown key, a missing key, a
// wrong type or a bad value is refused with one message,
//   "resin.toml: key 'lambda': must be positive".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solver/Material.h"
#include "solver/MeltLaw.h"

namespace tarnivel {

struct MaterialResult {
  std::optional<Material> material;  // set when the file was correct
  std::string message;               // otherwise the reason, naming the file and the key

  bool ok() const { return material.has_value(); }
};

// Reads and checks the material file at `path`; messages name the file by
// `path` as given.  A run reads each of its files once (study/CaseMaterial.h)
// and its cases carry the material.
MaterialResult ReadMaterialFile(const std::string& path);
// How many times ReadMaterialFile has opened a file in this process: the
// count by which a test sees that a run reads each file once.
std::size_t MaterialFileReads();

// The same checks on the text of a material file; messages name it `source`.
MaterialResult ParseMaterial(std::string_view text, std::string_view source);

// The values a law needs, checked: an empty text when the law is usable, the
// reason otherwise as "key 'n': must be at most 1.5".
std::string CheckMeltLaw(const MeltLaw& law);

// One parameter of a law as the file names it, with its unit ("" for none).
struct MaterialParameter {
  std::string_view key;
  double value = 0;
  std::string_view unit;
};

// The parameters the law's kind uses, in the file's order; then those of its
// shift (reference_C first) under the names of the [temperature] table.
std::vector<MaterialParameter> LawParameters(const MeltLaw& law);
std::vector<MaterialParameter> ShiftParameters(const TemperatureShift& shift);

// A material file's text: `comment` lines first (each written after "# "),
// then the keys, the [temperature] table when the law has a shift and the
// [fit] table when the material has one.  Numbers are written with the fewest
// digits that read back to the same double.
std::string MaterialFileText(const Material& material, const std::vector<std::string>& comment = {});

// tarnivel-fit names the rheometer data it fitted in the first line of the
// file's comment block, "# Fitted by tarnivel-fit to DATA.csv: 24 points
// ...", so that the data can be found again beside the material file.
inline constexpr std::string_view kFittedToComment = "Fitted by tarnivel-fit to ";
// The data file's name that line gives; nothing when the text has no such line.
std::optional<std::string> FittedDataFileName(std::string_view materialText);

// The digest of a material file's bytes: FNV-1a of 64 bits, as 16 lower-case
// hexadecimal digits.  It tells a changed file from the one a data file or a
// report was written with; it is no protection against a forged one.
// (A data file's record names it in its label, report/DataFile.h.)
std::string MaterialDigest(std::string_view bytes);

// The shortest text of `value` that reads back to it, always with a decimal
// point or an exponent ("2400.0", "1e-06"), as TOML wants a float written.
std::string TomlFloatText(double value);

}  // namespace tarnivel
