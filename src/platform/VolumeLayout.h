#pragma once

#include <string>
#include <vector>

namespace dravik {

// The layout facts of the startup volume that the whole-disk scan plans
// with, in one table. Paths are written from the startup root ("/...").
// `forMacOS()` holds the facts the storage map was designed around and is
// what the planning tests use (re-rooted in a temporary folder);
// `forLinux()` holds what stands in for them on this system.
struct VolumeLayout {
    // How a volume's Trash folders are laid out.
    enum class TrashScheme {
        trashesFolder,  // "<root>/.Trashes/<uid>"
        freedesktop,    // "<root>/.Trash-<uid>", or "<root>/.Trash/<uid>" in a shared sticky ".Trash"
    };

    // Name of the folder directly under "/" that holds the people's homes;
    // empty when the home does not lie in such a folder.
    std::string usersFolderName;
    // Name of the folder under "/" that is planned only by its parts, and the parts.
    std::string privateFolderName;
    std::vector<std::string> privateParts;
    // Folders under "/" planned even when the root listing misses them.
    std::vector<std::string> guaranteedTopFolders;
    // Folders never measured on the startup volume (and everything below them).
    std::vector<std::string> skippedFolders;
    // The folder of the startup disk's other volumes (never measured as
    // folders; measured as volumes); empty when there is none.
    std::string volumesFolder;
    // The data volume under `volumesFolder`, not counted as another volume.
    std::string dataVolumeName;
    // Folders under `volumesFolder` that are measured all the same.
    std::vector<std::string> measuredVolumeFolders;
    // Top folders that are read from the data volume (`volumesFolder` /
    // `dataVolumeName` + the folder) when it holds them as real folders;
    // the map still shows them at their own path.
    std::vector<std::string> dataVolumeFolders;
    TrashScheme trashScheme = TrashScheme::trashesFolder;

    static VolumeLayout forMacOS();
    // Users folder from the home's parent ("/home" for "/home/me"; none for
    // "/root"), pseudo file systems and mount folders skipped, freedesktop Trash.
    static VolumeLayout forLinux(const std::string& logicalHome);
};

}  // namespace dravik
