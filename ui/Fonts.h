// The window fonts.  The forms are laid out for Tahoma at fixed pixel sizes;
// Debian's fonts-wine ships it outside fontconfig's search path, so the
// program registers it itself.  Without it Qt falls back to the nearest sans
// face, and the layout still holds because every size is in pixels.
#pragma once

#include <QFont>

namespace tarnivel {

// Makes Tahoma known to Qt if a copy is found; safe to call more than once.
// True when Tahoma is available afterwards.
bool RegisterTahoma();

// Tahoma (or its fallback) at a character height of `pixelSize` pixels, its
// missing letters taken from the face that matches it best.
QFont TahomaFont(int pixelSize);
// The face of the letters Tahoma lacks.
QString GreekFallbackFamily();

}  // namespace tarnivel
