#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace dravik {

// How a system symbol name is drawn on Linux: a glyph of the Material Icons
// font (named by its ligature) or an Adwaita symbolic icon, optionally with
// a second, smaller glyph laid over it.
struct SymbolSource {
    enum class Kind { glyph, themeIcon };
    enum class Overlay { none, badge, centre };

    std::string_view symbol;
    Kind kind = Kind::glyph;
    std::string_view name;
    Overlay overlay = Overlay::none;
    std::string_view overlayGlyph;
    // For glyphs drawn much smaller in their em square than their
    // counterparts (chevrons), a factor that brings them to the same size.
    double scale = 1;
};

namespace SymbolTable {
// Every symbol the application draws.
std::span<const SymbolSource> all();
std::optional<SymbolSource> find(std::string_view symbol);
// Drawn for a name the table does not know, so the gap is visible.
inline constexpr std::string_view fallbackGlyph = "help_outline";
}  // namespace SymbolTable

}  // namespace dravik
