// Driver of registry_parse_vs_sort.sh:
//   registry_parse_driver generate FILE [LINES]   writes a listing
//   registry_parse_driver parse FILE              parses it, prints the fingerprint
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "RegistryListingGenerator.h"
#include "containers/RegistryInventoryParser.h"
#include "platform/FileSystem.h"

// Writes a generated registry listing to a file, or parses such a file and prints its fingerprint
// and repository count, as the first argument says. Without a line count it asks for 100,000
// lines. An unreadable file exits with 1, and other arguments print the usage and exit with 2.
int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "generate") {
        std::ofstream(argv[2], std::ios::binary) << dravik::bench::registryListing(argc > 3 ? std::stoul(argv[3]) : 100'000);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "parse") {
        // The limit passed is 4 GiB; the 1 is widened first because shifting an int by 32 is
        // undefined.
        const auto text = dravik::readRegularFile(argv[2], std::size_t(1) << 32);
        if (!text) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        const auto inventory = dravik::RegistryInventoryParser::parse(*text, {}, "registry-data");
        std::printf("%s %zu repositories\n", inventory.fingerprint.c_str(), inventory.repositories.size());
        return 0;
    }
    std::fprintf(stderr, "usage: %s generate FILE [LINES] | parse FILE\n", argv[0]);
    return 2;
}
