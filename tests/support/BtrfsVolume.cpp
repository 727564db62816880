/*
 * Builds a Btrfs file system inside an image file by running the system's command-line programs.
 * The constructor goes from folder to image, loop device and mount, and records in members what it
 * has acquired. teardown() reads those members to undo what exists, in reverse order, and serves
 * both a failed constructor and the destructor.
 */
#include "BtrfsVolume.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "LoopDisk.h"
#include "platform/Processes.h"

namespace dravik::test {
namespace {

std::string searchPath() {
    // getenv returns null when PATH is unset, and a std::string must not be built from null.
    const char* path = std::getenv("PATH");
    return std::string(path ? path : "") + ":/usr/sbin:/sbin";
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

bool kernelHasBtrfs() {
    // Lines read "nodev", a tab and the name, or just a tab and the name; matching the tab as well
    // rules out a longer name that merely ends in btrfs.
    std::ifstream in("/proc/filesystems");
    std::string line;
    while (std::getline(in, line))
        if (line.ends_with("\tbtrfs")) return true;
    // The module may still load on the first mount.
    return ::access("/sbin/modprobe", X_OK) == 0;
}

}  // namespace

std::optional<std::string> BtrfsVolume::reason(bool* tool) {
    // Cleared first, so that it is true only when a program is missing and not for the root,
    // device or kernel reasons.
    if (tool) *tool = false;
    if (::geteuid() != 0) return "loop devices and mounts need root";
    if (::access("/dev/loop-control", R_OK | W_OK) != 0) return "there is no /dev/loop-control";
    if (!kernelHasBtrfs()) return "the kernel has no btrfs";
    for (const char* program : {"truncate", "mkfs.btrfs", "btrfs", "compsize", "losetup", "mount", "umount"}) {
        if (!findExecutable(program, searchPath())) {
            if (tool) *tool = true;
            return std::string(program) + " is not installed";
        }
    }
    return std::nullopt;
}

BtrfsVolume::BtrfsVolume(std::uint64_t bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "dravik-btrfs.XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the folder with access for its owner only,
    // hence the chmod below.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_folder = pattern;
    m_mount = m_folder + "/volume";
    // Other users (a test dropped to nobody) reach the volume through it.
    ::chmod(m_folder.c_str(), 0755);
    const std::string image = m_folder + "/image";
    // The destructor does not run for an object whose constructor throws, so the cleanup has to be
    // called here.
    try {
        std::filesystem::create_directory(m_mount);
        runOrThrow({"truncate", "-s", std::to_string(bytes), image});
        runOrThrow({"mkfs.btrfs", "-q", "-f", image});
        // Stored before mounting, so a failed mount still gets the device detached. The printed
        // name ends in a newline that would spoil later commands.
        m_device = trimmed(runOrThrow({"losetup", "-f", "--show", image}));
        runOrThrow({"mount", "-t", "btrfs", m_device, m_mount});
        m_mounted = true;
    } catch (...) {
        teardown();
        throw;
    }
}

BtrfsVolume::~BtrfsVolume() { teardown(); }

std::string BtrfsVolume::readOnlyView() {
    const std::string view = m_folder + "/read-only-" + std::to_string(m_extraMounts.size());
    std::filesystem::create_directory(view);
    runOrThrow({"mount", "--bind", m_mount, view});
    // Recorded between the two mounts: if the remount fails, teardown() still unmounts the view.
    m_extraMounts.push_back(view);
    // The bind mount takes its read-only flag in this second step, which leaves the main mount
    // writable.
    runOrThrow({"mount", "-o", "remount,bind,ro", view});
    return view;
}

void BtrfsVolume::sync() const { runOrThrow({"btrfs", "filesystem", "sync", m_mount}); }

std::string BtrfsVolume::btrfs(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{"btrfs"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runOrThrow(argv);
}

// Each member is cleared once handled, so a second call does nothing. A failed step is printed and
// the next one still runs.
void BtrfsVolume::teardown() noexcept {
    const auto attempt = [](const std::vector<std::string>& argv) {
        try {
            runOrThrowOnceFree(argv);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "BtrfsVolume: %s\n", error.what());  // teardown must not throw
        }
    };
    // Views go first, newest first, then the volume, since a mounted file system keeps its loop
    // device busy.
    for (auto it = m_extraMounts.rbegin(); it != m_extraMounts.rend(); ++it) attempt({"umount", *it});
    m_extraMounts.clear();
    if (m_mounted) attempt({"umount", m_mount});
    m_mounted = false;
    if (!m_device.empty()) attempt({"losetup", "-d", m_device});
    m_device.clear();
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    m_folder.clear();
}

CompsizeTotals compsize(const std::vector<std::string>& paths) {
    std::vector<std::string> argv{"compsize", "-b"};
    argv.insert(argv.end(), paths.begin(), paths.end());
    std::istringstream lines(runOrThrow(argv));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first, percent;
        CompsizeTotals totals;
        std::int64_t referenced = 0;
        // A line "TOTAL 50% 4096 8192 8192" gives 4096 on disk and 8192 uncompressed. Headings,
        // other rows and lines short of a number fail the condition and are skipped.
        if (words >> first && first == "TOTAL" && words >> percent >> totals.disk >> totals.uncompressed >> referenced)
            return totals;
    }
    throw std::runtime_error("compsize printed no totals");
}

}  // namespace dravik::test
