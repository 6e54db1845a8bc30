// tarnivel-batch: the calculation of the Tarnivel window from the command line.
#include <unistd.h>

#include <iostream>
#include <thread>

#include "BatchOptions.h"
#include "BatchRun.h"
#ifdef TARNIVEL_BATCH_PLOT
#include "BatchPlot.h"
#endif

int main(int argc, char** argv) {
  using namespace tarnivel::batch;
  const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
  const ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.ok()) {
    std::cerr << "tarnivel-batch: " << parsed.error << "\nTry 'tarnivel-batch --help' for more information.\n";
    return kExitUsage;
  }
  if (parsed.options.help) {
    std::cout << HelpText(cores);
    return kExitOk;
  }
  if (parsed.options.version) {
    std::cout << VersionText();
    return kExitOk;
  }

  BatchIo io{std::cout, std::cerr, false, nullptr, {}, cores};
  io.progressBar = ::isatty(STDERR_FILENO) == 1;
  if (parsed.options.isStudy()) io.stop = &InstallInterruptHandler();
#ifdef TARNIVEL_BATCH_PLOT
  io.plot = WritePlot;
#endif
  return RunBatch(parsed.options, io);
}
