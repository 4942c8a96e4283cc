#include "typeahead.h"

#include "modal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

TypeAhead::TypeAhead() = default;

TypeAhead::~TypeAhead()
{
    if (m_filtering && qApp)
        qApp->removeEventFilter(this);
}

void TypeAhead::WaitBegins()
{
    if (modal::Opened() != m_boxesAtEnd)
        Drop(); // held before a box opened: never for what comes after it
    m_waiting = true;
    // (Installed again, it is asked first, before the filters installed since.)
    qApp->installEventFilter(this);
    m_filtering = true;
}

void TypeAhead::WaitEnded(bool answered)
{
    m_waiting = false;
    m_boxesAtEnd = modal::Opened();
    if (!answered || m_keys.empty()) {
        Drop();
        return;
    }
    // From the event loop: the window takes the outcome first.
    QMetaObject::invokeMethod(this, &TypeAhead::Deliver, Qt::QueuedConnection);
}

void TypeAhead::Drop()
{
    m_keys.clear();
    m_down.clear();
    m_presses = 0;
    if (m_filtering && !m_waiting) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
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
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) ||
        !Holding())
        return false;
    if (type == QEvent::ShortcutOverride) {
        event->accept(); // taken as the focus widget's: no shortcut fires until the key is typed again
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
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
    m_keys.push_back({&receiver, key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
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
        QWidget* receiver = key.Receiver;
        if (!MayDeliver(receiver)) {
            m_keys.clear();
            break;
        }
        if (!receiver || !receiver->isVisible() || !receiver->isEnabled())
            continue;
        // Sent, not spontaneous: QApplication asks the shortcuts first, as for a key from the keyboard.
        QKeyEvent again(key.Type, key.Code, key.Modifiers, key.ScanCode, key.VirtualKey, key.NativeModifiers,
                        key.Text, key.AutoRepeat, key.Count);
        QCoreApplication::sendEvent(receiver, &again);
    }
    m_delivering = false;
    if (m_keys.empty() && !m_waiting)
        Drop();
}
