#include "ui/DieSchematic.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace tarnivel {

namespace {

const QColor kBackground(255, 255, 185);
const QColor kFlow(255, 102, 0);
const QColor kOutline(0, 0, 0);

// Die coordinates in picture units: d runs across the die from the back face
// (0) to the lips (kDepth), z up from the bottom face, x along the width from
// the inlet end (0) to the far end (kWidth).  The inlet-end face is drawn in
// its true shape; the width recedes up and to the right.
constexpr double kOriginX = 22;
constexpr double kOriginY = 124;
constexpr double kDepth = 118;
constexpr double kHeight = 44;
constexpr double kWidth = 150;
constexpr double kRecedeX = 0.80;
constexpr double kRecedeY = 0.42;

QPointF At(double d, double z, double x) { return {kOriginX + d + x * kRecedeX, kOriginY - z - x * kRecedeY}; }

// Both slots lie in the mid-plane of the body.
constexpr double kSlotZ = kHeight / 2;
constexpr double kHalfGap = 2;

// Cavity 1 tapers and, because slot 1 gets shorter towards the far end,
// leans towards cavity 2; cavity 2 keeps its section.
struct Cavity {
  double nearD, nearR, farD, farR;
  double d(double x) const { return nearD + (farD - nearD) * x / kWidth; }
  double r(double x) const { return nearR + (farR - nearR) * x / kWidth; }
};
constexpr Cavity kCavity1{27, 14, 38, 10};
constexpr Cavity kCavity2{78, 10, 78, 10};
constexpr double kLipD = kDepth;

void ArrowHead(QPainter& p, QPointF from, QPointF tip, double length, double halfWidth) {
  const QLineF shaft(tip, from);
  if (shaft.length() <= 0) return;
  const QPointF back = shaft.unitVector().p2() - tip;  // unit vector towards the tail
  const QPointF across(-back.y(), back.x());
  const QPolygonF head{tip, tip + back * length + across * halfWidth, tip + back * length - across * halfWidth};
  p.save();
  const QColor color = p.pen().color();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPolygon(head);
  p.restore();
}

void Arrow(QPainter& p, QPointF from, QPointF tip, double headLength, double headHalfWidth) {
  const QLineF shaft(from, tip);
  // Stop the shaft inside the head so a thick line does not blunt the tip.
  const QPointF shaftEnd = shaft.pointAt(std::max(0.0, 1.0 - (headLength * 0.6) / shaft.length()));
  p.drawLine(from, shaftEnd);
  ArrowHead(p, from, tip, headLength, headHalfWidth);
}

// A symbol with a subscript, the way the input labels name the dimensions.
// `anchor` is the centre of the symbol's main letter box.
void Symbol(QPainter& p, QPointF anchor, const QString& letter, const QString& subscript) {
  QFont main(QStringLiteral("Times New Roman"));
  main.setStyleHint(QFont::Serif);
  main.setItalic(true);
  main.setPixelSize(13);
  QFont small = main;
  small.setItalic(false);
  small.setPixelSize(9);
  const QFontMetricsF mainMetrics(main);
  const QFontMetricsF smallMetrics(small);
  const double width = mainMetrics.horizontalAdvance(letter) + 1 + smallMetrics.horizontalAdvance(subscript);
  const double left = anchor.x() - width / 2;
  const double baseline = anchor.y() + (mainMetrics.ascent() - mainMetrics.descent()) / 2;
  p.save();
  p.setPen(kOutline);
  p.setFont(main);
  p.drawText(QPointF(left, baseline), letter);
  p.setFont(small);
  p.drawText(QPointF(left + mainMetrics.horizontalAdvance(letter) + 1, baseline + 3), subscript);
  p.restore();
}

// A dimension line between a and b with arrowheads at both ends.
void Dimension(QPainter& p, QPointF a, QPointF b) {
  p.drawLine(a, b);
  ArrowHead(p, b, a, 5, 2);
  ArrowHead(p, a, b, 5, 2);
}

// A small gap, marked by two arrows pointing at it from outside.
void GapMark(QPainter& p, double d, double z, double halfGap, double x) {
  Arrow(p, At(d, z + halfGap + 9, x), At(d, z + halfGap, x), 4, 2);
  Arrow(p, At(d, z - halfGap - 9, x), At(d, z - halfGap, x), 4, 2);
}

// The outline of a cavity's section in the inlet-end face, open where the
// slots meet it.
void CavitySection(QPainter& p, const Cavity& c, bool openLeft, bool openRight) {
  const double r = c.nearR;
  const QPointF centre = At(c.d(0), kSlotZ, 0);
  const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
  const double gapAngle = std::asin(kHalfGap / r) * 180.0 / M_PI;
  const int a16 = int(std::lround(gapAngle * 16));
  // Qt angles: 0 at three o'clock, counter-clockwise, in 1/16 degree.
  if (openLeft && openRight) {
    p.drawArc(box, a16, 180 * 16 - 2 * a16);
    p.drawArc(box, 180 * 16 + a16, 180 * 16 - 2 * a16);
  } else if (openRight) {
    p.drawArc(box, a16, 360 * 16 - 2 * a16);
  } else {
    p.drawEllipse(box);
  }
}

// Where the slot edges meet the cavity circle at the inlet end.
double SlotEntryOffset(const Cavity& c) { return std::sqrt(c.nearR * c.nearR - kHalfGap * kHalfGap); }

// The two outline lines of a cavity along the width and its far end (hidden,
// so dashed).
void CavityAlongWidth(QPainter& p, const Cavity& c) {
  const QPointF nearCentre = At(c.d(0), kSlotZ, 0);
  const QPointF farCentre = At(c.d(kWidth), kSlotZ, kWidth);
  const QLineF axis(nearCentre, farCentre);
  const QPointF unit = axis.unitVector().p2() - nearCentre;
  const QPointF normal(-unit.y(), unit.x());
  for (double side : {-1.0, 1.0}) {
    p.drawLine(nearCentre + normal * (side * c.nearR), farCentre + normal * (side * c.farR));
  }
  p.save();
  QPen dashed = p.pen();
  dashed.setStyle(Qt::DashLine);
  dashed.setDashPattern({3, 2});
  p.setPen(dashed);
  p.drawEllipse(farCentre, c.farR, c.farR);
  p.restore();
}

void DrawBody(QPainter& p) {
  // Visible edges only: the inlet-end face, the top and the lip face.
  p.drawPolygon(QPolygonF{At(0, 0, 0), At(kDepth, 0, 0), At(kDepth, kHeight, 0), At(0, kHeight, 0)});
  p.drawLine(At(0, kHeight, 0), At(0, kHeight, kWidth));
  p.drawLine(At(0, kHeight, kWidth), At(kDepth, kHeight, kWidth));
  p.drawLine(At(kDepth, kHeight, 0), At(kDepth, kHeight, kWidth));
  p.drawLine(At(kDepth, 0, 0), At(kDepth, 0, kWidth));
  p.drawLine(At(kDepth, 0, kWidth), At(kDepth, kHeight, kWidth));

  // Section of the inlet end: cavity 1, slot 1, cavity 2, slot 2 to the lips.
  CavitySection(p, kCavity1, false, true);
  CavitySection(p, kCavity2, true, true);
  const double slot1From = kCavity1.d(0) + SlotEntryOffset(kCavity1);
  const double slot1To = kCavity2.d(0) - SlotEntryOffset(kCavity2);
  const double slot2From = kCavity2.d(0) + SlotEntryOffset(kCavity2);
  for (double z : {kSlotZ - kHalfGap, kSlotZ + kHalfGap}) {
    p.drawLine(At(slot1From, z, 0), At(slot1To, z, 0));
    p.drawLine(At(slot2From, z, 0), At(kLipD, z, 0));
    // The exit slit along the whole lip face.
    p.drawLine(At(kLipD, z, 0), At(kLipD, z, kWidth));
  }

  QPen thin = p.pen();
  thin.setWidthF(0.8);
  p.save();
  p.setPen(thin);
  CavityAlongWidth(p, kCavity1);
  CavityAlongWidth(p, kCavity2);
  p.restore();
}

void DrawFlow(QPainter& p) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);

  // Q_in: the melt enters cavity 1 at the inlet end, along its axis.
  const QPointF inletCentre = At(kCavity1.d(0), kSlotZ, 0);
  const QPointF inletTail = At(kCavity1.d(0) - 11, kSlotZ, -34);
  QPen thick(kFlow, 4.5, Qt::SolidLine, Qt::FlatCap);
  p.setPen(thick);
  Arrow(p, inletTail, inletCentre, 11, 6);
  Symbol(p, inletTail + QPointF(6, 17), QStringLiteral("Q"), QStringLiteral("in"));

  // Along cavity 1 and across slot 1 towards cavity 2: dashed, the melt is inside.
  QPen dashed(kFlow, 1.6, Qt::CustomDashLine, Qt::FlatCap);
  dashed.setDashPattern({3, 2});
  p.setPen(dashed);
  const double along = kWidth * 0.86;
  Arrow(p, At(kCavity1.d(0), kSlotZ + 3, 10), At(kCavity1.d(along), kSlotZ + 3, along), 6, 3);
  for (double x : {kWidth * 0.22, kWidth * 0.5, kWidth * 0.78}) {
    const QPointF from = At(kCavity1.d(x) + kCavity1.r(x) - 3, kSlotZ, x);
    const QPointF to = At(kCavity2.d(x) - kCavity2.r(x) + 2, kSlotZ, x);
    Arrow(p, from, to, 5, 2.5);
  }

  // Out through slot 2 along the whole lip.
  QPen solid(kFlow, 1.8, Qt::SolidLine, Qt::FlatCap);
  p.setPen(solid);
  constexpr int kExitArrows = 7;
  for (int i = 0; i < kExitArrows; ++i) {
    const double x = kWidth * i / (kExitArrows - 1);
    Arrow(p, At(kLipD + 2, kSlotZ, x), At(kLipD + 19, kSlotZ, x), 6, 3);
  }
  p.restore();
}

void DrawDimensions(QPainter& p) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen thin(kOutline, 0.7);
  p.setPen(thin);

  // Slot lengths at the inlet end, below the body.
  const double slot1From = kCavity1.d(0) + SlotEntryOffset(kCavity1);
  const double slot1To = kCavity2.d(0) - SlotEntryOffset(kCavity2);
  const double slot2From = kCavity2.d(0) + SlotEntryOffset(kCavity2);
  constexpr double kBelow = -8;
  for (double d : {slot1From, slot1To, slot2From, kLipD}) p.drawLine(At(d, kSlotZ - kHalfGap, 0), At(d, kBelow - 3, 0));
  Dimension(p, At(slot1From, kBelow, 0), At(slot1To, kBelow, 0));
  Dimension(p, At(slot2From, kBelow, 0), At(kLipD, kBelow, 0));
  Symbol(p, At((slot1From + slot1To) / 2, kBelow - 10, 0), QStringLiteral("L"), QStringLiteral("in1"));
  Symbol(p, At((slot2From + kLipD) / 2, kBelow - 10, 0), QStringLiteral("L"), QStringLiteral("2"));

  // Slot gaps, marked at the inlet end.
  const double gap1D = slot1From + 5;
  const double gap2D = slot2From + 5;
  GapMark(p, gap1D, kSlotZ, kHalfGap, 0);
  GapMark(p, gap2D, kSlotZ, kHalfGap, 0);
  Symbol(p, At(gap1D + 11, kSlotZ + 11, 0), QStringLiteral("H"), QStringLiteral("1"));
  Symbol(p, At(gap2D + 11, kSlotZ + 11, 0), QStringLiteral("H"), QStringLiteral("2"));

  // Slot 1 at the far end, brought up above the top face.
  const double endFrom = kCavity1.d(kWidth) + kCavity1.r(kWidth);
  const double endTo = kCavity2.d(kWidth) - kCavity2.r(kWidth);
  constexpr double kAbove = kHeight + 12;
  QPen hidden = thin;
  hidden.setStyle(Qt::CustomDashLine);
  hidden.setDashPattern({3, 2});
  p.setPen(hidden);
  for (double d : {endFrom, endTo}) p.drawLine(At(d, kSlotZ, kWidth), At(d, kAbove + 3, kWidth));
  p.setPen(thin);
  Dimension(p, At(endFrom, kAbove, kWidth), At(endTo, kAbove, kWidth));
  Symbol(p, At(endTo + 20, kAbove, kWidth), QStringLiteral("L"), QStringLiteral("end1"));

  // The die width along the front edge.
  const QPointF offset(5, 9);
  const QPointF frontNear = At(kDepth, 0, 0);
  const QPointF frontFar = At(kDepth, 0, kWidth);
  p.drawLine(frontNear + offset * 0.3, frontNear + offset * 1.3);
  p.drawLine(frontFar + offset * 0.3, frontFar + offset * 1.3);
  Dimension(p, frontNear + offset, frontFar + offset);
  Symbol(p, (frontNear + frontFar) / 2 + offset * 2.2, QStringLiteral("W"), QString());
  p.restore();
}

}  // namespace

QImage DrawDieSchematic() {
  QImage image(kSchematicWidth, kSchematicHeight, QImage::Format_RGB888);
  image.fill(kBackground);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setPen(QPen(kOutline, 1.0));
  p.setBrush(Qt::NoBrush);
  DrawBody(p);
  DrawFlow(p);
  DrawDimensions(p);
  p.end();
  return image;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double s = size / 32.0;
    // The die body seen from its inlet end, with the melt leaving the lips.
    p.setPen(QPen(kOutline, std::max(1.0, 1.5 * s)));
    p.setBrush(kBackground);
    p.drawRect(QRectF(2 * s, 8 * s, 20 * s, 16 * s));
    p.drawEllipse(QPointF(8 * s, 16 * s), 3.5 * s, 3.5 * s);
    p.drawEllipse(QPointF(16 * s, 16 * s), 2.5 * s, 2.5 * s);
    p.setPen(QPen(kFlow, std::max(1.0, 3 * s), Qt::SolidLine, Qt::FlatCap));
    p.setBrush(kFlow);
    p.drawLine(QPointF(22 * s, 16 * s), QPointF(26 * s, 16 * s));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF{QPointF(31 * s, 16 * s), QPointF(25 * s, 11 * s), QPointF(25 * s, 21 * s)});
    p.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace tarnivel
