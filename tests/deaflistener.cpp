/*
 * Listens on a loopback port and, in accepting mode, runs one thread that holds each connection
 * open in silence until the destructor wakes it through a pipe. The other mode starts no thread
 * and makes no pipe.
 */
#include "deaflistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

DeafListener::DeafListener(Mode mode)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 64) != 0)
        throw std::runtime_error("deaf listener: cannot listen");
    // The port was left at 0 for bind, so the kernel picked a free one, read back here.
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    if (mode == NeverAccepting)
        return;
    if (::pipe(m_wake) != 0)
        throw std::runtime_error("deaf listener: pipe");
    m_thread = std::thread([this] {
        std::vector<int> held; // open, and never read or written
        for (;;) {
            pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[1].revents)
                break;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Closing it here would show the client an end of stream instead of silence.
                held.push_back(fd);
                ++m_accepted;
            }
        }
        for (int fd : held)
            ::close(fd);
    });
}

DeafListener::~DeafListener()
{
    if (m_thread.joinable()) {
        const char c = 'x';
        (void)!::write(m_wake[1], &c, 1);
        // Join before closing: the thread still polls these descriptors until it ends.
        m_thread.join();
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    ::close(m_listen);
}
