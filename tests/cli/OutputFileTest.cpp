// Output files that appear complete or not at all.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "BatchProcess.h"
#include "cli/OutputFile.h"
#include "cli/OutputPaths.h"

namespace tarnivel::batch {
namespace {

using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;

// Exercises PendingFile, which collects output in a file beside its target and changes the target
// only at Commit, and the path checks that keep two outputs off one file. A PendingFile is opened
// with Open or OpenWatchable, filled, and then committed, discarded or left to its destructor. The
// tests read the target and list the scratch folder after these steps, so a leftover temporary
// file shows up as an extra entry.
TEST(PendingFile, TargetChangesOnlyAtCommit) {
  ScratchFolder folder;
  const std::string target = (folder / "study.csv").string();
  WriteFile(target, "old contents\n");
  PendingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(target, error)) << error;
  // The temporary file must share the target's folder: a file can be renamed over another in one
  // step only within one file system.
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
    // The inner scope ends the file's life without a Commit, so its destructor has to remove the
    // half-written text before the folder is listed.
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
  // Both files are pending at once. With one shared name, the text of the two writers would mix.
  EXPECT_NE(a.temporaryPath(), b.temporaryPath());
}

// A study's CSV can be followed while it is written: its rows reach
// study.csv.partial as they come, the target itself changing only at the
// commit; a second run is refused the file, a partial file left by a run
// that died is taken over.
TEST(PendingFile, WatchableFileGrowsBesideItsTargetUntilCommit) {
  ScratchFolder folder;
  const std::string target = (folder / "study.csv").string();
  WriteFile(target, "old contents\n");
  PendingFile file;
  std::string error;
  ASSERT_TRUE(file.OpenWatchable(target, ".partial", error)) << error;
  EXPECT_EQ(file.temporaryPath(), target + ".partial");
  ASSERT_TRUE(file.Write("case,Qin\n", error));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the longest a row waits
  // Coming after the pause, this write must bring out any row still held back as well as its own,
  // since the next read expects both without a commit.
  ASSERT_TRUE(file.Write("1,20\n", error));
  EXPECT_EQ(ReadFile(target + ".partial"), "case,Qin\n1,20\n");
  EXPECT_EQ(ReadFile(target), "old contents\n");

  // Both holders live in one process here, so the refusal cannot rest on telling processes apart.
  PendingFile second;
  EXPECT_FALSE(second.OpenWatchable(target, ".partial", error));
  EXPECT_EQ(error, "cannot write \"" + target + "\": another run is writing " + target + ".partial");

  ASSERT_TRUE(file.Write("2,30\n", error));
  ASSERT_TRUE(file.Commit(error)) << error;
  // The first two rows are still there, so the refused second open neither emptied nor replaced
  // the partial file it ran into.
  EXPECT_EQ(ReadFile(target), "case,Qin\n1,20\n2,30\n");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"study.csv"});

  // This partial file exists but nobody holds it. Existence alone must not refuse a run, or one
  // killed run would block the later ones.
  WriteFile(target + ".partial", "left by a run that was killed\n");
  PendingFile again;
  ASSERT_TRUE(again.OpenWatchable(target, ".partial", error)) << error;
  ASSERT_TRUE(again.Write("case,Qin\n", error));
  again.Discard();
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"study.csv"});
}

TEST(PendingFile, UnwritableTargetsAreRefusedWithAReason) {
  ScratchFolder folder;
  test::fs::create_directory(folder / "folder.csv");
  // The first reason is the system's own error text, the others are worded by the program. Joining
  // a path with "" leaves a trailing separator, so the third target names a folder and no file.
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
  // The one entry is the folder made above: a refused open leaves no temporary file.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"folder.csv"});
}

// The file system decides what is the same file: other spellings, links and
// the place a file will be created all count.
TEST(OutputPaths, SameFileAsTheFileSystemSeesIt) {
  ScratchFolder folder;
  WriteFile(folder / "a.txt", "a");
  test::fs::create_directory(folder / "sub");
  // A relative link is resolved from the folder that holds it, not from the working directory, so
  // "a.txt" here means the file written above.
  test::fs::create_symlink("a.txt", folder / "link.txt");
  test::fs::create_hard_link(folder / "a.txt", folder / "hard.txt");
  // The link's target does not exist yet, but writing through the link would create sub/new.txt,
  // so the two names must already count as one file.
  test::fs::create_symlink("sub/new.txt", folder / "dangling.txt");
  const std::string a = (folder / "a.txt").string();
  for (const std::string& other :
       {(folder / "sub" / ".." / "a.txt").string(), (folder / "link.txt").string(), (folder / "hard.txt").string()}) {
    EXPECT_TRUE(NameTheSameFile(a, other)) << other;
  }
  EXPECT_TRUE(NameTheSameFile((folder / "dangling.txt").string(), (folder / "sub" / "new.txt").string()));
  // Neither spelling exists yet, so there is no file to compare and the answer has to come from
  // the folder and the name.
  EXPECT_TRUE(NameTheSameFile((folder / "x.csv").string(), (folder / "sub" / ".." / "x.csv").string()));
  EXPECT_FALSE(NameTheSameFile(a, (folder / "b.txt").string()));
  EXPECT_FALSE(NameTheSameFile((folder / "x.csv").string(), (folder / "sub" / "x.csv").string()));

  Options options;
  options.reportFile = "/dev/null";
  options.plotFile = "/dev/null";  // a device may take several outputs
  EXPECT_EQ(SameFileError(options), "");
  options.dataFile = a;
  options.reportFile = (folder / "link.txt").string();
  // The message quotes both paths as they were given, not as resolved, so that users recognise
  // what they typed.
  EXPECT_EQ(SameFileError(options), "DATAFILE '" + a + "' and -o '" + *options.reportFile + "' name the same file");
}

}  // namespace
}  // namespace tarnivel::batch
