/*
 * Writes a reproducible folder tree while hashing each file's bytes, later hashes the files found
 * below a folder, and puts the differences between two such results into words. The keys join the
 * two halves: both use the path with the root cut off its front, leading slash included, so give
 * the same root to both, without a trailing slash. An empty text from the comparison means that
 * the two maps agree.
 */
#include "MixedTree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/Sha256.h"

namespace dravik::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMiB = 1'048'576;

}  // namespace

MixedTree writeMixedTree(const std::string& root, std::int64_t bytes) {
    // Every kind keeps its share of the whole: longer films, more photos
    // and documents for a larger tree.
    const double share = std::max(static_cast<double>(bytes) / kMixedTreeFullBytes, 1.0 / 64);
    // The floor of 4 keeps every kind present in a small tree: at a share of 1/64 the 120 photos
    // would come to 1.
    const auto scaled = [share](std::int64_t full) {
        return std::max<std::int64_t>(4, static_cast<std::int64_t>(static_cast<double>(full) * share));
    };
    // The pool twice over, so that every turn of it is one window.
    std::mt19937_64 random(95);
    std::string pool(2 * kMiB, '\0');
    for (std::size_t at = 0; at < kMiB; at += sizeof(std::uint64_t)) {
        const std::uint64_t value = random();
        pool.replace(at, sizeof value, reinterpret_cast<const char*>(&value), sizeof value);
    }
    pool.replace(kMiB, kMiB, pool, 0, kMiB);
    MixedTree tree;
    int number = 0;
    const auto write = [&](const std::string& relative, std::int64_t size) {
        fs::create_directories(fs::path(root + relative).parent_path());
        std::ofstream out(root + relative, std::ios::binary);
        Sha256 hash;
        // The start lies below 1 MiB and a piece is at most 1 MiB, so the window never leaves the
        // 2 MiB pool. The factor is odd and shares no divisor with 2^20, which gives the first
        // 2^20 files different starts: file 1 starts at 4099, file 256 at 768.
        const char* turned = pool.data() + static_cast<std::size_t>(++number) * 4099 % kMiB;
        for (std::int64_t left = size; left > 0;) {
            const auto piece = static_cast<std::size_t>(std::min(left, kMiB));
            out.write(turned, static_cast<std::streamsize>(piece));
            hash.update(turned, piece);
            left -= static_cast<std::int64_t>(piece);
        }
        // A write the source refused would otherwise show up as the conversion's fault.
        out.close();
        // Stream errors stay set, so one check after the flush in close() covers opening, writing
        // and flushing.
        if (!out) throw std::runtime_error("writing " + root + relative + " failed");
        tree.hashes[relative] = Sha256::hex(hash.finish());
        tree.totalBytes += size;
    };
    for (int i = 0; i < 4; ++i) write("/Videos/clip " + std::to_string(i) + ".mov", scaled(150 * kMiB) + i * 4097);
    for (int i = 0; i < scaled(120); ++i)
        write("/Photos/" + std::to_string(2020 + i % 5) + "/IMG_" + std::to_string(1000 + i) + ".jpg",
              kMiB + i * 31'013);
    const char* folders[] = {"/Documents/Résumés", "/Documents/日本語/メモ", "/Documents/Trips 🏔", "/Mail/Inbox"};
    // Sizes stay below 64 KiB: note 0 is empty, note 9 has 71,271 - 65,536 = 5,735 bytes.
    for (int i = 0; i < scaled(2400); ++i)
        write(std::string(folders[i % 4]) + "/note " + std::to_string(i) + (i % 7 ? ".txt" : " é.md"),
              (i * 7919) % 65'536);
    write("/empty", 0);
    fs::create_directories(root + "/Empty Folder");
    return tree;
}

std::map<std::string, std::string> fileHashesBelow(const std::string& root) {
    std::map<std::string, std::string> hashes;
    std::vector<char> buffer(kMiB);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        // is_regular_file() follows links, so a link to a file has to be ruled out by itself.
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        Sha256 hash;
        // The last short read sets the fail bit yet delivers bytes; gcount() lets them into the
        // hash before the loop ends.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            hash.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
        // A file that could not be read to its end is told apart from one whose bytes differ.
        hashes[entry.path().string().substr(root.size())] =
            in.is_open() && !in.bad() ? Sha256::hex(hash.finish()) : std::string(kUnreadable);
    }
    return hashes;
}

std::string hashDifferences(const std::map<std::string, std::string>& found,
                            const std::map<std::string, std::string>& expected) {
    std::string text;
    for (const auto& [path, hash] : expected) {
        const auto it = found.find(path);
        if (it == found.end()) text += "missing: " + path + "\n";
        else if (it->second == kUnreadable) text += "unreadable: " + path + "\n";
        else if (it->second != hash) text += "changed: " + path + "\n";
    }
    for (const auto& [path, hash] : found)
        if (!expected.contains(path)) text += "only after: " + path + "\n";
    return text;
}

}  // namespace dravik::test
