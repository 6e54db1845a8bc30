// tarnivel-batch --set-lip: the bolt moves of a die's adjustable lip that
// make its exit flow most even (optimise/LipSettings.h), for the die's own
// model or a measured scan, with the bolt table, the interaction matrix and
// the die-body file of the new profile.
#pragma once

#include <string>

#include "cli/BatchRun.h"
#include "optimise/LipSettings.h"

namespace tarnivel::batch {

// The CSV of the bolt table: bolt, x_cm, move_um, at_limit.
std::string LipBoltCsv(const optimise::LipSettings& settings);

// The exit profile before and after: interval, x_cm (its middle),
// Q_DIFF2_before_pct, Q_DIFF2_after_pct; with a scan, the scan's error and
// its predicted error after.
std::string LipProfileCsv(const optimise::LipSettings& settings, double W);

// The interaction matrix: interval, x_cm, bolt_1 ... (d Q_DIFF2 % per um).
std::string LipInteractionCsv(const optimise::LipSettings& settings, double W);

int RunLipSettings(const Options& options, const FieldTexts& base, BatchIo& io);

}  // namespace tarnivel::batch
