#include "typeahead.h"

#include "modal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

// A window shown and closed since: a key can still reach it at once after the key that closed it (in
// the same batch of the window system's events, or before the window system has moved the focus).
bool Closed(const QWidget& window)
{
    return window.testAttribute(Qt::WA_WState_ExplicitShowHide) && window.isHidden();
}

} // namespace

TypeAhead::TypeAhead()
{
    qApp->installEventFilter(this);
}

TypeAhead::~TypeAhead()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void TypeAhead::WaitBegins()
{
    if (modal::Opened() != m_boxesAtEnd)
        Drop(); // held before a box opened: never for what comes after it
    m_waiting = true;
    // (Installed again, it is asked first, before the filters installed since.)
    qApp->installEventFilter(this);
}

void TypeAhead::WaitEnded(bool answered)
{
    m_waiting = false;
    m_boxesAtEnd = modal::Opened();
    if (!answered)
        Drop();
    else if (!m_keys.empty()) // from the event loop: the window takes the outcome first
        QMetaObject::invokeMethod(this, &TypeAhead::Deliver, Qt::QueuedConnection);
}

void TypeAhead::Drop()
{
    m_keys.clear();
    m_down.clear();
    m_presses = 0;
}

bool TypeAhead::Holding()
{
    if (m_waiting)
        return true;
    if (m_keys.empty() || m_delivering)
        return false;
    if (!MayDeliver(nullptr)) { // a box opened before they were typed again: this key is for the box
        Drop();
        return false;
    }
    return true;
}

bool TypeAhead::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // (Not a key held down: its repeats after the box it answered closed are not typed ahead.)
    const bool closed = widget && !m_delivering && !static_cast<QKeyEvent*>(event)->isAutoRepeat() &&
                        Closed(*widget->window());
    if (!Holding() && !closed)
        return false;
    if (type == QEvent::ShortcutOverride) {
        event->accept(); // taken as the focus widget's: no shortcut fires until the key is typed again
        return true;
    }
    if (!widget)
        return false; // a window hands the key on to its focus widget, where it is held
    // A key not kept is dropped, but for the release of a key pressed before the hold: once the wait
    // has ended, its widget takes it as usual.
    return Hold(*widget, *static_cast<QKeyEvent*>(event)) || m_waiting || type == QEvent::KeyPress;
}

bool TypeAhead::Hold(QWidget& receiver, const QKeyEvent& key)
{
    if (key.type() == QEvent::KeyPress) {
        if (m_presses >= MaxHeldPresses)
            return false;
        ++m_presses;
        m_down << key.key();
    } else if (!m_down.removeOne(key.key())) {
        return false; // the release of a key pressed before the hold (the one that started the wait)
    }
    // A key that reaches a window closed already was typed after it closed, before the window system
    // had moved the focus (Alt+J, Down at once): it is for the window the focus goes back to.
    QWidget* typedInto = Closed(*receiver.window()) ? nullptr : &receiver;
    if (!m_waiting && m_keys.empty()) { // such a key outside a wait: typed again from the event loop
        m_boxesAtEnd = modal::Opened();
        QMetaObject::invokeMethod(this, &TypeAhead::Deliver, Qt::QueuedConnection);
    }
    m_keys.push_back({typedInto, !typedInto, key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                      key.nativeVirtualKey(), key.nativeModifiers(), key.text(), key.isAutoRepeat(),
                      quint16(key.count())});
    return true;
}

bool TypeAhead::MayDeliver(const QWidget* receiver) const
{
    if (modal::Opened() != m_boxesAtEnd || QApplication::activePopupWidget())
        return false;
    const QWidget* modalWindow = QApplication::activeModalWidget();
    return !modalWindow || !receiver || receiver->window() == modalWindow;
}

void TypeAhead::Deliver()
{
    if (m_delivering || m_waiting)
        return; // the delivery under way goes on; or a new wait holds them until it ends
    m_delivering = true;
    // One at a time from the queue: a key typed again may start a wait (which holds the rest and what
    // is typed meanwhile) or open a box (which drops the rest).
    while (!m_keys.empty() && !m_waiting) {
        const Key key = m_keys.front();
        m_keys.pop_front();
        QWidget* receiver = key.ToFocus ? QApplication::focusWidget() : key.Receiver.data();
        // A key that cannot be typed again takes the rest with it: Ctrl+D without the Down before it
        // would act on another row.
        if (!MayDeliver(receiver) || !receiver || !receiver->isVisible() || !receiver->isEnabled()) {
            m_keys.clear();
            break;
        }
        // Sent, not spontaneous: QApplication asks the shortcuts first, as for a key from the keyboard.
        QKeyEvent again(key.Type, key.Code, key.Modifiers, key.ScanCode, key.VirtualKey, key.NativeModifiers,
                        key.Text, key.AutoRepeat, key.Count);
        QCoreApplication::sendEvent(receiver, &again);
    }
    m_delivering = false;
    if (m_keys.empty() && !m_waiting)
        Drop();
}
