/*
 * Changes partition tables, file systems and mounts by running command-line tools and turning
 * their results into a DiskWriteResult. Table changes go through changeTable(), which runs sfdisk
 * and, if partitions may have moved, has the kernel's view updated and waits for it.
 * createPartition() builds on that: it looks up the new partition in the kernel's list and then
 * formats it. Mounting makes its folder first, and unmounting removes it again if it lies under
 * the media root. Failed tool runs are worded by written(), so callers get a readable sentence
 * along with the tool's status.
 */
#include "platform/linux/ToolDiskWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/Clock.h"
#include "platform/DiskTools.h"
#include "platform/PartitionRescanner.h"

namespace dravik {
namespace {

// For failures found here rather than by a tool: status 1 and nothing created. Callers put the
// closing newline into the text themselves.
DiskWriteResult failure(std::string output) { return {1, std::move(output), {}}; }

DiskWriteResult unknownFileSystem(const std::string& fileSystem) {
    return failure("Dravik can’t work with “" + fileSystem + "” file systems on Linux.\n");
}

// `type` is among the kernel's file systems (/proc/filesystems).
bool kernelKnows(const std::string& fileSystems, const std::string& type) {
    std::ifstream in(fileSystems);
    const std::string known((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Lines read "nodev<tab>name" or "<tab>name". The tab before and the newline after make the
    // whole name match, so "fat" isn't found in "vfat". A file that can't be read counts as empty,
    // and the answer is false.
    return known.find("\t" + type + "\n") != std::string::npos;
}

// The name as shown in messages; a type not listed here is shown as it was given.
std::string fileSystemName(const std::string& fileSystem) {
    if (fileSystem == "exfat") return "exFAT";
    if (fileSystem == "vfat") return "FAT32";
    return fileSystem;
}

// A finished tool's result; a failure reads as `sentence`, with the tool's
// last lines on one line in brackets after it.
DiskWriteResult written(const std::string& sentence, const std::vector<std::string>& argv, DiskToolResult result) {
    if (result.status == 0) return {0, std::move(result.output), {}};
    std::string said = DiskTools::lastLines(result.output);
    // Drops the closing newline, which would otherwise turn into a dangling "; " in the loop
    // below.
    if (!said.empty()) said.pop_back();
    // Searches from the start each time and ends because the inserted text holds no newline:
    // "a\nb" becomes "a; b".
    for (std::size_t at; (at = said.find('\n')) != std::string::npos;) said.replace(at, 1, "; ");
    const std::string detail = said.empty() ? argv.front() + " failed" : argv.front() + ": " + said;
    // The sentence must stay first in the output, since mount() cuts it off by its length.
    // Example: "sda1 couldn’t be mounted. (mount: a; b)".
    return {result.status, sentence + " (" + detail + ")\n", {}};
}

bool isInside(const std::string& path, const std::string& folder) {
    // With the folder "/media", "/media/usb" is inside, while "/media", "/media/" and "/mediaX"
    // are not. The slash in the prefix rules out the last one, the length test the one that ends
    // in a bare slash.
    return path.size() > folder.size() + 1 && path.rfind(folder + "/", 0) == 0;
}

// Makes `folder` and the folders above it up to and inside `top`.
bool makeFolders(const std::string& folder, const std::string& top) {
    const std::string parent = folder.substr(0, folder.find_last_of('/'));
    // Recursion ends below `top`, which is never made here. For "/media/a/b" under "/media" it
    // makes "/media/a" first, then "b". Outside `top` just the last folder is tried, so its parent
    // has to exist.
    if (isInside(parent, top) && ::access(parent.c_str(), F_OK) != 0 && !makeFolders(parent, top)) return false;
    // A folder that is already there counts as made, also when another process was quicker. On
    // failure errno is left for mount() to put into its message.
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

// The runner, rescanner and clock are kept as references and must outlive the writer.
ToolDiskWriter::ToolDiskWriter(ProcessRunner& runner, PartitionRescanner& rescanner, Clock& clock,
                               ToolDiskWriterRoots roots)
    : m_runner(runner), m_rescanner(rescanner), m_clock(clock), m_roots(std::move(roots)) {}

DiskWriteResult ToolDiskWriter::tool(const std::string& failure, const std::vector<std::string>& argv,
                                     const std::optional<std::string>& input) {
    return written(failure, argv, DiskTools::run(m_runner, argv, input));
}

DiskWriteResult ToolDiskWriter::toolOnceFree(const std::string& failure, const std::vector<std::string>& argv) {
    return written(failure, argv, DiskTools::runWhileRefused(m_runner, m_clock, argv, kBusySeconds));
}

std::int64_t ToolDiskWriter::sectorSize(const std::string& disk) const {
    std::ifstream in(m_roots.sys + "/class/block/" + disk + "/queue/logical_block_size");
    std::int64_t size = 0;
    // Takes only a power of two from 512 to 65536: 4096 & 4095 is 0, while 5000 & 4999 is not.
    // Anything else, or a missing sysfs entry, falls back to 512, so the result can be divided by
    // without a check.
    if (in >> size && size >= 512 && size <= 65536 && (size & (size - 1)) == 0) return size;
    return 512;
}

DiskWriteResult ToolDiskWriter::changeTable(const std::string& failed, const std::string& disk,
                                            std::vector<std::string> arguments, const std::optional<std::string>& input,
                                            bool movesPartitions) {
    // sfdisk's own re-read would drop every partition on a kernel that
    // cannot parse the table; the rescanner tells the kernel instead.
    std::vector<std::string> argv{"sfdisk", "--no-reread", "--no-tell-kernel"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    DiskWriteResult changed = tool(failed, argv, input);
    // Stops when sfdisk failed, as there is no new table to show, or when the partitions stayed
    // where they were.
    if (changed.status != 0 || !movesPartitions) return changed;
    const PartitionRescan rescan = m_rescanner.rescan(disk);
    // From here on sfdisk has already written the table: a failure now means the kernel's view
    // lags behind, not that the disk is unchanged.
    if (rescan.result.status != 0) return failure(rescan.result.output);
    if (!waitForKernelPartitions(m_clock, m_roots.sys, disk, rescan.expected, kSettleSeconds))
        return failure("The new partitions of " + disk + " didn’t appear in time.\n");
    return {0, {}, {}};
}

DiskWriteResult ToolDiskWriter::createTable(const std::string& disk) {
    // sfdisk reads the new table from its input, and a lone label line gives an empty GPT. Wiping
    // also clears old signatures from the disk, which could otherwise still be recognised.
    return changeTable("A new partition table couldn’t be written on " + disk + ".", disk,
                       {"--wipe", "always", m_roots.dev + "/" + disk}, std::string("label: gpt\n"));
}

DiskWriteResult ToolDiskWriter::createPartition(const std::string& disk, std::int64_t offset, std::int64_t bytes,
                                                const std::string& type, const std::string& fileSystem,
                                                const std::string& label) {
    const std::int64_t sector = sectorSize(disk);
    // sfdisk is told the start in whole sectors, so an offset between two sectors couldn't be
    // expressed and wouldn't be found again below.
    if (offset < 0 || bytes <= 0 || offset % sector != 0)
        return failure("The new partition’s place on " + disk + " isn’t valid.\n");
    std::ostringstream line;
    // With 4096-byte sectors, offset 1048576 and 104857600 bytes become start=256, size=25600. A
    // remainder of the size below one sector is dropped.
    line << "start=" << offset / sector << ", size=" << bytes / sector << ", type=" << type << "\n";
    DiskWriteResult changed =
        changeTable("The new partition couldn’t be added to " + disk + ".", disk,
                    {"--append", "--wipe-partitions", "always", m_roots.dev + "/" + disk}, line.str());
    if (changed.status != 0) return changed;
    std::string created;
    // sfdisk picks the number, so the partition is recognised by its start. Extents count in
    // 512-byte units whatever the disk's sector size: offset 1048576 is start 2048. A disk name
    // ending in a digit takes a "p" before the number: nvme0n1 gives nvme0n1p3, sda gives sda3.
    for (const PartitionExtent& extent : kernelPartitions(m_roots.sys, disk))
        if (extent.start * 512 == offset) created = disk + (std::isdigit(static_cast<unsigned char>(disk.back())) ? "p" : "") +
                                                     std::to_string(extent.number);
    if (created.empty() || ::access((m_roots.sys + "/class/block/" + created).c_str(), F_OK) != 0)
        return failure("The new partition on " + disk + " couldn’t be found.\n");
    DiskWriteResult formatted = format(created, fileSystem, label);
    // Set even when formatting failed: the partition exists by then, and the caller can still
    // learn its name.
    formatted.created = created;
    return formatted;
}

DiskWriteResult ToolDiskWriter::deletePartition(const std::string& disk, const std::string&, int number) {
    return changeTable("The partition couldn’t be removed from " + disk + ".", disk,
                       {"--delete", m_roots.dev + "/" + disk, std::to_string(number)}, std::nullopt);
}

DiskWriteResult ToolDiskWriter::setType(const std::string& disk, const std::string&, int number,
                                        const std::string& type) {
    // The kernel keeps no partition types: nothing for it to see again.
    return changeTable("The partition’s type couldn’t be set on " + disk + ".", disk,
                       {"--part-type", m_roots.dev + "/" + disk, std::to_string(number), type}, std::nullopt, false);
}

DiskWriteResult ToolDiskWriter::format(const std::string& partition, const std::string& fileSystem,
                                       const std::string& label) {
    const std::string node = m_roots.dev + "/" + partition;
    const std::string failed = "A new " + fileSystemName(fileSystem) + " volume couldn’t be written on " + partition + ".";
    if (fileSystem == "exfat") {
        // An empty label leaves the option out instead of passing an empty argument.
        if (label.empty()) return tool(failed, {"mkfs.exfat", node});
        return tool(failed, {"mkfs.exfat", "-L", label, node});
    }
    if (fileSystem == "vfat") {
        // "-F 32" fixes the FAT size, which mkfs.vfat would otherwise choose itself from the
        // volume's size.
        if (label.empty()) return tool(failed, {"mkfs.vfat", "-F", "32", node});
        return tool(failed, {"mkfs.vfat", "-F", "32", "-n", label, node});
    }
    return unknownFileSystem(fileSystem);
}

DiskWriteResult ToolDiskWriter::setLabel(const std::string& partition, const std::string& fileSystem,
                                         const std::string& label) {
    const std::string node = m_roots.dev + "/" + partition;
    const std::string failed = "The name of " + partition + " couldn’t be changed.";
    if (fileSystem == "exfat") return tool(failed, {"exfatlabel", node, label});
    if (fileSystem == "vfat") return tool(failed, {"fatlabel", node, label});
    return unknownFileSystem(fileSystem);
}

DiskWriteResult ToolDiskWriter::repair(const std::string& partition, const std::string& fileSystem) {
    const std::string node = m_roots.dev + "/" + partition;
    std::vector<std::string> argv;
    // Both options let the check correct errors without asking, as nobody is there to answer.
    if (fileSystem == "exfat") argv = {"fsck.exfat", "-y", node};
    else if (fileSystem == "vfat") argv = {"fsck.vfat", "-a", node};
    else return unknownFileSystem(fileSystem);
    // Runs the tool directly instead of through tool(), because the status has to be adjusted
    // before written() decides between success and failure.
    DiskToolResult result = DiskTools::run(m_runner, argv);
    // 1: errors were found and corrected.
    if (result.status == 1) result.status = 0;
    return written("First Aid couldn’t repair " + partition + ".", argv, std::move(result));
}

DiskWriteResult ToolDiskWriter::mount(const std::string& partition, const std::string& fileSystem,
                                      const std::string& folder) {
    if (!makeFolders(folder, m_roots.media))
        return failure("The folder " + folder + " couldn’t be made: " + std::strerror(errno) + "\n");
    const std::string node = m_roots.dev + "/" + partition;
    const bool fuse = fileSystem == "exfat" && !kernelKnows(m_roots.fileSystems, "exfat");
    // Also used for its length below: when the driver is missing, this sentence is cut from the
    // front of the output and another put there, which keeps the tool's details in brackets.
    const std::string failed = partition + " couldn’t be mounted.";
    DiskWriteResult mounted =
        fuse ? tool(failed, {"mount.exfat-fuse", node, folder}) : tool(failed, {"mount", node, folder});
    if (mounted.status != 0) {
        // Takes back the folder made above. rmdir removes only an empty folder, so one with files
        // in it stays, as do parent folders.
        if (isInside(folder, m_roots.media)) ::rmdir(folder.c_str());
        // mount(8) loads a missing driver itself: still missing, there is none.
        if (!fuse && !fileSystem.empty() && !kernelKnows(m_roots.fileSystems, fileSystem))
            mounted.output = "This computer’s kernel has no " + fileSystemName(fileSystem) + " driver, so " + partition +
                             " can’t be mounted." + mounted.output.substr(failed.size());
        return mounted;
    }
    // On success `created` carries the mount folder, not a device name as after createPartition().
    mounted.created = folder;
    return mounted;
}

DiskWriteResult ToolDiskWriter::unmount(const std::string&, const std::string& folder) {
    // A program looking at the volume (a desktop's disk monitor, a statfs
    // that waits on a FUSE daemon) keeps it busy for a moment.
    DiskWriteResult result =
        toolOnceFree(folder + " couldn’t be unmounted. A program may still be using it.", {"umount", folder});
    if (result.status == 0 && isInside(folder, m_roots.media)) ::rmdir(folder.c_str());  // only when empty
    return result;
}

DiskWriteResult ToolDiskWriter::detachLoop(const std::string& disk) {
    const std::string node = m_roots.dev + "/" + disk;
    // Partitions the kernel was told of by hand outlive the loop device.
    if (!kernelPartitions(m_roots.sys, disk).empty())
        if (DiskWriteResult removed =
                toolOnceFree("The partitions of " + disk + " couldn’t be let go of.", {"partx", "--delete", node});
            removed.status != 0)
            return removed;
    // Reached only when the kernel listed no partitions on the device or partx has removed them.
    return tool(disk + " couldn’t be detached.", {"losetup", "--detach", node});
}

DiskWriteResult ToolDiskWriter::powerOff(const std::string& disk) {
    return failure("No tool powers " + disk + " down.\n");
}

}  // namespace dravik
