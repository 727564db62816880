/*
 * Each crate and build number form one hash, and that hash names the fingerprint folder, the three
 * outputs in deps and the incremental folder, so the pieces of a build match by name. Entries are
 * created first and dated afterwards.
 */
#pragma once

// Builds a synthetic Cargo target folder for the benchmarks: one profile
// with `crates` crates, each built twice (the older build three days behind
// the newer), laid out as Cargo lays out its outputs. About 19 entries per
// build.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace dravik::bench {

inline void makeFile(const std::filesystem::path& path, bool withData) {
    // The parent folder must exist: a stream that cannot open its file raises nothing here.
    std::ofstream out(path, std::ios::binary);
    if (withData) out << 'x';
}

inline void makeCargoTarget(const std::filesystem::path& target, int crates) {
    namespace fs = std::filesystem;
    const fs::path debug = target / "debug";
    for (const char* sub : {".fingerprint", "build", "deps", "incremental"}) fs::create_directories(debug / sub);
    makeFile(target / ".rustc_info.json", true);
    // Read once, so build 0 of each crate carries the same time, and so does build 1.
    const auto now = fs::file_time_type::clock::now();
    for (int c = 0; c < crates; ++c) {
        const std::string crate = "crate_" + std::to_string(c);
        for (int b = 0; b < 2; ++b) {
            char hash[17];
            // Sixteen hex digits and the terminator fill the 17 bytes exactly: crate 10, build 1
            // gives 0000000a00000001.
            std::snprintf(hash, sizeof hash, "%08x%08x", c, b);
            const std::string id = crate + "-" + hash;
            const auto when = now - std::chrono::hours(b == 0 ? 1 : 72);
            const fs::path fingerprint = debug / ".fingerprint" / id;
            fs::create_directories(fingerprint);
            for (const char* f : {"dep-lib", "lib", "lib.json"}) makeFile(fingerprint / f, false);
            for (const std::string& f : {"lib" + id + ".rlib", "lib" + id + ".rmeta", id + ".d"}) {
                // Only the .rlib name ends in 'b', so it alone gets a byte of content.
                makeFile(debug / "deps" / f, f.back() == 'b');
                fs::last_write_time(debug / "deps" / f, when);
            }
            const fs::path session = debug / "incremental" / (crate + "-" + hash) / "s-session";
            fs::create_directories(session);
            for (int i = 0; i < 10; ++i) makeFile(session / ("part" + std::to_string(i) + ".o"), i == 0);
            for (const auto& e : fs::directory_iterator(fingerprint)) fs::last_write_time(e.path(), when);
            // Folder times are set once their entries exist, since creating an entry refreshes the
            // folder's own time.
            fs::last_write_time(fingerprint, when);
            fs::last_write_time(session, when);
            fs::last_write_time(session.parent_path(), when);
        }
    }
}

}  // namespace dravik::bench
