// The viewer's page for a material file (.toml, as tarnivel-fit writes it):
// the law's viscosity against the shear rate, log-log, one curve per
// temperature, drawn as tarnivel-fit --plot draws it.  The rheometer data the
// law was fitted to, named in the file's comment block, are drawn as points
// per temperature when that file lies beside the material file.  A file that
// does not read shows the reader's message in place of the chart.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <vector>

#include "study/MeltCurves.h"

class QChart;
class QChartView;
class QLabel;

namespace tarnivel {

class MaterialPage : public QWidget {
  Q_OBJECT

 public:
  explicit MaterialPage(const QString& path, QWidget* parent = nullptr);

  // Reads the file (again) and redraws.
  void read();
  const QString& path() const { return path_; }
  const QString& name() const { return name_; }
  const QDateTime& modified() const { return modified_; }
  QString messageText() const { return message_; }  // why the file did not read; empty when it did
  QString lawText() const;                          // the law and its parameters, as shown above the chart
  QString dataNote() const { return dataNote_; }    // the data drawn, or why none are
  QString dataPath() const { return dataPath_; }    // the data file drawn; empty when none is
  QChart* chart() const;                            // null when the file did not read
  const std::vector<MeltCurve>& curves() const { return curves_; }

  // Writes the chart at the size of tarnivel-fit's plot (PNG, or SVG when the
  // name ends in .svg).
  bool exportView(const QString& path, QString& error) const;

 private:
  QString path_, name_;
  QDateTime modified_;
  QString message_, dataNote_, dataPath_, title_;
  std::vector<MeltCurve> curves_;
  QLabel* messageLabel_;
  QLabel* lawLabel_;
  QLabel* noteLabel_;
  QChartView* view_;
};

// A material file, by its name: it ends in .toml.
bool IsMaterialFileName(const QString& path);

}  // namespace tarnivel
