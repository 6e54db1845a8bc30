// An output file that appears complete or not at all.  It is written under a
// temporary name in the target's own folder (so the final rename stays on one
// file system) and renamed over the target only when it is complete.  Opening
// it creates that temporary file, which proves the folder writable before any
// work is done.
#pragma once

#include <string>

namespace tarnivel::batch {

class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() { Discard(); }

  // Creates the empty temporary file; false with a message when the target
  // cannot be written (missing or read-only folder, target is a folder, ...).
  bool Open(const std::string& target, std::string& error);

  const std::string& target() const { return target_; }
  // Where to write the contents until Commit.
  const std::string& temporaryPath() const { return temporary_; }

  // Renames the temporary file to the target; false with a message on failure.
  bool Commit(std::string& error);
  // Removes the temporary file, if any.
  void Discard();

 private:
  std::string target_;
  std::string temporary_;
};

}  // namespace tarnivel::batch
