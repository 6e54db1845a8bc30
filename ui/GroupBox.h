// A group box drawn with its frame's top line through the middle of its
// caption, the caption breaking the line.  The rows of the boxes are placed
// at fixed offsets from the box's top (the first one 16 pixels down), so the
// frame must start this high for them to sit inside it; the styles' own group
// box puts the frame under the caption, across the first row.
#pragma once

#include <QGroupBox>

namespace tarnivel {

class TGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  TGroupBox(const QString& title, QWidget* parent);

  // Where the caption is drawn, with a little room either side of its text.
  QRect captionRect() const;
  // The etched frame: from the caption's mid-height to the bottom of the box.
  QRect frameRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarnivel
