#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>

class QKeyEvent;
class QWidget;

// The keys typed while the window waits for the database, kept in order, each with the widget that had
// the focus, and typed again into it once the window has taken the wait's outcome (the list reloaded,
// the selection set), as if typed then: Down, Down, Ctrl+D typed during a save act on the row two below
// the saved user. Shortcuts fire for them as for keys typed (they are sent as fresh key events, native
// codes kept, and Qt asks the shortcuts first). They are dropped instead when what they were typed for
// is not what comes:
//   - the wait was given up or failed (stopped by Escape, a silent server, the window closing);
//   - a box or dialog opened after they were typed (an error box, the dialog back for a retry, a
//     question): they were meant for the window as the administrator saw it, never for the box, and
//     not for the list after the box either, which the box's answer may have changed;
//   - a menu is open, or a modal window other than the one they were typed into;
//   - their widget is gone, hidden or disabled: that key and the keys after it (Ctrl+D without the
//     Down typed before it would act on another row).
// A key that reaches a window closed already (typed at once after the key that closed it, before the
// window system moved the focus: Alt+J, Down in one go) is kept too, wait or not, for the window the
// focus goes back to: it is typed again into the focus widget of that moment.
// A key typed after the wait but before the held ones are typed again joins them, so that nothing
// overtakes them. At most MaxHeldPresses key presses are kept: the keys typed beyond them are dropped
// (those kept are still typed again, as if the administrator had stopped typing there).
class TypeAhead : public QObject
{
public:
    static constexpr int MaxHeldPresses = 64;

    TypeAhead();
    ~TypeAhead() override;

    // A wait begins: keys from now on are held. Keys of an earlier wait not yet typed again stay in
    // front of them, unless a box has opened since they were held.
    void WaitBegins();
    // The wait has ended: what it held is typed again from the event loop (`answered`), or dropped.
    void WaitEnded(bool answered);
    // Drops every key held (the window closes).
    void Drop();
    // How many key events (presses and releases) are held.
    int Held() const { return int(m_keys.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key
    {
        QPointer<QWidget> Receiver;
        bool ToFocus; // for the focus widget at the time it is typed again
        QEvent::Type Type;
        int Code;
        Qt::KeyboardModifiers Modifiers;
        quint32 ScanCode;
        quint32 VirtualKey;
        quint32 NativeModifiers;
        QString Text;
        bool AutoRepeat;
        quint16 Count;
    };

    bool Holding();
    // Keeps the key for `receiver`: false when it is not kept (beyond the bound, or a release whose
    // press was not kept).
    bool Hold(QWidget& receiver, const QKeyEvent& key);
    void Deliver();
    // Whether the held keys may still be typed again, into `receiver` (any, when null).
    bool MayDeliver(const QWidget* receiver) const;

    std::deque<Key> m_keys;
    QList<int> m_down; // keys pressed while held and not yet released
    int m_presses = 0;
    int m_boxesAtEnd = 0; // modal::Opened() when the last wait ended
    bool m_waiting = false;
    bool m_delivering = false;
};
