/*
 * Keeps the old partition table's sectors in a JSON file, puts them back on the disk, and answers
 * whether they are there or whether the resized volume has changed. save() turns the snapshot into
 * text through to_json and returns only once file and folder are flushed; from_json rebuilds it
 * later. restore() doesn't look at the volume digests, so a caller who wants that protection runs
 * checkResizedVolumeUnused() first. The three methods that read the disk compare its sector size
 * and count with the saved ones before the first read.
 */
#include "exfatgrow/GPTSnapshot.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/json/JsonCoding.h"
#include "exfatgrow/BlockStore.h"
#include "exfatgrow/GrowError.h"
#include "platform/AtomicFile.h"
#include "platform/Base64.h"
#include "platform/FileSystem.h"
#include "platform/Sha256.h"

namespace dravik {
namespace {

const char* const kDifferentSize = "This saved partition table belongs to a disk of a different size";
const char* const kDifferentDisk = "This saved partition table belongs to a different disk";
const char* const kVolumeChanged =
    "The resized volume has changed since this partition table was saved, so putting the old one back could lose "
    "files. Nothing was changed";

constexpr std::size_t kDiskGUID = 56;
constexpr std::size_t kGUIDSize = 16;

std::string notSaved(const std::string& path, int error) {
    return "Couldn't save the partition table backup at " + path + ": " + errnoText(error) + ". Nothing was changed";
}

// Flushes one file or folder to stable storage.
void flush(const std::string& path, BlockIO& io) {
    int descriptor = -1;
    if (int error = io.open(path, false, descriptor))
        throw GrowError("Couldn't open " + path + " to save the partition table backup: " + errnoText(error));
    // The descriptor is closed before the result is looked at, so a failed fsync doesn't leak it.
    const int error = io.fsync(descriptor);
    io.close(descriptor);
    if (error != 0) throw GrowError(notSaved(path, error));
}

std::string encodedBytes(const Bytes& bytes) {
    return base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Text that is not Base64 becomes a DecodeError placed under `key`, so the message tells which
// field is bad. The length of the blob isn't checked here.
Bytes decodedBytes(const json::ObjectReader& reader, const char* key) {
    std::string text;
    reader.required(key, text);
    auto bytes = base64Decode(text);
    if (!bytes) throw json::DecodeError("not Base64: " + json::shownValue(Json(text))).within(key);
    return Bytes(bytes->begin(), bytes->end());
}

// Compares bytes 56-71 of a header sector with the saved GUID. The size tests come first because
// std::equal trusts its second range to be long enough; a saved GUID that isn't 16 bytes matches
// no disk.
bool sameDisk(const Bytes& sector, const Bytes& diskGUID) {
    return diskGUID.size() == kGUIDSize && sector.size() >= kDiskGUID + kGUIDSize &&
           std::equal(diskGUID.begin(), diskGUID.end(), sector.begin() + kDiskGUID);
}

}  // namespace

// The count rounds down while the hash covers the whole run: 12288 bytes at 512 give 24 sectors,
// 1000 bytes give 1. A sector size of 0 or less gives a count of 0 instead of a division by zero.
SectorDigest SectorDigest::of(std::uint64_t lba, std::span<const std::uint8_t> bytes, int sectorSize) {
    const auto digest = Sha256::of(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return {lba, sectorSize > 0 ? bytes.size() / static_cast<std::size_t>(sectorSize) : 0,
            Bytes(digest.begin(), digest.end())};
}

// The path is made absolute first, since a bare file name has an empty parent and there would be
// no folder to make or flush.
void GPTSnapshot::save(const std::string& path, BlockIO& io) const {
    const std::filesystem::path file = std::filesystem::absolute(path);
    const std::string filePath = file.string();
    const std::string folder = file.parent_path().string();
    createDirectories(folder);
    const std::string text = json::encodeCompact(*this);
    try {
        // Never over another snapshot: names carry whole seconds, and each
        // file may be the only copy of a disk's old table.
        AtomicFile::create(filePath, text, 0600);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::file_exists) throw GrowError(notSaved(filePath, EEXIST));
        throw;
    }
    // The file's contents go first, then the folder, which holds its name. Without the second
    // flush a power loss could leave durable bytes that no name leads to.
    flush(filePath, io);
    flush(folder, io);
}

void GPTSnapshot::restore(BlockStore& store) const {
    if (store.sectorSize() != sectorSize || store.sectorCount() != sectorCount) throw GrowError(kDifferentSize);
    // A region that cannot be written whole must not leave the other written alone.
    store.checkWrite(backup.size(), backupLBA);
    store.checkWrite(primary.size(), primaryLBA);
    // Either header may be the damaged one, so either may prove the disk.
    if (!sameDisk(store.read(1, 1), diskGUID) && !sameDisk(store.read(sectorCount - 1, 1), diskGUID))
        throw GrowError(kDifferentDisk);
    // The backup is durable before the primary is touched, so a stop between the two leaves the
    // old table whole in the backup's place and the primary region as it was.
    store.write(backup, backupLBA);
    store.synchronize();
    store.write(primary, primaryLBA);
    store.synchronize();
}

bool GPTSnapshot::isInPlace(BlockStore& store) const {
    if (sectorSize < 1 || store.sectorSize() != sectorSize || store.sectorCount() != sectorCount) return false;
    const auto size = static_cast<std::size_t>(sectorSize);
    // A region that isn't a whole number of sectors reads back shorter than it is and so compares
    // as different.
    auto inPlace = [&](std::uint64_t lba, const Bytes& region) {
        return store.read(lba, static_cast<std::int64_t>(region.size() / size)) == region;
    };
    try {
        return inPlace(primaryLBA, primary) && inPlace(backupLBA, backup);
    } catch (const GrowError&) {
        return false;
    }
}

bool GPTSnapshot::checkResizedVolumeUnused(BlockStore& store) const {
    if (!volumeDigests) return false;
    if (sectorSize < 1 || store.sectorSize() != sectorSize || store.sectorCount() != sectorCount) throw GrowError(kDifferentSize);
    // At least one sector, or a sector larger than the transfer limit would give a step of 0 and a
    // loop that never ends.
    const auto chunk = static_cast<std::uint64_t>(
        std::max<std::size_t>(1, BlockStore::kMaxTransfer / static_cast<std::size_t>(sectorSize)));
    // Hashing piece by piece gives the same digest as hashing the run at once, so a long run is
    // never held in memory.
    for (const SectorDigest& digest : *volumeDigests) {
        Sha256 hash;
        for (std::uint64_t done = 0; done < digest.count;) {
            const std::uint64_t count = std::min(chunk, digest.count - done);
            const Bytes bytes = store.read(digest.lba + done, static_cast<std::int64_t>(count));
            hash.update(bytes.data(), bytes.size());
            done += count;
        }
        const auto sum = hash.finish();
        // Both lengths are compared too, so a stored digest that isn't 32 bytes counts as a
        // changed volume.
        if (!std::equal(sum.begin(), sum.end(), digest.sha256.begin(), digest.sha256.end()))
            throw GrowError(kVolumeChanged);
    }
    return true;
}

void to_json(Json& j, const SectorDigest& digest) {
    json::ObjectWriter(j).put("lba", digest.lba).put("count", digest.count).put("sha256", encodedBytes(digest.sha256));
}

void from_json(const Json& j, SectorDigest& digest) {
    json::ObjectReader reader(j);
    reader.required("lba", digest.lba);
    reader.required("count", digest.count);
    digest.sha256 = decodedBytes(reader, "sha256");
}

void to_json(Json& j, const GPTSnapshot& snapshot) {
    json::ObjectWriter(j)
        .put("sectorSize", snapshot.sectorSize)
        .put("sectorCount", snapshot.sectorCount)
        .put("diskGUID", encodedBytes(snapshot.diskGUID))
        .put("primaryLBA", snapshot.primaryLBA)
        .put("primary", encodedBytes(snapshot.primary))
        .put("backupLBA", snapshot.backupLBA)
        .put("backup", encodedBytes(snapshot.backup))
        .put("volumeDigests", snapshot.volumeDigests);
}

void from_json(const Json& j, GPTSnapshot& snapshot) {
    json::ObjectReader reader(j);
    reader.required("sectorSize", snapshot.sectorSize);
    // Refused here because the size is later a divisor. isInPlace() and checkResizedVolumeUnused()
    // test it again, as a snapshot filled in memory never passes through this function.
    if (snapshot.sectorSize < 1) throw json::DecodeError("a sector size below 1").within("sectorSize");
    reader.required("sectorCount", snapshot.sectorCount);
    snapshot.diskGUID = decodedBytes(reader, "diskGUID");
    reader.required("primaryLBA", snapshot.primaryLBA);
    snapshot.primary = decodedBytes(reader, "primary");
    reader.required("backupLBA", snapshot.backupLBA);
    snapshot.backup = decodedBytes(reader, "backup");
    reader.optional("volumeDigests", snapshot.volumeDigests);
}

}  // namespace dravik
