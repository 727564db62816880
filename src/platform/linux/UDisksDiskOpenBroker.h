#pragma once

// DiskOpenBroker over udisks2: Manager.ResolveDevice finds the block
// object of a device path, Block.OpenDevice opens it with interactive
// authorisation allowed and hands back the descriptor.
//
// Threads: as DiskOpenBroker. The system-bus connection is opened on the
// first call, kept, and used only under the broker's lock; a connection
// found broken is opened anew once within a call.

#include <systemd/sd-bus.h>

#include <mutex>
#include <string>

#include "platform/DiskOpenBroker.h"

namespace dravik {

class UDisksDiskOpenBroker final : public DiskOpenBroker {
public:
    UDisksDiskOpenBroker() = default;
    ~UDisksDiskOpenBroker() override;
    UDisksDiskOpenBroker(const UDisksDiskOpenBroker&) = delete;
    UDisksDiskOpenBroker& operator=(const UDisksDiskOpenBroker&) = delete;

    DiskOpenAnswer open(const std::string& device, bool writable) override;

    // How long OpenDevice may wait, prompt included.
    static constexpr std::uint64_t kOpenTimeoutMicroseconds = 300'000'000;

private:
    struct Attempt {
        DiskOpenAnswer answer;
        bool connectionLost = false;
    };
    Attempt attempt(const std::string& device, bool writable);
    void drop();

    std::mutex m_mutex;
    sd_bus* m_bus = nullptr;  // guarded by m_mutex
};

}  // namespace dravik
