/*
 * Fills the layout table for one system or the other, from constants and, on Linux, the text of
 * the home path; the disk is not read. Fields left unset stay empty, which on Linux means no
 * private folder and no separate data volume. The Linux steps depend on their order, since the
 * users folder found first decides what the two lists leave out.
 */
#include "platform/VolumeLayout.h"

namespace dravik {

VolumeLayout VolumeLayout::forMacOS() {
    VolumeLayout layout;
    layout.usersFolderName = "Users";
    layout.privateFolderName = "private";
    layout.privateParts = {"var", "tmp", "etc", "tftpboot"};
    layout.guaranteedTopFolders = {"Applications", "Library", "System", "Users", "private", "opt", "usr", "bin", "sbin"};
    layout.skippedFolders = {"/Volumes", "/dev",    "/net",           "/home",
                             "/Network", "/.vol",   "/cores",         "/private/var/vm",
                             "/System/Volumes/Data/private/var/vm"};
    layout.volumesFolder = "/System/Volumes";
    layout.dataVolumeName = "Data";
    layout.measuredVolumeFolders = {"/System/Volumes/Data/private", "/System/Volumes/Data/opt",
                                    "/System/Volumes/Data/usr"};
    layout.dataVolumeFolders = {"/private", "/opt"};
    layout.trashScheme = TrashScheme::trashesFolder;
    return layout;
}

VolumeLayout VolumeLayout::forLinux(const std::string& logicalHome) {
    VolumeLayout layout;
    // "/home/me": the users folder is "home". A home directly under "/"
    // ("/root") or deeper ("/var/lib/x") has no users folder to cut.
    if (logicalHome.size() > 1 && logicalHome.front() == '/') {
        const auto second = logicalHome.find('/', 1);
        // Exactly two non-empty parts pass: "/home/me" has its second slash at 5, giving "home",
        // while "/home/" ends right after it and is refused.
        if (second != std::string::npos && second > 1 && logicalHome.find('/', second + 1) == std::string::npos &&
            second + 1 < logicalHome.size())
            layout.usersFolderName = logicalHome.substr(1, second - 1);
    }
    if (!layout.usersFolderName.empty()) layout.guaranteedTopFolders.push_back(layout.usersFolderName);
    // A home of "/var/me" has already put "var" in the list, so it is not added twice.
    for (const char* name : {"usr", "var", "opt", "etc", "srv", "root"})
        if (layout.usersFolderName != name) layout.guaranteedTopFolders.emplace_back(name);
    // With a home of "/media/me", skipping "/media" would leave the homes unmeasured.
    for (const char* folder : {"/proc", "/sys", "/dev", "/run", "/media"})
        if (folder != "/" + layout.usersFolderName) layout.skippedFolders.emplace_back(folder);
    layout.trashScheme = TrashScheme::freedesktop;
    return layout;
}

}  // namespace dravik
