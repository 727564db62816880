#pragma once

// What the rewrite tests share: a folder of old files under the emulated
// store, one writer over it, and looks at the real files underneath.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CompressionTesting.h"
#include "EmulatedDecmpfsStore.h"
#include "TempTree.h"
#include "compression/CompressionLeftovers.h"
#include "compression/CompressionWriter.h"
#include "diskmap/NativeBulkDirectoryReader.h"

namespace dravik::test {

inline std::string sampleText(std::size_t size, int seed = 0) {
    std::string out;
    for (int i = 0; out.size() < size; ++i)
        out += "line " + std::to_string((i + seed) % 331) + " of a file worth compressing\n";
    out.resize(size);
    return out;
}

inline std::string randomBytes(std::size_t size, unsigned seed = 7) {
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(generator());
    return out;
}

// Sets the modification time of `path` (never followed) to `offset`
// seconds from now, and its access time a second later, so that reading
// the file leaves the access time alone.
inline void ageBy(const std::string& path, double offset) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto whole = static_cast<std::int64_t>(offset);
    timespec times[2];
    times[1] = {static_cast<time_t>(now.tv_sec + whole), 123456789};
    times[0] = {static_cast<time_t>(now.tv_sec + whole + 1), 987654321};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline std::string readReal(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Everything `path` reads through `store`; nothing when a read fails.
inline std::optional<std::string> readThrough(const CompressedFileStore& store, const std::string& path) {
    int error = 0;
    auto file = store.openForReading(path, &error);
    if (!file) return std::nullopt;
    std::string out;
    std::vector<char> buffer(65536);
    for (;;) {
        const long n = file->read(buffer.data(), buffer.size(), static_cast<std::int64_t>(out.size()), &error);
        if (n < 0) return std::nullopt;
        if (n == 0) return out;
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

// The names in `folder`, sorted.
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline int workingCopiesIn(const std::string& folder) {
    int n = 0;
    for (const auto& name : namesIn(folder)) n += name.starts_with(CompressionLeftovers::kWorkingPrefix) ? 1 : 0;
    return n;
}

inline int openDescriptors() { return static_cast<int>(namesIn("/proc/self/fd").size()); }

// The entry of `name` as the folder listing presents it through `store`.
inline NativeDirectoryEntry listed(const CompressedFileStore& store, const std::string& folder,
                                   const std::string& name) {
    NativeBulkDirectoryReader reader(store.directories());
    NativeDirectoryEntry found;
    reader.enumerateEntries(folder, [&](const NativeDirectoryEntry& entry) {
        if (entry.fileName() == name) found = entry;
        return true;
    });
    return found;
}

// The regular files of `folder` in listing order.
inline std::vector<std::string> listingOrder(const CompressedFileStore& store, const std::string& folder) {
    NativeBulkDirectoryReader reader(store.directories());
    std::vector<std::string> names;
    reader.enumerateEntries(folder, [&](const NativeDirectoryEntry& entry) {
        if (entry.objectType == DirectoryObjectType::regular) names.push_back(entry.fileName());
        return true;
    });
    return names;
}

// The standard codec, with a look at each encode before it runs.
class WatchedCodec final : public CompressionCodec {
public:
    std::function<void(int call)> onEncode;

    std::size_t encodeScratchSize(CompressionAlgorithm algorithm) const override {
        return standard().encodeScratchSize(algorithm);
    }
    std::size_t encode(std::uint8_t* destination, std::size_t capacity, const std::uint8_t* source, std::size_t size,
                       void* scratch, CompressionAlgorithm algorithm) const override {
        const int call = ++m_calls;
        if (onEncode) onEncode(call);
        return standard().encode(destination, capacity, source, size, scratch, algorithm);
    }
    std::size_t decode(std::uint8_t* destination, std::size_t capacity, const std::uint8_t* source, std::size_t size,
                       CompressionAlgorithm algorithm) const override {
        return standard().decode(destination, capacity, source, size, algorithm);
    }

private:
    mutable std::atomic<int> m_calls{0};
};

// A folder "app" of a temporary tree under the emulated store, plenty of
// free space, and one writer.
struct WriterBench {
    explicit WriterBench(CompressionAction action = CompressionAction::compress) : action(action) {}

    TempTree tree;
    std::string folder = tree.makeDir("app");
    EmulatedDecmpfsStore store{tree.root()};
    WatchedCodec codec;
    CompressionEnvironment environment{.store = &store, .codec = &codec, .algorithm = std::nullopt, .workers = 2};
    SafePathPolicy::PreparedExclusions excluded{std::vector<std::string>{}};
    CompressionSpace space{[](const std::string&) { return std::optional<std::int64_t>(std::int64_t{1} << 50); }};
    DiskScanCancellation cancellation;
    CompressionWriter::Options options;
    CompressionAction action;
    std::unique_ptr<CompressionFileWriter> writer = std::make_unique<CompressionFileWriter>(
        action, excluded, space, Date::now() - 3600, cancellation, options, environment);

    std::uint64_t device() const { return store.statNoFollow(folder, nullptr)->device; }

    // A plain file in the folder, last changed an hour ago.
    std::string plain(const std::string& name, std::string_view data) {
        const std::string path = tree.writeFile("app/" + name, data);
        ageBy(path, -3600);
        return path;
    }
    // A compressed file in the folder, last changed an hour ago.
    std::string compressed(const std::string& name, std::string_view data) {
        const std::string path = folder + "/" + name;
        if (store.writeCompressed(path, data) != 0) return {};
        ageBy(path, -3600);
        return path;
    }

    CompressionFileWriter::Outcome rewrite(const std::string& name,
                                           CompressionLocationKind kind = CompressionLocationKind::homebrew) {
        const auto entry = listed(store, folder, name);
        const std::string path = folder + "/" + name;
        return action == CompressionAction::compress ? writer->compress(entry, path, folder, device(), true, kind)
                                                     : writer->uncompress(entry, path, folder, device(), true, kind);
    }
};

}  // namespace dravik::test
