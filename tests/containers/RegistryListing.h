/*
 * Builds the text that the inventory script would print for a registry's storage, out of small
 * numbers instead of real hashes. A digest made from a number comes from hexDigest, so a blob line
 * and a link line given the same number refer to the same content. The functions that take a
 * number go through blobLineOf or linkLineOf, which hold the two line formats, and joinLines turns
 * the lines into one listing.
 */
#pragma once

// Lines of a registry storage listing, as the inventory script prints them.
#include <cstdint>
#include <string>
#include <vector>

namespace dravik::test {

inline const std::string kRegistryRoot = "/var/lib/registry/docker/registry/v2";

// 64 hexadecimal digits made from a small number.
inline std::string hexDigest(unsigned number) {
    static const char digits[] = "0123456789abcdef";
    std::string hex(64, '0');
    // Fills the digits from the right, lowest first: 300 gives c, then 2, then 1, so the text ends
    // in 12c.
    for (int i = 63; i >= 0 && number; --i, number /= 16) hex[static_cast<std::size_t>(i)] = digits[number % 16];
    hex[0] = 'a';  // never all zeros, and a letter to test the alphabet
    return hex;
}

inline std::string digest(unsigned number) { return "sha256:" + hexDigest(number); }

// Lines for the blob or link with the given 64 hexadecimal digits.
inline std::string blobLineOf(const std::string& hex, const std::string& size, const std::string& time) {
    // Blobs are grouped in folders by their first two digits, which for a hexDigest value are a0.
    return "B " + size + " " + time + " " + kRegistryRoot + "/blobs/sha256/" + hex.substr(0, 2) + "/" + hex + "/data";
}

inline std::string linkLineOf(const std::string& repository, const std::string& rest, const std::string& hex) {
    // The link file's path, a colon and the digest the file holds, with the algorithm fixed to
    // sha256.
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
    return linkLine(repository, "/_manifests/tags/" + tag + "/current", number);
}

inline std::string indexLine(const std::string& repository, const std::string& tag, unsigned number) {
    return linkLine(repository, "/_manifests/tags/" + tag + "/index/sha256/" + hexDigest(number), number);
}

inline std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

}  // namespace dravik::test
