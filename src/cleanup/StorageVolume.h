#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace dravik {

// A volume the person can scan and clean, as the system shows it now (or, with
// isConnected false, as the application remembers it). Not stored by itself.
struct StorageVolume {
    std::string id;  // stable across mounts: see StorageVolumeCatalog
    std::string name;
    std::string mountPath;  // "/" for the startup volume
    std::int64_t total = 0;
    std::int64_t available = 0;  // 0...total
    bool isStartup = false;
    bool isInternal = false;
    bool isRemovable = false;
    bool isEjectable = false;
    bool connectsByCable = false;  // USB or Thunderbolt: its speed depends on the cable
    bool isWritable = false;
    bool isConnected = true;

    bool operator==(const StorageVolume&) const = default;

    // The volume's line in the Volume menu; `hasDuplicateName` when another
    // listed volume has the same name, which adds the mount folder's name.
    std::string menuLabel(bool hasDuplicateName) const;
    // "Startup", "Internal" or "External".
    std::string_view kindWord() const;
    // What tells two volumes of one name apart: the mount folder's name, or
    // the whole mount path when that has no last component.
    std::string mountFolderName() const;
};

}  // namespace dravik

template <>
struct std::hash<dravik::StorageVolume> {
    std::size_t operator()(const dravik::StorageVolume& v) const noexcept;
};
