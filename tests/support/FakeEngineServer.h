#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dravik::test {

// An HTTP server as a test needs it (an engine's API on a Unix socket, or
// an update feed on the loopback): HTTP/1.1 answering scripted routes and
// logging every request. One connection at a time; each answer closes its
// connection.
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
    // Listens on 127.0.0.1 at a free port: see port().
    struct Loopback {};
    explicit FakeEngineServer(Loopback);
    ~FakeEngineServer();
    FakeEngineServer(const FakeEngineServer&) = delete;
    FakeEngineServer& operator=(const FakeEngineServer&) = delete;

    // Answers `method` `path` (the target without its query) with `status`
    // and `body`, after `delay` (a client that gives up first sees a time-out).
    void route(const std::string& method, const std::string& path, int status, std::string body,
               std::chrono::milliseconds delay = std::chrono::milliseconds(0),
               std::vector<std::string> headers = {});  // extra "Name: value" lines, e.g. a Location

    // Answers `method` `path` with what `source` gives at each request
    // (status and body), e.g. from a fake engine's state.
    void routeFrom(const std::string& method, const std::string& path,
                   std::function<std::pair<int, std::string>()> source);

    // How a route's answer goes out: whole with a Content-Length, in
    // chunks, or not at all (the connection closes unanswered).
    enum class Reply { whole, chunked, hangUp };
    void replyStyle(const std::string& method, const std::string& path, Reply reply);

    // "http://127.0.0.1:<port>" of a loopback server.
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int port() const { return m_port; }

    std::vector<Request> requests() const;
    const std::string& socketPath() const { return m_path; }

private:
    struct Route {
        int status;
        std::string body;
        std::chrono::milliseconds delay;
        std::vector<std::string> headers;
        std::function<std::pair<int, std::string>()> source;
        Reply reply = Reply::whole;
    };
    void listenAndServe();
    void serve();
    void answer(int connection);
    bool waitOrStop(std::chrono::milliseconds delay);

    std::string m_path;
    int m_port = 0;
    int m_listener = -1;
    int m_stopFd = -1;
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, Route> m_routes;
    std::vector<Request> m_requests;
    std::thread m_thread;
};

}  // namespace dravik::test
