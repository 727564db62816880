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

}  // namespace dravik
