#pragma once

// DiskWriter over udisks2 on the system bus, for a process that may not
// write the disk itself: each step is one method call with interactive
// authorisation allowed, so polkit may ask the person (Block.Format,
// PartitionTable.CreatePartitionAndFormat, Partition.Delete and SetType,
// Filesystem.SetLabel, Mount, Unmount and Repair, Loop.Delete,
// Drive.PowerOff). udisks2 re-reads tables and chooses mount folders
// itself. A dismissed prompt is status 1 with "Cancelled. Nothing was
// written".
//
// Threads: as DiskWriter. The connection is opened on first need, kept,
// and used under the writer's lock, so calls (and prompts) come one at a
// time; a connection found broken is opened anew on the next call.

#include <systemd/sd-bus.h>

#include <functional>
#include <mutex>
#include <string>

#include "platform/DiskWriter.h"

namespace dravik {

class UDisksDiskWriter final : public DiskWriter {
public:
    UDisksDiskWriter() = default;
    ~UDisksDiskWriter() override;
    UDisksDiskWriter(const UDisksDiskWriter&) = delete;
    UDisksDiskWriter& operator=(const UDisksDiskWriter&) = delete;

    DiskWriteResult createTable(const std::string& disk) override;
    DiskWriteResult createPartition(const std::string& disk, std::int64_t offset, std::int64_t bytes,
                                    const std::string& type, const std::string& fileSystem,
                                    const std::string& label) override;
    DiskWriteResult deletePartition(const std::string& disk, const std::string& partition, int number) override;
    DiskWriteResult setType(const std::string& disk, const std::string& partition, int number,
                            const std::string& type) override;
    DiskWriteResult format(const std::string& partition, const std::string& fileSystem,
                           const std::string& label) override;
    DiskWriteResult setLabel(const std::string& partition, const std::string& fileSystem,
                             const std::string& label) override;
    DiskWriteResult repair(const std::string& partition, const std::string& fileSystem) override;
    DiskWriteResult mount(const std::string& partition, const std::string& fileSystem,
                          const std::string& folder) override;
    DiskWriteResult unmount(const std::string& partition, const std::string& folder) override;
    DiskWriteResult detachLoop(const std::string& disk) override;
    DiskWriteResult powerOff(const std::string& disk) override;

    static constexpr const char* kCancelled = "Cancelled. Nothing was written";
    // How long one call may wait, a prompt and a format included.
    static constexpr std::uint64_t kCallTimeoutMicroseconds = 3600'000'000;

private:
    // Appends the call's arguments to a new method call message.
    using Arguments = std::function<int(sd_bus_message*)>;
    // Reads what the reply says into the result.
    using Reply = std::function<void(sd_bus_message*, DiskWriteResult&)>;

    DiskWriteResult call(const std::string& device, const char* interface, const char* method,
                         const Arguments& arguments, const Reply& reply = {});
    // The block object of "/dev/<device>"; empty with `result` set when there is none.
    std::string resolve(const std::string& device, DiskWriteResult& result);
    void drop();

    std::mutex m_mutex;
    sd_bus* m_bus = nullptr;  // guarded by m_mutex
};

}  // namespace dravik
