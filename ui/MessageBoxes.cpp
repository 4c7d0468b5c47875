#include "MessageBoxes.h"

#include "AppTitle.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

#include <exception>

namespace {

// A message box that places itself in the middle of its screen rather than
// over its parent. Its final size is known only once QMessageBox has handled
// the show event, and the window is not mapped yet then, so it never jumps.
class CentredMessageBox : public QMessageBox {
public:
    CentredMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text)
        : QMessageBox(icon, QString::fromLatin1(kApplicationTitle), text, QMessageBox::Ok, parent) {
        setTextFormat(Qt::PlainText);
        setDefaultButton(QMessageBox::Ok);
        setEscapeButton(QMessageBox::Ok);
        // A plain "OK": some styles put a tick picture on dialog buttons.
        button(QMessageBox::Ok)->setIcon(QIcon());
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
};

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& caption = {},
             const QString& informative = {}) {
    CentredMessageBox box(parent, icon, text);
    if (!caption.isEmpty()) box.setWindowTitle(caption);
    if (!informative.isEmpty()) box.setInformativeText(informative);
    box.exec();
}

} // namespace

void ShowMessage(QWidget* parent, const QString& text, const QString& informative) {
    ShowBox(parent, QMessageBox::NoIcon, text, {}, informative);
}

void ShowAbout(QWidget* parent, const QString& caption, const QString& text) {
    ShowBox(parent, QMessageBox::NoIcon, text, caption);
}

void ShowErrorReport(QWidget* parent, const QString& message) {
    ShowBox(parent, QMessageBox::Critical, ErrorReportText(message));
}

QString ErrorReportText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

void RunReportingFailures(QWidget* parent, const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& failure) {
        // The engine's messages carry paths in the system's file-name encoding
        // and the system's error text in the locale's.
        ShowErrorReport(parent, QString::fromLocal8Bit(failure.what()));
    }
}
