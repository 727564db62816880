#include "platform/UnixSocketProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/linux/Fd.h"

namespace dravik {

bool unixSocketAcceptsConnections(const std::string& path) {
    sockaddr_un address{};
    static_assert(sizeof(address.sun_path) > kUnixSocketPathLimit);
    if (path.size() > kUnixSocketPathLimit) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int raw = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (raw < 0) return false;
    Fd socket(raw);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    int result;
    do {
        result = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length);
    } while (result != 0 && errno == EINTR);
    // EAGAIN: the listener's backlog is full, so someone does listen.
    return result == 0 || errno == EAGAIN;
}

}  // namespace dravik
