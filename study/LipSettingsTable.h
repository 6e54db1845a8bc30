// The files of tarnivel-batch --set-lip as the viewer reads them: the bolt
// table (--csv: bolt, x_cm, move_um, at_limit) and the exit profile before
// and after (--profile-csv: interval, x_cm, Q_DIFF2_before_pct,
// Q_DIFF2_after_pct).  A bolt table's page draws the profile that lies
// beside it under the same name with .profile.csv for .csv (LipProfilePath).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnivel {

inline constexpr std::string_view kLipBoltHeader = "bolt,x_cm,move_um,at_limit";
inline constexpr std::string_view kLipProfileHeader = "interval,x_cm,Q_DIFF2_before_pct,Q_DIFF2_after_pct";

struct LipBoltTable {
  std::vector<double> xCm, moveUm;
  std::vector<bool> atLimit;
  std::string error;  // empty when the file read
};

struct LipProfileTable {
  std::vector<double> xCm, beforePct, afterPct;
  std::string error;
};

// The start of a file (its first bytes) is a bolt table's header.
bool LooksLikeLipBoltTable(std::string_view start);

LipBoltTable ReadLipBoltTable(const std::string& path);
LipProfileTable ReadLipProfileTable(const std::string& path);
LipBoltTable ParseLipBoltTable(std::string_view text, std::string_view name);
LipProfileTable ParseLipProfileTable(std::string_view text, std::string_view name);

// bolts.csv -> bolts.profile.csv (the name with .profile before .csv).
std::string LipProfilePath(const std::string& boltTablePath);

}  // namespace tarnivel
