// Reads the disk layouts through the disk utility's Linux stand-in, admitting
// only the named loop device, and prints the number of disk-utility calls
// one disks() makes and the best time of five runs in seconds:
//
//   disks_driver loop3
//   calls 9 seconds 0.0412
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "exfatgrow/DiskUtility.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "platform/Processes.h"
#include "platform/linux/LinuxDiskTool.h"

namespace {

class CountingDiskTool final : public dravik::DiskTool {
public:
    explicit CountingDiskTool(dravik::DiskTool& inner) : m_inner(inner) {}
    dravik::DiskToolResult run(const std::string& executable, const std::vector<std::string>& arguments,
                               const std::optional<std::string>& input) override {
        ++calls;
        return m_inner.run(executable, arguments, input);
    }
    std::atomic<int> calls{0};

private:
    dravik::DiskTool& m_inner;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LOOP-DEVICE-NAME\n", argv[0]);
        return 2;
    }
    const std::string own = argv[1];
    dravik::LinuxDiskTool standIn(dravik::ProcessRunner::system(), {},
                                [own](const std::string& disk) { return disk == own; });
    CountingDiskTool counting(standIn);
    const dravik::DiskutilLayoutReader reader{dravik::DiskUtility(counting)};
    double best = 1e9;
    int calls = 0;
    for (int run = 0; run < 5; ++run) {
        counting.calls = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto disks = reader.disks();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (disks.size() != 1) {
            std::fprintf(stderr, "expected the one loop disk, read %zu\n", disks.size());
            return 1;
        }
        best = std::min(best, took.count());
        calls = counting.calls;
    }
    std::printf("calls %d seconds %.6f\n", calls, best);
    return 0;
}
