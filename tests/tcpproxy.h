#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A loopback TCP relay in front of the Firebird server. Stop() makes the server look gone to the
// client (connections cut, new ones refused); Start() brings it back on the same port.
class TcpProxy
{
public:
    explicit TcpProxy(int targetPort = 3050);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int Port() const { return m_port; }
    // Connections the client made through the relay so far.
    int Connections() const { return m_connections; }
    void Start();
    void Stop();
    // Cuts every connection made so far and returns once they are cut; new ones are taken as before,
    // so a client that reconnects at once finds the server (Stop() then Start() leaves a moment when
    // it is refused).
    void CutConnections();
    // A server that goes silent: from now on (or after `answers` replies on each connection made from
    // now on), nothing the server sends reaches the client; the connections stay open. -1: no limit.
    void Silence(bool silent) { m_silent = silent; }
    void SetAnswersPerConnection(int answers) { m_answersPerConnection = answers; }
    // New connections are taken and closed at once (the server looks gone to them); those made before
    // go on.
    void RefuseNew(bool refuse) { m_refuseNew = refuse; }
    // A slow link: what the server sends reaches the client at about this many bytes a second (0: at
    // once).
    void Throttle(int bytesPerSecond) { m_bytesPerSecond = bytesPerSecond; }

private:
    void Run(int listenFd, int wakeFd);

    int m_targetPort;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_cutsAsked{0};
    std::atomic<int> m_cutsDone{0};
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_refuseNew{false};
    std::atomic<int> m_answersPerConnection{-1};
    std::atomic<int> m_bytesPerSecond{0};
};
