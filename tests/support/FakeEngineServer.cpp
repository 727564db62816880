/*
 * Serves scripted HTTP answers from a single background thread. Both constructors bind and listen
 * first, then listenAndServe() starts the thread, which accepts a connection, lets answer() read
 * the request, log it and look up its route, and closes the connection before taking the next. The
 * mutex guards the routes and the request log, which the test's threads share with the server. An
 * eventfd carries the stop signal: the destructor writes to it, and the waits that poll it end
 * early.
 */
#include "FakeEngineServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <stdexcept>
#include <system_error>

namespace dravik::test {
namespace {

// 1,048,576 bytes. Reading the head stops once this much has arrived without a blank line, and a
// larger Content-Length is cut down to it.
constexpr std::size_t kMaxRequestBytes = 1 << 20;

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 409: return "Conflict";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

void sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; without it SIGPIPE could end the whole test process.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the client went away
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

FakeEngineServer::FakeEngineServer(std::string socketPath) : m_path(std::move(socketPath)) {
    sockaddr_un address{};
    // The copy below includes the terminating zero, so 103 bytes of path take 104 in sun_path.
    if (m_path.size() > 103) throw std::invalid_argument("socket path longer than 103 bytes: " + m_path);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) throw std::system_error(errno, std::generic_category(), "socket");
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 16) != 0) {
        // Kept before close(), which may overwrite errno. The close is needed here because the
        // destructor does not run when a constructor throws.
        const int error = errno;
        ::close(m_listener);
        throw std::system_error(error, std::generic_category(), m_path);
    }
    listenAndServe();
}

FakeEngineServer::FakeEngineServer(Loopback) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) throw std::system_error(errno, std::generic_category(), "socket");
    socklen_t size = sizeof address;
    // The port is still 0 in the zeroed address, which asks the kernel for a free one;
    // getsockname() then reads back which it chose.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        const int error = errno;
        ::close(m_listener);
        throw std::system_error(error, std::generic_category(), "loopback");
    }
    m_port = ntohs(address.sin_port);
    listenAndServe();
}

void FakeEngineServer::listenAndServe() {
    // Must exist before the thread starts, since serve() polls it at once. The socket already
    // listens by now, so a client may connect as soon as the constructor returns.
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { serve(); });
}

FakeEngineServer::~FakeEngineServer() {
    // Nobody reads this value back, so the descriptor stays readable and each later poll sees the
    // stop too. The join comes before the closes because the thread still uses both descriptors.
    const std::uint64_t one = 1;
    (void)!::write(m_stopFd, &one, sizeof one);
    m_thread.join();
    ::close(m_listener);
    ::close(m_stopFd);
    // Empty for a loopback server, which leaves no socket file behind.
    if (!m_path.empty()) ::unlink(m_path.c_str());
}

void FakeEngineServer::route(const std::string& method, const std::string& path, int status, std::string body,
                             std::chrono::milliseconds delay, std::vector<std::string> headers) {
    std::lock_guard lock(m_mutex);
    // Replaces the whole route, its reply style included, so replyStyle() has to be called after
    // this.
    m_routes[{method, path}] = Route{status, std::move(body), delay, std::move(headers), {}, Reply::whole};
}

void FakeEngineServer::routeFrom(const std::string& method, const std::string& path,
                                 std::function<std::pair<int, std::string>()> source) {
    std::lock_guard lock(m_mutex);
    m_routes[{method, path}] = Route{200, {}, std::chrono::milliseconds(0), {}, std::move(source), Reply::whole};
}

void FakeEngineServer::replyStyle(const std::string& method, const std::string& path, Reply reply) {
    std::lock_guard lock(m_mutex);
    // at() throws std::out_of_range when the route has not been set up yet.
    m_routes.at({method, path}).reply = reply;
}

std::vector<FakeEngineServer::Request> FakeEngineServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool FakeEngineServer::waitOrStop(std::chrono::milliseconds delay) {
    pollfd p{m_stopFd, POLLIN, 0};
    // poll() returns 0 only when the time ran out, so true means the delay passed in full and
    // false that a stop cut it short.
    return ::poll(&p, 1, static_cast<int>(delay.count())) == 0;
}

void FakeEngineServer::serve() {
    for (;;) {
        pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {m_listener, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the listener, so a stop wins over a client that is waiting to be
        // accepted.
        if (fds[0].revents) return;
        if (!fds[1].revents) continue;
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        answer(connection);
        ::close(connection);
    }
}

void FakeEngineServer::answer(int connection) {
    std::string received;
    std::size_t headerEnd = std::string::npos;
    char buffer[4096];
    // The head, then as much body as Content-Length says.
    while (headerEnd == std::string::npos && received.size() < kMaxRequestBytes) {
        pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {connection, POLLIN, 0}};
        // A client silent for 5 seconds is dropped without an answer, as it would hold up every
        // other client of this one thread.
        if (::poll(fds, 2, 5000) <= 0 || fds[0].revents) return;
        ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        received.append(buffer, static_cast<std::size_t>(n));
        headerEnd = received.find("\r\n\r\n");
    }
    if (headerEnd == std::string::npos) return;

    Request request;
    std::size_t lineEnd = received.find("\r\n");
    const std::string requestLine = received.substr(0, lineEnd);
    // The target is what lies between the first and last space: "GET /a?b=1 HTTP/1.1" gives "GET"
    // and "/a?b=1". With a single space both searches meet and the request is dropped.
    const std::size_t space1 = requestLine.find(' '), space2 = requestLine.rfind(' ');
    if (space1 == std::string::npos || space2 == space1) return;
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    for (std::size_t at = lineEnd + 2; at < headerEnd;) {
        // Always found: the blank-line mark at headerEnd itself begins with a line end, which
        // closes the last header.
        std::size_t end = received.find("\r\n", at);
        const std::string line = received.substr(at, end - at);
        at = end + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t valueStart = line.find_first_not_of(' ', colon + 1);
        // A header sent twice keeps its last value.
        request.headers[name] = valueStart == std::string::npos ? "" : line.substr(valueStart);
    }
    std::size_t length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end())
        if (std::from_chars(it->second.data(), it->second.data() + it->second.size(), length).ec != std::errc())
            length = 0;
    length = std::min(length, kMaxRequestBytes);
    // The last read of the head may have brought body bytes along; they count towards the length.
    request.body = received.substr(headerEnd + 4);
    while (request.body.size() < length) {
        ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.body.append(buffer, static_cast<std::size_t>(n));
    }

    const std::string path = request.target.substr(0, request.target.find('?'));
    Route route{404, R"({"message":"page not found"})", std::chrono::milliseconds(0), {}, {}, Reply::whole};
    {
        // Logged before any delay or hang-up, so a test also sees requests that got no answer. The
        // route is copied out, so the delay and the source run without the lock and a source may
        // call route() itself.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        if (auto it = m_routes.find({request.method, path}); it != m_routes.end()) route = it->second;
    }
    if (route.delay.count() > 0 && !waitOrStop(route.delay)) return;
    if (route.reply == Reply::hangUp) return;
    if (route.source) std::tie(route.status, route.body) = route.source();
    std::string response = "HTTP/1.1 " + std::to_string(route.status) + " " + reason(route.status) +
                           "\r\nContent-Type: application/json\r\n";
    if (route.reply == Reply::chunked) {
        response += "Transfer-Encoding: chunked\r\nConnection: close\r\n";
    } else {
        response += "Content-Length: " + std::to_string(route.body.size()) + "\r\nConnection: close\r\n";
    }
    for (const auto& header : route.headers) response += header + "\r\n";
    response += "\r\n";
    if (route.reply == Reply::chunked) {
        // Chunks of at most 7 bytes, so a body spans several.
        char size[16];
        for (std::size_t at = 0; at < route.body.size(); at += 7) {
            const std::string piece = route.body.substr(at, 7);
            // Chunk sizes are written in hexadecimal. A body of 16 bytes goes out as chunks of 7,
            // 7 and 2.
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            response += size + piece + "\r\n";
        }
        // The zero-size chunk ends the body; an empty body consists of this alone.
        response += "0\r\n\r\n";
    } else {
        response += route.body;
    }
    sendAll(connection, response);
}

}  // namespace dravik::test
