/*
 * Hands out sector stores over raw disks by one of two routes: a device this process may already
 * use is opened by its path, and any other goes through the broker, whose descriptor the store is
 * built on. The broker's answer is turned either into a descriptor or into a GrowError, so callers
 * handle refusals and failures the same way.
 */
#include "partitioning/DiskAuthorizer.h"

#include <utility>

#include "exfatgrow/GrowError.h"
#include "platform/BlockIO.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

constexpr int kImageSectorSize = 512;

}  // namespace

DiskAuthorizer::DiskAuthorizer() : m_broker(DiskOpenBroker::udisks()) {}

DiskAuthorizer::DiskAuthorizer(std::shared_ptr<DiskOpenBroker> broker) : m_broker(std::move(broker)) {}

int DiskAuthorizer::brokeredDescriptor(const std::string& device, bool writable) {
    using O = DiskOpenAnswer::Outcome;
    // Starting from unavailable means that a null broker ends in kCannotAsk, just as a missing
    // service does.
    DiskOpenAnswer answer{O::unavailable, -1};
    {
        // Held for the broker's call alone; the answer is sorted out after the lock is released.
        std::lock_guard lock(m_lock);
        if (m_broker) answer = m_broker->open(device, writable);
    }
    switch (answer.outcome) {
        case O::opened: return answer.descriptor;
        case O::unavailable: throw GrowError(kCannotAsk);
        case O::dismissed: throw GrowError::cancelled();
        case O::refused: throw GrowError(kNotAllowed);
        case O::failed: break;
    }
    throw GrowError(kCannotOpen);
}

void DiskAuthorizer::checkAccess(const std::string& device) {
    // Both rights are needed here: a device that can only be read still goes to the broker.
    if (isAccessible(device, {.read = true, .write = true})) return;
    // udisks2 grants the right and opens in one call: the read-write open
    // is the check, closed again at once.
    BlockIO::system().close(brokeredDescriptor(device, true));
}

std::unique_ptr<BlockStore> DiskAuthorizer::open(const std::string& device) {
    if (isAccessible(device, {.read = true, .write = true}))
        return std::make_unique<BlockStore>(device, true, kImageSectorSize);
    return std::make_unique<BlockStore>(brokeredDescriptor(device, true), device, kImageSectorSize);
}

std::unique_ptr<BlockStore> DiskAuthorizer::openReadOnly(const std::string& device) {
    // The read right is enough on this route, so a device that can't be written may still be
    // opened without asking.
    if (isAccessible(device, {.read = true})) return std::make_unique<BlockStore>(device, false, kImageSectorSize);
    return std::make_unique<BlockStore>(brokeredDescriptor(device, false), device, kImageSectorSize);
}

}  // namespace dravik
