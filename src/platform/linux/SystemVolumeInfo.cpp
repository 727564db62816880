/*
 * Answers questions about mounted volumes through one stateless object that VolumeInfo::system()
 * hands out. Mount roots come from the file's own status, used space from the volume's block
 * counts, and the type name from statfs. A failed read comes back as false or nullopt.
 */
#include <sys/vfs.h>

#include <limits>

#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/VolumeInfo.h"
#include "platform/VolumeSpace.h"
#include "platform/linux/FileSystemTypeNames.h"

namespace dravik {
namespace {

class SystemVolumeInfo final : public VolumeInfo {
public:
    bool isVolumeRoot(const std::string& path) const override {
        auto status = statNoFollow(path);
        return status && status->type == FileType::directory && status->isMountRoot;
    }

    std::optional<std::int64_t> usedBytes(const std::string& path) const override {
        auto space = readVolumeSpace(path);
        // More free than total blocks would wrap the unsigned subtraction into a huge number, so
        // such counts give no answer.
        if (!space || space->blocks < space->freeBlocks) return std::nullopt;
        const std::uint64_t usedBlocks = space->blocks - space->freeBlocks;
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // Dividing the limit tests for overflow without overflowing; a product too large for int64
        // is reported as its maximum. A block size of 0 skips the division and yields 0 bytes.
        if (space->blockSize != 0 && usedBlocks > kMax / space->blockSize) return std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(usedBlocks * space->blockSize);
    }

    std::optional<std::string> fileSystemTypeName(const std::string& path) const override {
        if (fault::check(fault::Operation::stat, path) != 0) return std::nullopt;
        struct statfs st {};
        if (::statfs(path.c_str(), &st) != 0) return std::nullopt;
        // Magic numbers are 32-bit; some ABIs hand them over sign-extended.
        return dravik::fileSystemTypeName(static_cast<std::uint32_t>(st.f_type));
    }
};

}  // namespace

const VolumeInfo& VolumeInfo::system() {
    static const SystemVolumeInfo info;
    return info;
}

}  // namespace dravik
