#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// Asks the user for a file: the one to open, or the one to save to. Gets the
// window to be modal to and the path to start from (for opening, the path
// chosen the time before, empty the first time); gives the chosen path, or
// nothing when the user cancels.
using FileChooser = std::function<std::optional<QString>(QWidget* parent, const QString& previousPath)>;

// Asks the user for several existing files at once (Identify's Add
// Files...): gets the window to be modal to and the path to start from;
// gives the chosen paths, none when the user cancels.
using FilesChooser = std::function<QStringList(QWidget* parent, const QString& startPath)>;

// The open dialogs' file-type filters: firmware images by the extensions of
// the image formats the engine reads, and every file.
extern const QString kFirmwareImagesFilter; // "Firmware images (*.hex *.ihx ...)"
extern const QString kAllFilesFilter;       // "All files (*)"

// Qt's open-file dialog with its defaults but for the filters (both, every
// file chosen), the system's title and starting folder, resizable. From the second time on it opens in
// the folder of the previous path with that file's name already filled in.
// The named file need not exist: a missing one is handed on, so that opening
// it reports the failure.
std::optional<QString> ChooseFileWithOpenDialog(QWidget* parent, const QString& previousPath);

// The same dialog for Open Firmware Image, with firmware images chosen.
std::optional<QString> ChooseImageWithOpenDialog(QWidget* parent, const QString& previousPath);

// Qt's open-file dialog for several existing files, every file chosen,
// starting in the folder of `startPath`.
QStringList ChooseFilesWithOpenDialog(QWidget* parent, const QString& startPath);

// Qt's save-file dialog, starting in the folder of `suggestedPath` with its
// name filled in. A chosen file that exists is replaced only once the user
// has said so. Quotes in the name are read as for the open-file dialog.
std::optional<QString> ChooseFileWithSaveDialog(QWidget* parent, const QString& suggestedPath);
