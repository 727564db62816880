/*
 * Copies one statvfs answer into a VolumeSpace, or gives nothing when the call fails.
 */
#include "platform/VolumeSpace.h"

#include <sys/statvfs.h>

namespace dravik {

std::optional<VolumeSpace> readVolumeSpace(const std::string& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
    VolumeSpace s;
    s.blocks = st.f_blocks;
    s.availableBlocks = st.f_bavail;
    s.freeBlocks = st.f_bfree;
    // The block counts are in f_frsize units; f_bsize stands in when that is 0.
    s.blockSize = st.f_frsize ? st.f_frsize : st.f_bsize;
    s.fileSystemID = st.f_fsid;
    s.readOnly = (st.f_flag & ST_RDONLY) != 0;
    return s;
}

}  // namespace dravik
