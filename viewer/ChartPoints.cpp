#include "viewer/ChartPoints.h"

#include <QEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QXYSeries>

#include "viewer/ViewParts.h"

namespace tarnivel {

namespace {

class HoverFilter : public QObject {
 public:
  HoverFilter(QChartView* view, bool scatterToo) : QObject(view), view_(view), scatterToo_(scatterToo) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove) {
      const auto* move = static_cast<QMouseEvent*>(event);
      const std::optional<ChartPoint> point = PointNear(*view_, move->position(), scatterToo_);
      if (!point) {
        QToolTip::hideText();
        return false;
      }
      const QString name = point->series->name();
      QToolTip::showText(move->globalPosition().toPoint(),
                         QStringLiteral("%1x = %2, y = %3")
                             .arg(name.isEmpty() ? QString() : name + QStringLiteral(": "), Number(point->value.x()),
                                  Number(point->value.y())),
                         view_);
    } else if (event->type() == QEvent::Leave) {
      QToolTip::hideText();
    }
    return false;
  }

 private:
  QChartView* view_;
  bool scatterToo_;
};

class ClickFilter : public QObject {
 public:
  ClickFilter(QChartView* view, std::function<void(QPointF position)> clicked)
      : QObject(view), view_(view), clicked_(std::move(clicked)) {}

 protected:
  // A press and release within a few pixels is a click; a drag is not.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    if (event->type() == QEvent::MouseButtonPress) {
      pressedAt_ = mouse->position();
    } else if ((mouse->position() - pressedAt_).manhattanLength() <= 4) {
      clicked_(mouse->position());
    }
    return false;
  }

 private:
  QChartView* view_;
  std::function<void(QPointF)> clicked_;
  QPointF pressedAt_{-1e9, -1e9};
};

}  // namespace

std::optional<ChartPoint> PointNear(const QChartView& view, QPointF position, bool scatterToo, double reach) {
  QChart* chart = view.chart();
  if (chart == nullptr) return std::nullopt;
  const QPointF at = chart->mapFromScene(view.mapToScene(position.toPoint()));
  double nearest = reach * reach;
  std::optional<ChartPoint> found;
  for (QAbstractSeries* series : chart->series()) {
    auto* xy = qobject_cast<QXYSeries*>(series);
    if (xy == nullptr || !xy->isVisible() || (!scatterToo && qobject_cast<QLineSeries*>(xy) == nullptr)) continue;
    for (const QPointF& point : xy->points()) {
      const QPointF d = chart->mapToPosition(point, xy) - at;
      const double distance = d.x() * d.x() + d.y() * d.y();
      if (distance < nearest) {
        nearest = distance;
        found = ChartPoint{xy, point};
      }
    }
  }
  return found;
}

void ShowValuesOnHover(QChartView* view, bool scatterToo) {
  view->setMouseTracking(true);
  view->viewport()->setMouseTracking(true);
  view->viewport()->installEventFilter(new HoverFilter(view, scatterToo));
}

void OnPointClicked(QChartView* view, std::function<void(const ChartPoint&)> clicked) {
  view->viewport()->installEventFilter(new ClickFilter(view, [view, clicked = std::move(clicked)](QPointF position) {
    if (const std::optional<ChartPoint> point = PointNear(*view, position)) clicked(*point);
  }));
}

void OnValueClicked(QChartView* view, std::function<void(QPointF value)> clicked) {
  view->viewport()->installEventFilter(new ClickFilter(view, [view, clicked = std::move(clicked)](QPointF position) {
    QChart* chart = view->chart();
    if (chart == nullptr || chart->series().isEmpty()) return;
    const QPointF at = chart->mapFromScene(view->mapToScene(position.toPoint()));
    if (!chart->plotArea().contains(at)) return;
    clicked(chart->mapToValue(at, chart->series().front()));
  }));
}

}  // namespace tarnivel
