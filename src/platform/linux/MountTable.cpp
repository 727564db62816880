/*
 * Turns the kernel's list of mounts for this process into entries and adds the options that
 * userspace recorded separately. Each text is cut into lines, then into fields at spaces, and the
 * fields are unescaped last, since an escaped space would otherwise split a path in two. The views
 * made along the way point into the text that was read, while the finished entries own their
 * strings. The entries can then be asked whether they are local and whether they should be shown.
 */
#include "platform/MountTable.h"

#include <sys/sysmacros.h>

#include <charconv>

#include "platform/FileSystem.h"

namespace dravik {
namespace {

constexpr std::size_t kMaxTableBytes = 16 * 1024 * 1024;

// Compares whole options between commas, so "ro" is not found inside "errors=remount-ro".
bool hasOption(std::string_view options, std::string_view wanted) {
    while (!options.empty()) {
        auto comma = options.find(',');
        std::string_view option = options.substr(0, comma);
        if (option == wanted) return true;
        if (comma == std::string_view::npos) break;
        options.remove_prefix(comma + 1);
    }
    return false;
}

std::vector<std::string_view> splitSpaces(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

template <class T>
bool parseNumber(std::string_view text, T& out) {
    // The number must fill the whole field: "12a" stops early and fails, and an empty field fails
    // too.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// A last line without a newline is still passed on, and a newline at the very end does not produce
// an extra empty line.
template <class Body>
void forEachLine(std::string_view text, Body body) {
    while (!text.empty()) {
        auto newline = text.find('\n');
        body(text.substr(0, newline));
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
}

}  // namespace

bool MountEntry::isLocal() const { return !MountTable::isNetworkFileSystemType(fileSystemType); }

bool MountEntry::isBrowsable() const {
    // A root other than "/" means that just a part of the file system is mounted here, as with a
    // bind mount of a folder.
    if (root != "/") return false;
    for (const std::string* options : {&mountOptions, &superOptions, &userOptions})
        if (hasOption(*options, "x-gvfs-hide")) return false;
    return true;
}

namespace MountTable {

// Decodes in a single pass, so what comes out is not decoded again: "My\040Disk" becomes "My
// Disk", but "\134040" becomes the literal text "\040". Other sequences, and a backslash with
// fewer than three characters after it, are kept as written.
std::string unescapeField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            std::string_view code = field.substr(i + 1, 3);
            char decoded = 0;
            if (code == "040") decoded = ' ';
            else if (code == "011") decoded = '\t';
            else if (code == "012") decoded = '\n';
            else if (code == "134") decoded = '\\';
            if (decoded) {
                out.push_back(decoded);
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    forEachLine(text, [&](std::string_view line) {
        auto fields = splitSpaces(line);
        // id parent major:minor root mount-point options [optional fields…] - type source super-options
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") ++separator;
        // The separator must be followed by at least the type and the source. When no "-" is
        // found, separator has run to the end of the fields, so this test drops the line as well.
        if (fields.size() < 6 || separator + 3 > fields.size()) return;
        MountEntry e;
        auto colon = fields[2].find(':');
        unsigned major = 0, minor = 0;
        if (!parseNumber(fields[0], e.mountID) || !parseNumber(fields[1], e.parentID) ||
            colon == std::string_view::npos || !parseNumber(fields[2].substr(0, colon), major) ||
            !parseNumber(fields[2].substr(colon + 1), minor))
            return;
        e.device = static_cast<std::uint64_t>(makedev(major, minor));
        e.root = unescapeField(fields[3]);
        e.mountPoint = unescapeField(fields[4]);
        e.mountOptions = unescapeField(fields[5]);
        e.fileSystemType = unescapeField(fields[separator + 1]);
        e.source = unescapeField(fields[separator + 2]);
        // Super options may be absent; the entry is kept without them.
        if (separator + 3 < fields.size()) e.superOptions = unescapeField(fields[separator + 3]);
        entries.push_back(std::move(e));
    });
    return entries;
}

// A line applies to the entries that match both its mount point and its root, with the root taken
// as "/" when not given. Options from several matching lines are joined with commas, so earlier
// ones are kept.
void mergeUserOptions(std::vector<MountEntry>& entries, std::string_view utabText) {
    forEachLine(utabText, [&](std::string_view line) {
        std::string target, root = "/", options;
        for (std::string_view field : splitSpaces(line)) {
            if (field.substr(0, 7) == "TARGET=") target = unescapeField(field.substr(7));
            else if (field.substr(0, 5) == "ROOT=") root = unescapeField(field.substr(5));
            else if (field.substr(0, 5) == "OPTS=") options = unescapeField(field.substr(5));
        }
        if (target.empty() || options.empty()) return;
        for (auto& e : entries) {
            if (e.mountPoint != target || e.root != root) continue;
            if (!e.userOptions.empty()) e.userOptions += ',';
            e.userOptions += options;
        }
    });
}

bool isNetworkFileSystemType(std::string_view type) {
    // A prefix test, to take in "nfs4" as well as "nfs"; the names below must match in full.
    if (type.substr(0, 3) == "nfs") return true;
    for (std::string_view network : {"cifs", "smb3", "9p", "ceph", "glusterfs", "fuse.sshfs", "davfs", "afs"})
        if (type == network) return true;
    return false;
}

// Fails only when the kernel's table can't be read. Without the utab file the entries are returned
// with no user options merged in.
std::optional<std::vector<MountEntry>> current() {
    auto text = readRegularFile("/proc/self/mountinfo", kMaxTableBytes);
    if (!text) return std::nullopt;
    auto entries = parseMountInfo(*text);
    if (auto utab = readRegularFile("/run/mount/utab", kMaxTableBytes)) mergeUserOptions(entries, *utab);
    return entries;
}

}  // namespace MountTable
}  // namespace dravik
