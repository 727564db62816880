#pragma once

// A Btrfs volume for tests of compression on a real file system: a sparse
// image made with mkfs.btrfs in a folder of the test's own, attached to a
// loop device of its own and mounted there. Unmounted, detached and removed
// again always, also when the test fails; nothing else is touched. Needs
// root, the btrfs module and btrfs-progs; reason() says why a test must
// skip (a missing program is a missing tool, see MissingTool.h).
//
// Threads: one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravik::test {

class BtrfsVolume {
public:
    // Why no volume can be made here; `tool` tells whether a program is
    // what is missing.
    static std::optional<std::string> reason(bool* tool = nullptr);

    // Throws std::runtime_error naming the command that failed; nothing
    // stays attached or mounted then.
    explicit BtrfsVolume(std::uint64_t bytes = std::uint64_t{384} << 20);
    ~BtrfsVolume();
    BtrfsVolume(const BtrfsVolume&) = delete;
    BtrfsVolume& operator=(const BtrfsVolume&) = delete;

    // The mount point.
    const std::string& root() const { return m_mount; }
    std::string path(const std::string& relative) const { return m_mount + "/" + relative; }
    const std::string& device() const { return m_device; }

    // A second, read-only view of the volume (a bind mount), removed with it.
    std::string readOnlyView();
    // Commits everything written (btrfs filesystem sync).
    void sync() const;
    // `btrfs` with these arguments, as in a terminal: its output.
    std::string btrfs(const std::vector<std::string>& arguments) const;

private:
    void teardown() noexcept;

    std::string m_folder;
    std::string m_mount;
    std::string m_device;
    std::vector<std::string> m_extraMounts;
    bool m_mounted = false;
};

// compsize's totals over `paths`: the bytes on disk and uncompressed;
// throws when compsize fails.
struct CompsizeTotals {
    std::int64_t disk = 0;
    std::int64_t uncompressed = 0;
};
CompsizeTotals compsize(const std::vector<std::string>& paths);

}  // namespace dravik::test
