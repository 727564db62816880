// Driver for bench/scan_vs_du.sh: makes the benchmark homes, runs a
// standard scan of one (and a rescan within five minutes, in the same
// process, as the application does), or runs the walk for build folders.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "core/FileSystemScanner.h"
#include "core/ScanCategoryJob.h"
#include "devtools/DeveloperToolScanner.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The home's own folders, as the application would see them.
void pointEnvironmentAt(const std::string& home) {
    // The root is everything before the last slash: for /tmp/b/home it is /tmp/b, and the data
    // folder becomes /tmp/b/xdg-data, beside the home. The home should come without a trailing
    // slash, or the data folder would land inside it.
    const std::string root = home.substr(0, home.rfind('/'));
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/xdg-data").c_str(), 1);
}

dravik::FileSystemScanner::Settings standardSettings() {
    dravik::FileSystemScanner::Settings settings;
    settings.includePersonalFolders = true;
    settings.includeTrash = true;
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    // Each command below reads argv[2], so this check must come before the first of them. A wrong
    // call exits with 2, an exception with 1.
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s make ROOT [FILES]            (prints the home's path)\n"
                     "       %s make-projects ROOT [ENTRIES]  (prints the home's path)\n"
                     "       %s scan HOME [RESCANS]           (prints first and median rescan seconds)\n"
                     "       %s scan-once HOME | walk HOME\n",
                     argv[0], argv[0], argv[0], argv[0]);
        return 2;
    }
    const std::string command = argv[1];
    try {
        if (command == "make") {
            std::printf("%s\n", bench::ensureScanHome(argv[2], argc > 3 ? std::atoi(argv[3]) : 200'000).c_str());
            return 0;
        }
        if (command == "make-projects") {
            std::printf("%s\n", bench::ensureProjectsHome(argv[2], argc > 3 ? std::atoi(argv[3]) : 400'000).c_str());
            return 0;
        }
        const std::string home = argv[2];
        // The environment has to change before the services, the job and the scanner are made, so
        // that whatever reads HOME or XDG_DATA_HOME from here on finds the benchmark's home and
        // not the real one.
        pointEnvironmentAt(home);
        dravik::ScanServices services;
        services.developerTools = &dravik::DeveloperToolScanner::shared();
        if (command == "walk") {
            dravik::ScanCategoryJob job(dravik::SafePathPolicy(home, dravik::FileSystemScanScope::home()), std::nullopt,
                                        services);
            std::vector<dravik::ScanIssue> issues;
            // The clock starts after the job is built, so the printed time covers only the search
            // for build folders.
            const auto start = std::chrono::steady_clock::now();
            auto [folders, survey] = job.buildFolders().taggedBuildFolders(issues);
            std::printf("%.6f %zu\n", secondsSince(start), folders.size());
            return 0;
        }
        // One scanner serves the first scan and the rescans, so what it keeps between scans can
        // help the later ones. A new scanner in each round would measure first scans again.
        dravik::FileSystemScanner scanner(home, dravik::FileSystemScanScope::home(), std::nullopt, std::nullopt, {},
                                          services);
        auto start = std::chrono::steady_clock::now();
        const auto snapshot = scanner.scan(standardSettings(), {});
        const double first = secondsSince(start);
        if (command == "scan-once") {
            std::printf("%.6f %zu\n", first, snapshot.candidates.size());
            return 0;
        }
        // atoi gives 0 for text that is no number, and the lower bound of 1 keeps the list of
        // times from being empty, which the median below relies on.
        const int rescans = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
        std::vector<double> times;
        for (int i = 0; i < rescans; ++i) {
            start = std::chrono::steady_clock::now();
            // The result is dropped: the candidate count printed at the end is that of the first
            // scan.
            scanner.scan(standardSettings(), {});
            times.push_back(secondsSince(start));
        }
        std::sort(times.begin(), times.end());
        // The times must be sorted for the middle one to be the median. With 5 rescans it is index
        // 2; with an even count such as 4 it is also index 2, the upper of the two middle values.
        // The cache hits are read after the loop, so they are those of the last rescan.
        std::printf("%.6f %.6f %zu %lld\n", first, times[times.size() / 2], snapshot.candidates.size(),
                    static_cast<long long>(scanner.lastScanCacheHits()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
