/*
 * Turns requests counted in sectors into positioned byte transfers on an open descriptor, or hands
 * them to a SectorDevice when the store was built around one. Reads and writes pass the range
 * check before they touch the disk, and the loops behind them go on until the whole buffer has
 * moved. Writing also sets a flag for close(), because a block device that was written has its
 * partitions read again once its descriptor is closed.
 */
#include "exfatgrow/BlockStore.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "exfatgrow/GrowError.h"
#include "platform/FileSystem.h"
#include "platform/PartitionRescanner.h"

namespace dravik {
namespace {

int openPath(BlockIO& io, const std::string& path, bool writable) {
    int descriptor = -1;
    if (int error = io.open(path, writable, descriptor))
        throw GrowError("Couldn't open " + path + ": " + errnoText(error));
    return descriptor;
}

}  // namespace

std::string rawDevicePath(const std::string& wholeDisk) { return "/dev/" + wholeDisk; }

// The path is opened while the arguments are evaluated, so a failed open throws before there is a
// store to clean up; after that the other constructor owns the descriptor.
BlockStore::BlockStore(const std::string& path, bool writable, int imageSectorSize, BlockIO& io)
    : BlockStore(openPath(io, path, writable), path, imageSectorSize, io) {}

BlockStore::BlockStore(int descriptor, const std::string& path, int imageSectorSize, BlockIO& io)
    : m_path(path), m_descriptor(descriptor), m_io(&io) {
    // A constructor that throws gets no destructor call, so each refusal has to close the
    // descriptor itself before throwing.
    auto refuse = [&](std::string sentence) {
        io.close(descriptor);
        throw GrowError(std::move(sentence));
    };
    BlockIO::Status status;
    int error = io.fstat(descriptor, status);
    if (error == 0) error = io.adopt(descriptor);
    if (error != 0) refuse("Couldn't read " + path + ": " + errnoText(error));
    BlockIO::Geometry geometry;
    // A zero or negative image sector size is passed on as 0 rather than wrapping to a huge
    // unsigned number.
    const std::uint32_t imageSize = imageSectorSize > 0 ? static_cast<std::uint32_t>(imageSectorSize) : 0;
    // The size must fit m_sectorSize, which is an int, and zero is refused because later code
    // divides by it.
    if (io.geometry(descriptor, status, imageSize, geometry) != 0 || geometry.sectorSize == 0 ||
        geometry.sectorSize > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        refuse("Couldn't read the sector size of " + path);
    m_sectorSize = static_cast<int>(geometry.sectorSize);
    m_sectorCount = geometry.sectorCount;
    m_isDevice = status.isDevice;
}

BlockStore::BlockStore(std::shared_ptr<SectorDevice> device, int sectorSize, std::uint64_t sectorCount,
                       std::string path)
    : m_path(std::move(path)), m_sectorSize(sectorSize), m_sectorCount(sectorCount), m_device(std::move(device)) {}

BlockStore::~BlockStore() { close(); }

void BlockStore::close() {
    // Worked out before m_isOpen is cleared, so a second call finds it false and doesn't re-read
    // the partitions again. A store in front of a SectorDevice keeps m_isDevice false and so never
    // rescans.
    const bool rescan = m_isOpen && m_isDevice && m_wrote;
    if (m_isOpen && !m_device) m_io->close(m_descriptor);
    m_isOpen = false;
    if (!rescan) return;
    // The rescanner is given the bare disk name: "/dev/sdb" becomes "sdb", and a path without a
    // slash is passed whole.
    const auto slash = m_path.rfind('/');
    // The caller polls for the partition it expects, unless the re-read failed.
    const PartitionRescan rescanned =
        processPartitionRescanner().rescan(slash == std::string::npos ? m_path : m_path.substr(slash + 1));
    if (rescanned.result.status != 0)
        m_rescanFailure = rescanned.result.output.empty() ? "The partitions couldn’t be re-read." : rescanned.result.output;
}

void BlockStore::checkRange(std::uint64_t sector, std::int64_t count) const {
    // In unsigned arithmetic that cannot overflow: sector ≤ count of sectors
    // first, then the room left.
    if (count < 0 || sector > m_sectorCount || m_sectorCount - sector < static_cast<std::uint64_t>(count))
        throw GrowError("Sectors " + std::to_string(sector) + "+" + std::to_string(count) + " are past the end of " +
                        m_path);
}

Bytes BlockStore::read(std::uint64_t sector, std::int64_t count) {
    // Comes before the allocation, so that a negative or oversized count can't decide the buffer's
    // size.
    checkRange(sector, count);
    if (m_device) return m_device->read(sector, count);
    // Within the range, the bytes fit the file or device, so the product doesn't overflow.
    Bytes buffer(static_cast<std::size_t>(static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(m_sectorSize)));
    readInto(buffer, sector);
    return buffer;
}

void BlockStore::readInto(std::span<std::uint8_t> into, std::uint64_t sector) {
    const auto size = static_cast<std::size_t>(m_sectorSize);
    if (size == 0 || into.size() % size != 0)
        throw GrowError("A read from sector " + std::to_string(sector) + " isn't a whole number of sectors");
    const auto count = static_cast<std::int64_t>(into.size() / size);
    checkRange(sector, count);
    if (m_device) {
        const Bytes bytes = m_device->read(sector, count);
        std::copy(bytes.begin(), bytes.end(), into.begin());
        return;
    }
    const std::uint64_t start = sector * static_cast<std::uint64_t>(m_sectorSize);
    std::size_t done = 0;
    while (done < into.size()) {
        std::size_t moved = 0;
        // A 20 MiB buffer goes in steps of 8, 8 and 4 MiB. When a call moves less than asked, the
        // next one starts at the first byte still missing.
        const int error = m_io->readAt(m_descriptor, into.data() + done, std::min(into.size() - done, kMaxTransfer),
                                       start + done, moved);
        if (error == EINTR) continue;
        // A read that moves nothing leaves no error number behind: it is the
        // device's end coming early, an I/O error for the caller.
        if (error != 0 || moved == 0)
            throw GrowError("Reading sector " + std::to_string(sector) + " of " + m_path +
                            " failed: " + errnoText(error != 0 ? error : EIO));
        done += moved;
    }
}

void BlockStore::checkWrite(std::size_t byteCount, std::uint64_t sector) const {
    const auto size = static_cast<std::size_t>(m_sectorSize);
    if (size == 0 || byteCount % size != 0)
        throw GrowError("A write to sector " + std::to_string(sector) + " isn't a whole number of sectors");
    checkRange(sector, static_cast<std::int64_t>(byteCount / size));
}

void BlockStore::write(std::span<const std::uint8_t> bytes, std::uint64_t sector) {
    checkWrite(bytes.size(), sector);
    // Set before the first byte goes out: a write that fails halfway may still have changed the
    // partition table, and close() must then have it re-read.
    m_wrote = true;
    if (m_device) {
        m_device->write(bytes, sector);
        return;
    }
    const std::uint64_t start = sector * static_cast<std::uint64_t>(m_sectorSize);
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t moved = 0;
        const int error = m_io->writeAt(m_descriptor, bytes.data() + done, std::min(bytes.size() - done, kMaxTransfer),
                                        start + done, moved);
        if (error == EINTR) continue;
        if (error != 0 || moved == 0)
            throw GrowError("Writing sector " + std::to_string(sector) + " of " + m_path +
                            " failed: " + errnoText(error != 0 ? error : EIO));
        done += moved;
    }
}

void BlockStore::synchronize() {
    if (m_device) {
        m_device->synchronize();
        return;
    }
    int error = 0;
    // Just an interruption is repeated. Other errors end the loop and are thrown, since a later
    // fsync could report success for data that was lost.
    do error = m_io->fsync(m_descriptor);
    while (error == EINTR);
    if (error != 0)
        throw GrowError(m_path + " didn't confirm it saved what was written (fsync: " + errnoText(error) +
                        "), so nothing more was written. Check the disk with First Aid on the Partitioning page");
}

}  // namespace dravik
