/*
 * Forks a child that sets up a held resource and then sleeps, so that tests can look at it from
 * outside. The child reports over a pipe whether hold succeeded, and the constructor returns only
 * after that answer, so the resource is in place once the object exists. m_pid is positive while a
 * child is still to be reaped and -1 afterwards, which keeps the destructor from signalling a
 * process id that may have been reused.
 */
#include "HoldingChild.h"

#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace dravik::test {

HoldingChild::HoldingChild(const std::function<bool()>& hold) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("HoldingChild: no pipe");
    // Buffered output would otherwise be copied into the child, where a flush could print it
    // twice.
    std::fflush(nullptr);
    const pid_t pid = forkWhenQuiet();
    if (pid < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        throw std::runtime_error("HoldingChild: fork failed");
    }
    if (pid == 0) {
        ::close(ready[0]);
        const char answer = hold() ? '1' : '0';
        (void)::write(ready[1], &answer, 1);
        ::close(ready[1]);
        if (answer != '1') ::_exit(1);
        for (;;) ::pause();  // until a signal ends it
    }
    ::close(ready[1]);
    m_pid = pid;
    char answer = '0';
    ssize_t n;
    do n = ::read(ready[0], &answer, 1);
    while (n < 0 && errno == EINTR);
    ::close(ready[0]);
    // A child that dies before answering closes the pipe, so the read gives 0 bytes and ends up
    // here as well.
    if (n != 1 || answer != '1') {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        throw std::runtime_error("HoldingChild: the child could not set up");
    }
}

HoldingChild::~HoldingChild() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool HoldingChild::waitForExit(std::chrono::milliseconds timeout) {
    if (m_pid <= 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const pid_t done = ::waitpid(m_pid, nullptr, WNOHANG);
        // ECHILD means there is no such child left to wait for, which counts as ended.
        if (done == m_pid || (done < 0 && errno == ECHILD)) {
            m_pid = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The descriptor is not closed or stored: it stays open for as long as the child lives.
bool HoldingChild::keepOpen(const std::string& path) { return ::open(path.c_str(), O_RDONLY) >= 0; }

bool HoldingChild::keepMapped(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A mapping outlives its descriptor, so the file stays in use after the close below.
    void* memory = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    return memory != MAP_FAILED;
}

bool HoldingChild::rename(const std::string& name) { return ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0) == 0; }

bool HoldingChild::allowInspection() { return ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0; }

}  // namespace dravik::test
