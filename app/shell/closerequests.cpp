#include "closerequests.h"

#include "termination.h"

#include <QCoreApplication>

CloseRequests& CloseRequests::Instance()
{
    static CloseRequests* instance = new CloseRequests(QCoreApplication::instance());
    return *instance;
}

CloseRequests::CloseRequests(QObject* parent) : QObject(parent)
{
    termination::Route(*this, [this] { emit Requested(); });
}
