// What a waiting agent costs: one waitForResponse that no answer ends, for
// 10 seconds (or the seconds given), its CPU time (getrusage) against its
// wall time. Fails when the CPU time is more than 1 % of the wall time.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "agent/AgentMailbox.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::string folder = "/tmp/dravik-agent-wait-XXXXXX";
    if (!::mkdtemp(folder.data())) return 2;
    const dravik::AgentMailbox mailbox(folder + "/Agent");

    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    const bool answered = mailbox.waitForResponse(dravik::Uuid::random(), seconds).has_value();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = cpuSeconds() - cpuBefore;
    ::rmdir(folder.c_str());

    const double share = 100.0 * cpu / wall;
    std::printf("waitForResponse %.1f s: wall %.3f s, CPU %.1f ms, %.3f %% of wall (limit 1 %%)\n", seconds, wall,
                cpu * 1000.0, share);
    return !answered && share <= 1.0 ? 0 : 1;
}
