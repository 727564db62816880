/*
 * Decides whether copies match their originals, by type, size, link text and bytes. compare walks
 * a whole source volume beside its target and throws CopyMismatch once the walk is over, while
 * checkCopies takes a list of paths and sorts them into matched and mismatched. Both read file
 * contents through sameContents. The walk in compare also sums a hash of each entry, and
 * fingerprint repeats that sum alone, so an unchanged source gives the same value from both within
 * one process. Lost extended attributes are counted but are not a mismatch.
 */
#include "partitioning/conversion/CopyChecks.h"

#include <cstring>
#include <memory>
#include <optional>

#include "core/Saturating.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/conversion/FormatConversion.h"
#include "partitioning/conversion/TreeCopier.h"
#include "partitioning/conversion/VolumeWalk.h"
#include "platform/CompressedFileStore.h"
#include "platform/CopyEngine.h"
#include "platform/PosixError.h"
#include "platform/RelativeFileOperations.h"
#include "platform/SeededHasher.h"

namespace dravik {

CopyMismatch::CopyMismatch(std::vector<std::string> paths) : m_paths(std::move(paths)) {
    // The text is built from the member, as the parameter has been moved from. For "a/b" and "c"
    // it begins "2 items changed or didn’t copy correctly, such as a/b" and ends "copy them
    // again".
    const bool one = m_paths.size() == 1;
    m_description = std::to_string(m_paths.size()) + (one ? " item" : " items") +
                    " changed or didn’t copy correctly, such as " + (m_paths.empty() ? "" : m_paths.front()) +
                    ". Nothing was removed. Carry on to copy " + (one ? "it" : "them") + " again";
}

namespace FormatConversion {
namespace {

// 4 MiB, so one check holds 8 MiB of buffers however large the files are.
constexpr std::size_t kBufferBytes = 4 * 1024 * 1024;

// The two read buffers of one check, allocated once and reused for every file.
struct CompareBuffers {
    std::vector<char> original = std::vector<char>(kBufferBytes);
    std::vector<char> copy = std::vector<char>(kBufferBytes);
};

// Whether the copy holds exactly the original's bytes, read with the file
// cache left as it was; a file that can't be opened or read doesn't match.
bool sameContents(const DirectoryHandle& fromDir, std::string_view fromName, const DirectoryHandle& toDir,
                  std::string_view toName, CompareBuffers& buffers) {
    const auto& store = CompressedFileStore::system();
    auto original = store.openForReadingAt(fromDir, fromName, nullptr);
    if (!original) return false;
    auto copy = store.openForReadingAt(toDir, toName, nullptr);
    if (!copy) return false;
    original->noCache();
    copy->noCache();
    std::int64_t offset = 0;
    for (;;) {
        const long n = original->read(buffers.original.data(), kBufferBytes, offset, nullptr);
        if (n < 0) return false;
        // The original has ended, so the copy must end at the same offset. A longer copy gives 1
        // and a failed read a negative number, and both mean no match. Two empty files match here
        // on the first turn.
        if (n == 0) return copy->read(buffers.copy.data(), 1, offset, nullptr) == 0;  // no byte more on the copy
        // A read may return less than asked, so the copy is read until it has given the same n
        // bytes. If n is 4,194,304 and the first read gives 1,000,000, the next asks for 3,194,304
        // at offset + 1,000,000. Reaching the end early means the copy is shorter.
        for (long got = 0; got < n;) {
            const long m = copy->read(buffers.copy.data() + got, static_cast<std::size_t>(n - got), offset + got, nullptr);
            if (m <= 0) return false;
            got += m;
        }
        // Only the first n bytes belong to this turn; what follows them may be left from an
        // earlier file.
        if (std::memcmp(buffers.original.data(), buffers.copy.data(), static_cast<std::size_t>(n)) != 0) return false;
        offset += n;
    }
}

DirectoryHandle openTop(const std::string& mountPoint) {
    int error = 0;
    auto top = DirectoryHandle::open(mountPoint, &error);
    // Throwing here keeps a volume that can't be opened from being reported as a list of bad
    // copies.
    if (!top) throw PosixError(error, mountPoint);
    return std::move(*top);
}

std::uint64_t entryHash(const std::string& path, const FileStatus* status) {
    SeededHasher hasher;
    hasher.combine(path);
    if (status) {
        // The changed time is part of the hash, so a rewrite that keeps the size and puts the
        // modified time back still alters it.
        for (const std::uint64_t value :
             {std::uint64_t(status->rawMode & 0xffff), std::uint64_t(status->size), status->inode,
              std::uint64_t(status->modifiedTime.seconds), std::uint64_t(status->modifiedTime.nanoseconds),
              std::uint64_t(status->changedTime.seconds), std::uint64_t(status->changedTime.nanoseconds)})
            hasher.combine(value);
    } else {
        // Seven zeros take the place of the seven values above; the two counts must stay equal.
        for (int i = 0; i < 7; ++i) hasher.combine(std::uint64_t{0});
    }
    return hasher.finalize();
}

// Whether an attribute of `wanted`, other than the stamped ones, is missing
// or different in what `readTarget` gives; the target is read only when needed.
bool lost(std::map<std::string, std::string> wanted,
          const std::function<std::map<std::string, std::string>()>& readTarget) {
    for (const std::string& stamped : stampedAttributes()) wanted.erase(stamped);
    if (wanted.empty()) return false;
    const auto there = readTarget();
    for (const auto& [name, value] : wanted) {
        const auto it = there.find(name);
        // The test goes one way: attributes that only the target has are not a loss.
        if (it == there.end() || it->second != value) return true;
    }
    return false;
}

}  // namespace

const std::set<std::string>& stampedAttributes() {
    // Names left out of the comparison, so a copy that lacks them or holds other values has lost
    // nothing.
    static const std::set<std::string> names{"user.com.apple.provenance"};
    return names;
}

// Opens the parent folder and reads the attributes by name within it: "/a" is read as "a" in "/".
// A path without a slash, or a folder that can't be opened, gives an empty map.
std::map<std::string, std::string> attributes(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    auto folder = DirectoryHandle::open(slash == 0 ? "/" : path.substr(0, slash));
    if (!folder) return {};
    return userAttributesAt(*folder, std::string_view(path).substr(slash + 1));
}

// A failure to open counts differently on each side: an unopened source folder leaves nothing to
// lose, while an unopened target folder makes each wanted attribute lost.
bool lostAttributes(const std::string& source, const std::string& target) {
    return lost(attributes(source), [&] { return attributes(target); });
}

// The walk follows the source, so entries found only on the target are not looked at. Mismatches
// are gathered over the whole walk, so the error can name all that were found.
CopyComparison compare(const std::string& source, const std::string& target, std::int64_t totalBytes,
                       const ConversionCancellation& cancellation,
                       const std::function<void(const ConversionProgress&)>& progress, Clock& clock) {
    // The target folder of each source folder on the walk's way down; none
    // when it can't be opened, and then every entry in it mismatches.
    struct Comparison final : VolumeWalkVisitor {
        Comparison(const DirectoryHandle& targetTop, std::int64_t total,
                   const std::function<void(const ConversionProgress&)>& report, Clock& time)
            : targetTop(targetTop), total(total), report(report), clock(time), started(time.now()) {}

        void enter(const Folder& folder) override {
            if (!folder.parent) {
                targets.push_back(openDirectoryBeneath(targetTop, "", nullptr, MountCrossing::refused));
            } else if (targets.back()) {
                targets.push_back(DirectoryHandle::openAt(*targets.back(), folder.name));
            } else {
                // Pushed even without a handle, so that the stack stays as deep as the walk and
                // leave pops the right one.
                targets.push_back(std::nullopt);
            }
        }
        void leave(const Folder&) override { targets.pop_back(); }

        bool visit(const Entry& entry) override {
            const std::optional<DirectoryHandle>& to = targets.back();
            std::optional<FileStatus> copy;
            if (to) copy = to->statAt(entry.name);
            const FileStatus* status = entry.status;
            // Covers an unreadable original, a missing copy, a target folder that didn't open and
            // a changed type. Returning false keeps the walk out of such a folder, so its path
            // stands for everything in it.
            if (!status || !copy || status->type != copy->type) {
                mismatches.push_back(entry.path);
                return false;
            }
            ++result.fingerprint.entries;
            // Hashed from the status taken before the contents are read, so an edit during the
            // comparison shows up in a later fingerprint.
            const std::uint64_t hash = entryHash(entry.path, status);
            bool walkInto = false;
            switch (status->type) {
                case FileType::directory: walkInto = true; break;
                case FileType::symbolicLink:
                    // The link's text is compared and its destination is not opened.
                    if (readLinkText(entry.folder, entry.name) != readLinkText(*to, entry.name))
                        mismatches.push_back(entry.path);
                    break;
                case FileType::regular:
                    // The size test comes first and saves reading files that can't match.
                    if (status->size != copy->size || !sameContents(entry.folder, entry.name, *to, entry.name, buffers))
                        mismatches.push_back(entry.path);
                    // Mismatched files count too, as the progress shows how much has been dealt
                    // with.
                    compared = saturatingAdd(compared, status->size);
                    break;
                // Other types have no contents to read here; the equal type is enough.
                default: break;
            }
            if (lost(userAttributesAt(entry.folder, entry.name), [&] { return userAttributesAt(*to, entry.name); }))
                ++result.lostTags;
            const Date now = clock.now();
            // At most one report each half second; the distant starting date lets the first one
            // through at once.
            if (now - lastReport > 0.5) {
                lastReport = now;
                if (report) report(byteProgress(ConversionStep::verify, compared, total, compared, now - started));
            }
            result.fingerprint.digest += hash;  // wraps
            return walkInto;
        }

        const DirectoryHandle& targetTop;
        const std::int64_t total;
        const std::function<void(const ConversionProgress&)>& report;
        Clock& clock;
        const Date started;
        Date lastReport = Date::distantPast();
        CompareBuffers buffers;
        std::vector<std::optional<DirectoryHandle>> targets;
        CopyComparison result;
        std::int64_t compared = 0;
        std::vector<std::string> mismatches;
    };

    // Declared before the comparison, which keeps a reference to it.
    const DirectoryHandle targetTop = openTop(target);
    Comparison comparison(targetTop, totalBytes, progress, clock);
    // Unreadable folders are dealt with before the mismatches, because a walk that skipped part of
    // the source can't vouch for the copy.
    requireReadable(walkVolume(source, comparison, cancellation));
    if (!comparison.mismatches.empty()) throw CopyMismatch(std::move(comparison.mismatches));
    return comparison.result;
}

CopyComparison verify(const Operations& operations, const ConversionJob& job,
                      const ConversionCancellation& cancellation,
                      const std::function<void(const ConversionProgress&)>& progress) {
    // Both partitions are looked up by UUID at this moment, and the paths compared are the ones
    // the mounts return.
    const std::string source = operations.mountSource(operations.locate(job.sourceUUID).partition, job.originalName);
    const std::string target = operations.mount(operations.locate(job.targetUUID).partition);
    return compare(source, target, job.totalBytes, cancellation, progress, operations.services().clock());
}

SourceFingerprint fingerprint(const std::string& root, const ConversionCancellation& cancellation) {
    struct Fingerprint final : VolumeWalkVisitor {
        bool visit(const Entry& entry) override {
            ++result.entries;
            result.digest += entryHash(entry.path, entry.status);  // wraps
            // An entry without a status still counts, but can't be walked into. The hashing must
            // stay the same as in compare, or equal volumes would give different sums.
            return entry.status && entry.status->type == FileType::directory;
        }
        SourceFingerprint result;
    } walk;
    requireReadable(walkVolume(root, walk, cancellation));
    return walk.result;
}

CheckedCopies checkCopies(const std::vector<std::string>& paths, const std::string& source, const std::string& target,
                          const ConversionCancellation& cancellation) {
    CompareBuffers buffers;
    CheckedCopies result;
    const auto sourceTop = DirectoryHandle::open(source);
    const auto targetTop = DirectoryHandle::open(target);
    std::optional<FolderCursor> sources, targets;
    // The two cursors are set together, so the loop tests only one of them. If either volume fails
    // to open, each path ends up mismatched.
    if (sourceTop && targetTop) {
        sources.emplace(*sourceTop);
        targets.emplace(*targetTop);
    }
    for (const std::string& path : paths) {
        // Cancelling takes effect between files; a file being compared is read until it differs or
        // ends.
        cancellation.throwIfCancelled();
        const auto [folderPath, name] = splitRelativePath(path);
        const DirectoryHandle* from = nullptr;
        const DirectoryHandle* to = nullptr;
        if (sources && !name.empty()) {
            from = sources->at(folderPath);
            to = targets->at(folderPath);
        }
        std::optional<FileStatus> original, copy;
        if (from && to) {
            // Taken before the bytes are read, so the stamp of a matched file describes it as it
            // was when the comparison began.
            original = from->statAt(name);
            copy = to->statAt(name);
        }
        if (original && copy && original->size == copy->size && sameContents(*from, name, *to, name, buffers))
            result.matched.emplace_back(path, FileStamp::of(*original));
        else
            result.mismatched.push_back(path);
    }
    return result;
}

}  // namespace FormatConversion
}  // namespace dravik
