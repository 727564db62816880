#pragma once

#include <string>
#include <string_view>

#include "design/TXColor.h"
#include "design/TXType.h"

namespace dravik {

// The two sections of the Clean page: what the scan picks, and the rest.
enum class CleanupSectionKind { ready, yourCall };

namespace CleanupSections {
// "ready" or "yourCall": the first half of a group's expansion key.
std::string_view rawValue(CleanupSectionKind kind);
std::string_view title(CleanupSectionKind kind);
std::string_view subtitle(CleanupSectionKind kind);
}  // namespace CleanupSections

// A piece of one line of text in one colour; lines are lists of runs.
struct TextRun {
    std::string text;
    TXColor color = TXColor::secondary;
    bool operator==(const TextRun&) const = default;
};

}  // namespace dravik
