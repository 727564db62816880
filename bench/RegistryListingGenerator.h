#pragma once

// A registry storage listing of a given number of lines, shaped like a busy
// local registry: blob lines first, then the links of 500 repositories
// (revisions, current tags, tag indexes and many shared layers), with
// random digests in the order find(1) would print them.
#include <random>
#include <string>

#include "containers/RegistryListing.h"

namespace dravik::bench {

inline std::string registryListing(std::size_t lines) {
    std::mt19937_64 random(68);
    auto randomHex = [&] {
        static const char digits[] = "0123456789abcdef";
        std::string hex(64, '0');
        for (char& c : hex) c = digits[random() % 16];
        return hex;
    };
    const std::size_t blobs = lines * 3 / 10, repositories = 500;
    std::vector<std::string> digests;
    std::string listing;
    listing.reserve(lines * 150);
    for (std::size_t i = 0; i < blobs; ++i) {
        digests.push_back(randomHex());
        listing += test::blobLineOf(digests.back(), std::to_string(random() % 500'000'000),
                                    std::to_string(1'600'000'000 + random() % 100'000'000)) + "\n";
    }
    for (std::size_t written = blobs, n = 0; written < lines; ++written, ++n) {
        const std::string repository = "team" + std::to_string(n % 7) + "/service-" + std::to_string(n % repositories);
        const std::string& hex = digests[random() % digests.size()];
        std::string line;
        switch (n / repositories % 14) {
            case 0: line = test::linkLineOf(repository, "/_manifests/revisions/sha256/" + hex, hex); break;
            case 1: line = test::linkLineOf(repository, "/_manifests/tags/v" + std::to_string(n % 97) + "/current", hex); break;
            case 2:
                line = test::linkLineOf(repository, "/_manifests/tags/v" + std::to_string(n % 97) + "/index/sha256/" + hex, hex);
                break;
            default: line = test::linkLineOf(repository, "/_layers/sha256/" + hex, hex); break;
        }
        listing += line + "\n";
    }
    return listing;
}

}  // namespace dravik::bench
