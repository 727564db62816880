/*
 * Turns one storage owner into the plain values of its card. The number of locations and the
 * remainder flag settle the card's mode first, and the mode then decides the mark, the
 * accessibility texts and whether location rows are built. Path shortening and symbol choice are
 * pure text rules, so the same owner, area, expansion and home folder lead to the same choices.
 */
#include "storage/OverviewOwnerCardPresentation.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/SharedFormatters.h"

namespace dravik {
namespace {

std::string bytes(std::int64_t count) { return SharedFormatters::shared().bytes(count); }

// Changes ASCII letters only, whatever the locale. The bytes of other UTF-8 characters pass
// through untouched.
std::string lowerCased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// Trailing slashes dropped, except the root's own.
std::string_view standardized(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

OwnerLocationRowPresentation locationRow(const OverviewStorageOwnerDetail& detail, std::string_view home) {
    OwnerLocationRowPresentation row;
    row.detail = detail;
    row.symbol = detail.isRemainder ? "ellipsis" : "folder";
    row.label = detail.label;
    row.labelColor = detail.isRemainder ? TXColor::secondary : TXColor::text;
    row.secondLine = detail.isRemainder ? "Smaller folders and files" : homeRelativePath(detail.path, home);
    row.bytesLabel = bytes(detail.bytes);
    // The remainder stands for several places and has no single one to open, so it gets no "Open"
    // label.
    row.isInteractive = !detail.isRemainder;
    if (row.isInteractive) row.accessibilityLabel = "Open " + detail.label + ", " + row.bytesLabel;
    return row;
}

}  // namespace

std::string homeRelativePath(std::string_view path, std::string_view home) {
    home = standardized(home);
    // With no home, or the root as home, nothing is shortened; otherwise "/" itself would become
    // "~".
    if (home.empty() || home == "/") return std::string(path);
    if (path == home) return "~";
    // The slash check keeps sibling folders apart. With home "/Users/me", "/Users/me/Docs" becomes
    // "~/Docs", but "/Users/me2" stays whole because its next character is "2".
    if (path.size() > home.size() && path.substr(0, home.size()) == home && path[home.size()] == '/')
        return "~" + std::string(path.substr(home.size()));
    return std::string(path);
}

std::string ownerSymbol(std::string_view name, OverviewStorageKind kind) {
    // The first word found wins, so "Docker Downloads" gets the docker symbol. Words must be lower
    // case, as the name is lowered before the search. The array's size must equal the number of
    // entries: a spare one would hold an empty word, which is found in every name.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> words{{
        {"orbstack", "circle.hexagongrid.fill"},
        {"docker", "shippingbox.fill"},
        {"colima", "triangle.fill"},
        {"xcode", "hammer.fill"},
        {"icloud", "cloud.fill"},
        {"cloud", "cloud.fill"},
        {"download", "arrow.down.circle.fill"},
        {"document", "doc.fill"},
        {"picture", "photo.fill"},
        {"photo", "photo.fill"},
    }};
    const std::string lowered = lowerCased(name);
    for (const auto& [word, symbol] : words)
        if (lowered.find(word) != std::string::npos) return std::string(symbol);
    return std::string(systemImage(kind));
}

double OverviewOwnerCardPresentation::tileOpacity(Appearance appearance) {
    return appearance == Appearance::dark ? 0.15 : 0.10;
}

double OverviewOwnerCardPresentation::fillOpacity(Appearance appearance) {
    return appearance == Appearance::dark ? 0.26 : 0.72;
}

OverviewOwnerCardPresentation overviewOwnerCard(const OverviewStorageOwner& owner, OverviewStorageKind kind,
                                                bool isExpanded, std::string_view home) {
    OverviewOwnerCardPresentation p;
    p.soleLocation = owner.soleLocation();
    // A sole location is tested first, so such an owner opens directly even though it has details.
    // A remainder without one stays plain, however many details it carries.
    p.mode = p.soleLocation                                 ? OwnerCardMode::direct
             : !owner.isRemainder && !owner.details.empty() ? OwnerCardMode::expandable
                                                            : OwnerCardMode::plain;
    p.isRemainder = owner.isRemainder;
    p.isExpanded = isExpanded;
    p.icon = owner.isRemainder ? "ellipsis" : ownerSymbol(owner.name, kind);
    p.name = owner.name;
    p.nameColor = owner.isRemainder ? TXColor::secondary : TXColor::text;
    p.bytesLabel = bytes(owner.bytes);
    switch (p.mode) {
        case OwnerCardMode::direct:
            p.mark = "arrow.up.right";
            p.accessibilityLabel = "Open " + owner.name + ", " + p.bytesLabel;
            // Direct mode is chosen only when soleLocation holds a value, which is what allows the
            // dereference here.
            p.toolTip = homeRelativePath(p.soleLocation->path, home);
            break;
        case OwnerCardMode::expandable:
            p.mark = isExpanded ? "chevron.down" : "chevron.right";
            // The count is the size of the details list, so a remainder entry in it counts as one
            // location.
            p.accessibilityLabel =
                owner.name + ", " + p.bytesLabel + ", " + std::to_string(owner.details.size()) + " storage locations";
            p.accessibilityValue = isExpanded ? "Expanded" : "Collapsed";
            p.accessibilityHint = isExpanded ? "Collapse storage locations" : "Expand storage locations";
            // Rows are built only for an open card; a collapsed one leaves `locations` empty.
            if (isExpanded)
                for (const auto& detail : owner.details) p.locations.push_back(locationRow(detail, home));
            break;
        // The mark and the accessibility texts keep their empty defaults.
        case OwnerCardMode::plain: break;
    }
    return p;
}

}  // namespace dravik
