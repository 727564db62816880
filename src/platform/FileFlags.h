#pragma once

#include <cstdint>

namespace dravik {

// File flags in the BSD layout (st_flags) that compression judges files by.
// Linux keeps the same facts as inode attributes; the platform layer maps
// them onto these bits, and a store may present more (a compressed file's
// flag) where the file system has no such attribute.
namespace FileFlag {
inline constexpr std::uint32_t userNoDump = 0x00000001;      // UF_NODUMP
inline constexpr std::uint32_t userImmutable = 0x00000002;   // UF_IMMUTABLE
inline constexpr std::uint32_t userAppend = 0x00000004;      // UF_APPEND
inline constexpr std::uint32_t userCompressed = 0x00000020;  // UF_COMPRESSED
inline constexpr std::uint32_t systemImmutable = 0x00020000; // SF_IMMUTABLE
inline constexpr std::uint32_t systemAppend = 0x00040000;    // SF_APPEND
inline constexpr std::uint32_t systemRestricted = 0x00080000;// SF_RESTRICTED
inline constexpr std::uint32_t systemNoUnlink = 0x00100000;  // SF_NOUNLINK
inline constexpr std::uint32_t systemDataless = 0x40000000;  // SF_DATALESS

// Every flag that keeps a file from being rewritten.
inline constexpr std::uint32_t locking =
    userImmutable | userAppend | systemImmutable | systemAppend | systemRestricted | systemNoUnlink;
static_assert(locking == 0x1e0006);
}  // namespace FileFlag

}  // namespace dravik
