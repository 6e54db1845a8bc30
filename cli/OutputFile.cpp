#include "cli/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

namespace tarnivel::batch {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;
// A file others follow gets its rows at least this often.
constexpr auto kWatchableFlush = std::chrono::milliseconds(250);

std::string CannotWrite(const std::string& target, const std::string& reason) {
  return "cannot write \"" + target + "\": " + reason;
}

// The temporary files of this process, for DiscardAllPendingFiles.  A file
// is created and named here under the one lock, so that a stop between the
// two cannot leave it behind; once discarded, no new one is created.
std::mutex gPendingMutex;
bool gDiscarded = false;  // under gPendingMutex
std::set<std::string>& PendingNames() {
  static std::set<std::string> names;
  return names;
}

// ".NAME.tmpPID-N" in the target's folder, NAME shortened where the whole
// would be longer than the folder allows a name to be.
std::string TemporaryName(const fs::path& target, int attempt) {
  const fs::path folder = target.parent_path();
  const std::string suffix = ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
  long nameMax = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  std::string name = target.filename().string();
  const std::size_t room = static_cast<std::size_t>(nameMax) - std::min<std::size_t>(nameMax, 1 + suffix.size());
  if (name.size() > room) name.resize(room);
  return (folder / ("." + name + suffix)).string();
}

// Whether the target's name with `extra` more bytes is longer than its
// folder allows a name to be.
bool TooLongForFolder(const fs::path& target, std::size_t extra) {
  const fs::path folder = target.parent_path();
  long nameMax = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  return target.filename().string().size() + extra > static_cast<std::size_t>(nameMax);
}

// The replaced file's permission bits and, where this user may set it, its
// group; the owner stays this user.
void KeepPermissions(int fd, const struct stat& old) {
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Not a member of that group: the new file keeps this user's group.
  }
  ::fchmod(fd, old.st_mode & 07777);
}

// True when the path leads through /proc/PID/fd or /dev/fd (as /dev/stdout
// does) to a file this process has open: what the shell opened is written
// into, not replaced.
bool OpenFileOfThisProcess(const std::string& path) {
  fs::path current(path);
  for (int hop = 0; hop < 40; ++hop) {
    const std::string text = current.string();
    if (text.rfind("/proc/", 0) == 0 || text.rfind("/dev/fd/", 0) == 0) return true;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) break;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) break;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return false;
}

}  // namespace

std::string LinkTarget(const std::string& path) {
  fs::path current(path);
  for (int hop = 0; hop < 40; ++hop) {  // as many as the kernel follows
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) break;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) break;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current.string();
}

bool PendingFile::Open(const std::string& target, std::string& error) { return OpenAs(target, {}, error); }

bool PendingFile::OpenWatchable(const std::string& target, std::string_view suffix, std::string& error) {
  return OpenAs(target, suffix, error);
}

// The file beside the target named by `suffix`, locked against another run
// writing it; one left by a run that ended without removing it is taken over.
int PendingFile::OpenBeside(const std::string& place, std::string_view suffix, const std::string& target,
                            std::string& error) {
  const std::string candidate = place + std::string(suffix);
  const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = CannotWrite(target, std::strerror(errno));
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    error = CannotWrite(target, "another run is writing " + candidate);
    return -1;
  }
  if (::ftruncate(fd, 0) != 0) {
    error = CannotWrite(target, std::strerror(errno));
    ::close(fd);
    return -1;
  }
  temporary_ = candidate;
  return fd;
}

bool PendingFile::OpenAs(const std::string& target, std::string_view suffix, std::string& error) {
  Discard();
  const fs::path path(target);
  if (target.empty() || !path.has_filename()) {
    error = CannotWrite(target, "no file name");
    return false;
  }
  struct stat info {};
  const bool exists = ::stat(target.c_str(), &info) == 0;  // through every link
  if (exists && S_ISDIR(info.st_mode)) {
    error = CannotWrite(target, "it is a folder");
    return false;
  }
  // FIFO, device, or a file the shell opened (/dev/stdout): no rename, no
  // temporary file; appended to, so that ">>" keeps what stands before.
  if (exists && (!S_ISREG(info.st_mode) || OpenFileOfThisProcess(target))) {
    fd_ = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) {
      error = CannotWrite(target, std::strerror(errno));
      return false;
    }
    target_ = target;
    return true;
  }
  const std::string place = LinkTarget(target);
  // The rename would replace a read-only file; the report writer would
  // refuse it, so the other outputs refuse it too.
  if (exists && ::access(place.c_str(), W_OK) != 0) {
    error = CannotWrite(target, std::strerror(errno));
    return false;
  }
  // A name too long for its suffix gets a hidden temporary name instead.
  watchable_ = !suffix.empty() && !TooLongForFolder(fs::path(place), suffix.size());
  lastFlush_ = std::chrono::steady_clock::now();
  std::lock_guard lock(gPendingMutex);
  if (gDiscarded) {
    error = CannotWrite(target, "the run is stopping");
    return false;
  }
  if (watchable_) {
    const int fd = OpenBeside(place, suffix, target, error);
    if (fd < 0) return false;
    if (exists) KeepPermissions(fd, info);
    fd_ = fd;
    target_ = target;
    final_ = place;
    PendingNames().insert(temporary_);
    return true;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = TemporaryName(place, attempt);
    // O_EXCL: never take over a file someone else is writing.  Mode 0666 so
    // that the umask, not this program, decides who may read a new file.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (exists) KeepPermissions(fd, info);
      fd_ = fd;
      target_ = target;
      temporary_ = candidate;
      final_ = place;
      PendingNames().insert(candidate);
      return true;
    }
    if (errno != EEXIST) {
      error = CannotWrite(target, std::strerror(errno));
      return false;
    }
  }
  error = CannotWrite(target, "no free temporary name in its folder");
  return false;
}

bool PendingFile::Write(std::string_view bytes, std::string& error) {
  buffer_.append(bytes);
  const bool due = watchable_ && std::chrono::steady_clock::now() - lastFlush_ >= kWatchableFlush;
  return (buffer_.size() < kBufferBytes && !due) || Flush(error);
}

bool PendingFile::Flush(std::string& error) {
  if (fd_ < 0) {
    error = CannotWrite(target_, "nothing was opened");
    return false;
  }
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = CannotWrite(target_, std::strerror(n < 0 ? errno : EIO));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  lastFlush_ = std::chrono::steady_clock::now();
  return true;
}

bool PendingFile::Commit(std::string& error) {
  if (!Flush(error)) {
    Discard();
    return false;
  }
  // A watchable file keeps its lock until it is renamed into place.
  if (watchable_ && std::rename(temporary_.c_str(), final_.c_str()) != 0) {
    error = CannotWrite(target_, std::strerror(errno));
    Discard();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error = CannotWrite(target_, std::strerror(errno));
    Discard();
    return false;
  }
  if (temporary_.empty()) return true;
  if (!watchable_ && std::rename(temporary_.c_str(), final_.c_str()) != 0) {
    error = CannotWrite(target_, std::strerror(errno));
    Discard();
    return false;
  }
  std::lock_guard lock(gPendingMutex);
  PendingNames().erase(temporary_);
  temporary_.clear();
  return true;
}

void PendingFile::Discard() {
  buffer_.clear();
  // The name goes first, while a watchable file's lock still holds it.
  if (!temporary_.empty()) {
    std::remove(temporary_.c_str());
    std::lock_guard lock(gPendingMutex);
    PendingNames().erase(temporary_);
    temporary_.clear();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void DiscardAllPendingFiles() {
  std::lock_guard lock(gPendingMutex);
  for (const std::string& name : PendingNames()) std::remove(name.c_str());
  PendingNames().clear();
  gDiscarded = true;
}

}  // namespace tarnivel::batch
