/*
 * Passes block-device calls on to a real implementation, except where a test planned a fault for
 * the nth call of a kind. next() numbers the calls and looks up the plan, and the wrappers turn
 * what it finds into an errno, an empty result or a shortened transfer. One mutex guards the plan
 * and the records, and it is not held during the real call.
 */
#include "FaultyBlockIO.h"

#include <cerrno>

namespace dravik::test {

void FaultyBlockIO::inject(Call call, int nth, Fault fault, int error) {
    std::lock_guard lock(m_mutex);
    // The number counts from the first call of that kind, not from this moment: after two reads, 3
    // hits the next read. Planning the same number again replaces the earlier fault.
    m_plan[{call, nth}] = {fault, error};
}

int FaultyBlockIO::count(Call call) const {
    std::lock_guard lock(m_mutex);
    auto found = m_counts.find(call);
    return found == m_counts.end() ? 0 : found->second;
}

std::vector<std::size_t> FaultyBlockIO::sizes(Call call) const {
    std::lock_guard lock(m_mutex);
    auto found = m_sizes.find(call);
    return found == m_sizes.end() ? std::vector<std::size_t>{} : found->second;
}

std::vector<int> FaultyBlockIO::closed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

std::optional<FaultyBlockIO::Planned> FaultyBlockIO::next(Call call, std::size_t size) {
    std::lock_guard lock(m_mutex);
    // A new entry starts at 0, so the first call is number 1. Calls are counted per kind, across
    // all descriptors.
    const int nth = ++m_counts[call];
    // Keeps the size the caller asked for, before a short transfer halves it.
    if (call == Call::read || call == Call::write) m_sizes[call].push_back(size);
    auto found = m_plan.find({call, nth});
    if (found == m_plan.end()) return std::nullopt;
    return found->second;
}

namespace {
// The errno a planned fault returns without making the call, or -1 to call through.
int immediate(const FaultyBlockIO::Fault fault, int error) {
    switch (fault) {
        case FaultyBlockIO::Fault::interrupted:
            return EINTR;
        case FaultyBlockIO::Fault::error:
            return error;
        default:
            // Negative, so that it can't be mixed up with a planned error of 0, which skips the
            // real call and returns 0.
            return -1;
    }
}
}  // namespace

int FaultyBlockIO::open(const std::string& path, bool writable, int& descriptor) {
    if (const auto p = next(Call::open); p && immediate(p->fault, p->error) >= 0) {
        descriptor = -1;
        return immediate(p->fault, p->error);
    }
    return m_real.open(path, writable, descriptor);
}

int FaultyBlockIO::adopt(int descriptor) {
    if (const auto p = next(Call::adopt); p && immediate(p->fault, p->error) >= 0)
        return immediate(p->fault, p->error);
    return m_real.adopt(descriptor);
}

int FaultyBlockIO::fstat(int descriptor, Status& status) {
    if (const auto p = next(Call::fstat); p && immediate(p->fault, p->error) >= 0)
        return immediate(p->fault, p->error);
    return m_real.fstat(descriptor, status);
}

int FaultyBlockIO::geometry(int descriptor, const Status& status, std::uint32_t imageSectorSize, Geometry& geometry) {
    const auto p = next(Call::geometry);
    if (p && immediate(p->fault, p->error) >= 0) return immediate(p->fault, p->error);
    const int error = m_real.geometry(descriptor, status, imageSectorSize, geometry);
    // Applied after the real call, which would otherwise overwrite it; the other fields and the
    // returned error stay real.
    if (p && p->fault == Fault::zeroBytes) geometry.sectorSize = 0;
    return error;
}

int FaultyBlockIO::readAt(int descriptor, void* buffer, std::size_t size, std::uint64_t offset,
                          std::size_t& transferred) {
    transferred = 0;
    if (const auto p = next(Call::read, size)) {
        if (immediate(p->fault, p->error) >= 0) return immediate(p->fault, p->error);
        // Success with nothing transferred, which is how a read at the end of a file looks.
        if (p->fault == Fault::zeroBytes) return 0;
        // Makes a short transfer: a request for 4096 bytes reads at most 2048. A single byte is
        // left whole, since halving it would give 0.
        if (size > 1) size /= 2;
    }
    return m_real.readAt(descriptor, buffer, size, offset, transferred);
}

int FaultyBlockIO::writeAt(int descriptor, const void* buffer, std::size_t size, std::uint64_t offset,
                           std::size_t& transferred) {
    transferred = 0;
    if (const auto p = next(Call::write, size)) {
        if (immediate(p->fault, p->error) >= 0) return immediate(p->fault, p->error);
        // Reports success although nothing was written, so the caller has to check the transferred
        // count as well.
        if (p->fault == Fault::zeroBytes) return 0;
        if (size > 1) size /= 2;
    }
    return m_real.writeAt(descriptor, buffer, size, offset, transferred);
}

int FaultyBlockIO::fsync(int descriptor) {
    // A planned errno skips the real flush. Other kinds of fault have no effect here but still use
    // up their call number.
    if (const auto p = next(Call::fsync); p && immediate(p->fault, p->error) >= 0)
        return immediate(p->fault, p->error);
    return m_real.fsync(descriptor);
}

int FaultyBlockIO::close(int descriptor) {
    {
        // Recorded before the plan is consulted, so closes that fail are listed too. The block
        // ends the lock early because next() takes the same mutex.
        std::lock_guard lock(m_mutex);
        m_closed.push_back(descriptor);
    }
    if (const auto p = next(Call::close); p && immediate(p->fault, p->error) >= 0) {
        m_real.close(descriptor);  // a failed close still frees the descriptor
        return immediate(p->fault, p->error);
    }
    return m_real.close(descriptor);
}

}  // namespace dravik::test
