#include "platform/UnixSocketProbe.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/linux/Fd.h"

namespace dravik {

UnixSocketState unixSocketState(const std::string& path) {
    sockaddr_un address{};
    static_assert(sizeof(address.sun_path) > kUnixSocketPathLimit);
    if (path.size() > kUnixSocketPathLimit) return UnixSocketState::closed;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int raw = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (raw < 0) return UnixSocketState::closed;
    Fd socket(raw);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    int result;
    do {
        result = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length);
    } while (result != 0 && errno == EINTR);
    // EAGAIN: the listener's backlog is full, so someone does listen.
    if (result == 0 || errno == EAGAIN) return UnixSocketState::accepting;
    // The socket or a folder on the way may not be opened: a daemon that
    // runs, for the group that owns its socket. The permission is checked
    // before the file's type, so a file that is no socket is told apart here.
    if (errno == EACCES) {
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && !S_ISSOCK(status.st_mode)) return UnixSocketState::closed;
        return UnixSocketState::accessDenied;
    }
    return UnixSocketState::closed;
}

bool unixSocketAcceptsConnections(const std::string& path) {
    return unixSocketState(path) == UnixSocketState::accepting;
}

}  // namespace dravik
