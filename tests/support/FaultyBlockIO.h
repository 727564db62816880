#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/BlockIO.h"

namespace dravik::test {

// The real block I/O with faults on chosen calls: the nth call of a kind
// (counted from 1) is interrupted, moves fewer bytes, moves none, or fails
// with an errno. Every call is counted, and the sizes that reads and writes
// asked for are kept.
class FaultyBlockIO final : public BlockIO {
public:
    enum class Call { open, adopt, fstat, geometry, read, write, fsync, close };
    enum class Fault {
        interrupted,  // EINTR, without the call
        shortCount,   // the call with half the size (at least 1 byte)
        zeroBytes,    // reports 0 bytes moved (geometry: sector size 0), without the call
        error,        // the given errno, without the call
    };

    explicit FaultyBlockIO(BlockIO& real = BlockIO::system()) : m_real(real) {}

    void inject(Call call, int nth, Fault fault, int error = 0);
    // Calls of this kind so far.
    int count(Call call) const;
    // The sizes asked for by reads or writes, in order.
    std::vector<std::size_t> sizes(Call call) const;
    // Descriptors closed, in order.
    std::vector<int> closed() const;

    int open(const std::string& path, bool writable, int& descriptor) override;
    int adopt(int descriptor) override;
    int fstat(int descriptor, Status& status) override;
    int geometry(int descriptor, const Status& status, std::uint32_t imageSectorSize, Geometry& geometry) override;
    int readAt(int descriptor, void* buffer, std::size_t size, std::uint64_t offset,
               std::size_t& transferred) override;
    int writeAt(int descriptor, const void* buffer, std::size_t size, std::uint64_t offset,
                std::size_t& transferred) override;
    int fsync(int descriptor) override;
    int close(int descriptor) override;

private:
    struct Planned {
        Fault fault;
        int error;
    };
    // Counts the call; the fault planned for it, if any.
    std::optional<Planned> next(Call call, std::size_t size = 0);

    BlockIO& m_real;
    mutable std::mutex m_mutex;
    std::map<std::pair<Call, int>, Planned> m_plan;
    std::map<Call, int> m_counts;
    std::map<Call, std::vector<std::size_t>> m_sizes;
    std::vector<int> m_closed;
};

}  // namespace dravik::test
