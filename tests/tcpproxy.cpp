/*
 * Relays bytes between loopback clients and a target port on one background thread, and lets a
 * test cut, mute, slow or refuse the traffic. Start binds the port and hands the listening socket
 * to Run, which owns it and the accepted connections until it returns. Stop wakes Run through a
 * pipe and joins it. The switches are atomics that Run reads as it goes, so another thread can
 * flip them mid-traffic; Start and Stop share m_thread, m_port and m_wake unguarded, so call them
 * from one thread at a time.
 */
#include "tcpproxy.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

bool SendAll(int fd, const char* data, ssize_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

} // namespace

TcpProxy::TcpProxy(int targetPort) : m_targetPort(targetPort)
{
    Start();
}

TcpProxy::~TcpProxy()
{
    Stop();
}

// The first call binds port 0, so the kernel picks a free one, and getsockname reads it back into
// m_port. Later calls bind that same port, which needs SO_REUSEADDR because connections just cut
// may still linger on it. While the thread runs, the call does nothing.
void TcpProxy::Start()
{
    if (m_thread.joinable())
        return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Loopback(m_port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("proxy: cannot listen");
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    if (::pipe(m_wake) != 0)
        throw std::runtime_error("proxy: pipe");
    m_thread = std::thread(&TcpProxy::Run, this, fd, m_wake[0]);
}

void TcpProxy::Stop()
{
    if (!m_thread.joinable())
        return;
    const char c = 'x';
    (void)!::write(m_wake[1], &c, 1);
    // Joined before the pipe is closed, since Run polls it until it returns.
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void TcpProxy::Run(int listenFd, int wakeFd)
{
    std::vector<std::pair<int, int>> links; // client, server
    std::vector<int> answersLeft;           // per link, -1 for no limit
    for (;;) {
        // Rebuilt each round: entry 0 is the pipe, 1 the listener, and link i has its client at 2
        // + 2i and its server at 3 + 2i.
        std::vector<pollfd> fds{{wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
        for (const auto& [c, s] : links) {
            fds.push_back({c, POLLIN, 0});
            fds.push_back({s, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        const size_t polled = links.size(); // a link accepted below has no poll entry yet
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0 && m_refuseNew) {
                ::close(client);
            } else if (client >= 0) {
                ++m_connections;
                const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a = Loopback(m_targetPort);
                if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    links.emplace_back(client, server);
                    answersLeft.push_back(m_answersPerConnection);
                } else {
                    ::close(server);
                    ::close(client);
                }
            }
        }
        std::vector<std::pair<int, int>> alive;
        std::vector<int> aliveAnswers;
        for (size_t i = 0; i < links.size(); ++i) {
            const auto [c, s] = links[i];
            if (i >= polled) {
                alive.emplace_back(c, s);
                aliveAnswers.push_back(answersLeft[i]);
                continue;
            }
            bool ok = true;
            for (int side = 0; side < 2 && ok; ++side) {
                const pollfd& p = fds[2 + 2 * i + side];
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buf[65536];
                const ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
                // Muted data is still read, or poll would report it again at once.
                if (n > 0 && side == 1 && (m_silent || answersLeft[i] == 0))
                    continue; // swallowed: the client hears nothing
                // One answer is one read of up to 65536 bytes. A limit of 2 goes 2, 1, 0 and later
                // data is swallowed; -1 stays -1.
                if (n > 0 && side == 1 && answersLeft[i] > 0)
                    --answersLeft[i];
                ok = n > 0 && SendAll(side == 0 ? s : c, buf, n);
                // 65536 bytes at 32768 a second sleep for 2000000 microseconds; the sleep holds up
                // every link.
                if (const int rate = m_bytesPerSecond; ok && side == 1 && rate > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(n * 1000000LL / rate));
            }
            if (ok) {
                alive.emplace_back(c, s);
                aliveAnswers.push_back(answersLeft[i]);
            } else {
                ::close(c);
                ::close(s);
            }
        }
        links.swap(alive);
        answersLeft.swap(aliveAnswers);
    }
    for (const auto& [c, s] : links) {
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
        ::close(s);
    }
    ::close(listenFd);
}
