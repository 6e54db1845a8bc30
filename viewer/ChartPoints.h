// The points of a chart under the cursor: hovering a chart view shows the
// values of the point nearest the cursor on the screen, with its series'
// name, as a tooltip; clicking one hands it to the view that drew it (to
// open its die).
#pragma once

#include <QPointF>
#include <QString>
#include <functional>
#include <optional>

class QChartView;
class QXYSeries;

namespace tarnivel {

struct ChartPoint {
  const QXYSeries* series = nullptr;
  QPointF value;  // in the series' units
};

// The point drawn nearest `position` (in the view's coordinates) among the
// chart's visible line and scatter series (line series only unless
// `scatterToo`), within `reach` pixels.
std::optional<ChartPoint> PointNear(const QChartView& view, QPointF position, bool scatterToo = true,
                                    double reach = 16);

// Shows the values under the cursor on `view` from now on.  A view whose
// scatter series tell their own hover texts leaves them out.
void ShowValuesOnHover(QChartView* view, bool scatterToo = true);

// Calls `clicked` with the point under a click (a press and release without
// a drag) on `view`.
void OnPointClicked(QChartView* view, std::function<void(const ChartPoint&)> clicked);
// Calls `clicked` with the chart's values (of its first series' axes) at a
// click on the plot area of `view`.
void OnValueClicked(QChartView* view, std::function<void(QPointF value)> clicked);

}  // namespace tarnivel
