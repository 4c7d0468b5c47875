#include "FileChooser.h"

#include "vellomar/ImageFormat.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

namespace {

// Qt's dialog reads double quotes in its name field as marks around several
// names ("a" "b"), even when only one file may be chosen: a name with quotes
// in it, typed or offered again from the time before, was read as the part
// between its quotes and named some other file. One file is chosen here, so
// a text with quotes is taken as the one name it stands for, resolved
// against the dialog's folder; a folder of that name is entered, as Qt
// enters any other. Texts without quotes keep Qt's own reading.
class OneFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // The name taken as it stands, if the dialog was accepted that way.
    const std::optional<QString>& LiteralChoice() const { return literal_; }

protected:
    void accept() override {
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!field || !field->text().contains(QLatin1Char('"'))) {
            QFileDialog::accept();
            return;
        }
        const QString path = directory().absoluteFilePath(field->text());
        if (QFileInfo(path).isDir()) {
            setDirectory(path);
            field->clear();
            return;
        }
        // Qt's own accept asks before a save replaces a file; this one
        // bypasses it, so it asks the same.
        if (acceptMode() == AcceptSave && QFileInfo::exists(path) &&
            QMessageBox::warning(this, windowTitle(),
                                 tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        literal_ = path;
        QDialog::accept();
    }

private:
    std::optional<QString> literal_;
};

std::optional<QString> ChooseOneFile(QWidget* parent, const QString& startPath, QFileDialog::AcceptMode mode,
                                     const QString& filter = {}) {
    // Given a file path as its directory, the dialog opens that file's folder
    // and preselects its name.
    OneFileDialog dialog(parent, QString(), startPath);
    if (!filter.isEmpty()) {
        dialog.setNameFilters({kFirmwareImagesFilter, kAllFilesFilter});
        dialog.selectNameFilter(filter);
    }
    dialog.setAcceptMode(mode);
    // AnyFile, not ExistingFile: the dialog must not refuse a typed name of a
    // missing file; an open that follows reports it with the system's text,
    // and a save makes it.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    if (dialog.LiteralChoice()) return dialog.LiteralChoice();
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first();
}

} // namespace

// Every extension of every image format, in the registry's order.
const QString kFirmwareImagesFilter = [] {
    QStringList globs;
    for (const vellomar::ImageFormat* format : vellomar::ImageFormats())
        for (const std::string_view extension : format->Extensions)
            globs << QStringLiteral("*.") + QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size()));
    return QStringLiteral("Firmware images (%1)").arg(globs.join(u' '));
}();
const QString kAllFilesFilter = QStringLiteral("All files (*)");

std::optional<QString> ChooseFileWithOpenDialog(QWidget* parent, const QString& previousPath) {
    return ChooseOneFile(parent, previousPath, QFileDialog::AcceptOpen, kAllFilesFilter);
}

std::optional<QString> ChooseImageWithOpenDialog(QWidget* parent, const QString& previousPath) {
    return ChooseOneFile(parent, previousPath, QFileDialog::AcceptOpen, kFirmwareImagesFilter);
}

QStringList ChooseFilesWithOpenDialog(QWidget* parent, const QString& startPath) {
    // Several names, each in double quotes, are Qt's own reading here.
    QFileDialog dialog(parent, QString(), QFileInfo(startPath).absolutePath());
    dialog.setNameFilters({kFirmwareImagesFilter, kAllFilesFilter});
    dialog.selectNameFilter(kAllFilesFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

std::optional<QString> ChooseFileWithSaveDialog(QWidget* parent, const QString& suggestedPath) {
    return ChooseOneFile(parent, suggestedPath, QFileDialog::AcceptSave);
}
