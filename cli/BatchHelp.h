// The text of tarnivel-batch --help: every option, grouped by the run it
// belongs to, the CSV columns, the parameters and the exit statuses.
#pragma once

#include <string>

namespace tarnivel::batch {

// `cores`: the thread count -j defaults to, shown in the text.
std::string HelpText(unsigned cores);

}  // namespace tarnivel::batch
