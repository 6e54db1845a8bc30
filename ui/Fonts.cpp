#include "Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace tarnivel {

namespace {

constexpr const char* kTahomaFamily = "Tahoma";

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
  QFont font(QString::fromLatin1(kTahomaFamily));
  // Letters Tahoma lacks (the Greek symbols of the labels) come from the
  // fallback face of this hint.
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace tarnivel
