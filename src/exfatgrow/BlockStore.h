#pragma once

// Whole-sector access to a raw disk device or a disk image file: bounds
// checks, interrupted calls repeated, short transfers continued, at most
// 8 MiB per system call straight to and from the caller's buffer, and an
// explicit step that makes written data durable. Every failure is a
// GrowError whose sentence names the path.
//
// Threads: a store is used by one thread at a time (the resizer's work runs
// on one background thread).

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "exfatgrow/Bytes.h"
#include "platform/BlockIO.h"

namespace dravik {

// An object that carries out a store's sector I/O in place of a descriptor
// (tests record and replay writes through it). It gets each call after the
// store's own checks, with the same arguments.
class SectorDevice {
public:
    virtual ~SectorDevice() = default;
    virtual Bytes read(std::uint64_t sector, std::int64_t count) = 0;
    virtual void write(std::span<const std::uint8_t> bytes, std::uint64_t sector) = 0;
    virtual void synchronize() = 0;
};

// The raw device node of a whole disk: Linux has no separate unbuffered
// ("r") nodes, so this is the disk's own node, "/dev/" + name.
std::string rawDevicePath(const std::string& wholeDisk);

class BlockStore {
public:
    // Largest transfer per system call.
    static constexpr std::size_t kMaxTransfer = 8u << 20;

    // Opens `path` read-write or read-only, then goes on as the next
    // constructor.
    BlockStore(const std::string& path, bool writable, int imageSectorSize, BlockIO& io = BlockIO::system());
    // Owns `descriptor` from here on, also when construction fails. A block
    // device brings its own geometry; anything else is an image of
    // `imageSectorSize` sectors.
    BlockStore(int descriptor, const std::string& path, int imageSectorSize, BlockIO& io = BlockIO::system());
    // In front of `device`: no descriptor at all, so closing closes nothing.
    BlockStore(std::shared_ptr<SectorDevice> device, int sectorSize, std::uint64_t sectorCount, std::string path);
    ~BlockStore();
    BlockStore(const BlockStore&) = delete;
    BlockStore& operator=(const BlockStore&) = delete;

    const std::string& path() const { return m_path; }
    int sectorSize() const { return m_sectorSize; }
    std::uint64_t sectorCount() const { return m_sectorCount; }

    // `count` × sectorSize bytes from `sector`.
    Bytes read(std::uint64_t sector, std::int64_t count);
    // Whole sectors from `sector` into `into` (a whole number of sectors),
    // for callers that keep one large buffer instead of a fresh one per read.
    void readInto(std::span<std::uint8_t> into, std::uint64_t sector);
    // Whole sectors from `sector`; the length is checked before the range.
    void write(std::span<const std::uint8_t> bytes, std::uint64_t sector);
    // Throws what write() would throw for `byteCount` bytes at `sector`,
    // without writing: for callers that must refuse before their first write.
    void checkWrite(std::size_t byteCount, std::uint64_t sector) const;
    // Makes everything written so far durable: fsync, which on Linux also
    // flushes the drive's write cache.
    void synchronize();
    // Closes the descriptor once; later calls do nothing. Reads and writes
    // after it fail in their system calls. A block device that was written
    // then has its partitions re-read by the process's PartitionRescanner
    // (a changed table reaches the kernel only so).
    void close();
    // What the tool said when close()'s re-read failed; empty otherwise.
    const std::string& rescanFailure() const { return m_rescanFailure; }

private:
    void checkRange(std::uint64_t sector, std::int64_t count) const;

    std::string m_path;
    int m_sectorSize = 0;
    std::uint64_t m_sectorCount = 0;
    int m_descriptor = -1;
    std::shared_ptr<SectorDevice> m_device;
    bool m_isOpen = true;
    bool m_isDevice = false;
    bool m_wrote = false;
    std::string m_rescanFailure;
    BlockIO* m_io = nullptr;  // not owned; outlives the store
};

}  // namespace dravik
