// The CSV of a run from the workbench as it is made: the worker appends rows
// (in the order the batch writes them) from its threads, the GUI thread
// writes them to a file beside the session, and a study page reads that
// file again, paced, so the views fill as the cases finish.  Saved, the file
// is the batch's CSV byte for byte.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <mutex>
#include <string>

class QTimer;

namespace tarnivel {

class StudyPage;

class ScratchCsv {
 public:
  // The file `name` in a folder of its own, removed with this.
  explicit ScratchCsv(const QString& name);

  const QString& path() const { return path_; }
  // Starts the file again with its header; false with the reason.
  bool start(const std::string& header, QString& error);
  // A row (or rows) made by a worker: any thread.
  void append(const std::string& rows);
  // Writes the rows appended since the last call.  False with the reason
  // when they cannot be written; `wrote` says whether there were any.
  bool flush(bool& wrote, QString& error);
  // Copies the file to `path`.
  bool save(const QString& path, QString& error) const;

 private:
  QTemporaryDir dir_;
  QString path_;
  std::mutex pendingMutex_;
  std::string pending_;
};

// The page reads its file again; reading a big study takes a while, so the
// timer's next read waits four times as long as this one took (at least
// `milliseconds`): the reads keep to a fifth of the time and the window
// stays free.
void ReadAgainPaced(StudyPage& page, QTimer& timer, int milliseconds);

}  // namespace tarnivel
