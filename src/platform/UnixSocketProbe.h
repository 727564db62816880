#pragma once

#include <string>

namespace dravik {

// The longest socket path that is probed: the path field of a Unix socket
// address keeps room for its terminating zero.
inline constexpr std::size_t kUnixSocketPathLimit = 103;

// Whether something listens on the Unix stream socket at `path`. Connects
// without blocking and closes at once; nothing is sent. A full backlog
// (EAGAIN) counts as listening. A path over kUnixSocketPathLimit bytes
// answers false without connecting. Never fails.
//
// Threads: any thread; returns without waiting.
bool unixSocketAcceptsConnections(const std::string& path);

}  // namespace dravik
