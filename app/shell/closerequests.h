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

signals:
    void Requested();

private:
    explicit CloseRequests(QObject* parent);
};
