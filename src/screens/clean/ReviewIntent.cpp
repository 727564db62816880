/*
 * Maps scan categories to review groups and back, and gives each group its symbol and tooltip. The
 * two directions are written out separately: categories() hands out the arrays below, while of()
 * is a switch. A category that is moved or added must change in both, or a group would list a
 * category whose candidates are assigned elsewhere.
 */
#include "screens/clean/ReviewIntent.h"

namespace dravik::ReviewIntents {

namespace {
// The spans from categories() point into these arrays, whose static storage keeps them valid after
// the call returns.
constexpr std::array<ScanCategory, 2> kFreeSpace{ScanCategory::caches, ScanCategory::logs};
constexpr std::array<ScanCategory, 1> kDeveloper{ScanCategory::developer};
constexpr std::array<ScanCategory, 1> kLeftovers{ScanCategory::leftovers};
constexpr std::array<ScanCategory, 1> kInstallers{ScanCategory::installers};
constexpr std::array<ScanCategory, 2> kForgotten{ScanCategory::largeFiles, ScanCategory::trash};
}  // namespace

// Matches against the raw texts in EnumTraits, which are also the titles, so rewording a title
// changes the text accepted here.
std::optional<ReviewIntent> fromRaw(std::string_view raw) { return json::enumFromRaw<ReviewIntent>(raw); }

std::span<const ScanCategory> categories(ReviewIntent intent) {
    switch (intent) {
    case ReviewIntent::freeSpace: return kFreeSpace;
    case ReviewIntent::developer: return kDeveloper;
    case ReviewIntent::leftovers: return kLeftovers;
    case ReviewIntent::installers: return kInstallers;
    case ReviewIntent::forgotten: return kForgotten;
    }
    // Reached only by a value that is none of the enumerators; the caller then gets an empty span.
    return {};
}

// The inverse of categories(): logs gives freeSpace, and categories(freeSpace) contains logs.
ReviewIntent of(ScanCategory category) {
    switch (category) {
    case ScanCategory::caches:
    case ScanCategory::logs: return ReviewIntent::freeSpace;
    case ScanCategory::developer: return ReviewIntent::developer;
    case ScanCategory::leftovers: return ReviewIntent::leftovers;
    case ScanCategory::installers: return ReviewIntent::installers;
    case ScanCategory::largeFiles:
    case ScanCategory::trash: return ReviewIntent::forgotten;
    }
    // A value without a case above joins the group that holds large files and Trash.
    return ReviewIntent::forgotten;
}

std::string_view symbol(ReviewIntent intent) {
    switch (intent) {
    case ReviewIntent::freeSpace: return "sparkles";
    case ReviewIntent::developer: return "hammer";
    case ReviewIntent::leftovers: return "app.badge.checkmark";
    case ReviewIntent::installers: return "shippingbox";
    case ReviewIntent::forgotten: return "eye";
    }
    return "eye";
}

std::string_view tooltip(ReviewIntent intent) {
    switch (intent) {
    case ReviewIntent::freeSpace: return "Files apps rebuild on their own, and old diagnostic logs.";
    case ReviewIntent::developer: return "Build output and tool caches your tools can recreate.";
    case ReviewIntent::leftovers: return "Settings and data from apps that are no longer installed.";
    case ReviewIntent::installers: return "Disk images and packages in Downloads you have already used.";
    case ReviewIntent::forgotten: return "Your own files. Never picked for you.";
    }
    return {};
}

}  // namespace dravik::ReviewIntents
