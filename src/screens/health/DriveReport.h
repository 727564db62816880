#pragma once

// The report of one drive on the Drive Health page, from its DriveHealth
// facts: the condition badge and sentence with up to three tiles and the
// warnings, or the notice of a drive that reports nothing; the Usage and
// Drive facts in rows of three; the SMART attribute table; and the alerts
// card. Plain values: every text, colour and section is decided here, the
// page only lays them out. The History card is HealthHistory's.
//
// Numbers are "grouped" (the locale's digit grouping), "plain" (digits
// only) or byte counts, all through the shared formatters in the person's
// current locale.
//
// Threads: pure functions over value copies; the shared formatters take
// their own lock.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "design/TXColor.h"
#include "health/DriveHealth.h"

namespace dravik {

namespace DriveReport {

// One cell of the Usage and Drive cards.
struct Fact {
    std::string label;  // under the value
    std::string value;
    bool isWarning = false;
    std::optional<std::string> help;  // the tooltip
    bool operator==(const Fact&) const = default;
};

// One metric tile of the summary.
struct Tile {
    std::string label;
    std::string value;
    std::string systemImage;
    bool isWarning = false;
    std::string help;
    bool operator==(const Tile&) const = default;
};

// What the page has to offer besides the drive.
struct Options {
    bool hasAlerts = false;     // the alerts preference can be edited
    bool hasLoginItem = false;  // the open-at-login link can be shown
};

// In the order the report shows them.
enum class Section { notReported, summary, usage, history, attributes, drive, alerts };

struct SectionShown {
    Section section;
    bool shown = false;
    bool operator==(const SectionShown&) const = default;
};

struct Notice {
    std::string systemImage;
    std::string title;
    std::string message;
    TXColor tint = TXColor::secondary;
    bool operator==(const Notice&) const = default;
};

struct Badge {
    std::string text;
    std::string systemImage;
    TXColor foreground = TXColor::secondary;
    TXColor background = TXColor::surfaceMuted;
    bool operator==(const Badge&) const = default;
};

struct TileLook {
    Tile tile;
    TXColor tint = TXColor::accent;
    bool operator==(const TileLook&) const = default;
};

struct Summary {
    std::optional<Badge> badge;  // none for a drive without a self-check result
    std::string sentence;
    std::vector<TileLook> tiles;  // at most three
    // The warning phrases joined by "  ·  "; none without warnings.
    std::optional<std::string> warnings;
    std::string warningsSymbol = "exclamationmark.triangle.fill";
    bool operator==(const Summary&) const = default;
};

struct FactCell {
    Fact fact;
    TXColor valueColor = TXColor::text;
    std::string accessibilityLabel;  // "<label>: <value>"
    std::string tooltip;             // the help, or empty
    bool operator==(const FactCell&) const = default;
};

// Three cells; a position past the end of the facts is an empty cell.
using FactRow = std::array<std::optional<FactCell>, 3>;

struct FactCard {
    std::string title;
    std::vector<FactRow> rows;
    bool operator==(const FactCard&) const = default;
};

struct AttributeRow {
    std::string id;  // two uppercase hexadecimal digits
    std::string name;
    std::string current;
    std::string worst;
    std::string threshold;  // "—" without one
    std::string raw;
    bool failing = false;
    TXColor color = TXColor::text;  // of the name, the values and the raw count
    bool operator==(const AttributeRow&) const = default;
};

struct AttributeTable {
    std::string title;
    // "ID" and "Attribute" lead, the other four trail.
    std::array<std::string, 6> headers;
    std::vector<AttributeRow> rows;
    TXColor idColor = TXColor::secondary;
    TXColor thresholdColor = TXColor::secondary;
    bool operator==(const AttributeTable&) const = default;
};

struct Alerts {
    std::string title;
    std::string detail;
    // The switch's own label: hidden on screen, read by assistive technologies.
    std::string switchAccessibilityLabel;
    bool showsLoginLink = false;
    bool operator==(const Alerts&) const = default;
};

struct Presentation {
    // Every section in order, each with whether it is shown.
    std::vector<SectionShown> sections;
    Notice notice;
    Summary summary;
    FactCard usage;
    std::string historyTitle;
    AttributeTable attributes;
    FactCard drive;
    Alerts alerts;

    bool shows(Section section) const;
    bool operator==(const Presentation&) const = default;
};

Presentation present(const DriveHealth& health, const std::string& protocolName, Options options);

// The candidates of the summary's tiles, the first three kept.
std::vector<Tile> tiles(const DriveHealth& health);
// `tiles` are those of the same drive: a temperature shown as a tile is
// not listed again.
std::vector<Fact> usageFacts(const DriveHealth& health, const std::vector<Tile>& tiles);
std::vector<Fact> driveFacts(const DriveHealth& health);
// The facts in rows of three, the last row filled with empty cells.
std::vector<FactRow> factRows(std::vector<Fact> facts);

// "1 media error", "1,234 reallocated sectors", "Running too hot", ...
std::string warningPhrase(const DriveHealth::Warning& warning);
// "59 min", "47 h", "2 days"; anything under 60 (negative too) in minutes.
std::string duration(std::int64_t minutes);
// A threshold of at least 1 that `current` has reached; failing that, a
// sector count (ids 5, 197 and 198) whose low 32 bits are not 0.
bool isFailing(const ATAAttribute& attribute);

}  // namespace DriveReport

}  // namespace dravik
