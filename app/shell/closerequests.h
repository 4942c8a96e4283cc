#pragma once

#include <QObject>

// A request from outside to close (SIGTERM, SIGINT, SIGHUP on Linux; the end of the session and
// taskkill on Windows) reaches the program's windows as a request to close: a logout or `kill` closes
// the program as its close button does, the settings saved.
class CloseRequests : public QObject
{
    Q_OBJECT
public:
    // The one instance, made on first use and owned by the application object.
    static CloseRequests& Instance();

    // The window has done what it must before the end of the session is answered.
    void Settle() { m_settled = true; }

signals:
    void Requested();
    // The end of a Windows session: the system may end the program as soon as it has been answered,
    // which waits (up to two seconds) for the windows to be closed or for Settle().
    void SessionEnds();

private:
    explicit CloseRequests(QObject* parent);

    bool m_settled = false;
};
