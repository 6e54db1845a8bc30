#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tarnivel::batch {

namespace {

std::string CannotWrite(const std::string& target, const std::string& reason) {
  return "cannot write \"" + target + "\": " + reason;
}

}  // namespace

bool PendingFile::Open(const std::string& target, std::string& error) {
  Discard();
  namespace fs = std::filesystem;
  const fs::path path(target);
  if (target.empty() || !path.has_filename()) {
    error = CannotWrite(target, "no file name");
    return false;
  }
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error = CannotWrite(target, "it is a folder");
      return false;
    }
    // The rename would replace a read-only file; the report writer would
    // refuse it, so the other outputs refuse it too.
    if (::access(target.c_str(), W_OK) != 0) {
      error = CannotWrite(target, std::strerror(errno));
      return false;
    }
  }
  const fs::path folder = path.parent_path();
  const std::string stem = (folder / ("." + path.filename().string() + ".tmp")).string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = stem + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    // O_EXCL: never take over a file someone else is writing.  Mode 0666 so
    // that the umask, not this program, decides who may read the result.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      target_ = target;
      temporary_ = candidate;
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

bool PendingFile::Commit(std::string& error) {
  if (temporary_.empty()) {
    error = CannotWrite(target_, "nothing was written");
    return false;
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = CannotWrite(target_, std::strerror(errno));
    Discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void PendingFile::Discard() {
  if (!temporary_.empty()) {
    std::remove(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace tarnivel::batch
