/*
 * Repairs the partition table of the disk that holds a partition if a read-only look finds it
 * needs repair, then has diskutil verify that partition, with the disk unmounted for the write and
 * a mount tried again whether the work succeeds or throws.
 */
#include <system_error>

#include "exfatgrow/BlockStore.h"
#include "exfatgrow/GPT.h"
#include "exfatgrow/GrowError.h"
#include "exfatgrow/MountBlocker.h"
#include "partitioning/DiskAuthorizer.h"
#include "partitioning/conversion/FormatConversion.h"

namespace dravik::FormatConversion {

void Operations::repairPartitionTable(const std::optional<std::string>& uuid, DiskAuthorizer& authorizer) const {
    const Located located = locate(uuid);
    const std::string device = rawDevicePath(located.disk);
    {
        // Read-only first: a table in order costs no unmount, and the method returns before the
        // blocker exists.
        std::unique_ptr<BlockStore> store = authorizer.openReadOnly(device);
        const bool needsRepair = GPT::read(*store).needsRepair();
        store->close();
        if (!needsRepair) return;
    }

    const DiskUtility diskutil = m_services.diskUtility();
    MountBlocker blocker(located.disk);
    std::unique_ptr<BlockStore> store;
    // Whatever happens, the disk ends up mounted again; a failure to mount
    // it is not what the person needs to hear.
    const auto mountAgain = [&] {
        if (store) store->close();
        blocker.stop();
        try {
            diskutil.run({"mountDisk", located.disk});
        } catch (const GrowError&) {
        } catch (const std::system_error&) {  // diskutil could not be started
        }
    };
    int status = 0;
    try {
        diskutil.run({"unmountDisk", located.disk});
        // Opened for writing only after the unmount, and the table is read afresh, so the repair
        // doesn't rest on what the first look saw.
        store = authorizer.open(device);
        GPT::read(*store).repair(*store);
        store->close();
        // The status is kept, not acted on here, so that a failed check is reported only after the
        // disk was mounted again.
        status = diskutil.runTool(DiskUtility::kExecutable, {"verifyVolume", located.partition}).status;
    } catch (...) {
        mountAgain();
        throw;  // passed on unchanged
    }
    mountAgain();
    if (status != 0)
        throw GrowError("The disk check failed on " + located.partition +
                        " after a resize was cut off. Run First Aid on the Partitioning page, then carry on");
}

}  // namespace dravik::FormatConversion
