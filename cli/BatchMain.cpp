// tarnivel-batch: the calculation of the Tarnivel window from the command line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/BatchHelp.h"
#include "cli/BatchOptions.h"
#include "cli/BatchPlot.h"
#include "cli/BatchRun.h"
#include "cli/OutputPaths.h"
#include "study/CsvText.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"
#include "study/WorkerPool.h"

namespace {

using namespace tarnivel;
using namespace tarnivel::batch;

int Refuse(const std::string& error) {
  std::cerr << "tarnivel-batch: " << EscapeControlBytes(error)
            << "\nTry 'tarnivel-batch --help' for more information.\n";
  return kExitUsage;
}

// What went to standard output must have arrived: a full disk or a closed
// pipe is an output failure, not a success.
int FinishStandardOutput(int status) {
  errno = 0;
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  const int reason = errno;
  if (flushed && std::cout && !std::ferror(stdout)) return status;
  std::cerr << "tarnivel-batch: standard output could not be written"
            << (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string()) << "\n";
  return status == kExitOk ? kExitOutput : status;
}

int RunCommandLine(const std::vector<std::string>& args) {
  const auto cores = static_cast<unsigned>(DefaultThreadCount());
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.ok()) return Refuse(parsed.error);
  if (parsed.options.help) {
    std::cout << HelpText(cores);
    return kExitOk;
  }
  if (parsed.options.version) {
    std::cout << VersionText();
    return kExitOk;
  }
  if (const std::string error = SameFileError(parsed.options); !error.empty()) return Refuse(error);

  BatchIo io{std::cout, std::cerr, false, nullptr, {}, cores, {}, {}, {}};
  io.progressBar = ::isatty(STDERR_FILENO) == 1;
  if (parsed.options.isStudy() || parsed.options.isOptimisation() || parsed.options.hasWindow() ||
      parsed.options.isToleranceStudy())
    io.stop = &InstallInterruptHandler();
  io.plot = DrawPlot;
  io.map = DrawMap;
  io.windowPlot = DrawWindowPlot;
  io.lipPlot = DrawLipPlot;
  return RunBatch(parsed.options, io);
}

}  // namespace

int main(int argc, char** argv) {
  // A buffer that holds the help text and a case's summary, so that a write
  // failure shows at the final flush, with its reason.
  static char buffer[64 * 1024];  // given: the C library would take the size as a hint only
  if (::isatty(STDOUT_FILENO) != 1) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  return FinishStandardOutput(RunCommandLine(std::vector<std::string>(argv + 1, argv + argc)));
}
