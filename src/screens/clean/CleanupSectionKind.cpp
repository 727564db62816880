/*
 * Picks fixed literals with a two-way test, so a value other than ready gets the yourCall texts,
 * and the returned views stay valid for the whole run.
 */
#include "screens/clean/CleanupSectionKind.h"

namespace dravik::CleanupSections {

std::string_view rawValue(CleanupSectionKind kind) { return kind == CleanupSectionKind::ready ? "ready" : "yourCall"; }

std::string_view title(CleanupSectionKind kind) {
    return kind == CleanupSectionKind::ready ? "Safe to clean" : "Needs your review";
}

std::string_view subtitle(CleanupSectionKind kind) {
    return kind == CleanupSectionKind::ready ? "Picked for you" : "Not picked for you";
}

}  // namespace dravik::CleanupSections
