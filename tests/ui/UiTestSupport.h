#pragma once

// Helpers for driving TForm1 headless: a shown window, Calculate up to the
// end of its pass, message boxes answered as they open, and callbacks that
// run while a modal box or dialog holds the UI thread in its own event loop.

#include "SaveCopyDialog.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace vellomar::testing {

// A TForm1, shown and exposed, as after start-up.
inline std::unique_ptr<TForm1> ShownForm() {
    auto form = std::make_unique<TForm1>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) qWarning("the window was not exposed");
    form->activateWindow();
    return form;
}

// How long a wait for something the window does may take before the test
// fails rather than hangs. Only a guard: nothing is expected to take long.
inline constexpr int kPatience = 20000;

// Clicks Calculate and, if that started a pass, waits until the window has
// shown its outcome. Returns false only when that never came.
[[nodiscard]] inline bool Calculate(TForm1& form) {
    QSignalSpy shown(&form, &TForm1::PassShown);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    return !form.PassRunning() || shown.wait(kPatience);
}

// What a message box showed.
struct SeenBox {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;
    QString Informative;
};

// While it lives, answers every message box that opens by pressing `key` on
// it, and records what each one showed.
class BoxAnswerer {
public:
    explicit BoxAnswerer(Qt::Key key = Qt::Key_Return) : key_(key) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    QList<SeenBox> Boxes;

    // The one box seen, or an empty record (and a failure) when there was
    // not exactly one.
    SeenBox Only() const {
        if (Boxes.size() != 1) {
            QTest::qFail(qPrintable(QStringLiteral("expected exactly one message box, saw %1").arg(Boxes.size())),
                         __FILE__, __LINE__);
            return {};
        }
        return Boxes.first();
    }

private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        SeenBox seen{box->windowTitle(), box->text(), box->icon(), {}, box->informativeText()};
        for (QAbstractButton* button : box->buttons()) seen.Buttons << button->text();
        Boxes << seen;
        QTest::keyClick(box, key_);
    }

    Qt::Key key_;
    QTimer timer_;
};

// Runs `action` once, as soon as `ready` holds; polls from the event loop, so
// it also runs inside a command's own loop. Gives up when `context` goes.
inline void WhenReady(QObject* context, std::function<bool()> ready, std::function<void()> action) {
    auto* timer = new QTimer(context);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, ready = std::move(ready), action = std::move(action)] {
        if (!ready()) return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

// The dialog Save Copy With Result and Verify Stored Value ask where the
// value lies with, once it is shown; nullptr until then.
inline SaveCopyDialog* ShownFieldDialog() {
    auto* dialog = qobject_cast<SaveCopyDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// What became of one visit to that dialog.
struct FieldVisit {
    QString Shown;      // the address it opened with
    QString OrderShown; // the stored byte order it opened with
    bool OrderEnabled = false;
    QStringList Errors; // each refusal, in turn
};

// Triggers `command` (Save Copy With Result or Verify Stored Value),
// chooses the stored byte order `order` ("Little-Endian" or "Big-Endian";
// empty: the one offered) and types each address in turn, pressing OK after
// each, until the dialog accepts one (none: OK on the address shown); Cancel
// when `cancel` or when every one was refused.
inline FieldVisit VisitFieldDialog(TForm1& form, QAction* command, const QStringList& addresses = {},
                                   bool cancel = false, const QString& order = {}) {
    FieldVisit visit;
    WhenReady(
        &form, [] { return ShownFieldDialog() != nullptr; },
        [&visit, addresses, cancel, order] {
            SaveCopyDialog* dialog = ShownFieldDialog();
            visit.Shown = dialog->AddressEdit->text();
            visit.OrderShown = dialog->OrderBox->currentText();
            visit.OrderEnabled = dialog->OrderBox->isEnabled();
            if (!order.isEmpty()) dialog->OrderBox->setCurrentIndex(dialog->OrderBox->findText(order));
            if (!cancel) {
                for (const QString& address : addresses.isEmpty() ? QStringList{visit.Shown} : addresses) {
                    dialog->AddressEdit->setText(address);
                    dialog->Buttons->button(QDialogButtonBox::Ok)->click();
                    if (!dialog->isVisible()) return;
                    visit.Errors << dialog->ErrorLabel->text();
                }
            }
            dialog->Buttons->button(QDialogButtonBox::Cancel)->click();
        });
    command->trigger();
    return visit;
}

// Verify Stored Value at `address` (the one offered when empty) in `order`
// (the one offered when empty), up to the window showing the outcome:
// the result box's last line, or what went wrong.
inline QString VerifyStored(TForm1& form, const QString& address = {}, const QString& order = {}) {
    QSignalSpy shown(&form, &TForm1::PassShown);
    const FieldVisit visit = VisitFieldDialog(form, form.VerifyAction,
                                              address.isEmpty() ? QStringList{} : QStringList{address}, false, order);
    if (!visit.Errors.isEmpty()) return QStringLiteral("address refused: ") + visit.Errors.join(QLatin1Char('|'));
    if (form.PassRunning() && !shown.wait(kPatience)) return QStringLiteral("no outcome shown");
    return form.Memo1->toPlainText().section(QLatin1Char('\n'), -2, -2);
}

// The modal Qt file dialog once it is shown; nullptr until then.
inline QFileDialog* ShownFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// Makes `window` the active window, as a click on it would, and waits a
// bounded time for it; returns whether it is active. A window is activated
// as it is shown, but an activation asked for earlier (of the window behind
// it, say) may still be on its way and win; asking again settles that.
inline bool Activate(QWidget* window) {
    if (window->isActiveWindow()) return true;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Delivers a drag carrying `data` onto the window and drops it there, as
// Qt delivers one from another program. Returns whether the window took it.
inline bool DragAndDrop(QWidget& window, QMimeData* data) {
    const QPoint at(300, 200);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    return drop.isAccepted();
}

// A chooser for Open File that hands out the given answers in turn (an empty
// optional is Cancel) and records the previous path it was given each time.
struct ScriptedChooser {
    QList<std::optional<QString>> Answers;
    QStringList PreviousPaths;

    FileChooser Chooser() {
        return [this](QWidget*, const QString& previous) -> std::optional<QString> {
            PreviousPaths << previous;
            if (Answers.isEmpty()) return std::nullopt;
            return Answers.takeFirst();
        };
    }
};

} // namespace vellomar::testing
