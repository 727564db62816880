// Driver for bench/vm_measure_vs_du.sh:
//   bench_vm_measure make DIR   builds a folder of 100,000 entries (the measuring cap)
//   bench_vm_measure measure DIR   measures it as the virtual-machine scan does
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "containers/VirtualMachineStorageService.h"

namespace {

// 400 folders of 249 files each, some with a block of data and every tenth
// a hard link to its neighbour: 400 + 99,600 = 100,000 entries below DIR.
bool makeTree(const std::string& root) {
    if (::mkdir(root.c_str(), 0755) != 0) return false;
    const std::string block(4096, 'v');
    for (int d = 0; d < 400; ++d) {
        const std::string folder = root + "/d" + std::to_string(d);
        if (::mkdir(folder.c_str(), 0755) != 0) return false;
        for (int f = 0; f < 249; ++f) {
            const std::string file = folder + "/f" + std::to_string(f);
            if (f % 10 == 9) {
                if (::link((folder + "/f" + std::to_string(f - 1)).c_str(), file.c_str()) != 0) return false;
                continue;
            }
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) return false;
            const bool ok = f % 4 != 0 || ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
            ::close(fd);
            if (!ok) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "make" && argc == 3) return makeTree(argv[2]) ? 0 : 1;
    if (verb == "measure" && argc == 3) {
        const auto measured = dravik::VirtualMachineStorageService::measure(argv[2]);
        if (!measured.bytes) {
            std::fprintf(stderr, "incomplete measurement\n");
            return 1;
        }
        std::printf("%lld\n", static_cast<long long>(*measured.bytes));
        return 0;
    }
    std::fprintf(stderr, "usage: %s make DIR | measure DIR\n", argv[0]);
    return 2;
}
