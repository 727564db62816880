/*
 * Turns SIGTERM, SIGINT and SIGHUP into bytes on a pipe, so a quit request can be handled outside
 * the signal handler. The first install makes the pipe and registers the handler, and later calls
 * return the same read end. The handler writes one byte per signal, and drain empties the pipe and
 * returns how many bytes it took.
 */
#include "platform/QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PosixError.h"

namespace dravik::QuitSignals {
namespace {

int g_writeEnd = -1;
int g_readEnd = -1;

void onSignal(int number) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = static_cast<char>(number);
    // A full pipe already holds a quit request: losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

int install() {
    if (g_readEnd >= 0) return g_readEnd;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw PosixError(errno, "quit signal pipe");
    // Both ends are stored before a handler is registered, because a signal can arrive right after
    // sigaction and the handler needs g_writeEnd.
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        if (::sigaction(number, &action, nullptr) != 0) throw PosixError(errno, "sigaction");
    return g_readEnd;
}

// The pipe from install is nonblocking, so read fails with EAGAIN once it is empty and the count
// is returned. 70 waiting bytes take one read of 64 and one of 6.
int drain(int descriptor) {
    int count = 0;
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
        if (n > 0) {
            count += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return count;
    }
}

}  // namespace dravik::QuitSignals
