#include "closerequests.h"

#include "termination.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

CloseRequests& CloseRequests::Instance()
{
    // The application object must exist by the first call, or the instance gets no parent.
    static CloseRequests* instance = new CloseRequests(QCoreApplication::instance());
    return *instance;
}

CloseRequests::CloseRequests(QObject* parent) : QObject(parent)
{
    termination::Route(
        *this,
        [this](termination::Reason reason) {
            if (reason == termination::Reason::EndOfSession) {
                m_settled = false;
                emit SessionEnds();
            } else {
                emit Requested();
            }
        },
        [this] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return m_settled ||
                   std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); });
        });
}
