#pragma once

// The one raw-disk authoriser, shared by the partition actions, the
// partitioning model and the format conversion. A device this process may
// use directly is opened by its path; any other is opened by the system's
// disk service (DiskOpenBroker), which asks the administrator when its
// policy wants that.
//
// Threads: every call may come from any thread and blocks. The lock
// serialises the broker's calls, so prompts come one at a time, and a
// second caller reuses the broker's connection. Virtual so that a test
// double can derive.

#include <memory>
#include <mutex>
#include <string>

#include "exfatgrow/BlockStore.h"
#include "platform/DiskOpenBroker.h"

namespace dravik {

class DiskAuthorizer {
public:
    // Over udisks2 on the system bus.
    DiskAuthorizer();
    // Over `broker`; none behaves as a system without a disk service.
    explicit DiskAuthorizer(std::shared_ptr<DiskOpenBroker> broker);
    virtual ~DiskAuthorizer() = default;
    DiskAuthorizer(const DiskAuthorizer&) = delete;
    DiskAuthorizer& operator=(const DiskAuthorizer&) = delete;

    // Makes sure the device can be opened for reading and writing, asking
    // now if needed, so that a prompt comes before long work starts.
    virtual void checkAccess(const std::string& device);
    // The device opened for reading and writing, as a sector store.
    virtual std::unique_ptr<BlockStore> open(const std::string& device);
    // The device opened for reading only.
    virtual std::unique_ptr<BlockStore> openReadOnly(const std::string& device);

    // Failures are GrowErrors: GrowError::cancelled() when the person
    // dismissed the prompt, these sentences otherwise, or the store's own.
    static constexpr const char* kCannotAsk = "The system couldn't start an authorization request";
    static constexpr const char* kNotAllowed = "The system didn’t allow Dravik to change the disk";
    static constexpr const char* kCannotOpen = "The system didn’t allow Dravik to open the disk";

private:
    // A descriptor from the broker; throws its refusal as a GrowError.
    int brokeredDescriptor(const std::string& device, bool writable);

    std::mutex m_lock;  // one broker call at a time
    std::shared_ptr<DiskOpenBroker> m_broker;
};

}  // namespace dravik
