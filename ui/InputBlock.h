#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// While it lives, user input aimed at one window (mouse buttons, wheel, keys,
// context menus, drag and drop, touch) is dropped, as for a disabled window,
// but without greying its controls or taking the focus away from them. The
// window's own dialogs are separate windows and keep their input; closing the
// window is not input and still reaches it.
class InputBlock : public QObject {
public:
    explicit InputBlock(QWidget* window);
    ~InputBlock() override;
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
};
