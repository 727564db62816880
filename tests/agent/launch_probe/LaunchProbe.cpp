// Reports how it was started, for the launcher's tests: its arguments, its
// session, its open descriptors with what they point to, and the signals
// it found ignored or blocked. The report goes, whole, to the file named by
// LAUNCH_PROBE_REPORT; with LAUNCH_PROBE_LINGER it then stays that many
// seconds. Not part of the product.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    const char* report = std::getenv("LAUNCH_PROBE_REPORT");
    if (!report) return 2;
    std::ostringstream out;
    out << "pid " << ::getpid() << '\n' << "sid " << ::getsid(0) << '\n';
    for (int i = 0; i < argc; ++i) out << "arg " << argv[i] << '\n';
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(fds);
        while (const dirent* entry = ::readdir(fds)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] == '.' || fd == own) continue;
            char target[4096] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            out << "fd " << fd << ' ' << (n > 0 ? target : "?") << '\n';
        }
        ::closedir(fds);
    }
    sigset_t blocked;
    ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) out << "ignored " << signal << '\n';
        if (::sigismember(&blocked, signal) == 1) out << "blocked " << signal << '\n';
    }
    const std::string partial = std::string(report) + ".partial";
    std::ofstream(partial) << out.str();
    if (std::rename(partial.c_str(), report) != 0) return 1;
    // Stays a while when asked, as a started application would.
    if (const char* linger = std::getenv("LAUNCH_PROBE_LINGER")) ::sleep(static_cast<unsigned>(std::atoi(linger)));
    return 0;
}
