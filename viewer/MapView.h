// A widget that paints a map figure (charts/MapPainter.h) at its own size and
// tells what lies under the mouse: a cell's figures, or the parameter values.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "charts/MapPainter.h"

namespace tarnivel {

class MapView : public QWidget {
  Q_OBJECT

 public:
  explicit MapView(QWidget* parent = nullptr);
  void setFigure(charts::MapFigure figure);
  const charts::MapFigure& figure() const { return figure_; }
  // The hover text of a cell (its values, or its outcome and message).
  void setCellText(std::function<QString(int cell)> text) { cellText_ = std::move(text); }
  // The hover text of an overlay's point (a die an optimiser tried), by its id.
  void setPointText(std::function<QString(std::size_t id)> text) { pointText_ = std::move(text); }
  QString textAt(QPointF point) const;
  // The cell at a point of the widget, or -1.
  int cellAt(QPointF point) const;

 signals:
  // A click (press and release without a drag) at a point of the widget, and
  // on the cell there when there is one.
  void clicked(QPointF point);
  void cellClicked(int cell);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  charts::MapFigure figure_;
  std::function<QString(int)> cellText_;
  QPointF pressedAt_{-1e9, -1e9};
  std::function<QString(std::size_t)> pointText_;
};

}  // namespace tarnivel
