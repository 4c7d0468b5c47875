#pragma once

#include <QFont>
#include <QString>

// Where Debian's fonts-wine package puts its Tahoma. The folder is outside
// fontconfig's, so the program registers the file with Qt itself.
inline constexpr char kWineTahomaFile[] = "/usr/share/wine/fonts/tahoma.ttf";

// The font every control of the main window shares: Tahoma 8 pt at 96 dpi,
// which is 11 pixels high. The file is registered once per process; when it
// is missing, the system's sans-serif font at the same pixel height stands
// in. Pixel sizes are device-independent, so Qt's high-dpi scaling grows the
// font together with the layout on denser screens.
QFont WindowFont(const QString& tahomaFile = QString::fromLatin1(kWineTahomaFile));
