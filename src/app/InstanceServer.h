#pragma once

// The running application's end of the instance socket: later starts send
// it one line each (InstanceMessage) and end.
//
// Threads: main thread only (the server and its connections are Qt objects
// of the main loop).

#include <QLocalServer>

#include <functional>
#include <memory>
#include <string>

namespace dravik {

class InstanceServer {
public:
    // Listens on `socketPath`; only the holder of the instance lock may, so
    // a socket file found there was left by a process that ended and is
    // removed first. `onMessage` gets the "show" of every valid line;
    // anything else is ignored, and a line over the limit ends its connection.
    InstanceServer(const std::string& socketPath, std::function<void(bool show)> onMessage);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    bool isListening() const { return m_server && m_server->isListening(); }
    std::string errorString() const;
    // Stops listening and removes the socket file; call before the instance
    // lock is released, so that it never removes a later start's socket.
    void close();

    // A later start: connects, sends the line and waits for it to be written.
    // False when nobody listens within `timeoutMs`.
    static bool send(const std::string& socketPath, bool show, int timeoutMs);

private:
    void accept();

    std::unique_ptr<QLocalServer> m_server;
    std::function<void(bool)> m_onMessage;
};

}  // namespace dravik
