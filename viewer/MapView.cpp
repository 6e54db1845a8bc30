#include "viewer/MapView.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "viewer/ViewParts.h"

namespace tarnivel {

MapView::MapView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumSize(500, 380);
}

void MapView::setFigure(charts::MapFigure figure) {
  figure_ = std::move(figure);
  update();
}

QString MapView::textAt(QPointF point) const {
  const QRectF area(rect());
  if (pointText_) {
    const int k = charts::MapOverlayPointAt(area, figure_, point, 6);
    if (k >= 0) return pointText_(figure_.overlay.points[static_cast<std::size_t>(k)].id);
  }
  if (figure_.hasGrid()) {
    const int cell = charts::MapCellAt(area, figure_, point);
    if (cell >= 0 && cellText_) return cellText_(cell);
  }
  const std::optional<QPointF> at = charts::MapValueAt(area, figure_, point);
  if (!at) return {};
  return QStringLiteral("%1 = %2, %3 = %4")
      .arg(Text(figure_.xName), Number(at->x(), 5), Text(figure_.yName), Number(at->y(), 5));
}

int MapView::cellAt(QPointF point) const {
  return figure_.hasGrid() ? charts::MapCellAt(QRectF(rect()), figure_, point) : -1;
}

void MapView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressedAt_ = event->position();
  QWidget::mousePressEvent(event);
}

// A press and release within a few pixels is a click; a drag is not.
void MapView::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (event->button() == Qt::LeftButton && (at - pressedAt_).manhattanLength() <= 4) {
    emit clicked(at);
    if (const int cell = cellAt(at); cell >= 0) emit cellClicked(cell);
  }
  QWidget::mouseReleaseEvent(event);
}

void MapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  charts::PaintMap(painter, QRectF(rect()), figure_);
}

bool MapView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = textAt(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace tarnivel
