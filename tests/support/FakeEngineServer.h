#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dravik::test {

// An engine's API as a test needs it: HTTP/1.1 on a Unix socket, answering
// scripted routes and logging every request. One connection at a time; each
// answer closes its connection.
//
// Threads: the server answers on its own thread from construction until
// destruction; route() and requests() may be called from any thread.
class FakeEngineServer {
public:
    struct Request {
        std::string method;
        std::string target;  // path and query as sent
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };

    // Listens on `socketPath`, which must be at most 103 bytes long.
    explicit FakeEngineServer(std::string socketPath);
    ~FakeEngineServer();
    FakeEngineServer(const FakeEngineServer&) = delete;
    FakeEngineServer& operator=(const FakeEngineServer&) = delete;

    // Answers `method` `path` (the target without its query) with `status`
    // and `body`, after `delay` (a client that gives up first sees a time-out).
    void route(const std::string& method, const std::string& path, int status, std::string body,
               std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    std::vector<Request> requests() const;
    const std::string& socketPath() const { return m_path; }

private:
    struct Route {
        int status;
        std::string body;
        std::chrono::milliseconds delay;
    };
    void serve();
    void answer(int connection);
    bool waitOrStop(std::chrono::milliseconds delay);

    std::string m_path;
    int m_listener = -1;
    int m_stopFd = -1;
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, Route> m_routes;
    std::vector<Request> m_requests;
    std::thread m_thread;
};

}  // namespace dravik::test
