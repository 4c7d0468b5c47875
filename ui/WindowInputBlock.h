#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// While it lives, user input aimed at one window (mouse buttons, wheel,
// keys, context menus, touch, tablet, input methods) is dropped, as for a
// disabled window, but without greying its controls or taking the focus
// away from them. It watches only that window: its native window, where the
// system's input arrives first, and each of its widgets, which input sent
// to a widget directly reaches. Dialogs are windows of their own and keep
// their input; drags and drops, and closing the window, still reach it.
class WindowInputBlock : public QObject {
public:
    explicit WindowInputBlock(QWidget* window);
    ~WindowInputBlock() override;
    WindowInputBlock(const WindowInputBlock&) = delete;
    WindowInputBlock& operator=(const WindowInputBlock&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QObject>> watched_;
};
