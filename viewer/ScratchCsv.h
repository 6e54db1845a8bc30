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
  // Writes the rows appended since the last call, which `rows` receives.
  // False with the reason when they cannot be written.
  bool flush(std::string& rows, QString& error);
  const std::string& header() const { return header_; }
  // Copies the file to `path`.
  bool save(const QString& path, QString& error) const;

 private:
  QTemporaryDir dir_;
  QString path_;
  std::string header_;
  std::mutex pendingMutex_;
  std::string pending_;
};

// The page adds the rows of the file written since (`rows`, after the
// file's header) and redraws; redrawing a big study takes a while, so the
// timer's next turn waits four times as long as this one took (at least
// `milliseconds`): the redraws keep to a fifth of the time and the window
// stays free.
void ShowRowsPaced(StudyPage& page, const ScratchCsv& csv, const std::string& rows, QTimer& timer, int milliseconds);

}  // namespace tarnivel
