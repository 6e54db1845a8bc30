#include "viewer/ChartHover.h"

#include <QEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QtCharts/QChartView>
#include <QtCharts/QXYSeries>
#include <limits>

#include "viewer/ViewParts.h"

namespace tarnivel {

namespace {

class HoverFilter : public QObject {
 public:
  HoverFilter(QChartView* view) : QObject(view), view_(view) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove) {
      const auto* move = static_cast<QMouseEvent*>(event);
      const QString text = ValuesAt(*view_, move->position());
      if (text.isEmpty()) {
        QToolTip::hideText();
      } else {
        QToolTip::showText(move->globalPosition().toPoint(), text, view_);
      }
    } else if (event->type() == QEvent::Leave) {
      QToolTip::hideText();
    }
    return false;
  }

 private:
  QChartView* view_;
};

}  // namespace

void ShowValuesOnHover(QChartView* view) {
  view->setMouseTracking(true);
  view->viewport()->setMouseTracking(true);
  view->viewport()->installEventFilter(new HoverFilter(view));
}

QString ValuesAt(const QChartView& view, QPointF position, double reach) {
  QChart* chart = view.chart();
  if (chart == nullptr) return {};
  const QPointF scene = view.mapToScene(position.toPoint());
  const QPointF at = chart->mapFromScene(scene);
  double nearest = reach * reach;
  QString text;
  for (QAbstractSeries* series : chart->series()) {
    auto* xy = qobject_cast<QXYSeries*>(series);
    if (xy == nullptr || !xy->isVisible()) continue;
    for (const QPointF& point : xy->points()) {
      const QPointF drawn = chart->mapToPosition(point, xy);
      const QPointF d = drawn - at;
      const double distance = d.x() * d.x() + d.y() * d.y();
      if (distance < nearest) {
        nearest = distance;
        const QString name = xy->name().isEmpty() ? QString() : xy->name() + QStringLiteral(": ");
        text = QStringLiteral("%1x = %2, y = %3").arg(name, Number(point.x()), Number(point.y()));
      }
    }
  }
  return text;
}

}  // namespace tarnivel
