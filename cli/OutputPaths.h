// Files named twice on one command line: a report written over its own data
// file, a plot over the report.  Checked after the options are parsed and
// before any file is opened.
#pragma once

#include <string>

#include "cli/BatchOptions.h"

namespace tarnivel::batch {

// True when `a` and `b` name the same file as the file system sees it:
// the same existing file (through "./", "..", symlinks and hard links), or
// the same place for a file still to be created.
bool NameTheSameFile(const std::string& a, const std::string& b);

// A message that says which two options name the same file, or empty.  The
// data file, the --cases file, the report (for a single case Result.txt when
// -o is not given), the CSV, the window's points CSV, the plot and the
// --write-data file are compared (the two inputs not with each other); a
// character device such as /dev/null may take any number of them.
std::string SameFileError(const Options& options);

}  // namespace tarnivel::batch
