/*
 * Drives the system's disk programs to build, attach, format and release a loop device. Each
 * command goes through runOrThrow(), which turns a failing program into an exception, and steps
 * that can be refused for a moment go through its retrying form. The constructor runs the steps in
 * order, and detach() takes back the partitions and then the device. A non-empty m_device means
 * there is a device to release, so it is set only once losetup has succeeded.
 */
#include "LoopDisk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "ProcessProbe.h"
#include "platform/Processes.h"

namespace dravik::test {
namespace {

// The sbin folders go last, so the caller's PATH wins, yet tools such as losetup are found when a
// test runs with a user's shorter PATH.
std::string searchPath() {
    const char* path = std::getenv("PATH");
    return std::string(path ? path : "") + ":/usr/sbin:/sbin";
}

std::string trimmedLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

std::string LoopDisk::kernelPartitions() const {
    std::string listed;
    if (std::FILE* file = std::fopen("/proc/partitions", "r")) {
        char line[256];
        // The device name is the last column. The name must match exactly or continue with "p", so
        // for loop1 the entry loop1p2 counts and loop10 does not.
        while (std::fgets(line, sizeof line, file))
            if (const std::string text = trimmedLine(line), device = text.substr(text.find_last_of(' ') + 1);
                device == name() || device.starts_with(name() + "p"))
                listed += device + " ";
        std::fclose(file);
    }
    return listed.empty() ? "nothing" : trimmedLine(listed);
}

std::string runOrThrow(const std::vector<std::string>& argv) {
    // An empty argv throws std::out_of_range here, which runOrThrowOnceFree() does not catch and
    // so does not retry.
    const auto executable = findExecutable(argv.at(0), searchPath());
    if (!executable) throw std::runtime_error(argv[0] + " is not installed");
    ProcessRequest request;
    request.launch.executable = *executable;
    request.launch.arguments.assign(argv.begin() + 1, argv.end());
    request.launch.environment = currentEnvironment();
    request.mergeOutput = false;
    const ProcessResult result = ProcessRunner::system().run(request, std::stop_token());
    if (!result.status || !result.status->succeeded()) {
        std::string command;
        for (const auto& argument : argv) command += argument + " ";
        throw std::runtime_error(command + "failed: " + result.errorOutput + result.output);
    }
    return result.output;
}

// Each failed attempt overwrites `failure`, so the last message is the one thrown. A program that
// is not installed is also a std::runtime_error and is retried until the time runs out.
std::string runOrThrowOnceFree(const std::vector<std::string>& argv) {
    std::string output;
    std::string failure;
    const bool succeeded = eventually(
        [&] {
            try {
                output = runOrThrow(argv);
                return true;
            } catch (const std::runtime_error& error) {
                failure = error.what();
                return false;
            }
        },
        std::chrono::seconds(10));
    if (!succeeded) throw std::runtime_error(failure);
    return output;
}

void unmountAndRelease(const std::string& mountPoint, const std::string& device) {
    runOrThrowOnceFree({"umount", mountPoint});
    // A block device opens exclusively only once no file system holds it.
    const bool released = eventually(
        [&] {
            const int fd = ::open(device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
            if (fd < 0) return false;
            ::close(fd);
            return true;
        },
        std::chrono::seconds(30));
    if (!released) throw std::runtime_error(device + " is still held after unmounting " + mountPoint);
}

std::optional<std::string> LoopDisk::reason() {
    if (::geteuid() != 0) return "loop devices need root";
    for (const char* program : {"truncate", "sgdisk", "losetup", "partx", "mkfs.exfat", "mkfs.vfat"})
        if (!findExecutable(program, searchPath())) return std::string(program) + " is not installed";
    if (::access("/dev/loop-control", R_OK | W_OK) != 0) return "there is no /dev/loop-control";
    return std::nullopt;
}

LoopDisk::LoopDisk(std::string image, std::uint64_t bytes, const std::vector<Partition>& partitions, int sectorSize)
    : m_image(std::move(image)) {
    runOrThrow({"truncate", "-s", std::to_string(bytes), m_image});
    std::vector<std::string> sgdisk{"sgdisk", "-o"};
    int number = 1;
    for (const Partition& partition : partitions) {
        const std::string n = std::to_string(number++);
        // sgdisk takes the last sector, inclusive: a partition at 2048 with 2048 sectors becomes
        // "-n1:2048:4095".
        sgdisk.push_back("-n" + n + ":" + std::to_string(partition.firstSector) + ":" +
                         std::to_string(partition.firstSector + partition.sectors - 1));
        sgdisk.push_back("-t" + n + ":" + partition.typeCode);
    }
    // sgdisk takes an image file for 512-byte sectors; other sizes only the
    // attached device shows it.
    if (sectorSize == 512) {
        sgdisk.push_back(m_image);
        // The table is written before attaching, so a failure up to here leaves no device to
        // release.
        runOrThrow(sgdisk);
        m_device = trimmedLine(runOrThrow({"losetup", "-f", "--show", m_image}));
    } else {
        m_device = trimmedLine(
            runOrThrow({"losetup", "-f", "--show", "--sector-size", std::to_string(sectorSize), m_image}));
    }
    // The destructor does not run for a constructor that throws, so from here on a failure has to
    // detach the device itself.
    try {
        // A loop device's partitions added by hand outlive it: one that a
        // previous user left would keep this table's first partition out.
        if (kernelPartitions().find(name() + "p") != std::string::npos) runOrThrowOnceFree({"partx", "-d", m_device});
        if (sectorSize != 512) {
            sgdisk.push_back(m_device);
            runOrThrow(sgdisk);
        }
        // announcePartitions() waits for this many nodes, so the count must be set before the
        // call. It also stays for reattachReadOnly(), which announces the same table again.
        m_partitions = static_cast<int>(partitions.size());
        announcePartitions();
        number = 1;
        for (const Partition& partition : partitions) {
            // The nodes exist only after announcePartitions() has returned, so formatting cannot
            // move ahead of it. A partition whose fileSystem is none of these names stays
            // unformatted.
            const std::string node = "/dev/" + this->partition(number++);
            if (partition.fileSystem == "exfat")
                runOrThrow({"mkfs.exfat", "-L", partition.label, node});
            else if (partition.fileSystem == "vfat")
                runOrThrow({"mkfs.vfat", "-n", partition.label, node});
            else if (partition.fileSystem == "ext4")
                // Nothing kept for root, and no flex groups, whose slack
                // would double the smallest size `resize2fs -P` estimates.
                runOrThrow({"mkfs.ext4", "-q", "-m", "0", "-O", "^flex_bg", "-L", partition.label, node});
        }
    } catch (const std::exception&) {
        detach();
        throw;
    }
}

void LoopDisk::announcePartitions() {
    // Updates rather than adds: the kernel may have parsed the table itself.
    runOrThrow({"partx", "-u", m_device});
    for (int number = 1; number <= m_partitions; ++number) {
        const std::string node = "/dev/" + partition(number);
        // The kernel announces the partition at once, but its node in /dev
        // comes a moment later on a busy machine. Seen in whole-suite runs:
        // partx -u now and then leaves a partition out, so one that is still
        // missing is added by its number.
        const auto present = [&] { return ::access(node.c_str(), F_OK) == 0; };
        if (test::eventually(present, std::chrono::seconds(10))) continue;
        const std::string nr = std::to_string(number);
        std::string added;
        // A failing partx -a is not final, since the node may still turn up by itself. Its message
        // is kept for the error thrown if the second wait fails as well.
        try {
            runOrThrow({"partx", "-a", "--nr", nr, m_device});
        } catch (const std::exception& error) {
            added = std::string(" (partx -a: ") + error.what() + ")";
        }
        if (!test::eventually(present))
            throw std::runtime_error(node + " did not appear after partx -u and partx -a --nr " + nr + " " + m_device +
                                     added + "; the kernel lists: " + kernelPartitions());
    }
}

void LoopDisk::reattachReadOnly() {
    detach();
    // Cleared before losetup runs: if that throws, the destructor must not detach the old number,
    // which may belong to another disk by then.
    m_device.clear();
    m_device = trimmedLine(runOrThrow({"losetup", "-f", "--show", "-r", m_image}));
    try {
        if (kernelPartitions().find(name() + "p") != std::string::npos) runOrThrowOnceFree({"partx", "-d", m_device});
        announcePartitions();
    } catch (const std::exception&) {
        detach();
        // The object lives on after this exception, unlike in the constructor, so the name must go
        // or the destructor would detach a second time.
        m_device.clear();
        throw;
    }
}

LoopDisk::~LoopDisk() { detach(); }

void LoopDisk::detach() noexcept {
    if (m_device.empty()) return;
    // Partitions announced by hand outlive the loop device unless removed first.
    for (const std::vector<std::string>& argv : {std::vector<std::string>{"partx", "-d", m_device},
                                                 std::vector<std::string>{"losetup", "-d", m_device}}) {
        // Each command has its own try, so losetup -d still runs when partx -d has failed, for
        // example because no partitions were announced.
        try {
            runOrThrowOnceFree(argv);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "LoopDisk: %s\n", error.what());  // teardown must not throw
        }
    }
}

// For "/dev/loop3" this gives "loop3". With m_device empty, rfind() returns npos, adding 1 wraps
// to 0, and the result is an empty string.
std::string LoopDisk::name() const { return m_device.substr(m_device.rfind('/') + 1); }

std::string LoopDisk::partition(int number) const { return name() + "p" + std::to_string(number); }

}  // namespace dravik::test
