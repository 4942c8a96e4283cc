/*
 * One background thread relays bytes between clients and a server on loopback, polling its sockets
 * in a single loop. Start opens the listener and launches Run; Stop and CutConnections reach that
 * thread through a wake pair, and two cut counters tell it which of the two is meant. The links
 * and their remaining answers are local to Run, so they need no lock, while the settings and
 * counters shared with other threads are atomics.
 */
#include "tcpproxy.h"

#include "peersockets.h"

#include <cerrno>
#include <chrono>

namespace {

bool SendAll(int fd, const char* data, long n)
{
    while (n > 0) {
        const long w = ::send(fd, data, int(n), peers::SendFlags);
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

void TcpProxy::Start()
{
    if (m_thread.joinable())
        return;
    // m_port is 0 the first time and is passed both as the port to ask for and as the place for
    // the result, so a later Start asks for the same port.
    const int fd = peers::Listen(m_port, 16, &m_port);
    peers::WakePair(m_wake);
    m_thread = std::thread(&TcpProxy::Run, this, fd, m_wake[0]);
}

void TcpProxy::Stop()
{
    if (!m_thread.joinable())
        return;
    peers::Wake(m_wake[1]);
    // The thread polls m_wake[0], so the pair may be closed after the join and not before.
    m_thread.join();
    peers::Close(m_wake[0]);
    peers::Close(m_wake[1]);
}

void TcpProxy::CutConnections()
{
    if (!m_thread.joinable())
        return;
    // Counted before the wake: with equal counters Run would take the wake for Stop and end.
    const int asked = ++m_cutsAsked;
    peers::Wake(m_wake[1]);
    for (int i = 0; i < 10000 && m_cutsDone < asked; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace {

void CutAll(std::vector<std::pair<int, int>>& links, std::vector<int>& answersLeft)
{
    for (const auto& [c, s] : links) {
        ::shutdown(c, peers::ShutBoth);
        peers::Close(c);
        peers::Close(s);
    }
    links.clear();
    answersLeft.clear();
}

} // namespace

void TcpProxy::Run(int listenFd, int wakeFd)
{
    std::vector<std::pair<int, int>> links; // client, server
    std::vector<int> answersLeft;           // per link, -1 for no limit
    for (;;) {
        std::vector<pollfd> fds{peers::PollFor(wakeFd), peers::PollFor(listenFd)};
        for (const auto& [c, s] : links) {
            fds.push_back(peers::PollFor(c));
            fds.push_back(peers::PollFor(s));
        }
        if (peers::Poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            if (m_cutsDone == m_cutsAsked)
                break; // Stop()
            peers::Drain(wakeFd);
            CutAll(links, answersLeft);
            m_cutsDone = m_cutsAsked.load();
            // The poll results refer to sockets that are now closed, so the list is built anew.
            continue;
        }
        const size_t polled = links.size(); // a link accepted below has no poll entry yet
        if (fds[1].revents & POLLIN) {
            const int client = peers::Accept(listenFd);
            if (client >= 0 && m_refuseNew) {
                peers::Close(client);
            } else if (client >= 0) {
                ++m_connections;
                const int server = peers::NewSocket();
                sockaddr_in a = peers::Loopback(m_targetPort);
                if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    links.emplace_back(client, server);
                    answersLeft.push_back(m_answersPerConnection);
                } else {
                    peers::Close(server);
                    peers::Close(client);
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
                // The list holds two fixed entries and then two per link, client first: link 1 has
                // entries 4 and 5.
                const pollfd& p = fds[2 + 2 * i + side];
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buf[65536];
                const long n = ::recv(p.fd, buf, sizeof buf, 0);
                // The bytes are read even when dropped, so poll does not keep reporting them, and
                // a close by the server is still seen as n <= 0.
                if (n > 0 && side == 1 && (m_silent || answersLeft[i] == 0))
                    continue; // swallowed: the client hears nothing
                if (n > 0 && side == 1 && answersLeft[i] > 0)
                    --answersLeft[i];
                ok = n > 0 && SendAll(side == 0 ? s : c, buf, n);
                // n bytes take n / rate seconds: 1000 bytes at 10000 a second sleep 100000
                // microseconds. The sleep is in the one relay thread, so it holds up the other
                // links too.
                if (const int rate = m_bytesPerSecond; ok && side == 1 && rate > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(n * 1000000LL / rate));
            }
            if (ok) {
                alive.emplace_back(c, s);
                aliveAnswers.push_back(answersLeft[i]);
            } else {
                peers::Close(c);
                peers::Close(s);
            }
        }
        links.swap(alive);
        answersLeft.swap(aliveAnswers);
    }
    CutAll(links, answersLeft);
    peers::Close(listenFd);
}
