#include "viewer/ViewParts.h"

#include <QLayout>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace tarnivel {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Number(double v, int digits) { return std::isfinite(v) ? QString::number(v, 'g', digits) : QString(); }

std::vector<double> Converged(const StudyTable& t, const std::vector<double>& column) {
  std::vector<double> values;
  values.reserve(t.rows);
  for (std::size_t row = 0; row < t.rows; ++row) {
    if (t.converged(row)) values.push_back(column[row]);
  }
  return values;
}

double MaxDeviation(const StudyTable& t, std::size_t row) {
  return std::max(std::abs(t.qDiff2MinPct.values[row]), std::abs(t.qDiff2MaxPct.values[row]));
}

QChartView* NewChartView(QChart* chart) {
  auto* view = new QChartView(chart);
  StyleChartView(*view);
  return view;
}

void StyleChartView(QChartView& view) {
  view.setRenderHint(QPainter::Antialiasing);
  view.setAcceptDrops(false);
  view.setMinimumSize(360, 260);
}

QWidget* LaidOut(QLayout* layout) {
  auto* widget = new QWidget;
  widget->setLayout(layout);
  return widget;
}

}  // namespace tarnivel
