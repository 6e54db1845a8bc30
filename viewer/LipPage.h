// The viewer's page for a lip's settings (the bolt table of tarnivel-batch
// --set-lip --csv): the bolt moves as bars over the width (those at a
// travel limit in red), and below them the exit profile before and after
// when the run's --profile-csv lies beside the table (bolts.profile.csv for
// bolts.csv, study/LipSettingsTable.h).  A file that does not read shows
// the reader's message in place of the charts.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include "study/LipSettingsTable.h"

class QChart;
class QChartView;
class QLabel;

namespace tarnivel {

class LipPage : public QWidget {
  Q_OBJECT

 public:
  explicit LipPage(const QString& path, QWidget* parent = nullptr);

  // Reads the files (again) and redraws.
  void read();
  const QString& path() const { return path_; }
  const QString& name() const { return name_; }
  const QDateTime& modified() const { return modified_; }
  QString messageText() const { return message_; }  // why the table did not read; empty when it did
  QString profileNote() const { return profileNote_; }
  const LipBoltTable& bolts() const { return bolts_; }
  const LipProfileTable& profile() const { return profile_; }
  QChart* movesChart() const;    // null when the table did not read
  QChart* profileChart() const;  // null when no profile is drawn

 private:
  QString path_, name_;
  QDateTime modified_;
  QString message_, profileNote_;
  LipBoltTable bolts_;
  LipProfileTable profile_;
  QLabel* messageLabel_;
  QLabel* noteLabel_;
  QChartView* moves_;
  QChartView* exit_;
};

// A lip's bolt table, by its first line.
bool IsLipBoltTableFile(const QString& path);

}  // namespace tarnivel
