#pragma once

// The few socket calls the relay and the deaf listener make, on POSIX sockets or on Winsock (the
// Windows build of the tests, under Wine). A socket is kept in an int on both: Winsock's handles are
// small numbers, and these are test peers on loopback only.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <stdexcept>

namespace peers {

#ifdef _WIN32
inline constexpr int SendFlags = 0;
inline constexpr int ShutBoth = SD_BOTH;

// Winsock is started once, before the first socket.
inline void Start()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        throw std::runtime_error("Winsock did not start");
}
inline int Close(int fd)
{
    return ::closesocket(static_cast<SOCKET>(fd));
}
inline pollfd PollFor(int fd)
{
    return {static_cast<SOCKET>(fd), POLLIN, 0};
}
inline int Poll(pollfd* fds, std::size_t n, int timeout)
{
    return ::WSAPoll(fds, static_cast<ULONG>(n), timeout);
}
inline int Accept(int fd)
{
    return static_cast<int>(::accept(static_cast<SOCKET>(fd), nullptr, nullptr));
}
inline int NewSocket()
{
    Start();
    return static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
}
#else
inline constexpr int SendFlags = MSG_NOSIGNAL;
inline constexpr int ShutBoth = SHUT_RDWR;

inline int Close(int fd)
{
    return ::close(fd);
}
inline pollfd PollFor(int fd)
{
    return {fd, POLLIN, 0};
}
inline int Poll(pollfd* fds, std::size_t n, int timeout)
{
    return ::poll(fds, n, timeout);
}
inline int Accept(int fd)
{
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}
inline int NewSocket()
{
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
#endif

inline sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// A socket listening on loopback (port 0: any free port); throws when it cannot listen.
inline int Listen(int port, int backlog, int* boundPort)
{
    const int fd = NewSocket();
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in a = Loopback(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0) {
        Close(fd);
        throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *boundPort = ntohs(a.sin_port);
    return fd;
}

// A pair of connected descriptors that wakes a poll from another thread: a pipe, or on Windows (whose
// poll takes sockets only) a loopback connection.
inline void WakePair(int fds[2])
{
#ifdef _WIN32
    int port = 0;
    const int listening = Listen(0, 1, &port);
    fds[1] = NewSocket();
    sockaddr_in a = Loopback(port);
    const bool ok = ::connect(static_cast<SOCKET>(fds[1]), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    fds[0] = ok ? Accept(listening) : -1;
    Close(listening);
    if (!ok || fds[0] < 0)
        throw std::runtime_error("cannot make the wake pair");
#else
    if (::pipe(fds) != 0)
        throw std::runtime_error("cannot make the wake pipe");
#endif
}

inline void Wake(int fd)
{
    const char c = 'x';
#ifdef _WIN32
    ::send(static_cast<SOCKET>(fd), &c, 1, 0);
#else
    (void)!::write(fd, &c, 1);
#endif
}

// Takes the byte Wake() sent.
inline void Drain(int fd)
{
    char c = 0;
#ifdef _WIN32
    ::recv(static_cast<SOCKET>(fd), &c, 1, 0);
#else
    (void)!::read(fd, &c, 1);
#endif
}

} // namespace peers
