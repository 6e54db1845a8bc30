#include "cli/OutputPaths.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "cli/OutputFile.h"
#include "solver/ModelState.h"

namespace tarnivel::batch {

namespace {

// Where a file that does not exist yet would be created: its final symlink
// followed, its folder made canonical.
std::string FuturePlace(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target(LinkTarget(path));
  fs::path folder =
      fs::weakly_canonical(fs::absolute(target.parent_path().empty() ? "." : target.parent_path(), ec), ec);
  if (ec) folder = target.parent_path();
  return (folder / target.filename()).lexically_normal().string();
}

bool IsCharacterDevice(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

struct NamedFile {
  std::string option;  // how the message names it
  std::string path;
  bool read = false;  // an input: two inputs may well be one file
};

}  // namespace

bool NameTheSameFile(const std::string& a, const std::string& b) {
  struct stat infoA {
  }, infoB{};
  const bool existsA = ::stat(a.c_str(), &infoA) == 0;
  const bool existsB = ::stat(b.c_str(), &infoB) == 0;
  if (existsA && existsB) return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
  if (existsA != existsB) return false;
  return FuturePlace(a) == FuturePlace(b);
}

std::string SameFileError(const Options& options) {
  std::vector<NamedFile> files;
  if (options.dataFile) files.push_back({"DATAFILE '" + *options.dataFile + "'", *options.dataFile, true});
  if (options.casesFile) files.push_back({"--cases '" + *options.casesFile + "'", *options.casesFile, true});
  if (options.windowFile) files.push_back({"--window '" + *options.windowFile + "'", *options.windowFile, true});
  // A study writes no report and an optimisation one only when -o names it;
  // the parser refuses -o with a study, and --plot but for the map of a grid of two.
  if (options.reportFile) {
    files.push_back({"-o '" + *options.reportFile + "'", *options.reportFile});
  } else if (!options.isStudy() && !options.isOptimisation() && !options.hasWindow()) {
    files.push_back({"the report " + std::string(kDefaultResultFileName) + " (written when -o is not given)",
                     std::string(kDefaultResultFileName)});
  }
  if (options.plotFile) files.push_back({"--plot '" + *options.plotFile + "'", *options.plotFile});
  if (options.csvFile) files.push_back({"--csv '" + *options.csvFile + "'", *options.csvFile});
  if (options.pointsCsvFile) {
    files.push_back({"--points-csv '" + *options.pointsCsvFile + "'", *options.pointsCsvFile});
  }
  if (options.dataOutFile) files.push_back({"--write-data '" + *options.dataOutFile + "'", *options.dataOutFile});

  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      if (files[i].read && files[j].read) continue;
      if (NameTheSameFile(files[i].path, files[j].path) && !IsCharacterDevice(files[i].path)) {
        return files[i].option + " and " + files[j].option + " name the same file";
      }
    }
  }
  return {};
}

}  // namespace tarnivel::batch
