/*
 * Works out map colours in two ways. A segment has its fixed cases settled by path first;
 * otherwise its branch and its place in that branch give the hue, and its depth sets saturation
 * and brightness. A bare path is hashed and the hash picks one of the fixed colours, so no tree is
 * needed. Nothing is stored between calls.
 */
#include "diskmap/DiskMapPalette.h"

#include "design/TXColor.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

namespace dravik::DiskMapPalette {
namespace {

// Empty text is no number, so "/.Trash//x" does not match as a user's folder.
bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool isInTrash(std::string_view path) {
    if (path.find("/.Trashes/") != std::string_view::npos) return true;
    // The freedesktop Trash folders of a volume's top: ".Trash-<uid>" and
    // ".Trash/<uid>", with something inside them.
    for (std::size_t at = path.find("/.Trash"); at != std::string_view::npos; at = path.find("/.Trash", at + 1)) {
        // For "/.Trash-1000/files" the rest is "-1000/files" and the digits before the slash
        // match; "/.Trash-1000" alone has no slash after them and does not.
        std::string_view rest = path.substr(at + 7);
        char separator = rest.empty() ? '\0' : rest.front();
        if (separator != '-' && separator != '/') continue;
        rest.remove_prefix(1);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) continue;
        if (isDigits(rest.substr(0, slash))) return true;
    }
    return false;
}

Rgba hsb(double hue, double saturation, double brightness, double alpha) {
    hue -= std::floor(hue);
    const double h = hue * 6;
    // A tiny negative hue can round to exactly 1 in the wrap above, giving h = 6; sector 5 with f
    // = 1 then yields the same colour as hue 0.
    const int sector = std::min(static_cast<int>(h), 5);
    const double f = h - sector;
    const double p = brightness * (1 - saturation);
    const double q = brightness * (1 - saturation * f);
    const double t = brightness * (1 - saturation * (1 - f));
    switch (sector) {
        case 0: return {brightness, t, p, alpha};
        case 1: return {q, brightness, p, alpha};
        case 2: return {p, brightness, t, alpha};
        case 3: return {p, q, brightness, alpha};
        case 4: return {t, p, brightness, alpha};
        default: return {brightness, p, q, alpha};
    }
}

double hue(const SunburstSegment& s) {
    const int index = static_cast<int>(std::abs(static_cast<long long>(s.branchIndex)) % 10);
    double h = branchHues[static_cast<std::size_t>(index)];
    const double branch = s.branchEndRadians - s.branchStartRadians;
    if (s.depth > 0 && branch > 0) {
        // A half-circle branch spreads over 0.5 * 0.3 + 0.06 = 0.21 of the hue turn; a segment
        // centred a quarter of the way in shifts by -0.0525, so hue 0.02 wraps round to 0.9675.
        const double spread = std::min(branch / (2 * std::numbers::pi), 1.0) * 0.3 + 0.06;
        const double middle = (s.startRadians + s.endRadians) / 2;
        h += ((middle - s.branchStartRadians) / branch - 0.5) * spread;
        h -= std::trunc(h);
        if (h < 0) h += 1;
    }
    return h;
}

Rgba color(const SunburstSegment& s, bool vibrant) {
    const std::string_view p = s.node ? std::string_view(s.node->path) : std::string_view();
    const double d = s.depth;
    if (p == "disk://available") {
        return resolve(SystemColor::quaternaryLabel, vibrant ? Appearance::dark : Appearance::light).opacity(0.56);
    }
    if (p == "disk://other-used" || p.starts_with("disk://hidden")) return Rgba{0.47, 0.51, 0.58, vibrant ? 0.92 : 0.78};
    if (isInTrash(p)) {
        return hsb(0.07, vibrant ? 0.24 : 0.2, std::min((vibrant ? 0.64 : 0.68) + 0.06 * d, 0.92));
    }
    const double h = hue(s);
    // Deeper rings grow paler and brighter until the limits hold: by depth 5 both are reached,
    // 0.46 and 1.0 here, 0.34 and 0.97 below.
    if (vibrant) return hsb(h, std::max(0.82 - 0.09 * d, 0.46), std::min(0.86 + 0.03 * d, 1.0));
    return hsb(h, std::max(0.68 - 0.08 * d, 0.34), std::min(0.8 + 0.04 * d, 0.97));
}

std::int64_t pathHash(std::string_view path) {
    // Unsigned arithmetic wraps by definition; the result is the signed fold.
    std::uint64_t h = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(path.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(path.size(), INT32_MAX));
    for (std::int32_t i = 0; i < length;) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, i, length, scalar);
        // U8_NEXT has already moved i past the invalid bytes, so the loop still advances.
        if (scalar < 0) scalar = 0xFFFD;
        // For "/a" this gives 47 * 31 + 97 = 1554, which colorIndex turns into 1554 % 8 = 2.
        h = h * 31 + static_cast<std::uint64_t>(scalar);
    }
    return static_cast<std::int64_t>(h);
}

std::size_t colorIndex(std::int64_t hash) {
    // The magnitude as unsigned, so the most negative hash has one too.
    const std::uint64_t magnitude =
        hash < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(hash) : static_cast<std::uint64_t>(hash);
    return static_cast<std::size_t>(magnitude % colors.size());
}

std::size_t colorIndex(std::string_view path) { return colorIndex(pathHash(path)); }

Rgba color(std::string_view path) { return colors[colorIndex(path)]; }

}  // namespace dravik::DiskMapPalette
