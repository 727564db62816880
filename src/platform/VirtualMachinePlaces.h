#pragma once

#include <string>
#include <vector>

namespace dravik {

// Where the virtual-machine managers of a Linux desktop keep their disk
// images, beyond the folders the managers of other systems use. Libvirt's
// system pool lies outside every home, so it is a whole path (tests point it
// at a temporary folder); the others are relative to the person's home.
struct VirtualMachinePlaces {
    std::string libvirtSystemImages;
    std::vector<std::string> libvirtUserImages;
    // GNOME Boxes installed from Debian, and from Flathub, which keeps it in
    // the app's own data folder.
    std::vector<std::string> gnomeBoxesImages;

    // /var/lib/libvirt/images; ~/.local/share/libvirt/images;
    // ~/.local/share/gnome-boxes/images and the Flatpak one.
    static VirtualMachinePlaces forLinux();
};

}  // namespace dravik
