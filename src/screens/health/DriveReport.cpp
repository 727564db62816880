/*
 * Turns one drive's health facts into the finished texts, colours and section flags of its report.
 * `present` drives the work: it builds the tiles first, derives the usage facts from them, then
 * moves both into the summary and the cards, so the order of its steps matters. Readings the drive
 * doesn't give stay unset and simply produce no tile or fact. The same attribute test colours the
 * table rows, and the drive's own warnings supply the summary's phrases as well as the mark on low
 * spare blocks. Nothing is kept between calls.
 */
#include "screens/health/DriveReport.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/SharedFormatters.h"
#include "core/TextRules.h"

namespace dravik::DriveReport {
namespace {

// Masks a raw attribute value down to the sector count in its low 32 bits. A raw value of
// 0x1'0000'0003 counts as 3, and 0x1'0000'0000 as 0, so higher bits alone never raise a warning.
constexpr std::int64_t kLow32 = 0xFFFF'FFFF;
constexpr const char* kDot = " \u00B7 ";

std::string grouped(std::int64_t value) { return SharedFormatters::shared().count(value); }
std::string plain(std::int64_t value) { return std::to_string(value); }
std::string bytes(std::int64_t value) { return SharedFormatters::shared().bytes(value); }
std::string degrees(std::int64_t value) { return plain(value) + " \u00B0C"; }
std::string percent(std::int64_t value) { return plain(value) + "%"; }

// "<count> <noun>", the noun plural unless the count is 1.
std::string counted(std::int64_t count, const char* noun) {
    // Only exactly 1 takes the singular, so 0 gives "0 media errors". The plural is a bare "s",
    // which a new noun has to suit.
    return grouped(count) + " " + noun + (count == 1 ? "" : "s");
}

// Points into `health.attributes`, so the result is good only while that list lives unchanged.
// With duplicate ids the first in the list wins; null when the id is absent.
const ATAAttribute* firstAttribute(const DriveHealth& health, std::int64_t id) {
    const auto it = std::find_if(health.attributes.begin(), health.attributes.end(),
                                 [id](const ATAAttribute& a) { return a.id == id; });
    return it == health.attributes.end() ? nullptr : &*it;
}

// Asks the drive's own warning list rather than comparing numbers again, so a fact marked through
// this agrees with the phrases in the summary.
bool hasWarning(const DriveHealth& health, DriveHealth::Warning::Kind kind) {
    const std::vector<DriveHealth::Warning> warnings = health.warnings();
    return std::any_of(warnings.begin(), warnings.end(),
                       [kind](const DriveHealth::Warning& w) { return w.kind() == kind; });
}

Summary summary(const DriveHealth& health, std::vector<Tile> tiles) {
    Summary s;
    // No default case: each condition sets its own sentence, and a compiler that checks enum
    // switches can point out a condition added later.
    switch (health.condition()) {
        case DriveHealth::Condition::verified:
            s.badge = Badge{"SMART verified", "checkmark.seal.fill", TXColor::accentDeep, TXColor::accentSoft};
            s.sentence = "Its own self-check passes, with no signs of wear.";
            break;
        case DriveHealth::Condition::caution:
            s.badge = Badge{"Caution", "exclamationmark.circle.fill", TXColor::review, TXColor::reviewSoft};
            s.sentence = "Signs of wear. Keep a current backup.";
            break;
        case DriveHealth::Condition::failing:
            s.badge = Badge{"Failing", "exclamationmark.triangle.fill", TXColor::review, TXColor::reviewSoft};
            s.sentence = "Its own self-check says it\u2019s failing. Copy your files off it now.";
            break;
        // The badge stays unset here, since there is no self-check result to name; the sentence
        // alone explains it.
        case DriveHealth::Condition::unreported:
            s.sentence = "It reports its numbers but not a self-check result.";
            break;
    }
    s.tiles.reserve(tiles.size());
    for (Tile& tile : tiles) {
        const TXColor tint = tile.isWarning ? TXColor::review : TXColor::accent;
        s.tiles.push_back({std::move(tile), tint});
    }
    // Phrases keep the order in which the drive lists its warnings, with the separator placed only
    // between two of them, as in "2 media errors  ·  Running too hot".
    std::string joined;
    for (const DriveHealth::Warning& warning : health.warnings()) {
        if (!joined.empty()) joined += "  \u00B7  ";
        joined += warningPhrase(warning);
    }
    // With no warnings the optional stays unset rather than holding an empty text, so its presence
    // alone tells whether there is a warning line.
    if (!joined.empty()) s.warnings = std::move(joined);
    return s;
}

FactCard factCard(std::string title, std::vector<Fact> facts) { return {std::move(title), factRows(std::move(facts))}; }

AttributeTable attributeTable(const DriveHealth& health) {
    AttributeTable table;
    table.title = "SMART attributes";
    table.headers = {"ID", "Attribute", "Current", "Worst", "Threshold", "Raw"};
    for (const ATAAttribute& a : health.attributes) {
        // Padding to two digits makes id 5 read "05" and id 197 read "C5".
        AttributeRow row;
        // Ids come from one byte; anything else is shown as it is.
        row.id = a.id >= 0 ? fmt::format("{:02X}", a.id) : plain(a.id);
        row.name = ATAAttribute::name(a.id);
        row.current = plain(a.current);
        row.worst = plain(a.worst);
        // A missing threshold becomes a dash, which keeps it apart from a threshold of 0 that the
        // drive did report.
        row.threshold = a.threshold ? plain(*a.threshold) : "\u2014";
        row.raw = grouped(a.raw);
        row.failing = isFailing(a);
        row.color = row.failing ? TXColor::review : TXColor::text;
        table.rows.push_back(std::move(row));
    }
    return table;
}

}  // namespace

// False for a section that isn't in the list at all. That happens because `notReported` and
// `summary` share the first place and only one of them is entered.
bool Presentation::shows(Section section) const {
    return std::any_of(sections.begin(), sections.end(),
                       [section](const SectionShown& s) { return s.section == section && s.shown; });
}

Presentation present(const DriveHealth& health, const std::string& protocolName, Options options) {
    Presentation p;
    const bool nothing = health.reportsNothing();
    // The tiles come first because `usageFacts` must see which were kept, and they are moved away
    // into the summary further down.
    std::vector<Tile> allTiles = tiles(health);
    std::vector<Fact> usage = usageFacts(health, allTiles);
    std::vector<Fact> drive = driveFacts(health);
    // Taken now because both lists are moved into their cards before the sections are decided;
    // asked afterwards, they could no longer be relied on to tell.
    const bool hasUsage = !usage.empty(), hasDrive = !drive.empty();

    // Missing administrator access is tested first, so a USB drive that also lacks it gets the
    // administrator message. The protocol name must be exactly "USB".
    const char* why = health.needsAdministrator ? "Reading health needs administrator access."
                      : protocolName == "USB"   ? "USB drives don\u2019t pass it to Linux."
                                                : "This disk doesn\u2019t report it.";
    // Filled in for every drive, even one that reports its health; the section list decides
    // whether it is seen.
    p.notice = {"stethoscope", "Health not reported", why, TXColor::secondary};
    // For a drive that reports nothing the summary keeps its default values, and its section isn't
    // listed.
    if (!nothing) p.summary = summary(health, std::move(allTiles));
    p.usage = factCard("Usage", std::move(usage));
    p.historyTitle = "History";
    p.attributes = attributeTable(health);
    p.drive = factCard("Drive", std::move(drive));
    p.alerts = {"Alert me when a drive gets worse", "Checks every hour while Dravik is open",
                "Alert me when a drive gets worse", options.hasLoginItem};
    // List order is display order. Usage, attributes and drive depend on their own contents and
    // not on `nothing`, so a drive without health readings can still show its model or serial
    // number.
    p.sections = {
        {nothing ? Section::notReported : Section::summary, true},
        {Section::usage, hasUsage},
        {Section::history, !nothing},
        {Section::attributes, !health.attributes.empty()},
        {Section::drive, hasDrive},
        {Section::alerts, options.hasAlerts},
    };
    return p;
}

// The order of the blocks is the order of priority, because only the first three candidates
// survive the cut at the end.
std::vector<Tile> tiles(const DriveHealth& health) {
    std::vector<Tile> list;
    list.reserve(5);
    if (health.powerOnHours) {
        const std::optional<std::string> duration = health.powerOnDuration();
        // The hours are the value either way; the label carries the readable duration when there
        // is one and falls back to "Powered on" otherwise.
        list.push_back({duration ? "On for " + *duration : "Powered on", grouped(*health.powerOnHours) + " h", "clock",
                        false, "Power-on hours: how long the disk has been running in total."});
    }
    // The warning begins at 100 itself: 99% is plain, 100% is marked.
    if (health.lifeUsedPercent)
        list.push_back({"Rated life used", percent(*health.lifeUsedPercent), "gauge.with.dots.needle.33percent",
                        *health.lifeUsedPercent >= 100,
                        "The disk\u2019s estimate of how much of its rated writing it has used. Many keep working "
                        "past 100%."});
    if (health.bytesWritten)
        list.push_back({"Written", bytes(*health.bytesWritten), "square.and.pencil", false,
                        "Everything ever written to the disk."});
    // Attribute 5 holds the reallocated sectors. A drive without that attribute gets no tile,
    // while one reporting 0 gets an unmarked tile.
    if (const ATAAttribute* reallocated = firstAttribute(health, 5)) {
        const std::int64_t count = reallocated->raw & kLow32;
        list.push_back({"Reallocated sectors", grouped(count), "square.grid.3x3", count != 0,
                        "Bad sectors the disk has swapped for spares. Any at all is an early sign of wear."});
    }
    if (health.temperatureCelsius)
        list.push_back({"Temperature", degrees(*health.temperatureCelsius), "thermometer.medium", false,
                        "The disk\u2019s temperature right now."});
    // A drive giving hours, life used, written and temperature loses the temperature tile here,
    // and `usageFacts` then lists the temperature instead.
    if (list.size() > 3) list.resize(3);
    return list;
}

std::vector<Fact> usageFacts(const DriveHealth& h, const std::vector<Tile>& tiles) {
    std::vector<Fact> facts;
    facts.reserve(16);  // one per kind below
    const auto add = [&facts](std::string label, std::string value, bool warning,
                              std::optional<std::string> help = std::nullopt) {
        facts.push_back({std::move(label), std::move(value), warning, std::move(help)});
    };
    if (h.powerCycles) add("Power cycles", grouped(*h.powerCycles), false);
    if (h.unsafeShutdowns)
        add("Unsafe shutdowns", grouped(*h.unsafeShutdowns), false, "Times it lost power without shutting down first.");
    if (h.mediaErrors)
        add("Media errors", grouped(*h.mediaErrors), *h.mediaErrors > 0, "Data the disk couldn\u2019t read back.");
    // The label names the minimum only when the drive gives one: 100% spare with a threshold of 10
    // reads "Spare blocks · min 10%" over "100%".
    if (h.availableSparePercent)
        add(h.spareThresholdPercent ? "Spare blocks \u00B7 min " + percent(*h.spareThresholdPercent) : "Spare blocks",
            percent(*h.availableSparePercent), hasWarning(h, DriveHealth::Warning::Kind::spareLow),
            "Spare blocks replace worn-out ones. The SSD version of reallocated sectors.");
    if (h.bytesRead) add("Read", bytes(*h.bytesRead), false);
    // Matches by label text, so this must stay the same as the label given in `tiles`; if they
    // differed, the temperature would appear twice.
    const bool temperatureTile =
        std::any_of(tiles.begin(), tiles.end(), [](const Tile& t) { return t.label == "Temperature"; });
    if (h.temperatureCelsius && !temperatureTile) add("Temperature", degrees(*h.temperatureCelsius), false);
    if (!h.sensorTemperaturesCelsius.empty()) {
        std::string joined;
        // The unit is added once after the last sensor, so 35 and 41 become "35 · 41 °C".
        for (std::int64_t sensor : h.sensorTemperaturesCelsius) joined += (joined.empty() ? "" : kDot) + plain(sensor);
        add("Sensors", joined + " \u00B0C", false);
    }
    if (h.warningTemperatureMinutes)
        add("Time too warm", duration(*h.warningTemperatureMinutes), *h.warningTemperatureMinutes > 0,
            "Time spent above the disk\u2019s warning temperature.");
    if (h.criticalTemperatureMinutes)
        add("Time too hot", duration(*h.criticalTemperatureMinutes), *h.criticalTemperatureMinutes > 0,
            "Time spent above the disk\u2019s critical temperature.");
    if (h.errorLogEntries)
        add("Error-log entries", grouped(*h.errorLogEntries), false,
            "Errors the controller has logged. Some disks log harmless ones.");
    if (h.controllerBusyMinutes)
        add("Controller busy", duration(*h.controllerBusyMinutes), false, "Time spent working on reads and writes.");
    if (h.hostReadCommands) add("Read commands", SharedFormatters::shared().compactCount(*h.hostReadCommands), false);
    if (h.hostWriteCommands)
        add("Write commands", SharedFormatters::shared().compactCount(*h.hostWriteCommands), false);
    return facts;
}

std::vector<Fact> driveFacts(const DriveHealth& h) {
    std::vector<Fact> facts;
    facts.reserve(5);
    // Texts the drive reports about itself stay on one line.
    const auto text = [&facts](const char* label, const std::optional<std::string>& value) {
        if (value) facts.push_back({label, oneLine(*value), false, std::nullopt});
    };
    text("Model", h.model);
    text("Firmware", h.firmware);
    text("Serial", h.serialNumber);
    text("Connection", h.connection);
    // Three states: supported, not supported, and unknown, which adds no fact.
    if (h.supportsTRIM)
        facts.push_back({"TRIM", *h.supportsTRIM ? "Supported" : "Not supported", false,
                         "TRIM lets the disk know which blocks are free, which keeps an SSD fast."});
    return facts;
}

std::vector<FactRow> factRows(std::vector<Fact> facts) {
    std::vector<FactRow> rows;
    // Rounds up to whole rows: 7 facts give (7 + 2) / 3 = 3 rows, the last with one filled cell
    // and two empty ones. No facts give no rows.
    rows.reserve((facts.size() + 2) / 3);
    for (std::size_t start = 0; start < facts.size(); start += 3) {
        FactRow& row = rows.emplace_back();
        for (std::size_t i = 0; i < 3 && start + i < facts.size(); ++i) {
            Fact& fact = facts[start + i];
            FactCell& cell = row[i].emplace();
            cell.valueColor = fact.isWarning ? TXColor::review : TXColor::text;
            cell.accessibilityLabel.reserve(fact.label.size() + 2 + fact.value.size());
            cell.accessibilityLabel.append(fact.label).append(": ").append(fact.value);
            if (fact.help) cell.tooltip = *fact.help;
            // Moved last, because the colour, the spoken label and the tooltip above are all read
            // from `fact`.
            cell.fact = std::move(fact);
        }
    }
    return rows;
}

std::string warningPhrase(const DriveHealth::Warning& warning) {
    using Kind = DriveHealth::Warning::Kind;
    switch (warning.kind()) {
        case Kind::mediaErrors: return counted(warning.count(), "media error");
        case Kind::reallocatedSectors: return counted(warning.count(), "reallocated sector");
        case Kind::pendingSectors: return counted(warning.count(), "pending sector");
        case Kind::uncorrectableSectors: return counted(warning.count(), "uncorrectable sector");
        case Kind::attributeFailing: return warning.name() + " past its limit";
        case Kind::spareLow: return "Spare blocks below the safe level";
        case Kind::pastRatedLife: return "Past its rated writes";
        case Kind::overheating: return "Running too hot";
        case Kind::reliabilityDegraded: return "Reliability degraded";
        case Kind::readOnly: return "Switched to read-only";
        case Kind::backupFailed: return "Power-loss backup failed";
    }
    // Reached only by a value outside the listed kinds; the switch has no default so that a
    // compiler can flag a new kind without a phrase.
    return {};
}

// Division drops the remainder: 119 minutes read "1 h". Days begin at 2,880 minutes, which is 48
// hours, so the count is at least 2 and "days" needs no singular.
std::string duration(std::int64_t minutes) {
    if (minutes < 60) return plain(minutes) + " min";
    if (minutes < 2'880) return plain(minutes / 60) + " h";
    return grouped(minutes / 1'440) + " days";
}

bool isFailing(const ATAAttribute& a) {
    // Reaching the threshold is enough: 36 against 36 fails. A threshold of 0 is passed over, or
    // an attribute whose current value is 0 would count as failing. The worst value plays no part.
    if (a.threshold && *a.threshold >= 1 && a.current <= *a.threshold) return true;
    // Also reached when the threshold test passes, so a single reallocated, pending or
    // uncorrectable sector marks the row even while its current value is well above the limit.
    return (a.id == 5 || a.id == 197 || a.id == 198) && (a.raw & kLow32) != 0;
}

}  // namespace dravik::DriveReport
