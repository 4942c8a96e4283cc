#include "termination.h"

#include "sessionwindow.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <windows.h>

namespace termination {
namespace {

// Everything here lives on the window's thread: the window messages arrive there.
struct Router
{
    QPointer<QObject> Context;
    std::function<void(Reason)> Request;
    std::function<bool()> Closed;
    bool Pending = false; // a request is on its way
    bool Ending = false;  // the session's end was asked for and the windows are not closed yet
    QDeadlineTimer EndBy;
    HWND Window = nullptr;
};
Router g_router;

// taskkill sends WM_CLOSE to every window of the program at once: one request for them all.
void RequestSoon()
{
    if (g_router.Pending || !g_router.Context)
        return;
    g_router.Pending = true;
    QMetaObject::invokeMethod(
        g_router.Context,
        [] {
            g_router.Pending = false;
            g_router.Request(Reason::Outside);
        },
        Qt::QueuedConnection);
}

// Sees the application's quit, however it is asked for.
class QuitWatch : public QObject
{
public:
    explicit QuitWatch(QEventLoop& loop) : m_loop(loop) {}
    bool Quitting = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Quit) {
            Quitting = true;
            m_loop.quit();
        }
        return false;
    }

private:
    QEventLoop& m_loop;
};

bool Closed()
{
    return !g_router.Closed || g_router.Closed();
}

// The system may end the program once the session's end is answered (for each of its windows): the
// close runs first, its wait given up and its settings saved, within EndOfSessionMs of the first.
void EndSession()
{
    if (!g_router.Context)
        return;
    if (!g_router.Ending) {
        g_router.Ending = true;
        g_router.EndBy = QDeadlineTimer(EndOfSessionMs);
        g_router.Request(Reason::EndOfSession);
    }
    QEventLoop loop;
    QuitWatch watch(loop);
    QCoreApplication::instance()->installEventFilter(&watch);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (Closed() || g_router.EndBy.hasExpired())
            loop.quit();
    });
    poll.start(10);
    if (!Closed() && !g_router.EndBy.hasExpired())
        loop.exec();
    QCoreApplication::instance()->removeEventFilter(&watch);
    if (Closed())
        g_router.Ending = false;
}

// The session's messages and another program's WM_CLOSE, for any window of the program; true when
// the message is answered.
bool Answer(const MSG& msg, bool posted, LRESULT& result)
{
    switch (msg.message) {
    case WM_QUERYENDSESSION:
        result = TRUE;
        return true;
    case WM_ENDSESSION:
        if (msg.wParam)
            EndSession();
        result = 0;
        return true;
    case WM_CLOSE:
        // The close button and Alt+F4 send it from the window's own thread; another program posts it
        // (taskkill) or sends it from its own.
        if (!posted && !::InSendMessage())
            return false;
        RequestSoon();
        result = 0;
        return true;
    default:
        return false;
    }
}

// Every top-level window of the program gets them; this one is there even while the program has none.
LRESULT CALLBACK SessionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{window, message, wParam, lParam, 0, {}};
    LRESULT result = 0;
    if (Answer(msg, true, result))
        return result;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

class Filter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override
    {
        const auto* msg = static_cast<const MSG*>(message);
        if (!msg || !g_router.Context || !::IsWindow(msg->hwnd) || msg->hwnd == g_router.Window)
            return false;
        // The dispatcher sees only what was posted; the window procedure sees everything.
        const bool posted = type == "windows_dispatcher_MSG";
        if (posted && msg->message != WM_CLOSE)
            return false;
        LRESULT answer = 0;
        if (!Answer(*msg, posted, answer))
            return false;
        if (result)
            *result = answer;
        return true;
    }
};

HWND MakeSessionWindow()
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = SessionProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = SessionWindowClass;
    ::RegisterClassW(&windowClass);
    // Top-level and never shown: a message-only window would not hear the session's end.
    return ::CreateWindowExW(0, SessionWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                             instance, nullptr);
}

} // namespace

bool Route(QObject& context, std::function<void(Reason)> request, std::function<bool()> closed)
{
    static Filter filter;
    if (!g_router.Window) {
        g_router.Window = MakeSessionWindow();
        if (!g_router.Window)
            return false;
        QCoreApplication::instance()->installNativeEventFilter(&filter);
    }
    g_router.Context = &context;
    g_router.Request = std::move(request);
    g_router.Closed = std::move(closed);
    return true;
}

void Reclaim() {}

void* SessionWindow()
{
    return g_router.Window;
}

} // namespace termination
