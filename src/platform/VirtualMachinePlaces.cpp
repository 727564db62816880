/*
 * Fixed paths in the order of the struct's members; whether the folders exist is not checked here.
 */
#include "platform/VirtualMachinePlaces.h"

namespace dravik {

VirtualMachinePlaces VirtualMachinePlaces::forLinux() {
    return {"/var/lib/libvirt/images",
            {".local/share/libvirt/images"},
            {".local/share/gnome-boxes/images", ".var/app/org.gnome.Boxes/data/gnome-boxes/images"}};
}

}  // namespace dravik
