#pragma once

// The application's title: the program's name on the desktop and the caption
// of every message box and progress dialog it shows. The main window's own
// caption is separate ("Checksum", then the file's name).
inline constexpr char kApplicationTitle[] = "Vellomar";
