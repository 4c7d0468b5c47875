/*
 * Installs one event filter on a window, its native handle and its child widgets, and swallows
 * input events for as long as the object exists. The list is taken once, at construction, so
 * widgets added later are not filtered.
 */
#include "WindowInputBlock.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

WindowInputBlock::WindowInputBlock(QWidget* window) {
    if (QWindow* native = window->windowHandle()) watched_ << native;
    watched_ << window;
    // The search also descends into dialogs parented here; comparing window() leaves their widgets
    // out.
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->window() == window) watched_ << widget;
    for (const QPointer<QObject>& object : watched_) object->installEventFilter(this);
}

WindowInputBlock::~WindowInputBlock() {
    // A widget may be deleted while blocked; its QPointer is then null.
    for (const QPointer<QObject>& object : watched_)
        if (object) object->removeEventFilter(this);
}

bool WindowInputBlock::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}
