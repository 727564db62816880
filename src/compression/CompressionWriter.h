#pragma once

// Rewrites files in place in the compressed form and back.
//
// Every rewrite is built in a hidden working copy beside its file, read
// back and compared, given the file's metadata and only then swapped in
// atomically; a stop at any moment leaves the original or the finished
// form at the path, plus at most one working copy that the leftover
// cleanup recognises. Nothing ever writes to the file being rewritten.
// A run fills the working copies of a directory's files a batch at a time
// and makes them durable with one barrier for the batch, each still before
// its own read-back and swap.
//
// Threads: `CompressionWriter::run` blocks its caller while the shared
// folder walk (CompressionWork.h) runs one CompressionFileWriter per worker
// thread; a writer, its reader, its buffers and its FolderDate belong to
// that thread. The space ledger (its own mutex), the cancellation flag and
// the store are shared; `progress` and the swap hooks run on worker
// threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compression/BtrfsCompression.h"
#include "compression/CompressionEnvironment.h"
#include "compression/CompressionRecords.h"
#include "compression/CompressionSpace.h"
#include "compression/FolderDate.h"
#include "core/SafePathPolicy.h"
#include "diskmap/DiskScanCancellation.h"
#include "diskmap/NativeBulkDirectoryReader.h"
#include "platform/CompressedFileStore.h"
#include "platform/Date.h"
#include "platform/DirectoryHandle.h"
#include "platform/Sha256.h"

namespace dravik {

struct CompressionWriter {
    struct Options {
        // Called with a file's path right before each swap, and right after
        // each swap that succeeded.
        std::function<void(const std::string&)> beforeSwap;
        std::function<void(const std::string&)> afterSwap;
        // Replaces the ledger's own free-space measurement.
        CompressionSpace::FreeSpace freeSpace;
    };

    // Compresses or uncompresses every regular file of `folders` on the
    // walk's workers. One item per folder, in their order; `progress`
    // receives each folder's item as soon as it is finished. Folders left
    // by a cancellation come back unfinished with what was counted.
    static std::vector<CompressionRunItem> run(CompressionAction action, const std::vector<CompressionFolder>& folders,
                                               const std::vector<std::string>& exclusions, Date leftoversBefore,
                                               const DiskScanCancellation& cancellation, const Options& options,
                                               const std::function<void(const CompressionRunItem&)>& progress,
                                               const CompressionEnvironment& environment = {});

    // Clears every leftover working copy in `folders` and every folder below
    // them on the same device (mount points are not entered), as
    // CompressionLeftovers::clear does with `before` as the cut-off. A
    // folder that cannot be listed, or no longer exists, is passed over.
    // Answers the full paths of the versions kept. One listing buffer
    // serves the whole call; it runs on the calling thread and is not
    // cancelled: it is the start-up cleanup after an interrupted run.
    static std::vector<std::string> removeLeftovers(const std::vector<std::string>& folders, Date before,
                                                    const CompressedFileStore& store = CompressedFileStore::system());
};

// A file's identity: device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
    static FileIdentity of(const FileStatus& status) { return {status.device, status.inode}; }
};

// The hidden copy one rewrite is built in, beside its file. Every call
// goes through the open folder it was created in, which must outlive it.
class WorkingCopy {
public:
    // Creates the working copy of `name` in `folder` under a fresh random
    // token, exclusively and never through a link, and marks it as
    // unfinished. Nothing, with *error, when either step fails; a copy
    // created but not marked is removed again.
    static std::unique_ptr<WorkingCopy> create(std::string_view name, const DirectoryHandle& folder,
                                               const CompressedFileStore& store, int* error);
    // Discards (see discard()) when it was not yet.
    ~WorkingCopy();
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;

    // The full path, to name the copy; every call uses name() in the folder.
    const std::string& path() const { return m_path; }
    const std::string& name() const { return m_name; }
    const std::string& token() const { return m_token; }
    // The open copy, read-write; valid until discard().
    CompressedFileStore::File& file() { return *m_file; }
    // The identity the copy was created with.
    FileIdentity copyID() const { return m_copyID; }
    // The identity discard() may delete at path(): the copy's, until a swap
    // puts the original there.
    FileIdentity spare = {};
    // Set once the file at path() is kept as a second version.
    bool kept = false;

    // Whether the copy still lies at name() as created, with the size and
    // modification time of `status`.
    bool holdsUntouchedCopy(const FileStatus& status) const;
    // Closes the copy and, unless kept, deletes the file at name() when it
    // is the spare; a file of any other identity there is left alone.
    void discard();

private:
    WorkingCopy(const DirectoryHandle& folder, std::string name, std::string token,
                std::unique_ptr<CompressedFileStore::File> file, FileIdentity identity,
                const CompressedFileStore& store);

    const DirectoryHandle& m_folder;
    std::string m_name;
    std::string m_path;
    std::string m_token;
    std::unique_ptr<CompressedFileStore::File> m_file;
    FileIdentity m_copyID;
    const CompressedFileStore& m_store;
    bool m_discarded = false;
};

// One worker of a run: rewrites one file at a time, one directory at a
// time. Its reader and its three buffers are made once, with it.
class CompressionFileWriter {
public:
    static constexpr std::size_t kChunkSize = 65536;
    static constexpr double kRecentSeconds = 300;
    static constexpr std::int64_t kLeastSaving = 4096;
    static constexpr std::int64_t kAllocationUnit = 4096;
    // A directory's files are filled in batches of at most this many files
    // and bytes, whose working copies share one barrier.
    static constexpr std::size_t kBatchFiles = 32;
    static constexpr std::int64_t kBatchBytes = std::int64_t{64} << 20;
    // Attributes whose copy onto the working copy may fail.
    static constexpr std::string_view kSystemAttributes[] = {"com.apple.provenance", "com.apple.macl"};

    static constexpr std::string_view kReadBackFailed =
        "A rewritten copy didn\u2019t read back the same, so the original was kept.";
    static constexpr std::string_view kBothKept =
        "A file changed while it was being compressed, so both versions were kept. The other is ";
    static constexpr std::string_view kDiskFull = "The disk is full.";
    static constexpr std::string_view kAppManagement = "The system didn\u2019t allow changes to this app.";
    static constexpr std::string_view kNoRoomToUncompress =
        "There isn\u2019t enough free space to uncompress the rest.";

    struct Outcome {
        enum class Kind { rewritten, skipped, failed, untouched, noRoom };
        Kind kind = Kind::untouched;
        std::int64_t before = 0;  // rewritten: bytes allocated before and after
        std::int64_t after = 0;
        CompressionSkipReason reason = CompressionSkipReason::unreadable;  // skipped
        std::int64_t bytes = 0;                                            // skipped
        std::string message;                                               // failed
        bool needsAppManagement = false;                                   // failed
        bool outOfSpace = false;                                           // failed
        // rewritten: a size was estimated, the file system telling it only
        // to a privileged process.
        bool estimated = false;

        static Outcome rewritten(std::int64_t before, std::int64_t after, bool estimated = false) {
            Outcome o;
            o.kind = Kind::rewritten;
            o.before = before;
            o.after = after;
            o.estimated = estimated;
            return o;
        }
        static Outcome skipped(CompressionSkipReason reason, std::int64_t bytes) {
            Outcome o;
            o.kind = Kind::skipped;
            o.reason = reason;
            o.bytes = bytes;
            return o;
        }
        static Outcome failed(std::string message, bool needsAppManagement = false, bool outOfSpace = false) {
            Outcome o;
            o.kind = Kind::failed;
            o.message = std::move(message);
            o.needsAppManagement = needsAppManagement;
            o.outOfSpace = outOfSpace;
            return o;
        }
        static Outcome untouched() { return {}; }
        static Outcome noRoom() {
            Outcome o;
            o.kind = Kind::noRoom;
            return o;
        }
        bool operator==(const Outcome&) const = default;
    };

    // `excluded`, `space`, `cancellation`, `options` and what `environment`
    // names must outlive the writer. Chunks are always encoded with LZVN,
    // the only encoding the compressed form's type announces.
    CompressionFileWriter(CompressionAction action, const SafePathPolicy::PreparedExclusions& excluded,
                          CompressionSpace& space, Date leftoversBefore, const DiskScanCancellation& cancellation,
                          const CompressionWriter::Options& options, const CompressionEnvironment& environment = {});
    CompressionFileWriter(const CompressionFileWriter&) = delete;
    CompressionFileWriter& operator=(const CompressionFileWriter&) = delete;

    // Processes one directory of `folder` on `device`: clears its
    // leftovers, rewrites its regular files, appends the subdirectories to
    // descend into and answers its item (never finished).
    CompressionRunItem process(const std::string& path, const CompressionFolder& folder, std::uint64_t device,
                               std::vector<std::string>& subdirectories);

    // Rewrites one listed regular file; `path` is `folder` + "/" + its name.
    // Every call on the file and its working copy is relative to the folder
    // opened once (by process(), or here when called for another folder),
    // so a folder swapped for a link meanwhile cannot redirect them.
    Outcome compress(const NativeDirectoryEntry& entry, const std::string& path, const std::string& folder,
                     std::uint64_t device, bool writable, CompressionLocationKind kind);
    Outcome uncompress(const NativeDirectoryEntry& entry, const std::string& path, const std::string& folder,
                       std::uint64_t device, bool writable, CompressionLocationKind kind);

    // The failed outcome for `error`.
    static Outcome failure(int error, std::optional<CompressionLocationKind> kind);
    // Copies the original's attributes, access-control list, group, flags
    // (`flags`), mode and times onto the working copy, in that order,
    // after removing the working-copy marker. 0, or the errno of the step
    // that failed (nothing is undone).
    int copyMetadata(CompressedFileStore::File& source, const FileStatus& status, CompressedFileStore::File& target,
                     std::uint32_t flags) const;
    // Whether `name` in `folder` (never followed) still has what `status`
    // says: identity, size, links, mode, owner, group, flags, modification
    // time and, when asked, status-change time.
    bool unchanged(const DirectoryHandle& folder, std::string_view name, const FileStatus& status,
                   bool comparingStatusChange) const;
    // SHA-256 over every attribute's name, a 0 byte and its value, in the
    // order they are listed, then the access-control list's text.
    static Sha256::Digest attributeDigest(CompressedFileStore::File& file);

    // The keeper of the directory being processed, if any.
    const std::optional<FolderDate>& folderDate() const { return m_folderDate; }

private:
    struct Rewrite;
    static std::optional<Outcome> ruled(bool compressing, const NativeDirectoryEntry& entry, bool writable);
    // One file start to end, with a barrier of its own.
    Outcome rewrite(Rewrite& r);
    // Up to the barrier: nothing once the working copy is ready, else the
    // file's outcome with everything closed.
    std::optional<Outcome> prepare(Rewrite& r);
    std::optional<Outcome> begin(Rewrite& r);
    std::optional<Outcome> fill(Rewrite& r);
    // From the barrier's answer on, everything closed at the end.
    Outcome complete(Rewrite& r, int barrierError);
    Outcome swapIn(Rewrite& r, int barrierError);
    void close(Rewrite& r);
    static bool tally(CompressionRunItem& item, const Outcome& outcome);
    bool readsBack(const DirectoryHandle& folder, std::string_view name, const FileStatus& original,
                   bool compressed, const Sha256::Digest& expected);
    bool folderIsStill(const Rewrite& r) const;
    bool onFileSystem() const { return m_support == CompressionSupport::fileSystem; }
    BtrfsSampler& btrfs();
    template <class Body>
    decltype(auto) change(Body&& body);

    CompressionAction m_action;
    const SafePathPolicy::PreparedExclusions& m_excluded;
    CompressionSpace& m_space;
    Date m_leftoversBefore;
    const DiskScanCancellation& m_cancellation;
    const CompressionWriter::Options& m_options;
    const CompressedFileStore& m_store;
    const CompressionCodec& m_codec;
    std::optional<FolderDate> m_folderDate;
    // The directory being processed, opened before it is listed, and its
    // identity then.
    std::optional<DirectoryHandle> m_folder;
    FileIdentity m_folderID;
    NativeBulkDirectoryReader m_reader;
    std::unique_ptr<std::uint8_t[]> m_source;
    std::unique_ptr<std::uint8_t[]> m_stored;
    std::unique_ptr<std::uint8_t[]> m_scratch;
    Sha256 m_digest;
    // The form of the directory being processed, learnt once per device:
    // on a file system that compresses, both ways write plain bytes.
    CompressionSupport m_support = CompressionSupport::decmpfs;
    std::optional<std::uint64_t> m_supportDevice;
    std::unique_ptr<BtrfsSampler> m_btrfs;  // made on the first such volume
};

}  // namespace dravik
