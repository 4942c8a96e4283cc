#pragma once

#include <atomic>
#include <thread>
#include <vector>

// A loopback port where no Firebird server answers: a listener that accepts connections and never
// says a word (a hung server), or one that never even accepts them (the kernel completes the
// handshakes into a queue that nobody reads).
class DeafListener
{
public:
    enum Mode
    {
        Accepting,
        NeverAccepting,
    };
    explicit DeafListener(Mode mode);
    ~DeafListener();
    DeafListener(const DeafListener&) = delete;
    DeafListener& operator=(const DeafListener&) = delete;

    int Port() const { return m_port; }
    // Connections accepted so far (Accepting only).
    int Accepted() const { return m_accepted; }

private:
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::thread m_thread;
    std::atomic<int> m_accepted{0};
};
