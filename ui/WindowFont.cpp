#include "WindowFont.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QStringList>

namespace {

constexpr int kFontPixelHeight = 11;

// The family the file provides, or nothing when it cannot be loaded. Qt keeps
// application fonts for the life of the process, so each file is added once.
QString RegisteredFamily(const QString& file) {
    static QHash<QString, QString> families;
    const auto known = families.constFind(file);
    if (known != families.constEnd()) return *known;

    QString family;
    if (QFileInfo(file).isFile()) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id >= 0) {
            const QStringList names = QFontDatabase::applicationFontFamilies(id);
            if (!names.isEmpty()) family = names.first();
            // The bold face, where present beside it, so that a style drawing
            // bold captions gets Tahoma's own bold rather than a smeared one.
            const QString bold = QFileInfo(file).absolutePath() + QStringLiteral("/tahomabd.ttf");
            if (!family.isEmpty() && QFileInfo(bold).isFile()) QFontDatabase::addApplicationFont(bold);
        }
    }
    families.insert(file, family);
    return family;
}

} // namespace

QFont WindowFont(const QString& tahomaFile) {
    const QString family = RegisteredFamily(tahomaFile);
    QFont font;
    if (!family.isEmpty()) {
        font.setFamily(family);
    } else {
        font.setFamily(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(kFontPixelHeight);
    return font;
}
