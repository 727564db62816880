// Runs the start-up leftover cleanup once over a folder and prints how many
// versions it kept; leftovers_vs_find.sh times it against find.
//
//   leftovers_driver FOLDER
#include <cstdio>

#include "compression/CompressionWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: leftovers_driver FOLDER\n");
        return 2;
    }
    const auto kept = dravik::CompressionWriter::removeLeftovers({argv[1]}, dravik::Date::now());
    std::printf("%zu kept\n", kept.size());
    return 0;
}
