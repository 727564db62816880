/*
 * Admits a working copy only when the measured free space, less the sum already claimed on that
 * device, exceeds the request plus the margin. A successful claim has to be matched by a release
 * of the same bytes and device, or later claims find too little room.
 */
#include "compression/CompressionSpace.h"

#include "core/Saturating.h"
#include "platform/VolumeSpace.h"

namespace dravik {

CompressionSpace::CompressionSpace(FreeSpace freeSpace) : m_freeSpace(std::move(freeSpace)) {
    if (!m_freeSpace) {
        m_freeSpace = [](const std::string& path) -> std::optional<std::int64_t> {
            const auto space = readVolumeSpace(path);
            if (!space) return std::nullopt;
            return space->availableBytes();
        };
    }
}

bool CompressionSpace::claim(std::int64_t bytes, std::uint64_t device, const std::string& path) {
    // Held from the measurement to the update, so two workers cannot both be granted the same free
    // bytes.
    std::lock_guard lock(m_mutex);
    const auto free = m_freeSpace(path);
    if (!free) return false;
    auto found = m_claimed.find(device);
    const std::int64_t available = saturatingSubtract(*free, found == m_claimed.end() ? 0 : found->second);
    // With 3 GiB free and 1 GiB claimed, 2 GiB are available: a request for 1 GiB is refused
    // because equality fails, one byte less passes.
    if (saturatingAdd(bytes, kMargin) >= available) return false;
    if (found == m_claimed.end()) found = m_claimed.emplace(device, 0).first;
    found->second = saturatingAdd(found->second, bytes);
    return true;
}

void CompressionSpace::release(std::int64_t bytes, std::uint64_t device) {
    std::lock_guard lock(m_mutex);
    auto& claimed = m_claimed[device];
    claimed = saturatingSubtract(claimed, bytes);
}

std::int64_t CompressionSpace::claimed(std::uint64_t device) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_claimed.find(device);
    return found == m_claimed.end() ? 0 : found->second;
}

}  // namespace dravik
