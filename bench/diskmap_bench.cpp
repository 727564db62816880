// Drives the storage scan's folder reading over a tree, for timing against
// du and find (see diskmap_reader_vs_du.sh).
//
//   diskmap_bench --reader-only FOLDER
//     one thread, one reader, depth first: every folder on the root's
//     device is read once; prints folders, entries, bytes (each file's
//     attributed share, so hard links add up to their whole size) and
//     read failures.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Saturating.h"
#include "diskmap/NativeBulkDirectoryReader.h"
#include "diskmap/NativeDiskUsageScanner.h"
#include "platform/FileSystem.h"

namespace {

int readerOnly(const std::string& root) {
    using namespace dravik;
    const auto rootStatus = statNoFollow(root);
    if (!rootStatus) {
        std::fprintf(stderr, "diskmap_bench: cannot read %s\n", root.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    NativeBulkDirectoryReader reader;
    std::vector<std::string> stack{root};
    std::int64_t folders = 0, entries = 0, bytes = 0, failures = 0;
    while (!stack.empty()) {
        const std::string path = std::move(stack.back());
        stack.pop_back();
        ++folders;
        const bool read = reader.enumerateEntries(path, [&](const NativeDirectoryEntry& e) {
            ++entries;
            if (e.deviceID != rootStatus->device) return true;
            if (e.objectType == DirectoryObjectType::regular) {
                bytes = saturatingAdd(bytes, e.attributedSize());
            } else if (e.objectType == DirectoryObjectType::directory && e.mountStatus == 0) {
                stack.push_back(NativeDiskUsageScanner::childPath(path, e.fileName()));
            }
            return true;
        });
        if (!read) ++failures;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("folders %lld entries %lld bytes %lld readFailures %lld seconds %.3f\n",
                static_cast<long long>(folders), static_cast<long long>(entries), static_cast<long long>(bytes),
                static_cast<long long>(failures), seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--reader-only") return readerOnly(argv[2]);
    std::fprintf(stderr, "usage: diskmap_bench --reader-only FOLDER\n");
    return 2;
}
