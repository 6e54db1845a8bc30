// Which run the batch's command line asks for, and which of its options go
// with that run: one row per option, read by one checker.
#pragma once

#include <string>

#include "cli/BatchOptions.h"

namespace tarnivel::batch {

// The run the options ask for.  --sensitivity with --tolerance asks for
// none: the caller refuses it first.
Run RunOf(const Options& options);

// The kind of run the study layer knows `run` as (for its default mode).
RunKind RunKindOf(Run run);

// Why an option given does not go with `options.run`, or empty: the first
// such option of the table.
std::string OptionClash(const Options& options);

}  // namespace tarnivel::batch
