/*
 * Picks the Rust toolchains and the Gradle caches and downloads to offer for cleanup, working on
 * folder names, the rustup settings text and the pinned versions. On the Rust side the settings
 * are parsed first, then each installed folder is reduced to its channel and tested against the
 * pins, the default and the overrides. On the Gradle side both folder lists are filtered before
 * the newest version is chosen, because one newest is kept across caches and downloads alike. No
 * state is kept between calls.
 */
#include "devtools/ToolVersionRules.h"

#include <algorithm>

#include "core/TextRules.h"

namespace dravik {
namespace {


// Pieces between `separator`s; with `keepEmpty` false, empty pieces are dropped.
std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty) {
    // The pieces are views into `text`, so its characters must outlive them. "1..2" gives "1", "",
    // "2" with `keepEmpty` and "1", "2" without; empty text gives one empty piece or none.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        std::string_view piece = text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (keepEmpty || !piece.empty()) pieces.push_back(piece);
        if (at == std::string_view::npos) return pieces;
        start = at + 1;
    }
}

// Without a dash `find` returns npos and the whole text comes back; "8.6-rc-1" gives "8.6".
std::string_view beforeDash(std::string_view text) { return text.substr(0, text.find('-')); }

// Two or three non-empty parts between dots, each a whole number.
bool isNumericVersion(std::string_view text) {
    // Empty pieces are kept so that they count as parts: "1..2.3" gives four and is refused.
    auto parts = split(text, '.', true);
    if (parts.size() < 2 || parts.size() > 3) return false;
    return std::all_of(parts.begin(), parts.end(), [](std::string_view p) { return wholeNumber(p).has_value(); });
}

std::string_view trimmingDoubleQuotes(std::string_view s) {
    while (!s.empty() && s.front() == '"') s.remove_prefix(1);
    while (!s.empty() && s.back() == '"') s.remove_suffix(1);
    return s;
}

// The path uses the full folder name, since toolchains for different hosts can share one channel.
ToolVersionRules::Offer rustOffer(const std::string& folder, const std::string& channel) {
    return {".rustup/toolchains/" + folder, "Rust " + channel + " toolchain", "rustup",
            "An installed Rust toolchain that isn't your default and that no project Dravik found pins.",
            "If a project asks for it again, rustup downloads it again."};
}

}  // namespace

// Reads the settings line by line, tracking just whether the current section is [overrides]. There
// the key is ignored and the value is kept as a toolchain name; elsewhere a later
// default_toolchain replaces an earlier one. Missing text leaves both fields empty.
ToolVersionRules::RustupSettings ToolVersionRules::rustupSettings(const std::optional<std::string>& text) {
    RustupSettings settings;
    if (!text) return settings;
    bool inOverrides = false;
    for (std::string_view raw : splitLines(*text)) {
        std::string_view line = trimmingBlanks(raw);
        if (line.starts_with("[")) {
            inOverrides = line == "[overrides]";
            continue;
        }
        auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = trimmingBlanks(line.substr(0, equals));
        std::string value(trimmingDoubleQuotes(trimmingBlanks(line.substr(equals + 1))));
        if (inOverrides)
            settings.overrides.insert(std::move(value));
        else if (key == "default_toolchain")
            settings.defaultToolchain = std::move(value);
    }
    return settings;
}

std::optional<std::string> ToolVersionRules::rustChannel(std::string_view toolchainFolder) {
    auto pieces = split(toolchainFolder, '-', false);
    // A name without a dash, such as "mytools", gives no channel, so rustToolchains never offers
    // it.
    if (pieces.size() < 2) return std::nullopt;
    const std::string_view first = pieces[0];
    if (first == "stable" || first == "beta" || first == "nightly") {
        // "nightly-2024-01-15-aarch64-apple-darwin" splits into seven pieces, of which the second
        // to fourth form the date. In "nightly-x86_64-unknown-linux-gnu" the second piece is no
        // number, so the channel is plain "nightly".
        bool dated = pieces.size() >= 5 && wholeNumber(pieces[1]) && pieces[1].size() == 4 && wholeNumber(pieces[2]) &&
                     wholeNumber(pieces[3]);
        if (dated)
            return std::string(first) + "-" + std::string(pieces[1]) + "-" + std::string(pieces[2]) + "-" +
                   std::string(pieces[3]);
        return std::string(first);
    }
    if (isNumericVersion(first)) return std::string(first);
    return std::nullopt;
}

bool ToolVersionRules::versionLess(std::string_view a, std::string_view b) {
    auto numbers = [](std::string_view v) {
        std::vector<std::int64_t> out;
        // Parts compare as numbers, so "8.9" sorts before "8.10", which a text comparison would
        // reverse.
        for (auto part : split(beforeDash(v), '.', false)) out.push_back(wholeNumber(part).value_or(0));
        return out;
    };
    const auto x = numbers(a), y = numbers(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        std::int64_t p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q) return p < q;
    }
    // Reached when all numbers tie, as for "8.6" and "8.6.0". Two pre-releases of the same numbers
    // are then equivalent, neither less than the other.
    const bool aPre = a.find('-') != std::string_view::npos, bPre = b.find('-') != std::string_view::npos;
    return aPre && !bPre;
}

std::vector<ToolVersionRules::Offer> ToolVersionRules::rustToolchains(const std::vector<std::string>& installed,
                                                                      const std::optional<std::string>& settingsText,
                                                                      const std::set<std::string>& pinned) {
    const auto settings = rustupSettings(settingsText);
    const std::optional<std::string> defaultChannel =
        settings.defaultToolchain ? rustChannel(*settings.defaultToolchain) : std::nullopt;
    std::vector<std::string> names = installed;
    std::sort(names.begin(), names.end());
    std::vector<Offer> offers;
    for (const auto& name : names) {
        auto channel = rustChannel(name);
        // Folders whose name gives no channel, and every stable toolchain, are left alone.
        if (!channel || *channel == "stable") continue;
        // A pin matches by channel, by full folder name or, when it starts with a digit, as a
        // shorter version: "1.75" keeps "1.75.0". The added dot stops "1.7" from matching
        // "1.75.0".
        bool isPinned = std::any_of(pinned.begin(), pinned.end(), [&](const std::string& p) {
            return p == *channel || p == name ||
                   (!p.empty() && p.front() >= '0' && p.front() <= '9' && channel->starts_with(p + "."));
        });
        // The default is matched by channel as well as by name, so a default of
        // "nightly-x86_64-unknown-linux-gnu" also keeps the plain nightly of another host. An
        // unset default equals no name.
        if (isPinned || name == settings.defaultToolchain || settings.overrides.count(name) ||
            (defaultChannel && *defaultChannel == *channel))
            continue;
        offers.push_back(rustOffer(name, *channel));
    }
    return offers;
}

bool ToolVersionRules::isGradleVersion(std::string_view text) { return isNumericVersion(beforeDash(text)); }

std::vector<ToolVersionRules::Offer> ToolVersionRules::gradleVersions(const std::vector<std::string>& cacheFolders,
                                                                      const std::vector<std::string>& wrapperFolders,
                                                                      const std::set<std::string>& pinned) {
    std::vector<std::string> caches;
    for (const auto& folder : cacheFolders)
        if (isGradleVersion(folder)) caches.push_back(folder);
    struct Wrapper {
        std::string folder;
        std::string version;
    };
    std::vector<Wrapper> wrappers;
    for (const auto& folder : wrapperFolders) {
        // "gradle-8.6-rc-1-all" loses its 7-character prefix and 4-character suffix to give
        // "8.6-rc-1". Folders without either suffix are skipped.
        if (!folder.starts_with("gradle-")) continue;
        std::string_view rest = std::string_view(folder).substr(7);
        if (rest.ends_with("-bin") || rest.ends_with("-all"))
            rest.remove_suffix(4);
        else
            continue;
        if (isGradleVersion(rest)) wrappers.push_back({folder, std::string(rest)});
    }

    // The newest is taken over both lists before any offer is made: with caches for 8.5 and a
    // download of 8.6, the 8.5 caches can be offered although no newer caches exist.
    std::optional<std::string> newest;
    auto consider = [&](const std::string& v) {
        if (!newest || versionLess(*newest, v)) newest = v;
    };
    for (const auto& v : caches) consider(v);
    for (const auto& w : wrappers) consider(w.version);
    // Pins are compared here by exact text, without the prefix match used for Rust.
    auto offered = [&](const std::string& v) { return !pinned.count(v) && v != newest; };

    std::vector<Offer> offers;
    for (const auto& v : caches) {
        if (!offered(v)) continue;
        offers.push_back({".gradle/caches/" + v, "Gradle " + v + " caches", "Gradle",
                          "Caches for a Gradle version that no project Dravik found uses, and not your newest.",
                          "If a project builds with Gradle " + v + " again, Gradle rebuilds these."});
    }
    // The -bin and -all downloads of one version are separate folders, so each gets its own offer.
    for (const auto& w : wrappers) {
        if (!offered(w.version)) continue;
        offers.push_back({".gradle/wrapper/dists/" + w.folder, "Gradle " + w.version + " download", "Gradle",
                          "A Gradle download that no project Dravik found uses, and not your newest.",
                          "If a project asks for Gradle " + w.version + " again, its wrapper downloads it again."});
    }
    return offers;
}

}  // namespace dravik
