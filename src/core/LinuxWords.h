#pragma once

#include <string>
#include <string_view>

namespace dravik {

// The words a person reads for this machine, its system and its desktop's
// apps, kept in one place so that every page says the same thing. Names of
// formats and products ("APFS", "Mac OS Extended", Docker Desktop) are not
// words of this machine and are not here.
namespace LinuxWords {

// The machine itself, inside a sentence: "What is taking space on this computer?"
inline constexpr std::string_view thisComputer = "this computer";
inline constexpr std::string_view thisComputerCapitalized = "This computer";
// The system that runs the machine, as a noun: "Linux keeps this folder".
inline constexpr std::string_view systemName = "Linux";
// The same inside a sentence where the kernel's name would sound odd.
inline constexpr std::string_view theSystem = "the system";
// The desktop's file manager and the action that opens a folder in it.
inline constexpr std::string_view fileManager = "Files";
inline constexpr std::string_view showInFileManager = "Show in Files";
// The same for a named item, as a button's spoken label: "Show Logs in Files".
inline std::string showItemInFileManager(std::string_view name) {
    return "Show " + std::string(name) + " in " + std::string(fileManager);
}
// The desktop's settings app.
inline constexpr std::string_view settingsApp = "Settings";
// Where removed items go; the freedesktop Trash of each volume.
inline constexpr std::string_view trash = "the Trash";
// The startup volume when its file system has no label, as the file managers
// of Linux desktops name it.
inline constexpr std::string_view startupVolumeName = "Computer";
// A volume without a label: "<size> Volume".
inline constexpr std::string_view unlabeledVolumeWord = "Volume";
// The space the disk map cannot attribute to any file it may read.
inline constexpr std::string_view unattributedSpace = "protected folders and file-system space";

}  // namespace LinuxWords
}  // namespace dravik
