// A file read whole, up to a limit: the readers of the program's own input
// files (material, die-body and lip files, matrices, scans) take a file at
// most a few MiB long, so a file past its limit (a mistyped /dev/zero, a
// video) is refused as it is read, before it fills the memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnivel {

// The bytes of the file at `path`, or nothing with the reason in `problem`:
// "the name holds a NUL byte", "is a folder, not a file", "cannot be opened", "cannot be read", or
// "longer than N MiB, not WHAT" once more than `limit` bytes were read
// (`limit` a whole number of MiB).
std::optional<std::string> ReadBoundedFile(const std::string& path, std::size_t limit, std::string_view what,
                                           std::string& problem);

}  // namespace tarnivel
