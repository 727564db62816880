#pragma once

// Generated homes for the scan benchmarks, made once per parameters and
// kept (a marker file names what they hold):
// - a person's home of about `files` files where most of the bulk lies in
//   caches, logs, containers, build data and tool caches, as it does on a
//   developer's machine, with some personal files, projects and a Trash;
// - a home whose "code" folder holds about `entries` walkable entries of
//   project sources, for the walk for build folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

inline void makeFolders(const std::string& path) {
    for (std::size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') {
            const std::string prefix = path.substr(0, i);
            if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("mkdir " + prefix);
        }
}

// A file of `bytes` allocated bytes (fallocate: no data written).
inline void makeFile(const std::string& path, std::int64_t bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("open " + path);
    if (bytes > 0 && ::posix_fallocate(fd, 0, bytes) != 0) throw std::runtime_error("fallocate " + path);
    ::close(fd);
}

inline void setAge(const std::string& path, double days) {
    timespec times[2];
    times[0].tv_sec = std::time(nullptr) - static_cast<time_t>(days * 86'400);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// `count` files of `bytes` in `folder`, all (folder included) `days` old.
inline int fill(const std::string& folder, int count, std::int64_t bytes, double days) {
    makeFolders(folder);
    for (int i = 0; i < count; ++i) {
        const std::string file = folder + "/f" + std::to_string(i);
        makeFile(file, bytes);
        setAge(file, days);
    }
    setAge(folder, days);
    return count;
}

inline bool hasMarker(const std::string& root, const std::string& wanted) {
    std::ifstream in(root + "/.bench-home");
    std::string have;
    return in && std::getline(in, have) && have == wanted;
}

inline void setMarker(const std::string& root, const std::string& wanted) {
    std::ofstream(root + "/.bench-home") << wanted << "\n";
}

// A Cargo target folder with `crates` crates built twice, three days apart.
inline int cargoTarget(const std::string& target, int crates) {
    int made = 0;
    makeFolders(target + "/debug/.fingerprint");
    makeFolders(target + "/debug/deps");
    makeFile(target + "/.rustc_info.json", 1);
    for (int c = 0; c < crates; ++c)
        for (int b = 0; b < 2; ++b) {
            char hash[17];
            std::snprintf(hash, sizeof hash, "%08x%08x", c, b);
            const std::string id = "crate" + std::to_string(c) + "-" + hash;
            const double days = b == 0 ? 20 : 23;
            made += fill(target + "/debug/.fingerprint/" + id, 3, 4096, days);
            for (const std::string& name : {"lib" + id + ".rlib", id + ".d"}) {
                makeFile(target + "/debug/deps/" + name, name.back() == 'b' ? 262'144 : 4096);
                setAge(target + "/debug/deps/" + name, days);
                ++made;
            }
        }
    return made;
}

// Returns the home folder; its Trash lies in <root>/xdg-data/Trash.
inline std::string ensureScanHome(const std::string& root, int files) {
    const std::string home = root + "/home";
    const std::string wanted = "scan-home " + std::to_string(files);
    if (hasMarker(root, wanted)) return home;
    if (::access(home.c_str(), F_OK) == 0) throw std::runtime_error(home + " exists with other parameters; remove it first");
    const double k = files / 200'000.0;
    auto n = [&](int count) { return std::max(1, static_cast<int>(count * k)); };
    int made = 0;
    for (int i = 0; i < 70; ++i) made += fill(home + "/Library/Caches/com.bench.app" + std::to_string(i), n(1000), 8192, 30);
    for (int i = 0; i < 20; ++i) made += fill(home + "/Library/Logs/Log" + std::to_string(i), n(250), 8192, 45);
    for (int i = 0; i < 30; ++i)
        made += fill(home + "/Library/Containers/com.gone.app" + std::to_string(i), n(300), 4096, 200);
    made += fill(home + "/Library/Preferences", n(500), 4096, 200);
    for (int i = 0; i < 10; ++i)
        made += fill(home + "/Library/Developer/Xcode/DerivedData/Proj" + std::to_string(i) + "-abcdefghijklmnopqrstuvwxyzab",
                     n(2000), 57'344, 30);
    for (int i = 0; i < 20; ++i) made += fill(home + "/.npm/_cacache/content/d" + std::to_string(i), n(1000), 8192, 30);
    for (int i = 0; i < 15; ++i) made += fill(home + "/.cargo/registry/src/crate" + std::to_string(i), n(1000), 4096, 60);
    made += fill(home + "/.gradle/caches/8.5/files", n(10'000), 4096, 60);
    for (int p = 0; p < 10; ++p) {
        const std::string project = home + "/code/proj" + std::to_string(p);
        for (int d = 0; d < 15; ++d) made += fill(project + "/src/mod" + std::to_string(d), n(100), 1, 5);
        made += cargoTarget(project + "/target", n(300));
        if (p % 2 == 0) made += fill(project + "/node_modules/dep", n(1000), 1, 5);
        makeFile(project + "/Cargo.toml", 1);
        ++made;
    }
    for (const char* personal : {"Documents", "Desktop", "Downloads"})
        for (int d = 0; d < 10; ++d) made += fill(home + "/" + personal + "/folder" + std::to_string(d), n(333), 4096, 100);
    makeFile(home + "/Documents/film.mov", 600LL << 20);
    made += fill(root + "/xdg-data/Trash/files", n(1000), 4096, 10);
    std::fprintf(stderr, "made %d files\n", made);
    setMarker(root, wanted);
    return home;
}

// A home whose "code" folder holds about `entries` entries the walk for
// build folders examines, and pruned folders (node_modules, target) besides.
inline std::string ensureProjectsHome(const std::string& root, int entries) {
    const std::string home = root + "/home";
    const std::string wanted = "projects-home " + std::to_string(entries);
    if (hasMarker(root, wanted)) return home;
    if (::access(home.c_str(), F_OK) == 0) throw std::runtime_error(home + " exists with other parameters; remove it first");
    int made = 0;
    for (int p = 0; made < entries; ++p) {
        const std::string project = home + "/code/p" + std::to_string(p);
        for (int d = 0; d < 20 && made < entries; ++d) {
            const std::string folder = project + "/src/pkg" + std::to_string(d / 5) + "/m" + std::to_string(d);
            made += fill(folder, 49, 0, 5) + 1;
        }
        makeFolders(project + "/node_modules/x");
        fill(project + "/node_modules/x", 50, 0, 5);
        makeFolders(project + "/target/debug");
        makeFile(project + "/target/.rustc_info.json", 1);
        fill(project + "/target/debug", 50, 0, 5);
    }
    std::fprintf(stderr, "made about %d walkable entries\n", made);
    setMarker(root, wanted);
    return home;
}

}  // namespace bench
