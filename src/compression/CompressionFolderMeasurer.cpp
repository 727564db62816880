/*
 * Estimates how much space compression would save by compressing samples of the files in memory.
 * The free measure() gives walk() a way to make measurers and a step that handles one directory;
 * that step tallies the directory's own files and hands back its subdirectories for walk() to
 * visit. A file is judged by its directory entry first, then by its open handle, and only then
 * sampled, so the costly work comes last. A measurer reuses its buffers and its cached support
 * answer between calls, so it must not serve two threads at once.
 */
#include "compression/CompressionFolderMeasurer.h"

#include <algorithm>
#include <cmath>

#include "compression/CompressionRules.h"
#include "compression/CompressionWork.h"
#include "core/Saturating.h"

namespace dravik {
namespace {

constexpr auto kChunk = static_cast<std::int64_t>(CompressionFolderMeasurer::kChunkSize);

// Rounds up without adding to the size first, which could overflow near the largest value. A size
// of two chunks and one byte gives 3, and an empty file gives 0.
std::int64_t chunkCount(std::int64_t size) { return size / kChunk + (size % kChunk != 0 ? 1 : 0); }

}  // namespace

// The environment's store and codec are dereferenced here, so both must be set. The scratch buffer
// has at least one byte, even for an algorithm that asks for none.
CompressionFolderMeasurer::CompressionFolderMeasurer(const SafePathPolicy::PreparedExclusions& excluded,
                                                     const DiskScanCancellation& cancellation,
                                                     const CompressionEnvironment& environment)
    : m_excluded(excluded),
      m_cancellation(cancellation),
      m_store(*environment.store),
      m_codec(*environment.codec),
      m_algorithm(environment.chosenAlgorithm()),
      m_reader(environment.store->directories()),
      m_source(new std::uint8_t[kChunkSize]),
      m_destination(new std::uint8_t[kChunkSize]),
      m_scratch(new std::uint8_t[std::max<std::size_t>(m_codec.encodeScratchSize(m_algorithm), 1)]) {}

// Handles a single directory and does not recurse. An excluded directory returns an empty tally
// and adds no subdirectories, which leaves out everything below it as well.
CompressionEstimateItem CompressionFolderMeasurer::measure(const std::string& directory,
                                                           const CompressionFolder& folder, std::uint64_t device,
                                                           std::vector<std::string>& subdirectories) {
    CompressionEstimateItem tally;
    tally.folder = folder;
    if (m_excluded.contains(directory)) return tally;
    const bool directoryWritable = m_store.writeAccess(directory) == 0;
    // Must be settled before the listing starts, because estimate() reads m_support to choose its
    // method.
    m_support = supportOn(directory, device);
    // A folder that cannot be read contributes what was read before the fault.
    m_reader.enumerateEntries(directory, [&](const NativeDirectoryEntry& entry) {
        // Returning false ends the listing; the tally keeps what was counted until then.
        if (m_cancellation.isCancelled()) return false;
        if (entry.deviceID != device) return true;
        const std::string& name = entry.fileName();
        if (entry.objectType == DirectoryObjectType::regular) {
            // Working copies are passed over before measuredBytes grows, so they appear in no
            // total.
            if (name.starts_with(kWorkingCopyPrefix)) return true;
            tally.measuredBytes = saturatingAdd(tally.measuredBytes, std::max<std::int64_t>(entry.allocatedSize, 0));
            measureFile(entry, directory + "/" + name, directoryWritable, tally);
        } else if (entry.objectType == DirectoryObjectType::directory && entry.mountStatus == 0) {
            // Mount points are not handed back, and links are neither regular files nor
            // directories, so the walk does not follow them.
            subdirectories.push_back(directory + "/" + name);
        }
        return true;
    });
    return tally;
}

// Puts the file's bytes into one group: already compressed, skipped, incompressible or
// compressible. The file is opened only when its directory entry does not already decide the
// matter.
void CompressionFolderMeasurer::measureFile(const NativeDirectoryEntry& entry, const std::string& path,
                                            bool directoryWritable, CompressionEstimateItem& tally) {
    // This size comes from the listing, while the last two groups use the size read from the open
    // file. If the file changes in between, the groups need not add up to measuredBytes.
    const std::int64_t bytes = std::max<std::int64_t>(entry.allocatedSize, 0);
    auto skip = [&](CompressionSkipReason reason) {
        tally.skippedBytes[reason] = saturatingAdd(tally.skippedBytes[reason], bytes);
    };
    const auto decision = CompressionRules::decide(entry, directoryWritable);
    switch (decision.kind) {
        case CompressionRules::Decision::Kind::alreadyCompressed:
            tally.alreadyCompressedBytes = saturatingAdd(tally.alreadyCompressedBytes, bytes);
            return;
        case CompressionRules::Decision::Kind::skip: skip(decision.reason); return;
        case CompressionRules::Decision::Kind::compress: break;
    }
    const FileEstimate estimated = estimate(path, entry.fileID);
    if (estimated.alreadyCompressed) {
        tally.alreadyCompressedBytes = saturatingAdd(tally.alreadyCompressedBytes, bytes);
        return;
    }
    if (estimated.skipped) {
        skip(*estimated.skipped);
        return;
    }
    // An allocation of 40960 that would shrink to 16384 saves 24576. Below kLeastSaving the whole
    // allocation counts as incompressible and the small gain is not added to savedBytes.
    const std::int64_t saving = saturatingSubtract(estimated.allocated, estimated.compressed);
    if (saving < kLeastSaving) {
        tally.incompressibleBytes = saturatingAdd(tally.incompressibleBytes, estimated.allocated);
    } else {
        tally.compressibleBytes = saturatingAdd(tally.compressibleBytes, estimated.allocated);
        tally.savedBytes = saturatingAdd(tally.savedBytes, saving);
    }
}

// Opens the file, lets the rules refuse it, then measures it in one of two ways, depending on the
// support found for the directory. A file that cannot be opened, queried or read in full is
// skipped as unreadable.
CompressionFolderMeasurer::FileEstimate CompressionFolderMeasurer::estimate(const std::string& path,
                                                                             std::uint64_t fileID) {
    using R = CompressionSkipReason;
    int error = 0;
    const auto file = m_store.openForReading(path, &error);
    if (!file) return FileEstimate::skip(R::unreadable);
    file->noCache();
    // The status is taken from the open file, not from the path, so it describes the very file
    // that is sampled even if the path has been replaced since the listing.
    const auto status = file->status(&error);
    if (!status) return FileEstimate::skip(R::unreadable);
    if (const auto reason = CompressionRules::check(*status, fileID, *file, m_store)) return FileEstimate::skip(*reason);
    // An empty answer means that nothing stored with the file stands in the way of sampling it.
    if (const auto stored = CompressionRules::checkStored(*file)) {
        if (stored->kind == CompressionRules::Decision::Kind::alreadyCompressed) return FileEstimate::compressedAlready();
        return FileEstimate::skip(stored->reason);
    }
    if (m_support == CompressionSupport::fileSystem) {
        // Created when first needed and kept for later files, so a measurer that never meets such
        // a file system does not pay for it.
        if (!m_btrfs) m_btrfs = std::make_unique<BtrfsSampler>(m_codec);
        const auto compressed = m_btrfs->compressedAllocation(*file, status->size);
        if (!compressed) return FileEstimate::skip(R::unreadable);
        return FileEstimate::measured(status->allocatedSize, *compressed);
    }

    std::int64_t sampledRaw = 0;
    std::int64_t sampledStored = 0;
    for (const std::int64_t chunk : CompressionEstimator::sampledChunks(status->size)) {
        const std::int64_t offset = chunk * kChunk;
        // The last chunk may be short: for a file of two and a half chunks, chunk 2 reads only
        // half a chunk.
        const auto n = static_cast<std::size_t>(std::min(kChunk, status->size - offset));
        const long got = file->read(m_source.get(), n, offset, &error);
        // A short read means that the file no longer matches its status, so no estimate is made
        // from partial data.
        if (got < 0 || static_cast<std::size_t>(got) != n) return FileEstimate::skip(R::unreadable);
        const std::size_t encoded =
            m_codec.encode(m_destination.get(), kChunkSize, m_source.get(), n, m_scratch.get(), m_algorithm);
        // A chunk that does not shrink is stored raw behind a one-byte marker.
        const std::size_t stored = encoded > 0 && encoded < n ? encoded : n + 1;
        // Both sums grow together, since their ratio is what gets scaled up to the whole file. A
        // chunk of 1000 bytes encoded to 400 adds 1000 and 400; one that does not shrink adds 1000
        // and 1001.
        sampledRaw += static_cast<std::int64_t>(n);
        sampledStored += static_cast<std::int64_t>(stored);
    }
    return FileEstimate::measured(
        status->allocatedSize, CompressionEstimator::compressedAllocation(status->size, sampledRaw, sampledStored));
}

// Remembers the answer for the latest device only, so a change of device asks the store again. The
// separate flag is needed because no device number is set aside to mean "not asked yet".
CompressionSupport CompressionFolderMeasurer::supportOn(const std::string& directory, std::uint64_t device) {
    if (!m_supportKnown || m_supportDevice != device) {
        m_support = m_store.compressionSupport(directory);
        m_supportDevice = device;
        m_supportKnown = true;
    }
    return m_support;
}

namespace CompressionEstimator {

std::vector<CompressionEstimateItem> measure(const std::vector<CompressionFolder>& folders,
                                             const std::vector<std::string>& exclusions,
                                             const DiskScanCancellation& cancellation,
                                             const std::function<void(const CompressionEstimateItem&)>& progress,
                                             const CompressionEnvironment& environment) {
    const SafePathPolicy::PreparedExclusions excluded(exclusions);
    CompressionEnvironment shared = environment;
    // The algorithm is settled once in the copy, before any measurer is made from it. The lambdas
    // below hold this copy and the exclusions by reference, so both must last until walk()
    // returns.
    shared.algorithm = environment.chosenAlgorithm();
    return walk(
        folders, cancellation,
        [](const CompressionFolder& folder) {
            CompressionEstimateItem item;
            item.folder = folder;
            return item;
        },
        [&] { return std::make_unique<CompressionFolderMeasurer>(excluded, cancellation, shared); },
        [](std::unique_ptr<CompressionFolderMeasurer>& measurer, const std::string& path,
           const CompressionFolder& folder, std::uint64_t device, std::vector<std::string>& subdirectories) {
            return measurer->measure(path, folder, device, subdirectories);
        },
        [&](const CompressionEstimateItem& item) {
            // Calling an empty std::function would throw, so progress is optional only because of
            // this test.
            if (progress) progress(item);
        },
        *shared.store, shared.workerCount());
}

std::vector<std::int64_t> sampledChunks(std::int64_t size) {
    return sampledChunks(size, kChunk, CompressionFolderMeasurer::kWholeFileLimit);
}

// Returns chunk indexes in rising order: every chunk up to wholeFileLimit, otherwise a fixed
// number spread evenly from the start. An empty file or a chunk size of zero or less gives none.
std::vector<std::int64_t> sampledChunks(std::int64_t size, std::int64_t chunkSize, std::int64_t wholeFileLimit) {
    std::vector<std::int64_t> chunks;
    if (size <= 0 || chunkSize <= 0) return chunks;
    const std::int64_t count = size / chunkSize + (size % chunkSize != 0 ? 1 : 0);
    if (size <= wholeFileLimit) {
        for (std::int64_t k = 0; k < count; ++k) chunks.push_back(k);
    } else {
        // With 8 samples, 100 chunks give 0, 12, 25, 37, 50, 62, 75 and 87. The indexes differ
        // only while there are at least as many chunks as samples, so wholeFileLimit must not be
        // set so low that 3 chunks, for example, come here: they would give 0 three times.
        const std::int64_t sampled = CompressionFolderMeasurer::kSampledChunks;
        // count / 8 first, so that no product can overflow whatever the size.
        for (std::int64_t k = 0; k < sampled; ++k)
            chunks.push_back(k * (count / sampled) + (k * (count % sampled)) / sampled);
    }
    return chunks;
}

// Predicts the space taken on disk: the compressed data, plus a table, rounded up to whole
// allocation units. With no size or no sample the result is 0.
std::int64_t compressedAllocation(std::int64_t size, std::int64_t sampledRawBytes, std::int64_t sampledStoredBytes) {
    if (size <= 0 || sampledRawBytes <= 0) return 0;
    std::int64_t stored = sampledStoredBytes;
    // A file sampled in full keeps its exact sum. Otherwise the sampled ratio is applied to the
    // size: 50000 stored of 200000 sampled bytes makes 250000 for a file of 1000000. Dividing
    // first, in floating point, avoids an integer product that could overflow.
    if (sampledRawBytes < size)
        stored = saturatingTruncate(std::ceil(static_cast<double>(size) *
                                              (static_cast<double>(sampledStoredBytes) /
                                               static_cast<double>(sampledRawBytes))));
    // The table takes 4 bytes for each chunk and 4 more, so 10 chunks need 44 bytes.
    const std::int64_t table = saturatingAdd(saturatingMultiply(chunkCount(size), 4), 4);
    const std::int64_t total = saturatingAdd(table, stored);
    const std::int64_t unit = CompressionFolderMeasurer::kAllocationUnit;
    // A started unit counts in full: with a unit of 4096, a total of 10000 takes 3 units, or 12288
    // bytes.
    const std::int64_t units = total / unit + (total % unit > 0 ? 1 : 0);
    return saturatingMultiply(units, unit);
}

}  // namespace CompressionEstimator
}  // namespace dravik
