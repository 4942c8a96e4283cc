#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT reach the program's windows as a request to close: a logout or `kill` closes the
// program as its close button does, the settings saved.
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
    void Read();

    QSocketNotifier* m_notifier = nullptr;
    int m_fd = -1;
};
