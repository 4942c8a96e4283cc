/*
 * Opens a listening port and, in accepting mode, runs a thread that holds each accepted connection
 * open in silence until the destructor wakes it.
 */
#include "deaflistener.h"

#include "peersockets.h"

DeafListener::DeafListener(Mode mode)
{
    m_listen = peers::Listen(0, 64, &m_port);
    // No thread or wake pair here, so the destructor only closes the listener.
    if (mode == NeverAccepting)
        return;
    peers::WakePair(m_wake);
    m_thread = std::thread([this] {
        std::vector<int> held; // open, and never read or written
        for (;;) {
            pollfd fds[2] = {peers::PollFor(m_listen), peers::PollFor(m_wake[0])};
            if (peers::Poll(fds, 2, -1) < 0 || fds[1].revents)
                break;
            const int fd = peers::Accept(m_listen);
            if (fd >= 0) {
                held.push_back(fd);
                ++m_accepted;
            }
        }
        for (int fd : held)
            peers::Close(fd);
    });
}

DeafListener::~DeafListener()
{
    if (m_thread.joinable()) {
        peers::Wake(m_wake[1]);
        // The thread polls m_wake[0] and m_listen until it ends, so both are closed after the
        // join.
        m_thread.join();
        peers::Close(m_wake[0]);
        peers::Close(m_wake[1]);
    }
    peers::Close(m_listen);
}
