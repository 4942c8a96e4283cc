#include "termination.h"

#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace termination {
namespace {

// One byte arrives per signal.
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_routed{false};

void OnSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

void Install(int signal)
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

// The pipe's read end; the same on every call, -1 when it cannot be made.
int RoutedPipe()
{
    if (g_routed)
        return g_pipe[0];
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    for (int signal : Signals)
        Install(signal);
    g_routed = true;
    return g_pipe[0];
}

} // namespace

bool Route(QObject& context, std::function<void(Reason)> request, std::function<bool()> /*closed*/)
{
    const int fd = RoutedPipe();
    if (fd < 0)
        return false;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &context);
    QObject::connect(notifier, &QSocketNotifier::activated, &context, [fd, request = std::move(request)] {
        char bytes[64];
        bool any = false;
        while (::read(fd, bytes, sizeof bytes) > 0)
            any = true;
        if (any)
            request(Reason::Outside);
    });
    return true;
}

void Reclaim()
{
    if (!g_routed)
        return;
    // Each on its own: the client library does not take them all at the same moment.
    for (int signal : Signals) {
        struct sigaction current = {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler != OnSignal)
            Install(signal);
    }
}

} // namespace termination
