/*
 * Maps a storage domain to its title and its symbol name through two parallel switches, so a new
 * domain needs a case in both. The returned views point at string literals and stay valid for the
 * whole run.
 */
#include "storage/StorageDomainLabels.h"

namespace dravik {

std::string_view title(StorageDomain domain) {
    // With no default label, compilers that check enum switches can warn about a domain left out.
    switch (domain) {
        case StorageDomain::downloads: return "Downloads";
        case StorageDomain::documents: return "Documents & Desktop";
        case StorageDomain::media: return "Photos & media";
        case StorageDomain::developerData: return "Developer data";
        case StorageDomain::applications: return "Applications";
        case StorageDomain::applicationData: return "App data";
        case StorageDomain::otherUserFiles: return "Other user files";
        case StorageDomain::otherVolumes: return "Other APFS volumes";
        case StorageDomain::systemManaged: return "System-managed";
        case StorageDomain::unmapped: return "Unmapped & protected";
        case StorageDomain::other: return "Other storage";
    }
    // Reached by a value that no case matches; running off the end without a return would be
    // undefined behaviour.
    return {};
}

std::string_view systemImage(StorageDomain domain) {
    switch (domain) {
        case StorageDomain::downloads: return "arrow.down.circle";
        case StorageDomain::documents: return "doc.on.doc";
        case StorageDomain::media: return "photo.on.rectangle";
        case StorageDomain::developerData: return "hammer";
        case StorageDomain::applications: return "app";
        case StorageDomain::applicationData: return "shippingbox";
        case StorageDomain::otherUserFiles: return "folder";
        case StorageDomain::otherVolumes: return "externaldrive";
        case StorageDomain::systemManaged: return "gearshape.2";
        case StorageDomain::unmapped: return "eye.slash";
        case StorageDomain::other: return "square.grid.2x2";
    }
    // As in title, an unmatched value gives an empty view.
    return {};
}

}  // namespace dravik
