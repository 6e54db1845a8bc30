#include "viewer/ScratchCsv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>

#include "charts/Charts.h"
#include "viewer/StudyPage.h"

namespace tarnivel {

ScratchCsv::ScratchCsv(const QString& name) : path_(dir_.filePath(name)) {}

bool ScratchCsv::start(const std::string& header, QString& error) {
  header_ = header.substr(0, header.find('\n') + 1);
  {
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    pending_.clear();
  }
  QFile csv(path_);
  if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      csv.write(header.data(), static_cast<qint64>(header.size())) != static_cast<qint64>(header.size())) {
    error = QStringLiteral("the study's file %1 cannot be written").arg(path_);
    return false;
  }
  return true;
}

void ScratchCsv::append(const std::string& rows) {
  const std::lock_guard<std::mutex> lock(pendingMutex_);
  pending_ += rows;
}

bool ScratchCsv::flush(std::string& rows, QString& error) {
  rows.clear();
  {
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    rows.swap(pending_);
  }
  if (rows.empty()) return true;
  QFile csv(path_);
  if (!csv.open(QIODevice::WriteOnly | QIODevice::Append) ||
      csv.write(rows.data(), static_cast<qint64>(rows.size())) != static_cast<qint64>(rows.size())) {
    error = QStringLiteral("the study's file %1 cannot be written").arg(path_);
    return false;
  }
  return true;
}

bool ScratchCsv::save(const QString& path, QString& error) const {
  QFile csv(path_);
  if (!csv.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("no study has run");
    return false;
  }
  return charts::WriteWholeFile(path, csv.readAll(), error);
}

void ShowRowsPaced(StudyPage& page, const ScratchCsv& csv, const std::string& rows, QTimer& timer, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  page.appendRows(csv.header() + rows);
  timer.setInterval(std::max(milliseconds, static_cast<int>(4 * clock.elapsed())));
}

}  // namespace tarnivel
