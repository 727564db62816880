#pragma once

#include <cstddef>
#include <string>

namespace dravik {

// The longest socket path that is probed: the path field of a Unix socket
// address keeps room for its terminating zero.
inline constexpr std::size_t kUnixSocketPathLimit = 103;

// What a connect to a Unix stream socket found.
enum class UnixSocketState {
    accepting,     // something listens (a full backlog counts)
    accessDenied,  // the socket is there, but this process may not open it (EACCES)
    closed,        // nothing listens: no such file, not a socket, refused, too long
};

// Connects to the Unix stream socket at `path` without blocking and closes
// at once; nothing is sent. A path over kUnixSocketPathLimit bytes is
// `closed` without connecting. Never fails.
//
// Threads: any thread; returns without waiting.
UnixSocketState unixSocketState(const std::string& path);

// Whether something listens there: unixSocketState is `accepting`.
bool unixSocketAcceptsConnections(const std::string& path);

}  // namespace dravik
