// Test helpers: the real tarnivel-batch executable run in a scratch folder
// (ScratchFolder.h), with its output captured.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"

extern char** environ;

namespace tarnivel::test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

struct ProcessResult {
  int status = -1;  // exit status, or -1 when it ended by a signal
  int signal = 0;   // the signal that ended it
  std::string out;
  std::string err;
};

class BatchProcess {
 public:
  // Starts tarnivel-batch (or `program`) with `args` in `folder`; stdout and
  // stderr go to files there (stdout to `standardOutput` when given, such as
  // /dev/full).  `environment` replaces the inherited one when not empty.
  BatchProcess(const fs::path& folder, const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {}, const fs::path& standardOutput = {},
               const std::string& program = TARNIVEL_BATCH_EXE)
      : out_(standardOutput.empty() ? folder / ".stdout" : standardOutput),
        err_(folder / ".stderr"),
        ownOut_(standardOutput.empty()) {
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = environment;
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(),
                                     ownOut_ ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    started_ =
        posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environment.empty() ? environ : envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }

  bool started() const { return started_; }
  void Signal(int signal) {
    if (started_ && pid_ > 0) ::kill(pid_, signal);
  }
  std::string OutputSoFar() const { return ReadFile(out_); }

  ProcessResult Wait() {
    ProcessResult result;
    int wstatus = 0;
    if (started_ && ::waitpid(pid_, &wstatus, 0) == pid_) {
      if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
      if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    }
    started_ = false;
    if (ownOut_) result.out = ReadFile(out_);
    result.err = ReadFile(err_);
    std::error_code ec;
    if (ownOut_) fs::remove(out_, ec);
    fs::remove(err_, ec);
    return result;
  }

  ~BatchProcess() {
    if (started_) {
      Signal(SIGKILL);
      Wait();
    }
  }

 private:
  fs::path out_;
  fs::path err_;
  bool ownOut_ = true;
  pid_t pid_ = -1;
  bool started_ = false;
};

inline ProcessResult RunBatchProcess(const fs::path& folder, const std::vector<std::string>& args,
                                     const std::vector<std::string>& environment = {}) {
  BatchProcess process(folder, args, environment);
  return process.Wait();
}

inline std::vector<std::string> SplitLines(const std::string& text, const std::string& end = "\n") {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size()) {
    lines.push_back(text.substr(start, at - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A command line tarnivel-batch must refuse: the case's name, its arguments
// and a part of the message expected on standard error.
struct BadInput {
  std::string name;
  std::vector<std::string> args;
  std::string message;
};

inline void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

}  // namespace tarnivel::test
