/*
 * Sorts a file by a fixed series of tests in which the first match decides. The listing is judged
 * first, from fields already at hand; the opened file is then judged again on its fresh status,
 * since it may have been changed or replaced in between. The last stage asks the file system about
 * writers and extents. No state is kept between calls.
 */
#include "compression/CompressionRules.h"

#include "platform/FileFlags.h"

namespace dravik::CompressionRules {

Decision decide(const NativeDirectoryEntry& entry, bool directoryWritable) {
    using R = CompressionSkipReason;
    // Tested before the lock and link tests, so a compressed file that is also locked or
    // hard-linked counts as already compressed, not as skipped.
    if (entry.flags & FileFlag::userCompressed) return Decision::alreadyCompressed();
    if (entry.flags & FileFlag::systemDataless) return Decision::skip(R::unreadable);
    if (entry.flags & FileFlag::locking) return Decision::skip(R::locked);
    if (entry.linkCount > 1 || entry.cloneReferenceCount > 1) return Decision::skip(R::shared);
    // Judged by allocated bytes, while check compares opened.size. Exactly 16384 passes, 16383 is
    // small.
    if (entry.allocatedSize < kSmallestFile) return Decision::skip(R::small);
    if (!directoryWritable) return Decision::skip(R::notYours);
    if (entry.allocatedSize > kLargestFile) return Decision::skip(R::tooLarge);
    return Decision::compress();
}

std::optional<CompressionSkipReason> check(const FileStatus& opened, std::uint64_t fileID,
                                           CompressedFileStore::File& file, const CompressedFileStore& store) {
    using R = CompressionSkipReason;
    if (opened.type != FileType::regular || (fileID != 0 && fileID != opened.inode)) return R::unreadable;
    if (opened.flags & (FileFlag::systemDataless | FileFlag::userCompressed)) return R::unreadable;
    if (opened.flags & FileFlag::locking) return R::locked;
    if (opened.linkCount > 1) return R::shared;
    if (opened.owner != store.currentUserID()) return R::notYours;
    if (opened.size > kLargestFile) return R::tooLarge;
    if (opened.size < kSmallestFile) return R::small;
    int error = 0;
    // Comes last as the one test that needs a call on the file itself.
    if (file.attributeSize(kResourceForkAttribute, &error)) return R::resourceFork;
    return std::nullopt;
}

std::optional<Decision> checkStored(CompressedFileStore::File& file, StoredExtents* seen) {
    using R = CompressionSkipReason;
    // Only a probe: the hold is dropped at once and just its result is used. An error other than
    // EAGAIN decides nothing, and the extents are still read.
    const int held = file.holdAgainstWriters();
    file.releaseWriters();
    if (held == EAGAIN) return Decision::skip(R::recentlyChanged);
    int error = 0;
    const auto extents = file.storedExtents(&error);
    if (!extents) return std::nullopt;
    if (seen) *seen = *extents;
    // Tested before the encoding, so extents both shared and encoded are skipped as shared.
    if (extents->shared) return Decision::skip(R::shared);
    if (extents->encoded) return Decision::alreadyCompressed();
    return std::nullopt;
}

}  // namespace dravik::CompressionRules
