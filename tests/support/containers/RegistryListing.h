/*
 * Gives tests one made-up registry in two forms: text lines of a listing and real files in a
 * temporary tree. Both take their digests from hexDigest, so a small number names the same blob in
 * a line, in a link and on disk. The listing helpers end in blobLineOf or linkLineOf, which fix
 * the shape of the two kinds of line. registryVolume spells out its paths itself, so a change of
 * layout has to be made there as well.
 */
#pragma once

// Lines of a registry storage listing, as the inventory script prints them.
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "TempTree.h"

namespace dravik::test {

inline const std::string kRegistryRoot = "/var/lib/registry/docker/registry/v2";

// 64 hexadecimal digits made from a small number.
inline std::string hexDigest(unsigned number) {
    // Fills in base 16 from the right: 31 puts 'f' at index 63 and '1' at index 62. A 32-bit
    // number needs at most eight digits, so the fixed 'a' at index 0 overwrites none of them and
    // different numbers keep different digests. Index 1 stays '0', so these blobs all share the
    // folder "a0".
    static const char digits[] = "0123456789abcdef";
    std::string hex(64, '0');
    for (int i = 63; i >= 0 && number; --i, number /= 16) hex[static_cast<std::size_t>(i)] = digits[number % 16];
    hex[0] = 'a';  // never all zeros, and a letter to test the alphabet
    return hex;
}

inline std::string digest(unsigned number) { return "sha256:" + hexDigest(number); }

// Lines for the blob or link with the given 64 hexadecimal digits.
inline std::string blobLineOf(const std::string& hex, const std::string& size, const std::string& time) {
    return "B " + size + " " + time + " " + kRegistryRoot + "/blobs/sha256/" + hex.substr(0, 2) + "/" + hex + "/data";
}

inline std::string linkLineOf(const std::string& repository, const std::string& rest, const std::string& hex) {
    // Nothing is put between `repository` and `rest`, so `rest` has to bring its own leading
    // slash.
    return kRegistryRoot + "/repositories/" + repository + rest + "/link:sha256:" + hex;
}

inline std::string blobLine(unsigned number, const std::string& size, const std::string& time) {
    return blobLineOf(hexDigest(number), size, time);
}

inline std::string linkLine(const std::string& repository, const std::string& rest, unsigned number) {
    return linkLineOf(repository, rest, hexDigest(number));
}

inline std::string layerLine(const std::string& repository, unsigned number) {
    return linkLine(repository, "/_layers/sha256/" + hexDigest(number), number);
}

inline std::string revisionLine(const std::string& repository, unsigned number) {
    return linkLine(repository, "/_manifests/revisions/sha256/" + hexDigest(number), number);
}

inline std::string tagLine(const std::string& repository, const std::string& tag, unsigned number) {
    // The digest stands only in the link's value here, not in the path, so two tags can point at
    // the same number.
    return linkLine(repository, "/_manifests/tags/" + tag + "/current", number);
}

inline std::string indexLine(const std::string& repository, const std::string& tag, unsigned number) {
    return linkLine(repository, "/_manifests/tags/" + tag + "/index/sha256/" + hexDigest(number), number);
}

inline std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    // The last line gets its line break too; an empty vector gives an empty text.
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// A registry volume folder under `tree` with `images` repositories
// ("app0", "app1", …) of one layer and one tagged manifest each; blob
// numbers start at `first`. Returns the folder.
inline std::string registryVolume(const TempTree& tree, const std::string& name, unsigned first, int images,
                                  std::size_t layerBytes) {
    const std::string base = "volumes/" + name + "/docker/registry/v2";
    // With `images` at zero the loop writes nothing, and these two folders are the whole registry.
    tree.makeDir(base + "/blobs/sha256");
    tree.makeDir(base + "/repositories");
    for (int i = 0; i < images; ++i) {
        // Each image takes two numbers: with `first` at 10, app0 gets layer 10 and manifest 11,
        // app1 gets 12 and 13. Volumes that must not share blobs need ranges 2 * `images` apart.
        const unsigned layer = first + 2 * static_cast<unsigned>(i), manifest = layer + 1;
        for (const auto& [n, bytes] : {std::pair{layer, layerBytes}, std::pair{manifest, std::size_t{2}}}) {
            const std::string hex = hexDigest(n);
            const std::string data = base + "/blobs/sha256/" + hex.substr(0, 2) + "/" + hex + "/data";
            tree.writeFile(data, std::string(bytes, 'x'));
            // Set after the write, which would otherwise leave the current time. Adding the blob's
            // number gives each blob its own second.
            tree.setModified(data, 1'700'000'000.0 + n);
        }
        const std::string repository = base + "/repositories/app" + std::to_string(i);
        tree.writeFile(repository + "/_layers/sha256/" + hexDigest(layer) + "/link", digest(layer));
        tree.writeFile(repository + "/_manifests/revisions/sha256/" + hexDigest(manifest) + "/link", digest(manifest));
        tree.writeFile(repository + "/_manifests/tags/latest/current/link", digest(manifest));
    }
    return tree.path("volumes/" + name);
}

}  // namespace dravik::test
