// Runs one speed test with the standard configuration in a folder and prints
// the four speeds in bytes per second, for speedtest_vs_fio.sh:
//   speedtest_driver <folder> [file size in bytes]
// prints "fileSize seqWrite seqRead randRead randWrite".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "health/SpeedTestRunner.h"
#include "platform/VolumeSpace.h"

int main(int argc, char** argv) {
    using namespace dravik;
    if (argc < 2) {
        std::fprintf(stderr, "usage: speedtest_driver <folder> [file size]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const auto space = readVolumeSpace(folder);
    if (!space) {
        std::fprintf(stderr, "speedtest_driver: cannot read the free space of %s\n", folder.c_str());
        return 1;
    }
    auto configuration = SpeedTestConfiguration::standard(space->availableBytes());
    if (!configuration) {
        std::fprintf(stderr, "speedtest_driver: %s has less than 768 MiB free\n", folder.c_str());
        return 1;
    }
    if (argc > 2) configuration->fileSize = std::strtoll(argv[2], nullptr, 10);
    DiskScanCancellation cancellation;
    try {
        const auto result = SpeedTestRunner::run(folder + "/Dravik Speed Test", *configuration, cancellation,
                                                 [](const SpeedTestProgress&) {});
        if (!result) return 1;
        std::printf("%lld %.0f %.0f %.0f %.0f\n", static_cast<long long>(configuration->fileSize),
                    result->sequentialWrite, result->sequentialRead, result->randomRead, result->randomWrite);
    } catch (const SpeedTestError& error) {
        std::fprintf(stderr, "speedtest_driver: %s\n", error.what());
        return 1;
    }
    return 0;
}
