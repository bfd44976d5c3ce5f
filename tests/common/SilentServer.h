#pragma once
// A server on loopback that takes connections and never answers: the kernel
// completes the handshake for a listening socket that accepts nothing.
// Closing it resets the connections that wait on it.
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class SilentServer {
public:
    SilentServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || listen(m_socket, 8) != 0 || getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        StopWatch();
        if (m_socket >= 0)
            ::close(m_socket);
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    // 0 when the socket could not be set up.
    int Port() const { return m_port; }

    // Stops listening; the connections waiting on the server are reset.
    void Close()
    {
        if (m_socket >= 0)
            shutdown(m_socket, SHUT_RDWR);
    }

    // Closes the server after Ms milliseconds unless StopWatch comes first:
    // a client that waits on the server for good then fails at that bound
    // instead of hanging the test.
    void CloseAfter(int Ms)
    {
        StopWatch();
        m_watching = true;
        m_watch = std::thread([this, Ms] {
            for (int waited = 0; waited < Ms && m_watching; waited += 20)
                QThread::msleep(20);
            if (m_watching)
                Close();
        });
    }
    void StopWatch()
    {
        m_watching = false;
        if (m_watch.joinable())
            m_watch.join();
    }

private:
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_watching{false};
    std::thread m_watch;
};
