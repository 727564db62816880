/*
 * Answers diskutil calls from a disk image file, so that code written for real disks can run
 * against it. run records each call, tells the observer, and then returns either a scripted answer
 * for the verb or one worked out from the image's GUID partition table. The table is read afresh
 * for each answer worked out, so changes to the image show in the next call. Mounting and
 * unmounting only check the identifier, while verifying copies the volume out and runs a real
 * checker on it. One mutex guards the calls, answers and observer.
 */
#include "ImageDiskTool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/DiskTools.h"
#include "platform/Plist.h"
#include "platform/Processes.h"

namespace dravik::test {
namespace {

// The one executable that gets an answer; run refuses others by comparing the full path.
constexpr const char* kDiskutil = "/usr/sbin/diskutil";

// One used slot of the partition table. The sector numbers are inclusive at both ends, and index
// is the slot's place from 0, which decides the partition's name.
struct Entry {
    int index = 0;
    std::string type;  // the type GUID as text, upper case
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// Reads a little-endian number by starting at its highest byte: the bytes 01 02 with width 2 give
// 2 * 256 + 1 = 513. The cast keeps bytes from 0x80 up from turning negative, and at() throws if
// the field passes the end.
std::uint64_t le(const std::string& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// The result is shorter than asked when the file ends early, and empty when it cannot be opened or
// read, so callers check its size before using fields.
std::string readAt(const std::string& path, std::uint64_t offset, std::size_t length) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string bytes(length, '\0');
    const ssize_t got = ::pread(fd, bytes.data(), length, static_cast<off_t>(offset));
    ::close(fd);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

// Needs 16 bytes. Raw bytes beginning 28 73 2A C1 1F F8 D2 11 become "C12A7328-F81F-11D2", the
// form that contentOf compares with.
std::string guidText(const std::string& raw) {
    // Mixed-endian: the first three groups little-endian, the rest as stored.
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string text;
    char hex[3];
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(raw[order[i]]));
        text += hex;
    }
    return text;
}

// The used entries of the primary table, or of the backup when the primary
// header is missing.
std::vector<Entry> readTable(const std::string& image, int sectorSize) {
    // The primary header is in the second sector. 92 bytes cover the fields used below, the last
    // of which ends at byte 88.
    std::string header = readAt(image, static_cast<std::uint64_t>(sectorSize), 92);
    if (header.size() < 92 || header.compare(0, 8, "EFI PART") != 0) {
        std::error_code error;
        const auto size = std::filesystem::file_size(image, error);
        // An image smaller than one sector would make the subtraction below wrap around.
        if (error || size < static_cast<std::uint64_t>(sectorSize)) return {};
        // The backup header sits in the last sector and names the place of its own copy of the
        // entries, so the code below serves both.
        header = readAt(image, size - static_cast<std::uint64_t>(sectorSize), 92);
        if (header.size() < 92 || header.compare(0, 8, "EFI PART") != 0) return {};
    }
    const std::uint64_t entriesLBA = le(header, 72, 8);
    const std::uint32_t count = static_cast<std::uint32_t>(le(header, 80, 4));
    const std::uint32_t size = static_cast<std::uint32_t>(le(header, 84, 4));
    // With at least 128 bytes an entry is sure to hold the type at 0 and the sector numbers at 32
    // and 40. A table that breaks these limits is treated like no table.
    if (size < 128 || count > 4096) return {};
    const std::string entries = readAt(image, entriesLBA * static_cast<std::uint64_t>(sectorSize),
                                       static_cast<std::size_t>(count) * size);
    std::vector<Entry> used;
    // Stops at the last whole entry when the image ends inside the table.
    for (std::uint32_t i = 0; (i + 1) * static_cast<std::size_t>(size) <= entries.size(); ++i) {
        const std::string raw = entries.substr(static_cast<std::size_t>(i) * size, size);
        // An all-zero type marks a free slot. The index still moves on, so a partition in the
        // third slot stays number 3 even if the second is empty.
        if (std::all_of(raw.begin(), raw.begin() + 16, [](char c) { return c == 0; })) continue;
        used.push_back({static_cast<int>(i), guidText(raw.substr(0, 16)), le(raw, 32, 8), le(raw, 40, 8)});
    }
    return used;
}

// "exfat", "msdos" or nothing, from the volume's boot sector.
std::optional<std::string> fileSystemAt(const std::string& image, std::uint64_t offset) {
    // exFAT has its name at byte 3 and FAT32 at byte 82. FAT12 and FAT16 keep theirs elsewhere, so
    // such volumes come back as nothing.
    const std::string boot = readAt(image, offset, 512);
    if (boot.size() < 512) return std::nullopt;
    if (boot.compare(3, 8, "EXFAT   ") == 0) return "exfat";
    if (boot.compare(82, 8, "FAT32   ") == 0) return "msdos";
    return std::nullopt;
}

// Two types get the names that callers see in diskutil's output; others are passed on as their
// GUID text.
std::string contentOf(const std::string& type) {
    if (type == "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7") return "Microsoft Basic Data";
    if (type == "C12A7328-F81F-11D2-BA4B-00A0C93EC93B") return "EFI";
    return type;
}

DiskToolResult plistResult(PlistValue value) { return {0, value.xml()}; }

DiskToolResult missing(const std::string& identifier) { return {1, "Could not find disk: " + identifier + "\n"}; }

// Copies `length` bytes at `offset` of `from` into the new file `to`,
// leaving all-zero blocks as holes.
void cutOut(const std::string& from, std::uint64_t offset, std::uint64_t length, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw std::runtime_error("Cannot read " + from);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        throw std::runtime_error("Cannot create " + to);
    }
    std::string block(1u << 20, '\0');
    // Sets the full length first, so whatever is not written later reads as zeros: both the
    // skipped blocks and a part past the image's end.
    bool ok = ::ftruncate(out, static_cast<off_t>(length)) == 0;
    for (std::uint64_t done = 0; ok && done < length;) {
        // The last piece is cut to what is left: 1.5 MiB are copied as 1 MiB and then 512 KiB.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), length - done));
        const ssize_t got = ::pread(in, block.data(), want, static_cast<off_t>(offset + done));
        if (got <= 0) break;  // past the image's end: the rest stays zero
        const auto n = static_cast<std::size_t>(got);
        // Only the bytes just read are looked at, since the rest of the buffer may still hold an
        // earlier block. A short write clears ok and ends the loop.
        if (std::any_of(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), [](char c) { return c != 0; }))
            ok = ::pwrite(out, block.data(), n, static_cast<off_t>(done)) == got;
        done += n;
    }
    ::close(in);
    ::close(out);
    if (!ok) throw std::runtime_error("Cannot write " + to);
}

}  // namespace

ImageDiskTool::ImageDiskTool(std::string image, int sectorSize, std::string disk)
    : m_image(std::move(image)), m_sectorSize(sectorSize), m_disk(std::move(disk)) {}

DiskToolResult ImageDiskTool::run(const std::string& executable, const std::vector<std::string>& arguments,
                                  const std::optional<std::string>&) {
    // Both are copied under the lock and used after it is released, so an observer may call back
    // into this object. The scripted answer is chosen before the observer runs, so one that the
    // observer sets counts from the next call on.
    std::function<void(const std::vector<std::string>&)> observer;
    std::optional<DiskToolResult> scripted;
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(arguments);
        observer = m_observer;
        if (!arguments.empty())
            if (auto found = m_answers.find(arguments.front()); found != m_answers.end()) scripted = found->second;
    }
    if (observer) observer(arguments);
    // Comes before the scripted answer, so scripting a verb has no effect on other executables.
    // Their calls are recorded all the same.
    if (executable != kDiskutil) return {1, executable + " isn’t available in a disk image.\n"};
    if (scripted) return *scripted;
    return answerFromImage(arguments);
}

DiskToolLaunch ImageDiskTool::launchCommand(const std::string&, const std::vector<std::string>&) {
    // Gives an empty launch with the reason, since another program could not reach the answers
    // made up here.
    return {{}, "A disk image can’t be handed to another program."};
}

void ImageDiskTool::answer(const std::string& verb, DiskToolResult result) {
    std::lock_guard lock(m_mutex);
    // Replaces an earlier answer for the verb and stays in force for each later call until
    // clearAnswer.
    m_answers[verb] = std::move(result);
}

void ImageDiskTool::clearAnswer(const std::string& verb) {
    std::lock_guard lock(m_mutex);
    m_answers.erase(verb);
}

void ImageDiskTool::observe(std::function<void(const std::vector<std::string>&)> observer) {
    std::lock_guard lock(m_mutex);
    // An empty function switches the observing off.
    m_observer = std::move(observer);
}

std::vector<std::vector<std::string>> ImageDiskTool::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::vector<std::string>> ImageDiskTool::calls(const std::string& verb) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::vector<std::string>> matching;
    for (const auto& call : m_calls)
        if (!call.empty() && call.front() == verb) matching.push_back(call);
    return matching;
}

void ImageDiskTool::clearCalls() {
    // Scripted answers and the observer stay; only the record starts over.
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

DiskToolResult ImageDiskTool::answerFromImage(const std::vector<std::string>& arguments) const {
    if (arguments.empty()) return {1, "diskutil: no verb given.\n"};
    const std::string& verb = arguments.front();
    const std::vector<Entry> table = readTable(m_image, m_sectorSize);
    const auto sector = static_cast<std::uint64_t>(m_sectorSize);
    // Names count from 1: on a disk called "disk9", slot 0 is "disk9p1".
    auto nameOf = [&](const Entry& entry) { return m_disk + "p" + std::to_string(entry.index + 1); };
    // The pointer leads into table, so it is good only while this call runs.
    auto find = [&](const std::string& identifier) -> const Entry* {
        for (const Entry& entry : table)
            if (nameOf(entry) == identifier) return &entry;
        return nullptr;
    };
    std::error_code error;
    const auto imageBytes = static_cast<std::int64_t>(std::filesystem::file_size(m_image, error));

    if (verb == "list" && arguments.size() >= 2 && arguments[1] == "-plist") {
        // A list may name the whole disk or nothing; a partition's identifier is answered as not
        // found.
        if (arguments.size() == 3 && arguments[2] != m_disk) return missing(arguments[2]);
        PlistValue::Array partitions;
        PlistValue::Array all{m_disk};
        for (const Entry& entry : table) {
            // Both ends belong to the partition, hence the + 1: sectors 2048 to 4095 are 2048
            // sectors, or 1048576 bytes at 512 bytes each.
            partitions.push_back(PlistValue::Dictionary{
                {"DeviceIdentifier", nameOf(entry)},
                {"Size", static_cast<std::int64_t>((entry.last - entry.first + 1) * sector)},
                {"Content", contentOf(entry.type)}});
            all.push_back(nameOf(entry));
        }
        PlistValue::Dictionary disk{{"DeviceIdentifier", m_disk},
                                    {"Size", imageBytes},
                                    {"Content", "GUID_partition_scheme"},
                                    {"Partitions", std::move(partitions)}};
        return plistResult(PlistValue::Dictionary{{"AllDisksAndPartitions", PlistValue::Array{std::move(disk)}},
                                                  {"AllDisks", std::move(all)},
                                                  {"WholeDisks", PlistValue::Array{m_disk}}});
    }
    if (verb == "info" && arguments.size() == 3 && arguments[1] == "-plist") {
        const std::string& identifier = arguments[2];
        // These three entries are the same for the disk and its partitions; the rest is added once
        // it is known which one was asked for.
        PlistValue::Dictionary info{{"DeviceIdentifier", identifier},
                                    {"ParentWholeDisk", m_disk},
                                    {"DeviceBlockSize", m_sectorSize}};
        if (identifier == m_disk) {
            info["WholeDisk"] = true;
            info["Size"] = imageBytes;
            info["Content"] = "GUID_partition_scheme";
            return plistResult(std::move(info));
        }
        const Entry* entry = find(identifier);
        if (!entry) return missing(identifier);
        info["WholeDisk"] = false;
        info["Size"] = static_cast<std::int64_t>((entry->last - entry->first + 1) * sector);
        // The table counts in sectors but this entry is in bytes: sector 2048 becomes 1048576 with
        // 512-byte sectors.
        info["PartitionMapPartitionOffset"] = static_cast<std::int64_t>(entry->first * sector);
        info["Content"] = contentOf(entry->type);
        // The key is left out for an unknown file system instead of being given an empty value.
        if (auto fileSystem = fileSystemAt(m_image, entry->first * sector)) info["FilesystemType"] = *fileSystem;
        return plistResult(std::move(info));
    }
    if (verb == "unmountDisk" && arguments.size() == 2) {
        // No mount state is kept, so unmounting succeeds as often as it is asked for.
        if (arguments[1] != m_disk) return missing(arguments[1]);
        return {0, "Unmount of all volumes on " + m_disk + " was successful\n"};
    }
    if (verb == "mountDisk" && arguments.size() == 2) {
        if (arguments[1] != m_disk) return missing(arguments[1]);
        return {0, "Volume(s) mounted successfully\n"};
    }
    if (verb == "mount" && arguments.size() == 2) {
        // Only partitions are looked up, so the whole disk's identifier is not found here.
        if (!find(arguments[1])) return missing(arguments[1]);
        return {0, "Volume on " + arguments[1] + " mounted\n"};
    }
    if (verb == "verifyVolume" && arguments.size() == 2) return verify(arguments[1]);
    // Verbs that would change the disk end here with a failure unless the test has scripted them
    // with answer.
    return {1, "diskutil " + verb + " isn’t carried out on a disk image.\n"};
}

DiskToolResult ImageDiskTool::verify(const std::string& identifier) const {
    const auto sector = static_cast<std::uint64_t>(m_sectorSize);
    const Entry* entry = nullptr;
    // Kept in a local variable because entry points into it until the end.
    const std::vector<Entry> table = readTable(m_image, m_sectorSize);
    for (const Entry& each : table)
        if (m_disk + "p" + std::to_string(each.index + 1) == identifier) entry = &each;
    if (!entry) return missing(identifier);
    const auto fileSystem = fileSystemAt(m_image, entry->first * sector);
    if (!fileSystem) return {1, identifier + " has no file system to verify.\n"};
    // The copy lies beside the image and carries the partition's name, so copies of different
    // partitions do not collide.
    const std::string cut = m_image + "." + identifier + ".verify";
    // The checker is given a file that begins at the volume's boot sector, not an offset into the
    // image. A copy that fails throws out of verify instead of becoming a result.
    cutOut(m_image, entry->first * sector, (entry->last - entry->first + 1) * sector, cut);
    // With -n the checker reports and repairs nothing; its result goes back to the caller as it
    // is.
    DiskToolResult result =
        DiskTools::run(ProcessRunner::system(), {*fileSystem == "exfat" ? "fsck.exfat" : "fsck.vfat", "-n", cut});
    std::error_code ignored;  // a copy left behind is only a test file
    std::filesystem::remove(cut, ignored);
    return result;
}

}  // namespace dravik::test
