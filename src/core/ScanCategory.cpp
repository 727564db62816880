/*
 * Maps each scan category to the title and symbol name it is shown with. Neither switch has a
 * default, so compilers that warn about unhandled enum values can point out a category added
 * without its texts. The returned views refer to string literals and stay valid throughout the
 * run.
 */
#include "core/ScanCategory.h"

namespace dravik {

std::string_view displayTitle(ScanCategory category) {
    switch (category) {
        case ScanCategory::caches: return "Application caches";
        case ScanCategory::logs: return "Logs and diagnostics";
        case ScanCategory::installers: return "Old installers";
        case ScanCategory::trash: return "Trash review";
        case ScanCategory::leftovers: return "Application leftovers";
        case ScanCategory::largeFiles: return "Large personal files";
        case ScanCategory::developer: return "Developer build files";
    }
    return {};
}

std::string_view displaySymbol(ScanCategory category) {
    switch (category) {
        case ScanCategory::caches: return "arrow.triangle.2.circlepath";
        case ScanCategory::logs: return "doc.text.magnifyingglass";
        case ScanCategory::installers: return "shippingbox";
        case ScanCategory::trash: return "trash";
        case ScanCategory::leftovers: return "app.badge.checkmark";
        case ScanCategory::largeFiles: return "doc.on.doc";
        case ScanCategory::developer: return "hammer";
    }
    // Reached only by a value outside the named cases, which gets the largeFiles symbol here but
    // an empty title above.
    return "doc.on.doc";
}

}  // namespace dravik
