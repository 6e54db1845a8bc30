// The view every study has: histograms of U and of the entrance pressure
// with the percentiles a tolerance study is judged by, and a scatter of U
// against any column.  Its charts are built when the page first shows it (or
// they are asked for): a scatter of many points costs more than all the maps.
// Rows added to a growing study draw them again when they are shown, or when
// they are next shown or asked for.
#pragma once

#include <QString>
#include <QWidget>

#include "study/StudyTable.h"

class QChart;
class QChartView;
class QComboBox;

namespace tarnivel {

class DistributionView : public QWidget {
  Q_OBJECT

 public:
  // `scatterColumn`: the entry of the scatter's menu to start with (that of
  // the view this one replaces), -1 for the first.
  DistributionView(const StudyTable& table, int scatterColumn, QWidget* parent = nullptr);

  // Builds the charts if they are not yet, or draws them again if rows came
  // since.
  void fill();
  // The table has new rows: the charts are drawn again if they are shown,
  // else when they are next shown or asked for.
  void refresh();
  // The charts, built on first use.
  QChart* histogram(int k);  // 0: U, 1: entrance pressure
  QChart* scatter();
  QComboBox* scatterColumnChoice();
  // The scatter menu's entry, or the one it will start with.
  int scatterColumn() const;

 signals:
  // A point of the scatter was clicked, or a histogram's bar: its worst die
  // (the lowest U, the highest pressure).
  void rowPicked(std::size_t row);

 private:
  void build();
  void drawHistograms();
  void drawScatter();
  void pickFromBar(int histogram, double value);
  const NumberColumn* scatterColumnShown() const;

  const StudyTable& table_;
  int scatterChoice_;
  bool stale_ = false;  // rows came since the charts were drawn
  QChartView* histogramViews_[2] = {nullptr, nullptr};
  QChartView* scatterView_ = nullptr;
  QComboBox* scatterColumn_ = nullptr;
  QString scatterShown_;  // the column the scatter shows
};

}  // namespace tarnivel
