#include "ui/Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace tarnivel {

namespace {

constexpr const char* kTahomaFamily = "Tahoma";
// Tahoma has no Greek letters (the symbols of the labels).  Of Debian's sans
// faces with Greek (DejaVu Sans and Sans Condensed, FreeSans, Noto Sans, Open
// Sans, Roboto, Lato, Cantarell), Liberation Sans comes closest to Tahoma at
// 11 to 15 pixels: a line of text as wide within 1 % and as dark within 3 %.
// DejaVu Sans, fontconfig's own pick, runs 15 % wider with up to 17 % more
// ink, and its letters stood out heavier.  Digits and spaces right after a
// Greek letter come from the same face, so their widths matter as well.
constexpr const char* kGreekFamily = "Liberation Sans";

// Wine's copy first: fontconfig does not look there.
const QStringList kTahomaFiles{
    QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
    QStringLiteral("/usr/lib/wine/fonts/tahoma.ttf"),
    QStringLiteral("/opt/wine-stable/share/wine/fonts/tahoma.ttf"),
};

}  // namespace

bool RegisterTahoma() {
  static const bool available = [] {
    if (QFontDatabase::hasFamily(QString::fromLatin1(kTahomaFamily))) return true;
    for (const QString& file : kTahomaFiles) {
      if (!QFile::exists(file)) continue;
      if (QFontDatabase::addApplicationFont(file) >= 0) return true;
    }
    return false;
  }();
  return available;
}

QFont TahomaFont(int pixelSize) {
  RegisterTahoma();
  QFont font;
  font.setFamilies({QString::fromLatin1(kTahomaFamily), QString::fromLatin1(kGreekFamily)});
  // Without either face, the fallback face of this hint.
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  return font;
}

QString GreekFallbackFamily() { return QString::fromLatin1(kGreekFamily); }

}  // namespace tarnivel
