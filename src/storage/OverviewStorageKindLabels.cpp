/*
 * Maps each storage area to its title, symbol name and colour, and turns that colour into a
 * concrete one. The switches name the areas without a default case, so a compiler that checks enum
 * switches can point out an area added later. The returns after them serve only values outside the
 * enum.
 */
#include "storage/OverviewStorageKindLabels.h"

namespace dravik {

// The titles do more than label rows: `makeInventory` breaks ties between equal sizes by them and
// `describe` builds its labels from them, so rewording one can reorder areas.
std::string_view title(OverviewStorageKind kind) {
    switch (kind) {
        case OverviewStorageKind::applications: return "Applications";
        case OverviewStorageKind::personalFiles: return "Personal files";
        case OverviewStorageKind::developerTools: return "Developer tools";
        case OverviewStorageKind::containers: return "Containers & VMs";
        case OverviewStorageKind::aiModels: return "AI models & datasets";
        case OverviewStorageKind::creativeMedia: return "Creative media";
        case OverviewStorageKind::backups: return "Backups & snapshots";
        case OverviewStorageKind::cloudFiles: return "Offline & cloud files";
        case OverviewStorageKind::system: return "System";
    }
    return {};
}

std::string_view systemImage(OverviewStorageKind kind) {
    switch (kind) {
        case OverviewStorageKind::applications: return "app.badge";
        case OverviewStorageKind::personalFiles: return "doc.fill";
        case OverviewStorageKind::developerTools: return "chevron.left.forwardslash.chevron.right";
        case OverviewStorageKind::containers: return "shippingbox";
        case OverviewStorageKind::aiModels: return "brain";
        case OverviewStorageKind::creativeMedia: return "photo.on.rectangle";
        case OverviewStorageKind::backups: return "clock.arrow.circlepath";
        case OverviewStorageKind::cloudFiles: return "cloud";
        case OverviewStorageKind::system: return "gearshape";
    }
    return {};
}

// Containers and system use palette tokens and so can differ between light and dark; the other
// areas carry fixed colours with full opacity.
OverviewStorageColor color(OverviewStorageKind kind) {
    switch (kind) {
        case OverviewStorageKind::applications: return Rgba{0.67, 0.29, 0.93, 1};
        case OverviewStorageKind::personalFiles: return Rgba{0.28, 0.49, 0.98, 1};
        case OverviewStorageKind::developerTools: return Rgba{0.32, 0.8, 0.58, 1};
        case OverviewStorageKind::containers: return TXColor::accentDeep;
        case OverviewStorageKind::aiModels: return Rgba{0.98, 0.39, 0.2, 1};
        case OverviewStorageKind::creativeMedia: return Rgba{0.89, 0.27, 0.63, 1};
        case OverviewStorageKind::backups: return Rgba{0.95, 0.7, 0.22, 1};
        case OverviewStorageKind::cloudFiles: return Rgba{0.46, 0.63, 0.76, 1};
        case OverviewStorageKind::system: return TXColor::secondary;
    }
    return TXColor::secondary;
}

// A fixed colour ignores the appearance. The second return needs the overload for `TXColor`: a
// token also converts to `OverviewStorageColor`, which would lead straight back here.
Rgba resolve(const OverviewStorageColor& color, Appearance appearance) {
    if (const Rgba* fixed = std::get_if<Rgba>(&color)) return *fixed;
    return resolve(std::get<TXColor>(color), appearance);
}

}  // namespace dravik
