#pragma once

// Measuring: how many bytes in-place compression would give back in each
// folder, without writing anything. Every regular file is judged by the
// shared rules; each file worth a look is opened and sampled in 64 KiB
// chunks with the encoder a run would use, and the sample is extrapolated
// to the whole file and rounded as the compressed file would be allocated.
//
// Threads: `CompressionEstimator::measure` runs the shared folder walk
// (CompressionWork.h) with one measurer per worker thread; a measurer, its
// reader and its buffers belong to that thread. The exclusions, the
// cancellation flag and the environment are shared read-only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compression/BtrfsCompression.h"
#include "compression/CompressionEnvironment.h"
#include "compression/CompressionRecords.h"
#include "core/SafePathPolicy.h"
#include "diskmap/DiskScanCancellation.h"
#include "diskmap/NativeBulkDirectoryReader.h"

namespace dravik {

// One measuring worker: its bulk reader and its read, output and scratch
// buffers are allocated once, when it is made.
class CompressionFolderMeasurer {
public:
    static constexpr std::size_t kChunkSize = 65536;
    static constexpr std::int64_t kWholeFileLimit = 524288;  // sampled whole up to this size (8 chunks)
    static constexpr std::int64_t kSampledChunks = 8;        // chunks sampled from a larger file
    static constexpr std::int64_t kLeastSaving = 4096;       // a smaller saving is not worth a rewrite
    static constexpr std::int64_t kAllocationUnit = 4096;
    static constexpr std::string_view kWorkingCopyPrefix = ".dravik-compress-";  // the writer's, never counted

    // The estimate of one file: skipped for a reason, or measured with its
    // allocation now and its estimated allocation once compressed.
    // A file whose listing did not show that it is stored compressed
    // (Btrfs lists no extents) may turn out to be so once opened.
    struct FileEstimate {
        std::optional<CompressionSkipReason> skipped;
        std::int64_t allocated = 0;
        std::int64_t compressed = 0;
        bool alreadyCompressed = false;

        static FileEstimate skip(CompressionSkipReason reason) { return {reason, 0, 0, false}; }
        static FileEstimate measured(std::int64_t allocated, std::int64_t compressed) {
            return {std::nullopt, allocated, compressed, false};
        }
        static FileEstimate compressedAlready() { return {std::nullopt, 0, 0, true}; }
        bool operator==(const FileEstimate&) const = default;
    };

    // `excluded`, `cancellation` and what `environment` names must outlive
    // the measurer.
    CompressionFolderMeasurer(const SafePathPolicy::PreparedExclusions& excluded,
                              const DiskScanCancellation& cancellation, const CompressionEnvironment& environment = {});
    CompressionFolderMeasurer(const CompressionFolderMeasurer&) = delete;
    CompressionFolderMeasurer& operator=(const CompressionFolderMeasurer&) = delete;

    // The visit of one directory of `folder` (on device `device`): the
    // tally of its files, with the subdirectories to descend into appended.
    // An excluded directory gives an empty tally and no subdirectories.
    CompressionEstimateItem measure(const std::string& directory, const CompressionFolder& folder,
                                    std::uint64_t device, std::vector<std::string>& subdirectories);
    // Judges one listed regular file at `path` and adds it to `tally`.
    void measureFile(const NativeDirectoryEntry& entry, const std::string& path, bool directoryWritable,
                     CompressionEstimateItem& tally);
    // Opens, checks and samples one file; `fileID` is the identity it was
    // listed with (0: unknown). On a volume whose file system compresses,
    // sampled the way it compresses.
    FileEstimate estimate(const std::string& path, std::uint64_t fileID);

private:
    CompressionSupport supportOn(const std::string& directory, std::uint64_t device);

    const SafePathPolicy::PreparedExclusions& m_excluded;
    const DiskScanCancellation& m_cancellation;
    const CompressedFileStore& m_store;
    const CompressionCodec& m_codec;
    CompressionAlgorithm m_algorithm;
    NativeBulkDirectoryReader m_reader;
    std::unique_ptr<std::uint8_t[]> m_source;
    std::unique_ptr<std::uint8_t[]> m_destination;
    std::unique_ptr<std::uint8_t[]> m_scratch;
    // The form of the directory being measured, learnt once per device.
    CompressionSupport m_support = CompressionSupport::decmpfs;
    std::uint64_t m_supportDevice = 0;
    bool m_supportKnown = false;
    std::unique_ptr<BtrfsSampler> m_btrfs;  // made on the first such volume
};

namespace CompressionEstimator {

// Measures every folder on the walk's workers and returns one item per
// folder, in their order. `progress` is called on worker threads, once per
// folder that finishes, with its finished item. Folders left unfinished by
// a cancellation come back with partial counts and `finished` false.
std::vector<CompressionEstimateItem> measure(const std::vector<CompressionFolder>& folders,
                                             const std::vector<std::string>& exclusions,
                                             const DiskScanCancellation& cancellation,
                                             const std::function<void(const CompressionEstimateItem&)>& progress,
                                             const CompressionEnvironment& environment = {});

// The chunk indexes sampled from a file of `size` bytes: every chunk up to
// 524,288 bytes, else eight spread over its first seven eighths.
std::vector<std::int64_t> sampledChunks(std::int64_t size);
// The same for chunks of `chunkSize` bytes, every one up to `wholeFileLimit`.
std::vector<std::int64_t> sampledChunks(std::int64_t size, std::int64_t chunkSize, std::int64_t wholeFileLimit);

// The allocation a file of `size` bytes is estimated to take once
// compressed, from `sampledRawBytes` that encoded to `sampledStoredBytes`:
// the stored bytes (extrapolated unless the samples cover the file) plus
// the chunk table, rounded up to 4,096 bytes.
std::int64_t compressedAllocation(std::int64_t size, std::int64_t sampledRawBytes, std::int64_t sampledStoredBytes);

}  // namespace CompressionEstimator
}  // namespace dravik
