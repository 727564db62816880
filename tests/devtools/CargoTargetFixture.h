#pragma once

#include <string>
#include <string_view>

#include "TempTree.h"

namespace dravik::test {

// A synthetic Cargo target folder in a temporary tree, with outputs laid out
// the way Cargo lays them out and times set to chosen ages.
class CargoTarget {
public:
    static constexpr double kNow = 1'800'000'000.0;  // seconds since 1970
    static constexpr double kHour = 3600.0;

    CargoTarget() : m_target(m_tree.makeDir("target")) { m_tree.writeFile("target/.rustc_info.json", "{}"); }

    const TempTree& tree() const { return m_tree; }
    const std::string& path() const { return m_target; }
    std::string path(std::string_view relative) const { return m_target + "/" + std::string(relative); }
    // "target/<relative>" for the TempTree helpers.
    static std::string rel(std::string_view relative) { return "target/" + std::string(relative); }

    // A file of about `bytes` allocated bytes, modified `hoursAgo` before kNow.
    void file(std::string_view relative, double hoursAgo, std::int64_t bytes = 8192) const {
        m_tree.makeAllocatedFile(rel(relative), bytes);
        m_tree.setModified(rel(relative), kNow - hoursAgo * kHour);
    }
    // A folder holding one file, both modified `hoursAgo` before kNow.
    void folder(std::string_view relative, double hoursAgo) const {
        std::string inner = std::string(relative) + "/output";
        file(inner, hoursAgo);
        m_tree.setModified(rel(relative), kNow - hoursAgo * kHour);
    }
    // The three outputs of one build of `crate` in `profile`: its
    // fingerprint folder, its rlib and its dep-info file.
    void build(std::string_view profile, std::string_view crate, std::string_view hash, double hoursAgo) const {
        const std::string p(profile), c(crate), h(hash);
        folder(p + "/.fingerprint/" + c + "-" + h, hoursAgo);
        file(p + "/deps/lib" + c + "-" + h + ".rlib", hoursAgo);
        file(p + "/deps/" + c + "-" + h + ".d", hoursAgo, 4096);
    }
    void profile(std::string_view name) const { m_tree.makeDir(rel(std::string(name) + "/.fingerprint")); }

private:
    TempTree m_tree;
    std::string m_target;
};

}  // namespace dravik::test
