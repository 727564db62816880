// Compresses every file of a folder once, on the emulated store rooted at
// the folder, with the walk's workers, and prints what the run changed;
// compression_run_vs_cp.sh times it against cp -a of the same tree.
//
//   compression_run_driver FOLDER
#include <cstdio>
#include <cstdlib>

#include "EmulatedDecmpfsStore.h"
#include "compression/CompressionWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: compression_run_driver FOLDER\n");
        return 2;
    }
    dravik::test::EmulatedDecmpfsStore store(argv[1]);
    dravik::CompressionEnvironment environment;
    environment.store = &store;
    dravik::CompressionFolder folder;
    folder.path = store.root();
    folder.kind = dravik::CompressionLocationKind::homebrew;
    dravik::DiskScanCancellation cancellation;
    const auto items = dravik::CompressionWriter::run(dravik::CompressionAction::compress, {folder}, {},
                                                      dravik::Date::now() - 3600, cancellation, {}, {}, environment);
    const auto& item = items.at(0);
    std::printf("%lld files rewritten, %lld bytes to %lld, %lld failures\n", static_cast<long long>(item.changedFiles),
                static_cast<long long>(item.bytesBefore), static_cast<long long>(item.bytesAfter),
                static_cast<long long>(item.failureCount));
    return item.failureCount == 0 && item.changedFiles > 0 ? 0 : 1;
}
