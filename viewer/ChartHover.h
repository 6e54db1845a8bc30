// The values under the cursor on a line chart: hovering a chart view shows
// the point nearest the cursor on the screen, of any of its line or scatter
// series, with its series' name, as a tooltip.
#pragma once

#include <QObject>
#include <QPointF>
#include <QString>

class QChartView;

namespace tarnivel {

// Shows the values under the cursor on `view` from now on.
void ShowValuesOnHover(QChartView* view);

// The text of the point nearest `position` (in the view's coordinates) among
// the chart's line and scatter series, within `reach` pixels; empty when none is.
QString ValuesAt(const QChartView& view, QPointF position, double reach = 24);

}  // namespace tarnivel
