#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Asks the user for the file to open. Gets the window to be modal to and the
// path chosen the time before (empty the first time); gives the chosen path,
// or nothing when the user cancels.
using FileChooser = std::function<std::optional<QString>(QWidget* parent, const QString& previousPath)>;

// Qt's open-file dialog with its defaults: no file-type filter, the system's
// title and starting folder, resizable. From the second time on it opens in
// the folder of the previous path with that file's name already filled in.
// The named file need not exist: a missing one is handed on, so that opening
// it reports the failure.
std::optional<QString> ChooseFileWithOpenDialog(QWidget* parent, const QString& previousPath);
