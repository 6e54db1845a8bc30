#include "ui/GroupBox.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QStyle>

namespace tarnivel {

namespace {

constexpr int kCaptionLeft = 6;     // pixels from the box's left edge
constexpr int kCaptionPadding = 2;  // pixels of gap between the line and the text, each side

}  // namespace

TGroupBox::TGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

QRect TGroupBox::captionRect() const {
  const QFontMetrics metrics(font());
  const int textWidth = metrics.horizontalAdvance(title());
  return {kCaptionLeft, 0, textWidth + 2 * kCaptionPadding, metrics.height()};
}

QRect TGroupBox::frameRect() const { return rect().adjusted(0, captionRect().height() / 2, 0, 0); }

void TGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.save();
  painter.setClipRegion(QRegion(rect()) - QRegion(captionRect()));
  // Two lines, dark above light: the etched groove of a classic group box.
  qDrawShadeRect(&painter, frameRect(), palette(), true, 1, 0);
  painter.restore();
  style()->drawItemText(&painter, captionRect(), Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                        title(), QPalette::WindowText);
}

}  // namespace tarnivel
