// Output files that appear complete or not at all.
#include <gtest/gtest.h>

#include "BatchProcess.h"
#include "OutputFile.h"

namespace tarnivel::batch {
namespace {

using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;

TEST(PendingFile, TargetChangesOnlyAtCommit) {
  ScratchFolder folder;
  const std::string target = (folder / "study.csv").string();
  WriteFile(target, "old contents\n");
  PendingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(target, error)) << error;
  EXPECT_EQ(test::fs::path(file.temporaryPath()).parent_path(), folder.path());
  WriteFile(file.temporaryPath(), "new contents\n");
  EXPECT_EQ(ReadFile(target), "old contents\n");
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(ReadFile(target), "new contents\n");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"study.csv"});
}

TEST(PendingFile, AbandonedFileLeavesNothingBehind) {
  ScratchFolder folder;
  {
    PendingFile file;
    std::string error;
    ASSERT_TRUE(file.Open((folder / "plot.svg").string(), error));
    WriteFile(file.temporaryPath(), "half a plot");
  }
  EXPECT_TRUE(folder.Entries().empty());
}

TEST(PendingFile, TwoWritersOfOneTargetGetTheirOwnTemporaryFiles) {
  ScratchFolder folder;
  PendingFile a, b;
  std::string error;
  ASSERT_TRUE(a.Open((folder / "x.csv").string(), error));
  ASSERT_TRUE(b.Open((folder / "x.csv").string(), error));
  EXPECT_NE(a.temporaryPath(), b.temporaryPath());
}

TEST(PendingFile, UnwritableTargetsAreRefusedWithAReason) {
  ScratchFolder folder;
  test::fs::create_directory(folder / "folder.csv");
  const std::vector<std::pair<std::string, std::string>> cases{
      {(folder / "missing" / "x.csv").string(), "No such file or directory"},
      {(folder / "folder.csv").string(), "it is a folder"},
      {(folder.path() / "").string(), "no file name"},
      {"", "no file name"},
  };
  for (const auto& [target, reason] : cases) {
    PendingFile file;
    std::string error;
    EXPECT_FALSE(file.Open(target, error)) << target;
    EXPECT_EQ(error, "cannot write \"" + target + "\": " + reason);
  }
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"folder.csv"});
}

}  // namespace
}  // namespace tarnivel::batch
