// Driver for bench/cargo_analyze_vs_find.sh:
//   bench_cargo_analyze make DIR CRATES   builds a synthetic target folder
//   bench_cargo_analyze analyze DIR       analyses it with measuring on
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CargoTargetGenerator.h"
#include "devtools/CargoBuildFolder.h"

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "make" && argc == 4) {
        dravik::bench::makeCargoTarget(argv[2], std::atoi(argv[3]));
        return 0;
    }
    if (verb == "analyze" && argc == 3) {
        auto analysis = dravik::CargoBuildFolder::analyze(argv[2], true);
        std::printf("%zu old copies, %lld old bytes, %lld kept crates, %lld kept bytes\n", analysis.copies.size(),
                    static_cast<long long>(analysis.oldBytes()), static_cast<long long>(analysis.keptCrates),
                    static_cast<long long>(analysis.keptBytes));
        return 0;
    }
    std::fprintf(stderr, "usage: %s make DIR CRATES | analyze DIR\n", argv[0]);
    return 2;
}
