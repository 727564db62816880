#pragma once

namespace dravik {

// How deep a scan looks: the ordinary scan, or the deeper search of Make
// Room with lower size and age thresholds. Not stored.
enum class FileSystemScanProfile { standard, makeRoomAggressive };

}  // namespace dravik
