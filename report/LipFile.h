// Lip files: an adjustable lip's bolts and their response (Lip.h), in a
// small TOML file, for example
//
//   name = "flex lip, 1 inch bolts"
//   slot = 2                                      # the slot whose gap the bolts set
//   bolt_x_cm = { first = 1.27, pitch = 2.54 }    # or a list: [1.27, 3.81, ...]
//   travel_um = { min = -60.0, max = 60.0 }       # each bolt's move, um of gap at the bolt
//   influence = "beam"                            # or "table"
//   influence_length_cm = 2.0                     # beam: the decay length
//   # table: influence_csv = "bump-test.csv"      # offset_cm, response (1 at offset 0)
//
// Every value is checked before any work: an unknown key, a wrong type, no
// bolts, a pitch that is not positive, a travel whose min lies above its max,
// a bump test without offset 0 are each refused with one message naming the
// file and the key (or the CSV's line).  Whether the bolts lie on the die
// is checked against its width (CheckLipWidth, Lip.h).
//
// Gauge scans: a CSV of x_cm, thickness_um, at least 3 points, positions
// rising, thicknesses positive and below 1e6 um.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solver/Lip.h"

namespace tarnivel {

struct LipResult {
  std::optional<Lip> lip;
  std::string message;  // otherwise the reason, naming the file and the key
  bool ok() const { return lip.has_value(); }
};

// Reads and checks the lip file at `path` and the bump test it names
// (relative to the file's folder).
LipResult ReadLipFile(const std::string& path);

// The same checks on the text of a lip file named `source`; a bump test is
// read relative to `folder`.
LipResult ParseLip(std::string_view text, std::string_view source, const std::string& folder);

// The checks of a bump test's points (offset_cm rising and holding 0, where
// the response is 1); empty when they hold.
std::string CheckBumpTest(const std::vector<double>& offsetCm, const std::vector<double>& response);

struct ThicknessScan {
  std::vector<double> xCm;
  std::vector<double> thicknessUm;
  std::vector<std::size_t> lines;  // each point's line in the file
};

struct ThicknessScanResult {
  std::optional<ThicknessScan> scan;
  std::string message;
  bool ok() const { return scan.has_value(); }
};

ThicknessScanResult ReadThicknessScan(const std::string& path);
ThicknessScanResult ParseThicknessScan(std::string_view text, std::string_view source);

}  // namespace tarnivel
