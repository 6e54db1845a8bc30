// What the views of a study page share: the table's words and numbers as
// texts, the converged rows of a column, and a chart view as the pages show
// one.
#pragma once

#include <QString>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <string_view>
#include <vector>

#include "study/StudyTable.h"

class QLayout;
class QWidget;

namespace tarnivel {

QString Text(std::string_view text);
// Empty for a value that is not finite.
QString Number(double v, int digits = 6);

// The converged rows' values of a column.
std::vector<double> Converged(const StudyTable& table, const std::vector<double>& column);
// A row's largest |Q_DIFF2| (%).
double MaxDeviation(const StudyTable& table, std::size_t row);

// A chart view of the pages' look and least size, owning `chart`.
QChartView* NewChartView(QChart* chart);
void StyleChartView(QChartView& view);
// A widget laid out by `layout`.
QWidget* LaidOut(QLayout* layout);

}  // namespace tarnivel
