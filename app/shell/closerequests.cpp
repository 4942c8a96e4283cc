/*
 * Turns bytes arriving on the descriptor from termination::Route() into the Requested signal, by
 * way of the event loop.
 */
#include "closerequests.h"

#include "termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

CloseRequests& CloseRequests::Instance()
{
    // The application object must exist by the first call, or the instance gets no parent.
    static CloseRequests* instance = new CloseRequests(QCoreApplication::instance());
    return *instance;
}

CloseRequests::CloseRequests(QObject* parent) : QObject(parent), m_fd(termination::Route())
{
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CloseRequests::Read);
}

void CloseRequests::Read()
{
    char bytes[64];
    bool any = false;
    // Drained before the signal, so three waiting bytes make one request.
    while (::read(m_fd, bytes, sizeof bytes) > 0)
        any = true;
    if (any)
        emit Requested();
}
