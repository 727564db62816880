#include "partitioning/conversion/CopyInRounds.h"

#include <cstring>

#include "exfatgrow/GrowError.h"
#include "platform/DurableWrites.h"

namespace dravik::FormatConversion {

void flushVolume(const std::string& mountPoint) {
    int error = 0;
    auto folder = SyncedFile::forSync(mountPoint, error);
    if (folder) error = syncFileSystem(folder->descriptor(), mountPoint);
    if (error != 0) throw GrowError("Couldn’t save " + mountPoint + ": " + std::strerror(error));
}

std::int64_t copyInRounds(const Operations&, ConversionJob&, DiskAuthorizer&, const std::string&, const MovedFiles&,
                          const std::shared_ptr<ConversionCancellation>&, const SaveJob&, const ReportProgress&) {
    throw GrowError("Copying in rounds isn’t available yet");
}

}  // namespace dravik::FormatConversion
