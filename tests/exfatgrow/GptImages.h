#pragma once

// Disk images with GUID partition tables made by sgdisk, changed byte by
// byte the way a damaged disk would be, and read back by sfdisk and sgdisk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "MissingTool.h"
#include "OutsidePrograms.h"
#include "TempTree.h"
#include "exfatgrow/Bytes.h"
#include "exfatgrow/Crc32.h"
#include "exfatgrow/GPT.h"

namespace dravik::test {

// The absolute path of an outside tool, or "" when it is not installed.
inline std::string outsideTool(const std::string& name) {
    if (std::string found = findOnPath(name); !found.empty()) return found;
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/"})
        if (::access((folder + name).c_str(), X_OK) == 0) return folder + name;
    return {};
}

#define DRAVIK_REQUIRE_TOOL(variable, name)                                                         \
    const std::string variable = ::dravik::test::outsideTool(name);                                 \
    if (variable.empty()) DRAVIK_SKIP_MISSING_TOOL() << name << " is not installed (scripts/setup.sh installs it)"

inline Bytes readBytes(const std::string& path, std::uint64_t offset, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    Bytes bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

inline Bytes readWholeFile(const std::string& path) {
    return readBytes(path, 0, static_cast<std::size_t>(std::filesystem::file_size(path)));
}

inline void writeBytes(const std::string& path, std::uint64_t offset, const Bytes& bytes) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeWholeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies an image holes and all: only its data extents are read and written.
inline void copyImage(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_TRUE(in >= 0 && out >= 0) << from << " -> " << to;
    const off_t size = ::lseek(in, 0, SEEK_END);
    ASSERT_EQ(::ftruncate(out, size), 0);
    std::vector<char> buffer(1 << 20);
    for (off_t at = ::lseek(in, 0, SEEK_DATA); at >= 0 && at < size; at = ::lseek(in, at, SEEK_DATA)) {
        const off_t end = ::lseek(in, at, SEEK_HOLE);
        while (at < end) {
            const ssize_t n = ::pread(in, buffer.data(), std::min<off_t>(end - at, buffer.size()), at);
            ASSERT_GT(n, 0);
            ASSERT_EQ(::pwrite(out, buffer.data(), static_cast<std::size_t>(n), at), n);
            at += n;
        }
    }
    ::close(in);
    ::close(out);
}

// A GPT image as sgdisk makes it: `size` bytes, then sgdisk with
// `arguments`. sgdisk runs once per test program for each set of
// arguments (it syncs the whole machine's disks each time); each use gets
// its own copy.
inline std::string makeGptImage(const std::string& sgdisk, const TempTree& tree, const std::string& name,
                                std::uint64_t size, std::vector<std::string> arguments) {
    static TempTree made;
    static std::map<std::string, std::string> images;
    std::string key = std::to_string(size);
    for (const auto& a : arguments) key += " " + a;
    auto found = images.find(key);
    if (found == images.end()) {
        const std::string original = made.path("image-" + std::to_string(images.size()) + ".img");
        { std::ofstream create(original, std::ios::binary); }
        std::filesystem::resize_file(original, size);
        arguments.insert(arguments.begin(), sgdisk);
        arguments.push_back(original);
        const CommandResult result = runCommand(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        found = images.emplace(key, original).first;
    }
    const std::string path = tree.path(name);
    copyImage(found->second, path);
    return path;
}

// The base disk: 256 MiB, one 128 MiB partition at sector 65536.
inline std::string makeBaseImage(const std::string& sgdisk, const TempTree& tree, const std::string& name = "d.img",
                                 std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = std::move(extra);
    arguments.insert(arguments.end(), {"-n1:65536:+128M", "-t1:0700"});
    return makeGptImage(sgdisk, tree, name, 256u << 20, arguments);
}

// Recomputes the header CRC of the header at `lba` after the test changed it;
// with `entries`, the entry-array CRC too, over the header's own count × size.
inline void resealHeader(const std::string& path, std::uint64_t lba, bool entries, int sectorSize = 512) {
    Bytes header = readBytes(path, lba * sectorSize, sectorSize);
    if (entries) {
        const std::uint64_t bytes = std::uint64_t{u32(header, 80)} * u32(header, 84);
        put32(header, crc32(readBytes(path, u64(header, 72) * sectorSize, bytes)), 88);
    }
    GPT::seal(header, u32(header, 88));
    writeBytes(path, lba * sectorSize, header);
}

inline std::uint64_t sectorsOf(const std::string& path, int sectorSize = 512) {
    return std::filesystem::file_size(path) / sectorSize;
}

// sgdisk's verdict on the table.
inline std::string sgdiskVerify(const std::string& sgdisk, const std::string& path) {
    return runCommand({sgdisk, "-v", path}).output;
}

// The partitions as sfdisk lists them.
inline std::vector<GPT::Partition> sfdiskPartitions(const std::string& sfdisk, const std::string& path) {
    const CommandResult listed = runCommand({sfdisk, "--json", path});
    EXPECT_EQ(listed.exitCode, 0);
    std::vector<GPT::Partition> partitions;
    const auto table = nlohmann::json::parse(listed.output).at("partitiontable");
    for (const auto& p : table.at("partitions")) {
        const std::string node = p.at("node").get<std::string>();
        const int number = std::stoi(node.substr(node.find_last_not_of("0123456789") + 1));
        const auto start = p.at("start").get<std::uint64_t>();
        partitions.push_back({number - 1, start, start + p.at("size").get<std::uint64_t>() - 1});
    }
    return partitions;
}

}  // namespace dravik::test

namespace dravik {
inline void PrintTo(const GPT::Partition& p, std::ostream* out) {
    *out << "{" << p.index << ": " << p.startLBA << "..." << p.endLBA << "}";
}
}  // namespace dravik
