#include "FileChooser.h"

#include <QFileDialog>
#include <QStringList>

std::optional<QString> ChooseFileWithOpenDialog(QWidget* parent, const QString& previousPath) {
    // Given a file path as its directory, the dialog opens that file's folder
    // and preselects its name.
    QFileDialog dialog(parent, QString(), previousPath);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile, not ExistingFile: the dialog must not refuse a typed name of a
    // missing file; the open that follows reports it with the system's text.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first();
}
