// Driver for bench/inspect_vs_du.sh: makes the benchmark tree, or measures
// one folder with FileInspection and prints "<bytes> <files> <seconds>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchTree.h"
#include "core/FileInspection.h"

// Dispatches on the command word. The make command builds or reuses the tree and prints its path,
// while metrics and split time a single measurement of one folder. Usage errors exit with 2, and
// exceptions are reported on stderr and exit with 1.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s make ROOT [FILES [SEED]]   (prints the tree's path)\n"
                     "       %s metrics DIR | split DIR [DEPTH]\n",
                     argv[0], argv[0]);
        return 2;
    }
    const std::string command = argv[1];
    try {
        if (command == "make") {
            // The defaults, 200000 files and seed 7, are also what InspectionBenchmark.cpp asks
            // for, so both programs can share one root. Other numbers on a root that already holds
            // a tree make ensureBenchTree throw.
            const int files = argc > 3 ? std::atoi(argv[3]) : 200000;
            const unsigned seed = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 7;
            std::printf("%s\n", bench::ensureBenchTree(argv[2], files, seed).c_str());
            return 0;
        }
        const auto start = std::chrono::steady_clock::now();
        dravik::FileMetrics m;
        if (command == "metrics")
            m = dravik::FileInspection::metrics(argv[2]);
        else if (command == "split")
            m = dravik::FileInspection::splitMetrics(argv[2], argc > 3 ? std::atoi(argv[3]) : 3);
        else
            return 2;
        // Read before printing, so output isn't timed.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%lld %lld %.6f\n", static_cast<long long>(m.allocatedSize), static_cast<long long>(m.itemCount),
                    seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
