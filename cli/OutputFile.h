// An output file that appears complete or not at all.  A regular file (or a
// name still free) is written under a temporary name in the target's own
// folder (so the final rename stays on one file system) and renamed over the
// target only when it is complete; the new file keeps the permission bits and
// group of the one it replaces.  A symlink is written through: its target is
// what gets replaced.  A FIFO, a device or a file the shell opened for this
// process (/dev/stdout) is written straight into, appended to as ">>" would.
// Opening proves the output writable before any work is done.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tarnivel::batch {

// `path` with its final symlinks followed (the last target need not exist).
std::string LinkTarget(const std::string& path);

class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() { Discard(); }

  // Creates the empty temporary file, or opens the FIFO or device; false with
  // a message when the target cannot be written (missing or read-only folder,
  // target is a folder, ...).
  bool Open(const std::string& target, std::string& error);
  // The same, for a file others follow while it is written (a study's CSV):
  // the temporary file is the target's name and `suffix` ("study.csv.partial"),
  // locked against another run writing it, and the rows written reach it at
  // least four times a second; Commit renames it over the target, so the
  // target itself still appears complete or not at all.
  bool OpenWatchable(const std::string& target, std::string_view suffix, std::string& error);

  const std::string& target() const { return target_; }
  // The temporary file until Commit; empty when writing straight into a FIFO
  // or device.
  const std::string& temporaryPath() const { return temporary_; }

  // Appends to the contents (buffered); false with a message on failure.
  bool Write(std::string_view bytes, std::string& error);

  // Writes what is buffered and puts the file in place of the target; false
  // with a message on failure.
  bool Commit(std::string& error);
  // Removes the temporary file, if any.
  void Discard();

 private:
  bool OpenAs(const std::string& target, std::string_view suffix, std::string& error);
  int OpenBeside(const std::string& place, std::string_view suffix, const std::string& target, std::string& error);
  bool Flush(std::string& error);

  std::string target_;     // as the user named it, for messages
  std::string temporary_;  // empty when writing straight into the target
  std::string final_;      // the path the temporary file is renamed to
  std::string buffer_;
  int fd_ = -1;
  bool watchable_ = false;
  std::chrono::steady_clock::time_point lastFlush_;
};

// Removes every temporary file still open in this process: for a fatal error
// that ends the program without unwinding.
void DiscardAllPendingFiles();

}  // namespace tarnivel::batch
