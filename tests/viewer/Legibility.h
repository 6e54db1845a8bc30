// What the viewer's charts and maps show on the screen, for the tests of its
// sizes: the texts a chart view or a map draws (titles, tick labels, legend
// entries) with where they lie, the ones cut short by an ellipsis, outside
// their view or over each other.
#pragma once

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtCharts/QChartView>
#include <vector>

#include "charts/MapPainter.h"
#include "viewer/MapView.h"

namespace legibility {

struct ShownText {
  QString text;
  QRectF box;  // in the view's pixels
};

// The visible texts of the view's scene, by their glyphs' box.
inline std::vector<ShownText> ShownTexts(QChartView* view) {
  std::vector<ShownText> texts;
  for (QGraphicsItem* item : view->scene()->items()) {
    if (!item->isVisible() || item->opacity() == 0) continue;
    QString text;
    if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) text = t->toPlainText();
    if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item)) text = t->text();
    if (text.trimmed().isEmpty()) continue;
    // A text item's frame has a margin of a few pixels about its glyphs.
    const QRectF box = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
    texts.push_back({text, box.adjusted(4, 4, -4, -4)});
  }
  return texts;
}

// "a over b" for each pair of texts whose boxes overlap.
inline void Overlaps(const QString& where, const std::vector<ShownText>& texts, QStringList& faults) {
  for (std::size_t a = 0; a < texts.size(); ++a) {
    for (std::size_t b = a + 1; b < texts.size(); ++b) {
      const QRectF both = texts[a].box.intersected(texts[b].box);
      if (both.width() > 1 && both.height() > 1) {
        faults << QStringLiteral("%1: \"%2\" over \"%3\"").arg(where, texts[a].text, texts[b].text);
      }
    }
  }
}

inline bool IsElided(const QString& text) {
  return text.endsWith(QStringLiteral("...")) || text.contains(QChar(0x2026));
}

// "title: text" for each text cut short, and "a / b" for each pair that
// overlaps, in the chart views of `top` shown now.
inline QStringList Faults(QWidget* top) {
  QStringList faults;
  for (QChartView* view : top->findChildren<QChartView*>()) {
    if (!view->isVisible() || view->chart() == nullptr || view->chart()->series().isEmpty()) continue;
    const std::vector<ShownText> texts = ShownTexts(view);
    const QString chart = view->chart()->title().left(40);
    for (const ShownText& t : texts) {
      if (IsElided(t.text)) faults << QStringLiteral("%1: elided \"%2\"").arg(chart, t.text);
      if (!QRectF(view->rect()).contains(t.box)) faults << QStringLiteral("%1: outside \"%2\"").arg(chart, t.text);
    }
    Overlaps(chart, texts, faults);
  }
  // The maps, painted by the chart library: what they would put down now.
  for (tarnivel::MapView* map : top->findChildren<tarnivel::MapView*>()) {
    if (!map->isVisible()) continue;
    std::vector<ShownText> texts;
    for (const tarnivel::charts::MapText& t : tarnivel::charts::MapTextsDrawn(QRectF(map->rect()), map->figure())) {
      texts.push_back({t.text, t.box});
      if (!QRectF(map->rect()).contains(t.box)) faults << QStringLiteral("map: outside \"%1\"").arg(t.text);
    }
    Overlaps(QStringLiteral("map"), texts, faults);
  }
  return faults;
}

}  // namespace legibility
