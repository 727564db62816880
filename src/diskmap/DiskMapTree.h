#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/DiskMapAccessLevel.h"
#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "devtools/HeldFile.h"
#include "devtools/ProtectedSpacePart.h"
#include "diskmap/DiskMapNode.h"
#include "platform/VolumeInfo.h"

namespace dravik {

// Completes a scanned tree into the map of the whole volume, so that what
// the screens show adds up to its capacity: the scan fitted into the used
// space, what it did not map gathered under one group, split into held
// files and residual (protected) space, and the free space beside it. Pure
// functions on any thread; the only outside read is the file-system type
// behind the residual's name.
namespace DiskMapTree {

// A residual carries one of these names while the map is not complete.
inline constexpr std::array<std::string_view, 2> unfinishedResidualNames{"Scanning remaining space",
                                                                          "Unmapped space"};
bool isUnfinishedResidualName(std::string_view name);

// The leftover of protected space gets its own node from this many bytes up.
inline constexpr std::int64_t kProtectedLeftoverThreshold = 10'000'000;

// The completed root ("disk://root") of `inventory`, the scanned root
// (taken over, so pass it by move). `volumeName` nothing: the scanned root's
// name. Throws CancellationError between its steps once `stop` is requested.
DiskMapNode reconcile(DiskMapNode inventory, const StorageSnapshot& storage, bool isComplete, bool isScanning,
                      DiskMapAccessLevel accessLevel, const std::optional<std::string>& volumeName,
                      const std::string& volumeRootPath, const std::vector<ProtectedSpacePart>& protectedSpace,
                      const std::vector<HeldFile>& heldFiles, std::stop_token stop = {},
                      const VolumeInfo& volumes = VolumeInfo::system());

// One node per held file, scaled down so that together they never exceed
// `budget`; nodes under 1 byte dropped; largest first, ties in input order.
std::vector<DiskMapNode> heldNodes(const std::vector<HeldFile>& files, std::int64_t budget);
// The id of a held file's node: "disk://hidden/held/" and its key, the
// device number, "-" and the inode, both in decimal.
std::string heldNodeID(const HeldFile& file);

// One node per measured area, scaled down (never up) to `budget`, plus
// "Other protected space" for a leftover from the threshold up; largest
// first, ties in input order.
std::vector<DiskMapNode> protectedParts(const std::vector<ProtectedSpacePart>& parts, std::int64_t budget);

// The sentence that explains a pseudo-node, by its id; nothing for others.
std::optional<std::string_view> explanation(const DiskMapNode& node);

// The name and explanation of a protected area's node.
std::string_view areaName(ProtectedSpaceArea area);
std::string_view areaExplanation(ProtectedSpaceArea area);

// Where the map of candidates alone files a candidate, from its path with
// the home folder written as "~".
std::vector<std::string> pathComponents(const ScanCandidate& candidate);

// Whether the volume at `path` keeps snapshots: true when its type cannot be
// read, else exactly when the type is "apfs".
bool supportsSnapshots(const std::string& path, const VolumeInfo& volumes = VolumeInfo::system());

// The whole map: `inventory` (nullptr before any scan result) with its
// folder levels restored unless `inventoryIsNormalized`, completed by
// reconcile(); without one, the map of the candidates alone beside "Other
// used space" and "Available space". Throws CancellationError per candidate
// and between steps.
DiskMapNode make(const std::vector<ScanCandidate>& candidates, const StorageSnapshot& storage,
                 const DiskMapNode* inventory, bool inventoryIsComplete, bool inventoryIsScanning,
                 DiskMapAccessLevel accessLevel, const std::string& volumeName, const std::string& volumeRootPath,
                 bool inventoryIsNormalized, const std::vector<ProtectedSpacePart>& protectedSpace,
                 const std::vector<HeldFile>& heldFiles, std::stop_token stop = {},
                 const VolumeInfo& volumes = VolumeInfo::system());

}  // namespace DiskMapTree
}  // namespace dravik
