/*
 * Compresses or uncompresses files by filling a working copy beside the original and swapping the
 * two names once the copy is durable and reads back the same. process lists a directory and takes
 * its files through ruled (the listing), prepare (the opened file), a barrier shared by a batch,
 * and complete; compress and uncompress do the same for one file. A Rewrite carries a file's state
 * between these steps and close ends it. The chunk buffers and the digest belong to the writer and
 * serve one file after another, so one writer handles one file's bytes at a time.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "codec/Decmpfs.h"
#include "compression/CompressionAlgorithm.h"
#include "compression/CompressionLeftovers.h"
#include "compression/CompressionRules.h"
#include "compression/CompressionWriter.h"
#include "core/Saturating.h"
#include "core/TextRules.h"
#include "platform/FileFlags.h"
#include "platform/FileSystem.h"
#include "platform/Random.h"

namespace dravik {
namespace {

using File = CompressedFileStore::File;
using R = CompressionSkipReason;

// Chunks are always LZVN: the compressed form's type 8 announces LZVN, and
// any other encoding would be misread by the system that reads it.
constexpr CompressionAlgorithm kAlgorithm = CompressionAlgorithm::lzvn;

// Eight random bytes as 16 lower-case hex digits: the bytes 0x0a and 0xff become 0aff. The same
// token goes into the working copy's name and into its marker attribute.
std::string newToken() {
    std::uint8_t bytes[8];
    fillRandom(bytes, sizeof bytes);
    std::string token;
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        token += digits;
    }
    return token;
}

// The distance counts both ways: a time slightly ahead of the clock is recent too, while one
// further ahead than kRecentSeconds is not.
bool modifiedRecently(const FileStatus& status) {
    const double modified =
        static_cast<double>(status.modifiedTime.seconds) + static_cast<double>(status.modifiedTime.nanoseconds) / 1e9;
    const double distance = Date::now().timeIntervalSince1970() - modified;
    return distance < CompressionFileWriter::kRecentSeconds && distance > -CompressionFileWriter::kRecentSeconds;
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// copyMetadata lets a copy do without these attributes when setting them fails; failing to set
// another one gives the copy up.
bool isSystemAttribute(std::string_view name) {
    return std::ranges::find(CompressionFileWriter::kSystemAttributes, name) !=
           std::end(CompressionFileWriter::kSystemAttributes);
}

}  // namespace

// ---- WorkingCopy

WorkingCopy::WorkingCopy(const DirectoryHandle& folder, std::string name, std::string token,
                         std::unique_ptr<File> file, FileIdentity identity, const CompressedFileStore& store)
    : spare(identity), m_folder(folder), m_name(std::move(name)), m_path(folder.childPath(m_name)),
      m_token(std::move(token)), m_file(std::move(file)), m_copyID(identity), m_store(store) {}

// close normally discards the copy first, through change; this catches a copy dropped without
// that.
WorkingCopy::~WorkingCopy() {
    if (!m_discarded) discard();
}

// Creation is exclusive, so a file already under the working name makes this fail and is not
// overwritten. The marker is set before the first byte of content, so a copy left half filled
// carries it.
std::unique_ptr<WorkingCopy> WorkingCopy::create(std::string_view name, const DirectoryHandle& folder,
                                                 const CompressedFileStore& store, int* error) {
    std::string token = newToken();
    std::string working = CompressionLeftovers::workingName(token, name);
    int e = 0;
    auto file = store.createExclusiveAt(folder, working, &e);
    if (!file) {
        if (error) *error = e;
        return nullptr;
    }
    auto status = file->status(&e);
    if (status) e = file->setAttribute(CompressionLeftovers::kMarker, token);
    if (!status || e) {
        // Ours a moment ago (created exclusively): nothing of value in it.
        file.reset();
        store.unlinkAt(folder, working);
        if (error) *error = e;
        return nullptr;
    }
    return std::unique_ptr<WorkingCopy>(new WorkingCopy(folder, std::move(working), std::move(token), std::move(file),
                                                        FileIdentity::of(*status), store));
}

// Asked after a swap back, when the working name should hold the copy again. The copy was given
// the original's size and modification time, so a write made to it while it stood under the file's
// own name shows as a difference here.
bool WorkingCopy::holdsUntouchedCopy(const FileStatus& status) const {
    const auto now = m_store.statAt(m_folder, m_name, nullptr);
    return now && FileIdentity::of(*now) == m_copyID && now->size == status.size &&
           now->modifiedTime == status.modifiedTime;
}

// The flag is set first so that the destructor does not repeat the work. A copy marked as kept is
// closed but stays on disk.
void WorkingCopy::discard() {
    m_discarded = true;
    m_file.reset();
    if (kept) return;
    const auto now = m_store.statAt(m_folder, m_name, nullptr);
    // The name is removed only while it holds the file that spare identifies: the copy until a
    // swap succeeds, the original afterwards. Anything else found under the name is left there.
    if (now && FileIdentity::of(*now) == spare) m_store.unlinkAt(m_folder, m_name);
}

// ---- CompressionFileWriter

struct CompressionFileWriter::Rewrite {
    Rewrite(const NativeDirectoryEntry& entry, std::string path, const std::string& folder, std::uint64_t device,
            CompressionLocationKind kind, bool compressing)
        : entry(entry), path(std::move(path)), folder(folder), device(device), kind(kind), compressing(compressing),
          bytes(std::max<std::int64_t>(entry.allocatedSize, 0)) {}

    // entry and folder are references and must outlive the Rewrite. In process they refer to the
    // finished listing and to the path argument, neither of which changes while a batch exists.
    const NativeDirectoryEntry& entry;
    std::string path;
    const std::string& folder;
    std::uint64_t device;
    CompressionLocationKind kind;
    bool compressing;
    std::int64_t bytes;  // the listed allocation, counted against a skip
    std::unique_ptr<File> original;
    FileStatus status;
    // Bytes on disk before the rewrite: the allocation from the status, or on a compressing file
    // system what the extents or a sample say.
    std::int64_t before = 0;
    // Room claimed from m_space and not yet released: the file's size at first, less with each
    // chunk written, and 0 once the copy is filled or the Rewrite is closed.
    std::int64_t claimLeft = 0;
    // The open folder every call goes through: the writer's, or one opened
    // for this file alone; and the identity it had when opened.
    const DirectoryHandle* dir = nullptr;
    // dir may point at this member, so a Rewrite must stay at its address once begun. process
    // therefore holds it by pointer, as its slots move when the batch grows.
    std::optional<DirectoryHandle> ownDir;
    FileIdentity dirID;
    std::unique_ptr<WorkingCopy> copy;
    Sha256::Digest expected{};  // of the original's bytes, once the copy is filled
    bool estimated = false;     // `before` was estimated
};

// m_stored is one byte longer than a chunk, because a chunk that does not shrink is stored whole
// behind a marker byte.
CompressionFileWriter::CompressionFileWriter(CompressionAction action,
                                             const SafePathPolicy::PreparedExclusions& excluded,
                                             CompressionSpace& space, Date leftoversBefore,
                                             const DiskScanCancellation& cancellation,
                                             const CompressionWriter::Options& options,
                                             const CompressionEnvironment& environment)
    : m_action(action),
      m_excluded(excluded),
      m_space(space),
      m_leftoversBefore(leftoversBefore),
      m_cancellation(cancellation),
      m_options(options),
      m_store(*environment.store),
      m_codec(*environment.codec),
      m_reader(environment.store->directories()),
      m_source(new std::uint8_t[kChunkSize]),
      m_stored(new std::uint8_t[kChunkSize + 1]),
      m_scratch(new std::uint8_t[std::max<std::size_t>(m_codec.encodeScratchSize(kAlgorithm), 1)]) {}

// Made on first use, as it is needed only where a file's extents do not tell its bytes on disk.
BtrfsSampler& CompressionFileWriter::btrfs() {
    if (!m_btrfs) m_btrfs = std::make_unique<BtrfsSampler>(m_codec);
    return *m_btrfs;
}

// Runs a step that creates, swaps, keeps or removes a name in the folder, and hands back what it
// returns. It goes through m_folderDate once process has set that; otherwise the step runs
// directly.
template <class Body>
decltype(auto) CompressionFileWriter::change(Body&& body) {
    if (m_folderDate) return m_folderDate->change(std::forward<Body>(body));
    return std::forward<Body>(body)();
}

// The two flags matter beyond the message: tally stops the directory on either, since the next
// file would probably meet the same refusal or the same full disk. Other errors count against the
// one file.
CompressionFileWriter::Outcome CompressionFileWriter::failure(int error, std::optional<CompressionLocationKind> kind) {
    if ((error == EPERM || error == EACCES) && kind == CompressionLocationKind::applications)
        return Outcome::failed(std::string(kAppManagement), true, false);
    if (error == ENOSPC) return Outcome::failed(std::string(kDiskFull), false, true);
    return Outcome::failed(capitalizedFirst(errnoText(error)) + ".");
}

// Whether the folder's path still names the folder opened: one moved away
// or replaced meanwhile is left alone, though no call could leave it.
bool CompressionFileWriter::folderIsStill(const Rewrite& r) const {
    const auto now = m_store.statNoFollow(r.folder, nullptr);
    // The path is not followed, so a symbolic link now standing there fails the type test even if
    // it leads to the same folder.
    return now && now->type == FileType::directory && FileIdentity::of(*now) == r.dirID;
}

// Judges by the listing alone, before a file is opened; no outcome means go on. The listing may be
// out of date by then, so begin checks the opened file again.
std::optional<CompressionFileWriter::Outcome> CompressionFileWriter::ruled(bool compressing,
                                                                          const NativeDirectoryEntry& entry,
                                                                          bool writable) {
    const std::int64_t bytes = std::max<std::int64_t>(entry.allocatedSize, 0);
    if (compressing) {
        const auto decision = CompressionRules::decide(entry, writable);
        if (decision.kind == CompressionRules::Decision::Kind::alreadyCompressed) return Outcome::untouched();
        if (decision.kind == CompressionRules::Decision::Kind::skip) return Outcome::skipped(decision.reason, bytes);
        return std::nullopt;
    }
    // This comes first so that a plain file, even a locked one, is untouched and not counted as
    // skipped.
    if (!(entry.flags & FileFlag::userCompressed)) return Outcome::untouched();
    if (entry.flags & FileFlag::locking) return Outcome::skipped(R::locked, bytes);
    // A swap replaces one name only: a second hard link would keep the old file and the two would
    // part. The old blocks of a clone would stay in use by the others that share them.
    if (entry.linkCount > 1 || entry.cloneReferenceCount >= 2) return Outcome::skipped(R::shared, bytes);
    if (!writable) return Outcome::skipped(R::notYours, bytes);
    return std::nullopt;
}

CompressionFileWriter::Outcome CompressionFileWriter::compress(const NativeDirectoryEntry& entry,
                                                              const std::string& path, const std::string& folder,
                                                              std::uint64_t device, bool writable,
                                                              CompressionLocationKind kind) {
    if (auto outcome = ruled(true, entry, writable)) return *outcome;
    Rewrite r(entry, path, folder, device, kind, true);
    return rewrite(r);
}

CompressionFileWriter::Outcome CompressionFileWriter::uncompress(const NativeDirectoryEntry& entry,
                                                                const std::string& path, const std::string& folder,
                                                                std::uint64_t device, bool writable,
                                                                CompressionLocationKind kind) {
    if (auto outcome = ruled(false, entry, writable)) return *outcome;
    Rewrite r(entry, path, folder, device, kind, false);
    return rewrite(r);
}

// The way of a single file: a barrier over one copy, whose one answer goes to complete.
CompressionFileWriter::Outcome CompressionFileWriter::rewrite(Rewrite& r) {
    if (auto outcome = prepare(r)) return *outcome;
    return complete(r, m_store.barrier({&r.copy->file()}).at(0));
}

// An outcome means the file is settled and already closed. Without one its copy is filled, and the
// caller owes it either a barrier and complete, or close.
std::optional<CompressionFileWriter::Outcome> CompressionFileWriter::prepare(Rewrite& r) {
    auto outcome = begin(r);
    if (outcome) close(r);
    return outcome;
}

CompressionFileWriter::Outcome CompressionFileWriter::complete(Rewrite& r, int barrierError) {
    // swapIn runs before close because it sets spare and kept, which decide what the discard in
    // close removes.
    Outcome outcome = swapIn(r, barrierError);
    close(r);
    return outcome;
}

// Every way out releases the rest of the claim, discards the copy inside
// the folder's bracket and closes the original last.
void CompressionFileWriter::close(Rewrite& r) {
    if (r.claimLeft > 0) m_space.release(r.claimLeft, r.device);
    r.claimLeft = 0;
    // Discarding here, and not in the reset below, is what puts the removal through change.
    if (r.copy) change([&] { r.copy->discard(); });
    r.copy.reset();
    r.original.reset();
}

// Opens and checks the file, claims its room and fills a working copy.
std::optional<CompressionFileWriter::Outcome> CompressionFileWriter::begin(Rewrite& r) {
    int error = 0;
    // Asked anew when the device changes, so a run of files on one device shares the answer.
    if (m_supportDevice != r.device) {
        m_support = m_store.compressionSupport(r.folder);
        m_supportDevice = r.device;
    }
    // The folder process holds open is reused when the path is the same; a file handled alone gets
    // its folder opened here.
    if (m_folder && m_folder->path() == r.folder) {
        r.dir = &*m_folder;
        r.dirID = m_folderID;
    } else {
        r.ownDir = m_store.openFolder(r.folder, &error);
        const auto opened = r.ownDir ? r.ownDir->status(&error) : std::nullopt;
        if (!opened) return Outcome::skipped(R::unreadable, r.bytes);
        r.dir = &*r.ownDir;
        r.dirID = FileIdentity::of(*opened);
    }
    // The name is looked up in the open folder, so a folder put at the same path meanwhile cannot
    // supply the file.
    r.original = m_store.openForReadingAt(*r.dir, r.entry.fileName(), &error);
    if (!r.original) return Outcome::skipped(R::unreadable, r.bytes);
    r.original->noCache();
    const auto status = r.original->status(&error);
    if (!status) return Outcome::skipped(R::unreadable, r.bytes);
    r.status = *status;
    if (r.compressing) {
        if (auto reason = CompressionRules::check(r.status, r.entry.fileID, *r.original, m_store))
            return Outcome::skipped(*reason, r.bytes);
    } else {
        // The name may lead to another file than the one listed, or to one uncompressed since: the
        // type, the inode and the flag must still agree with the listing.
        if (r.status.type != FileType::regular || r.status.inode != r.entry.fileID ||
            !(r.status.flags & FileFlag::userCompressed))
            return Outcome::skipped(R::unreadable, r.bytes);
        if (r.status.linkCount > 1) return Outcome::skipped(R::shared, r.bytes);
        // copyMetadata restores the group but not the owner, so the copy of another user's file
        // would change hands.
        if (r.status.owner != m_store.currentUserID()) return Outcome::skipped(R::notYours, r.bytes);
    }
    StoredExtents extents;
    if (const auto stored = CompressionRules::checkStored(*r.original, &extents)) {
        if (stored->kind == CompressionRules::Decision::Kind::skip) return Outcome::skipped(stored->reason, r.bytes);
        // Stored compressed: nothing to do for a compression, the very
        // thing an uncompression undoes.
        if (r.compressing) return Outcome::untouched();
    }
    // A file written moments ago may well be written again before the swap.
    if (modifiedRecently(r.status)) return Outcome::skipped(R::recentlyChanged, r.bytes);
    if (!folderIsStill(r)) return Outcome::skipped(R::changed, r.bytes);
    r.before = r.status.allocatedSize;
    if (onFileSystem()) {
        // The file system counts a compressed file at its full size for
        // anyone but a privileged process.
        if (extents.diskBytes) {
            r.before = *extents.diskBytes;
        } else if (!r.compressing) {
            // Sampling is for uncompression alone: a file about to be compressed was found not to
            // be stored compressed, so its plain allocation already serves as the size before.
            const auto sampled = btrfs().compressedAllocation(*r.original, r.status.size);
            if (!sampled) return Outcome::skipped(R::unreadable, r.bytes);
            r.before = *sampled;
            r.estimated = true;
        }
    }
    // The claim is for the full logical size, as the compressed size is not known yet. When it is
    // refused, claimLeft is still 0 and close gives nothing back.
    if (!m_space.claim(r.status.size, r.device, r.folder)) return Outcome::noRoom();
    r.claimLeft = r.status.size;
    r.copy = change([&] { return WorkingCopy::create(r.entry.fileName(), *r.dir, m_store, &error); });
    if (!r.copy) return failure(error, r.kind);
    return fill(r);
}

// Encodes or copies the original into the working copy and gives it the
// original's metadata: nothing once it is ready for the barrier.
std::optional<CompressionFileWriter::Outcome> CompressionFileWriter::fill(Rewrite& r) {
    const auto size = static_cast<std::uint64_t>(r.status.size);
    const std::uint64_t chunks = decmpfs::chunkCount(size);
    File& copy = r.copy->file();
    decmpfs::ForkBuilder fork(size);
    m_digest.finish();  // starts afresh
    // Gives back room as bytes reach the copy, but no more than was claimed. A file of 1000 bytes
    // in one chunk that does not shrink stores 1001; 1000 are released and claimLeft ends at 0.
    const auto releaseStored = [&](std::int64_t stored) {
        const std::int64_t n = std::min(r.claimLeft, stored);
        if (n > 0) m_space.release(n, r.device);
        r.claimLeft -= n;
    };
    // On a file system that compresses, the copy carries the property (or
    // its refusal) before its first byte: it holds only for later writes.
    const bool plainBytes = !r.compressing || onFileSystem();
    // A file system that compresses does the encoding itself and is handed plain bytes. The fork
    // is built in one case only: compressing where the file system does not.
    if (onFileSystem()) {
        const StoredCompression stored =
            r.compressing ? storedCompressionFor(CompressionEstimator::algorithm()) : StoredCompression::none;
        if (int e = copy.setStoredCompression(stored)) return failure(e, r.kind);
    }
    for (std::uint64_t k = 0; k < chunks; ++k) {
        // Cancelling between chunks leaves the original as it was; prepare closes the half-filled
        // copy.
        if (m_cancellation.isCancelled()) return Outcome::untouched();
        const std::size_t n = decmpfs::chunkLength(size, k);
        const auto offset = static_cast<std::int64_t>(k * kChunkSize);
        int error = 0;
        const long got = r.original->read(m_source.get(), n, offset, &error);
        // A short read means the file shrank after its status was taken; a read error is reported
        // in the same way.
        if (got < 0 || static_cast<std::size_t>(got) != n) return Outcome::skipped(R::changed, r.bytes);
        // The digest covers the plain bytes, before encoding, because the read-back also gets them
        // decoded.
        m_digest.update(m_source.get(), n);
        if (!plainBytes) {
            std::size_t stored = m_codec.encode(m_stored.get(), n, m_source.get(), n, m_scratch.get(), kAlgorithm);
            // The encoder was given room for n bytes, so 0 covers output that would grow, and
            // exactly n saves nothing. Both are stored raw: with n at 4096, an encoding of 4095
            // bytes is kept, while one of 4096 gives way to the marker and the bytes, 4097 in all.
            if (stored == 0 || stored >= n) {
                m_stored[0] = decmpfs::kRawChunk;
                std::memcpy(m_stored.get() + 1, m_source.get(), n);
                stored = n + 1;
            }
            if (!fork.add(stored)) return failure(EFBIG, r.kind);
            const std::string_view bytes(reinterpret_cast<const char*>(m_stored.get()), stored);
            // add has already moved the position past this chunk, so its start lies stored bytes
            // back: a position of 5000 after a chunk of 1000 puts it at 4000.
            if (int e = copy.writeResourceFork(bytes, fork.position() - stored)) return failure(e, r.kind);
            releaseStored(static_cast<std::int64_t>(stored));
        } else {
            if (int e = copy.write(m_source.get(), n, offset)) {
                // An uncompressed copy needs more room than the original took, so running out here
                // has a message of its own.
                if (e == ENOSPC && !r.compressing)
                    return Outcome::failed(std::string(kNoRoomToUncompress), false, true);
                return failure(e, r.kind);
            }
            releaseStored(static_cast<std::int64_t>(n));
        }
    }
    // What compression saved is given back now, so other files can claim it while this one waits
    // for the barrier.
    if (r.claimLeft > 0) m_space.release(r.claimLeft, r.device);
    r.claimLeft = 0;
    if (!plainBytes) {
        // Whole units are compared, since space is taken in units: were the unit 4096, a fork of
        // 4097 bytes would count as 8192. A saving below kLeastSaving is not worth a swap, and the
        // file stays untouched.
        const auto units = static_cast<std::int64_t>((fork.position() + kAllocationUnit - 1) / kAllocationUnit);
        if (saturatingSubtract(r.before, saturatingMultiply(units, kAllocationUnit)) < kLeastSaving)
            return Outcome::untouched();
        // The table goes to the front of the fork last, as it describes chunks whose sizes are
        // known only after encoding.
        if (int e = copy.writeResourceFork(fork.table(), 0)) return failure(e, r.kind);
        const auto header = decmpfs::Header{.size = size}.encode();
        if (int e = copy.writeCompressionHeader({reinterpret_cast<const char*>(header.data()), header.size()}))
            return failure(e, r.kind);
    }
    // The compressed flag is the file system's to show where it compresses.
    const std::uint32_t flags = r.compressing && !onFileSystem() ? (r.status.flags | FileFlag::userCompressed)
                                                                  : (r.status.flags & ~FileFlag::userCompressed);
    // Metadata follows the last write of content, which would otherwise move the modification time
    // again.
    if (int e = copyMetadata(*r.original, r.status, copy, flags)) return failure(e, r.kind);
    // Taken now because the next file of the batch uses the same digest.
    r.expected = m_digest.finish();
    return std::nullopt;
}

// From the barrier's answer on: the read-back, the checks and the swap.
CompressionFileWriter::Outcome CompressionFileWriter::swapIn(Rewrite& r, int barrierError) {
    File& copy = r.copy->file();
    // Written data that cannot be made durable is not swapped in.
    if (barrierError) return failure(barrierError, r.kind);
    // Where the file system compresses, what it stored is measured now.
    std::optional<std::int64_t> after;
    bool estimated = r.estimated;
    if (onFileSystem()) {
        int error = 0;
        const auto extents = copy.storedExtents(&error);
        if (r.compressing && (!extents || !extents->encoded)) return Outcome::untouched();  // it kept all plain
        if (extents && extents->diskBytes) {
            after = *extents->diskBytes;
        } else if (r.compressing) {
            after = btrfs().compressedAllocation(copy, r.status.size);
            if (!after) return Outcome::failed(std::string(kReadBackFailed));
            estimated = true;
        }
        // A compression has its size by now, from the extents or the sample. An uncompression may
        // lack one and takes the allocation after the swap; it is not held to a saving.
        if (r.compressing && saturatingSubtract(r.before, *after) < kLeastSaving) return Outcome::untouched();
    }
    if (!readsBack(*r.dir, r.copy->name(), r.status, r.compressing, r.expected))
        return Outcome::failed(std::string(kReadBackFailed));
    // Reading back may have moved the copy's access time.
    if (int e = copy.setTimes(r.status.accessedTime, r.status.modifiedTime)) return failure(e, r.kind);

    // The swap itself can move the original's change time, so that time is no use afterwards. This
    // digest stands in for it and shows whether attributes or the access list changed during the
    // swap.
    const Sha256::Digest attributesBefore = attributeDigest(*r.original);
    const std::string& name = r.entry.fileName();
    // The last look before the swap, with the change time included, as nothing done to the
    // original so far alters it.
    if (!folderIsStill(r) || !unchanged(*r.dir, name, r.status, true)) return Outcome::skipped(R::changed, r.before);
    if (m_options.beforeSwap) m_options.beforeSwap(r.path);
    // A writer that holds the file open would go on writing into the
    // original once it is swapped out: such a file is left as it was. One
    // that opens it while it is held waits, and undoes the swap below.
    if (r.original->holdAgainstWriters() == EAGAIN) return Outcome::skipped(R::recentlyChanged, r.before);
    // The swap's own errno, before anything else can overwrite it.
    const int swapError = change([&] { return m_store.swapAt(*r.dir, r.copy->name(), name); });
    // A swap that failed left the names as they were, so waiting writers can go on with the
    // original at once.
    if (swapError) r.original->releaseWriters();
    if (swapError == ENOSPC) return Outcome::failed(std::string(kDiskFull), false, true);
    if (swapError) return Outcome::failed(capitalizedFirst(errnoText(swapError)) + ".");
    if (m_options.afterSwap) m_options.afterSwap(r.path);
    // The names are exchanged now: the original stands under the working name, which is why the
    // next check looks for it there.
    const bool writerCame = r.original->writerWaiting();
    if (!writerCame && unchanged(*r.dir, r.copy->name(), r.status, false) &&
        attributeDigest(*r.original) == attributesBefore) {
        r.original->releaseWriters();
        // From here discard removes the original, now under the working name. Until this line
        // spare identifies the copy, so a discard would leave the original alone.
        r.copy->spare = FileIdentity::of(r.status);
        if (after) return Outcome::rewritten(r.before, *after, estimated);
        // If the new file cannot be looked up, the size before is reported again, which counts as
        // no saving.
        const auto now = m_store.statAt(*r.dir, name, nullptr);
        return Outcome::rewritten(r.before, now ? now->allocatedSize : r.before, estimated);
    }
    // Somebody touched the original during the swap, or is about to.
    const int backError = change([&] { return m_store.swapAt(*r.dir, r.copy->name(), name); });
    // Writers are released after the swap back, so that when it works they write into the original
    // under its own name.
    r.original->releaseWriters();
    // With the original back and the copy unaltered, nothing is lost by dropping the copy: spare
    // still identifies it, and close removes it.
    if (backError == 0 && r.copy->holdsUntouchedCopy(r.status)) return Outcome::skipped(R::changed, r.before);
    // Either file may now hold somebody's changes, so neither is removed. The mark is set before
    // the renaming below, so the file stays even if that fails, and the message then gives its
    // working name.
    r.copy->kept = true;
    const auto keptName =
        change([&] { return CompressionLeftovers::keepAt(*r.dir, r.copy->name(), name, m_store); });
    return Outcome::failed(std::string(kBothKept) + keptName.value_or(lastComponent(r.copy->path())) + ".");
}

// Opens the copy anew by name and reads it as another program would, so a compressed copy is
// checked in its decoded form against the digest of the original's bytes.
bool CompressionFileWriter::readsBack(const DirectoryHandle& folder, std::string_view name, const FileStatus& original,
                                      bool compressed, const Sha256::Digest& expected) {
    int error = 0;
    const auto file = m_store.openForReadingAt(folder, name, &error);
    if (!file) return false;
    // What the file system stored is read, not the pages just written.
    if (onFileSystem()) file->dropCachedPages();
    file->noCache();
    const auto status = file->status(&error);
    if (!status || status->size != original.size) return false;
    // The flag must show the form asked for: set after a compression, clear after an
    // uncompression.
    if (((status->flags & FileFlag::userCompressed) != 0) != compressed) return false;
    // Starts afresh: a later file of the batch may have been stopped midway.
    m_digest.finish();
    std::int64_t total = 0;
    for (;;) {
        const long n = file->read(m_source.get(), kChunkSize, total, &error);
        if (n < 0) return false;
        if (n == 0) break;
        m_digest.update(m_source.get(), static_cast<std::size_t>(n));
        total += n;
        // Stops at the first byte too many, as the sizes can no longer agree.
        if (total > original.size) break;
    }
    const Sha256::Digest got = m_digest.finish();
    return total == original.size && got == expected;
}

// Gives the copy the original's metadata in an order where later steps do not undo earlier ones.
// The first error that counts is returned and ends the rewrite before the swap.
int CompressionFileWriter::copyMetadata(File& source, const FileStatus& status, File& target,
                                        std::uint32_t flags) const {
    // The marker comes off first, as the copy is about to take the file's name and must not look
    // like a working copy there.
    if (int e = target.removeAttribute(CompressionLeftovers::kMarker)) return e;
    int error = 0;
    const auto names = source.attributeNames(&error);
    if (!names) return error;
    for (const auto& name : *names) {
        if (name.empty() || name == CompressionLeftovers::kMarker) continue;
        const auto value = source.attribute(name, &error);
        if (!value) return error;
        if (int e = target.setAttribute(name, *value); e && !isSystemAttribute(name)) return e;
    }
    std::optional<std::string> acl;
    if (int e = source.accessControl(acl)) return e;
    if (acl)
        if (int e = target.setAccessControl(*acl)) return e;
    if (int e = target.setGroup(status.group)) return e;
    if (int e = target.setFlags(flags)) return e;
    // The mode follows the group and the access list: changing the group can clear the set-ID
    // bits, and an access list can alter the permission bits. The mask drops the file type, so
    // 0100644 becomes 0644.
    if (int e = target.setMode(status.mode & 07777)) return e;
    if (int e = target.setTimes(status.accessedTime, status.modifiedTime)) return e;
    // No creation date is copied: the status carries none, and Linux
    // offers no call to set one.
    return 0;
}

// The access time is left out, because reading the original for the copy may move it. After the
// swap the caller also leaves out the change time.
bool CompressionFileWriter::unchanged(const DirectoryHandle& folder, std::string_view name, const FileStatus& status,
                                      bool comparingStatusChange) const {
    const auto now = m_store.statAt(folder, name, nullptr);
    if (!now) return false;
    return now->device == status.device && now->inode == status.inode && now->size == status.size &&
           now->linkCount == status.linkCount && now->rawMode == status.rawMode && now->owner == status.owner &&
           now->group == status.group && now->flags == status.flags && now->modifiedTime == status.modifiedTime &&
           (!comparingStatusChange || now->changedTime == status.changedTime);
}

Sha256::Digest CompressionFileWriter::attributeDigest(File& file) {
    Sha256 digest;
    int error = 0;
    if (const auto names = file.attributeNames(&error)) {
        for (const auto& name : *names) {
            if (name.empty()) continue;
            digest.update(name);
            // The zero byte ends the name, so an attribute a with value bc does not give the same
            // bytes as ab with value c.
            digest.update("\0", 1);
            if (const auto value = file.attribute(name, &error)) digest.update(*value);
        }
    } else {
        // A listing that fails is told apart from an empty one.
        digest.update("\xff unlisted ", 11);
        digest.update(std::to_string(error));
    }
    std::optional<std::string> acl;
    if (file.accessControl(acl) == 0 && acl) digest.update(*acl);
    return digest.finish();
}

// Adds one file's outcome to its directory's item: true when it stops the
// directory's files.
bool CompressionFileWriter::tally(CompressionRunItem& item, const Outcome& outcome) {
    switch (outcome.kind) {
        case Outcome::Kind::rewritten:
            item.changedFiles = saturatingAdd(item.changedFiles, 1);
            item.bytesBefore = saturatingAdd(item.bytesBefore, outcome.before);
            item.bytesAfter = saturatingAdd(item.bytesAfter, outcome.after);
            item.estimatedSizes = item.estimatedSizes || outcome.estimated;
            return false;
        case Outcome::Kind::skipped:
            item.skippedBytes[outcome.reason] = saturatingAdd(item.skippedBytes[outcome.reason], outcome.bytes);
            return false;
        case Outcome::Kind::failed:
            item.failureCount = saturatingAdd(item.failureCount, 1);
            // The first message is kept for the directory; later failures are only counted.
            if (!item.firstFailure) item.firstFailure = outcome.message;
            item.needsAppManagement = item.needsAppManagement || outcome.needsAppManagement;
            item.outOfSpace = item.outOfSpace || outcome.outOfSpace;
            return outcome.needsAppManagement || outcome.outOfSpace;
        // A refused claim does not stop the directory, as a smaller file further on may still fit.
        case Outcome::Kind::noRoom: item.outOfSpace = true; return false;
        case Outcome::Kind::untouched: return false;
    }
    return false;
}

CompressionRunItem CompressionFileWriter::process(const std::string& path, const CompressionFolder& folder,
                                                  std::uint64_t device, std::vector<std::string>& subdirectories) {
    CompressionRunItem item;
    item.folder = folder;
    // Returning before the listing adds no subdirectories either, so this call hands on nothing
    // below an excluded folder.
    if (m_excluded.contains(path)) return item;
    const bool writable = m_store.writeAccess(path) == 0;
    // Set up before anything in the folder changes; restore at the end is its counterpart.
    m_folderDate.emplace(path, m_store);
    m_folder.reset();
    m_folder = m_store.openFolder(path, nullptr);
    const auto here = m_folder ? m_folder->status(nullptr) : std::nullopt;
    if (!here) {
        m_folder.reset();
        return item;
    }
    m_folderID = FileIdentity::of(*here);

    std::vector<std::string> leftovers;
    std::vector<NativeDirectoryEntry> files;
    // The listing is completed before any name is created or removed, so the working copies made
    // below cannot turn up in it. Entries on another device and folders with something mounted on
    // them are passed over.
    m_reader.enumerateEntries(path, [&](const NativeDirectoryEntry& entry) {
        if (entry.deviceID != device) return true;
        const std::string& name = entry.fileName();
        if (entry.objectType == DirectoryObjectType::regular) {
            // An earlier working copy is not compressed as a file of its own; it goes to clearAt
            // below.
            if (name.starts_with(CompressionLeftovers::kWorkingPrefix))
                leftovers.push_back(name);
            else
                files.push_back(entry);
        } else if (entry.objectType == DirectoryObjectType::directory && entry.mountStatus == 0) {
            subdirectories.push_back(path + "/" + name);
        }
        return true;
    });

    for (const auto& name : leftovers) {
        auto kept = m_folderDate->change(
            [&] { return CompressionLeftovers::clearAt(*m_folder, name, m_leftoversBefore, m_store); });
        if (kept) item.keptCopies.push_back(std::move(*kept));
    }
    // Files are filled a batch at a time, and one barrier makes a batch's
    // working copies durable together before any of them is swapped in.
    // Outcomes count in listing order; once one stops the directory, the
    // files after it are left as they are (their copies discarded).
    struct Slot {
        // A slot with an outcome is settled; one without has a filled copy waiting for the
        // barrier.
        std::optional<Outcome> outcome;
        std::unique_ptr<Rewrite> rewrite;
    };
    const bool compressing = m_action != CompressionAction::uncompress;
    std::vector<Slot> batch;
    std::vector<File*> copies;
    bool stop = false;
    for (std::size_t next = 0; !stop && next < files.size() && !m_cancellation.isCancelled();) {
        batch.clear();
        std::int64_t batchBytes = 0;
        // The limits are tested before a file is added, so the last one may pass the byte limit:
        // were it 100, a file of 90 and then one of 50 would make 140. Files settled at once count
        // towards the number of files but not the bytes.
        while (next < files.size() && batch.size() < kBatchFiles && batchBytes < kBatchBytes &&
               !m_cancellation.isCancelled()) {
            const NativeDirectoryEntry& entry = files[next++];
            Slot& slot = batch.emplace_back();
            slot.outcome = ruled(compressing, entry, writable);
            if (!slot.outcome) {
                slot.rewrite = std::make_unique<Rewrite>(entry, path + "/" + entry.fileName(), path, device,
                                                         folder.kind, compressing);
                slot.outcome = prepare(*slot.rewrite);
                if (!slot.outcome) batchBytes = saturatingAdd(batchBytes, slot.rewrite->status.size);
            }
            // An outcome that will stop the directory ends the filling here. The files already
            // filled come before it in the listing and are still completed.
            if (slot.outcome && (slot.outcome->needsAppManagement || slot.outcome->outOfSpace)) break;
        }
        copies.clear();
        for (auto& slot : batch)
            if (!slot.outcome) copies.push_back(&slot.rewrite->copy->file());
        const std::vector<int> errors = copies.empty() ? std::vector<int>() : m_store.barrier(copies);
        std::size_t k = 0;
        for (auto& slot : batch) {
            if (!slot.outcome) {
                // The answers are in the order of the copies, which left out settled slots. k
                // therefore moves on for each waiting slot, even one that is closed without a
                // swap.
                const int barrierError = errors.at(k++);
                if (stop || m_cancellation.isCancelled()) {
                    close(*slot.rewrite);
                    continue;
                }
                slot.outcome = complete(*slot.rewrite, barrierError);
            }
            // After a stop nothing more is counted, so the item tells of the files up to the one
            // that stopped it.
            if (!stop) stop = tally(item, *slot.outcome);
        }
    }
    // By now each batch has closed its rewrites, so no working copy is left to change the folder
    // after this or to need its handle.
    m_folderDate->restore();
    m_folder.reset();
    return item;
}

}  // namespace dravik
