// The drive report's texts and sections, pinned for the test locale (en_US)
// unless a case sets another.
#include <gtest/gtest.h>

#include <limits>

#include "LocaleGuard.h"
#include "screens/health/DriveReport.h"

namespace dravik {
namespace {

using namespace DriveReport;
using Warning = DriveHealth::Warning;

// Builds drive health values by hand and compares the report made from them with literal texts,
// colours and section lists. Most cases start from a healthy drive or from one that reports
// nothing, set the fields they are about, and pass the result to present() with a protocol and the
// alert options. Others call the steps below it directly: the tiles are chosen first and then
// handed to usageFacts(), so that a value already on a tile is not listed twice. Numbers are
// compared as formatted text, so the expected strings depend on the current locale.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The healthy baseline that cases copy and then worsen. It holds four values that can become tiles
// (hours, life used, bytes written, temperature) while the summary takes three, so the temperature
// ends up among the usage facts. Changing a number here changes expectations in several tests.
DriveHealth nvme() {
    DriveHealth h;
    h.status = DriveHealth::Status::verified;
    // 12,050 hours are about 502 days, or 1.375 years, which the tile label rounds to "On for 1.4
    // years".
    h.powerOnHours = 12'050;
    h.lifeUsedPercent = 3;
    h.bytesWritten = 41'300'000'000'000;
    h.temperatureCelsius = 38;
    return h;
}

// Makes one SMART attribute row. The worst value is set equal to the current one, which is why the
// table test expects the same number in both columns. An absent threshold and a threshold of 0 are
// different inputs: the table shows a dash for the first and "0" for the second.
ATAAttribute attribute(std::int64_t id, std::int64_t current, std::optional<std::int64_t> threshold,
                       std::int64_t raw = 0) {
    return {.id = id, .current = current, .worst = current, .threshold = threshold, .raw = raw};
}

// Reduces tiles to their labels, so a test can pin which ones were picked and in what order
// without repeating their values and help texts.
std::vector<std::string> labels(const std::vector<Tile>& tiles) {
    std::vector<std::string> out;
    for (const Tile& t : tiles) out.push_back(t.label);
    return out;
}

std::vector<std::string> labels(const std::vector<Fact>& facts) {
    std::vector<std::string> out;
    for (const Fact& f : facts) out.push_back(f.label);
    return out;
}

TEST(DriveReport, EachConditionHasItsBadgeAndSentence) {
    struct Case {
        const char* name;
        DriveHealth health;
        std::optional<Badge> badge;
        const char* sentence;
    };
    // The self-check status stays verified here. Two media errors are enough to turn the badge to
    // "Caution", so signs of wear take precedence over a passing self-check.
    DriveHealth caution = nvme();
    caution.mediaErrors = 2;
    DriveHealth failing = nvme();
    failing.status = DriveHealth::Status::failing;
    // One number without a self-check result still counts as a report: the summary appears with no
    // badge, and the "not reported" notice stays away.
    DriveHealth unreported = DriveHealth::unreported();
    unreported.powerOnHours = 5;
    const Case cases[] = {
        {"verified", nvme(), Badge{"SMART verified", "checkmark.seal.fill", TXColor::accentDeep, TXColor::accentSoft},
         "Its own self-check passes, with no signs of wear."},
        {"caution", caution, Badge{"Caution", "exclamationmark.circle.fill", TXColor::review, TXColor::reviewSoft},
         "Signs of wear. Keep a current backup."},
        {"failing", failing, Badge{"Failing", "exclamationmark.triangle.fill", TXColor::review, TXColor::reviewSoft},
         "Its own self-check says it\u2019s failing. Copy your files off it now."},
        {"numbers only", unreported, std::nullopt, "It reports its numbers but not a self-check result."},
    };
    for (const Case& c : cases) {
        const Presentation p = present(c.health, "PCI-Express", {});
        EXPECT_TRUE(p.shows(Section::summary)) << c.name;
        EXPECT_FALSE(p.shows(Section::notReported)) << c.name;
        EXPECT_EQ(p.summary.badge, c.badge) << c.name;
        EXPECT_EQ(p.summary.sentence, c.sentence) << c.name;
    }
    // Only a power-on count: the summary without a badge, one tile.
    EXPECT_EQ(present(unreported, "SATA", {}).summary.tiles.size(), 1u);
}

TEST(DriveReport, ADriveThatReportsNothingGetsTheNoticeAndNoHistory) {
    // A model name alone does not count as health data, so the notice is still expected. The Drive
    // card is shown because the name gives it something to list.
    DriveHealth silent = DriveHealth::unreported();
    silent.model = "Flash Drive";
    // The protocol is matched with its exact spelling: "USB" gets the sentence about USB drives,
    // while "usb" and an empty protocol get the general one. The first element is written as
    // std::pair so that the list's type can be deduced; the braced ones convert to it.
    for (const auto& [protocol, message] :
         {std::pair{"USB", "USB drives don\u2019t pass it to Linux."}, {"usb", "This disk doesn\u2019t report it."},
          {"", "This disk doesn\u2019t report it."}}) {
        const Presentation p = present(silent, protocol, {.hasAlerts = true, .hasLoginItem = true});
        EXPECT_EQ(p.notice, (Notice{"stethoscope", "Health not reported", message, TXColor::secondary})) << protocol;
        // Hidden sections stay in the list with false instead of being left out, so the comparison
        // pins the order of the six as well as which are shown.
        const std::vector<SectionShown> expected{{Section::notReported, true}, {Section::usage, false},
                                                 {Section::history, false},    {Section::attributes, false},
                                                 {Section::drive, true},       {Section::alerts, true}};
        EXPECT_EQ(p.sections, expected) << "the Drive card stays for the model";
    }
    // Without root a SATA or NVMe drive's pages stay closed: the notice says
    // so rather than blame the drive.
    DriveHealth closed = silent;
    // Missing administrator access comes before the protocol when the message is chosen: even
    // "USB" gets the administrator text here, not its own sentence.
    closed.needsAdministrator = true;
    for (const char* protocol : {"SATA", "PCI-Express", "USB"})
        EXPECT_EQ(present(closed, protocol, {}).notice.message, "Reading health needs administrator access.") << protocol;
    // A report with everything, in order.
    DriveHealth full = nvme();
    // The power cycles give the usage section a fact, the single attribute fills the table and the
    // model fills the Drive card. The alerts section stays hidden because the options are left at
    // their defaults.
    full.powerCycles = 10;
    full.attributes = {attribute(9, 99, 0, 100)};
    full.model = "X";
    const std::vector<SectionShown> all{{Section::summary, true},    {Section::usage, true},
                                        {Section::history, true},    {Section::attributes, true},
                                        {Section::drive, true},      {Section::alerts, false}};
    EXPECT_EQ(present(full, "SATA", {}).sections, all);
}

TEST(DriveReport, TheFirstThreeTilesAndTheTemperatureFact) {
    DriveHealth all = nvme();
    // A reallocated count of 0 can still be a tile, as the masked case further down shows, but
    // here three others come before it. Unlike the temperature, it is then not passed on to the
    // usage facts.
    all.attributes = {attribute(5, 100, 10, 0)};
    EXPECT_EQ(labels(tiles(all)), (std::vector<std::string>{"On for 1.4 years", "Rated life used", "Written"}));
    const std::vector<Fact> withFact = usageFacts(all, tiles(all));
    ASSERT_EQ(labels(withFact), std::vector<std::string>{"Temperature"});
    EXPECT_EQ(withFact[0].value, "38 \u00B0C");

    DriveHealth two = DriveHealth::unreported();
    two.powerOnHours = 1;
    // 999 bytes are expected as "1 KB", rounded up from 0.999 instead of being shown in bytes.
    // With no life-used value, the temperature moves up to the third tile, and its minus sign is
    // kept.
    two.bytesWritten = 999;
    two.temperatureCelsius = -5;
    const std::vector<Tile> shown = tiles(two);
    EXPECT_EQ(shown, (std::vector<Tile>{
                         {"On for 1 hour", "1 h", "clock", false,
                          "Power-on hours: how long the disk has been running in total."},
                         {"Written", "1 KB", "square.and.pencil", false, "Everything ever written to the disk."},
                         {"Temperature", "-5 \u00B0C", "thermometer.medium", false,
                          "The disk\u2019s temperature right now."},
                     }));
    EXPECT_TRUE(usageFacts(two, shown).empty()) << "a temperature tile is not listed again";

    // Rated life: the accent up to 99, the review colour from 100.
    for (const auto& [percent, tint] : {std::pair{99, TXColor::accent}, {100, TXColor::review}, {250, TXColor::review}}) {
        DriveHealth h = DriveHealth::unreported();
        h.lifeUsedPercent = percent;
        const Presentation p = present(h, "", {});
        ASSERT_EQ(p.summary.tiles.size(), 1u);
        EXPECT_EQ(p.summary.tiles[0].tile.value, std::to_string(percent) + "%");
        EXPECT_EQ(p.summary.tiles[0].tint, tint) << percent;
    }

    // Reallocated sectors count the low 32 bits only.
    for (const auto& [raw, value, tint] : {std::tuple{std::int64_t{0x7'0000'0000}, "0", TXColor::accent},
                                           {std::int64_t{0x7'0000'04D2}, "1,234", TXColor::review}}) {
        DriveHealth h = DriveHealth::unreported();
        // Attribute 5 appears twice and the first one counts, so the 9 in the last entry must not
        // reach the tile. The power-on attribute adds no tile either: hours come from the drive's
        // own field, which is unset.
        h.attributes = {attribute(9, 100, std::nullopt, 7), attribute(5, 100, 0, raw), attribute(5, 100, 0, 9)};
        const Presentation p = present(h, "SATA", {});
        ASSERT_EQ(p.summary.tiles.size(), 1u);
        EXPECT_EQ(p.summary.tiles[0].tile.label, "Reallocated sectors");
        EXPECT_EQ(p.summary.tiles[0].tile.value, value);
        EXPECT_EQ(p.summary.tiles[0].tint, tint);
        // Rows keep the order of the input, so index 1 is the first attribute 5. Its threshold is
        // 0, so the highlight can come only from the masked raw count, the same number that tints
        // the tile.
        EXPECT_EQ(p.attributes.rows[1].failing, tint == TXColor::review);
    }
}

TEST(DriveReport, WarningPhrasesAreCountedInTheLocale) {
    // The singular is used for exactly 1; 0 takes the plural. The largest 64-bit count must come
    // out in full with its separators, and an attribute's name is put into its phrase unchanged.
    const std::pair<Warning, const char*> cases[] = {
        {Warning::mediaErrors(1), "1 media error"},
        {Warning::mediaErrors(1234), "1,234 media errors"},
        {Warning::mediaErrors(0), "0 media errors"},
        {Warning::reallocatedSectors(2), "2 reallocated sectors"},
        {Warning::pendingSectors(1), "1 pending sector"},
        {Warning::uncorrectableSectors(kMax), "9,223,372,036,854,775,807 uncorrectable sectors"},
        {Warning::attributeFailing("Spin retry count"), "Spin retry count past its limit"},
        {Warning::spareLow(), "Spare blocks below the safe level"},
        {Warning::pastRatedLife(), "Past its rated writes"},
        {Warning::overheating(), "Running too hot"},
        {Warning::reliabilityDegraded(), "Reliability degraded"},
        {Warning::readOnly(), "Switched to read-only"},
        {Warning::backupFailed(), "Power-loss backup failed"},
    };
    for (const auto& [warning, text] : cases) EXPECT_EQ(warningPhrase(warning), text);
    {
        // The inner block ends the guard's lifetime right after this check. The locale changes the
        // grouping mark, 1,234 to 1.234, while the words stay English.
        test::LocaleGuard german("de_DE");
        EXPECT_EQ(warningPhrase(Warning::mediaErrors(1234)), "1.234 media errors");
    }

    DriveHealth h = nvme();
    h.mediaErrors = 1;
    // With two warnings present, the media errors come first and the critical warning second,
    // joined by a middle dot with two spaces on either side. A drive without warnings yields no
    // text at all instead of an empty string.
    h.criticalWarning = DriveHealth::CriticalWarning{DriveHealth::CriticalWarning::overheating};
    EXPECT_EQ(present(h, "", {}).summary.warnings, "1 media error  \u00B7  Running too hot");
    EXPECT_EQ(present(nvme(), "", {}).summary.warnings, std::nullopt);
}

TEST(DriveReport, FactsFillRowsOfThreeWithEmptyCells) {
    // Five fields make four facts, because the spare threshold becomes part of the spare's label.
    // Four facts fill one row of three and the first cell of a second, whose other two cells exist
    // but are empty.
    DriveHealth h = DriveHealth::unreported();
    // A count of 0 is a reported value and gets its own fact. It must not be mistaken for an unset
    // field.
    h.powerCycles = 0;
    h.unsafeShutdowns = -3;
    h.mediaErrors = kMax;
    h.availableSparePercent = 4;
    h.spareThresholdPercent = 10;
    const Presentation p = present(h, "", {});
    ASSERT_EQ(p.usage.rows.size(), 2u);
    const FactRow& second = p.usage.rows[1];
    EXPECT_TRUE(second[0].has_value());
    EXPECT_FALSE(second[1].has_value());
    EXPECT_FALSE(second[2].has_value());

    const FactCell& cycles = *p.usage.rows[0][0];
    EXPECT_EQ(cycles.fact.value, "0");
    EXPECT_EQ(cycles.accessibilityLabel, "Power cycles: 0");
    // A fact without a help text gives an empty tooltip string, not a missing one.
    EXPECT_EQ(cycles.tooltip, "");
    EXPECT_EQ(p.usage.rows[0][1]->fact.value, "-3") << "counts are shown unchanged";
    const FactCell& errors = *p.usage.rows[0][2];
    EXPECT_EQ(errors.fact.value, "9,223,372,036,854,775,807");
    EXPECT_EQ(errors.valueColor, TXColor::review);
    EXPECT_EQ(errors.tooltip, "Data the disk couldn\u2019t read back.");
    const FactCell& spare = *second[0];
    EXPECT_EQ(spare.fact.label, "Spare blocks \u00B7 min 10%");
    EXPECT_EQ(spare.fact.value, "4%");
    EXPECT_TRUE(spare.fact.isWarning) << "below its threshold";
}

TEST(DriveReport, EveryUsageAndDriveFactInItsOrder) {
    DriveHealth h = nvme();
    // Hours, life used and bytes written are already on tiles, so they must not turn up again in
    // the facts below. The values set here cover the remaining usage facts.
    h.powerCycles = 1'500;
    h.unsafeShutdowns = 12;
    h.mediaErrors = 0;
    h.availableSparePercent = 100;
    h.bytesRead = 2'000'000'000;
    h.sensorTemperaturesCelsius = {36, 41};
    h.warningTemperatureMinutes = 0;
    // Whole units are cut, not rounded: 61 minutes become "1 h", and the 4,321 busy minutes, 72
    // hours and one minute, become "3 days".
    h.criticalTemperatureMinutes = 61;
    h.errorLogEntries = 7;
    h.controllerBusyMinutes = 4'321;
    h.hostReadCommands = 1'234'567;
    h.hostWriteCommands = 950;
    // The line break and the tab are expected as single spaces. The 300-character serial number
    // below must come through uncut.
    h.model = "Samsung\nSSD\t980";
    h.firmware = "5B2QGXA7";
    h.serialNumber = std::string(300, 'S');
    h.connection = "PCIe Gen 4 \u00D74";
    h.supportsTRIM = false;
    const std::vector<Fact> usage = usageFacts(h, tiles(h));
    EXPECT_EQ(labels(usage), (std::vector<std::string>{"Power cycles", "Unsafe shutdowns", "Media errors", "Spare blocks",
                                                       "Read", "Temperature", "Sensors", "Time too warm", "Time too hot",
                                                       "Error-log entries", "Controller busy", "Read commands",
                                                       "Write commands"}));
    std::vector<std::string> values;
    for (const Fact& f : usage) values.push_back(f.value);
    EXPECT_EQ(values, (std::vector<std::string>{"1,500", "12", "0", "100%", "2 GB", "38 \u00B0C", "36 \u00B7 41 \u00B0C",
                                                "0 min", "1 h", "7", "3 days", "1.2M", "950"}));
    // These indexes follow the label list above, so a fact added in the middle shifts them. Time
    // too hot is a warning as soon as it is above 0, whereas the busy time is not, however long it
    // is.
    EXPECT_FALSE(usage[2].isWarning) << "no media errors";
    EXPECT_FALSE(usage[7].isWarning) << "never too warm";
    EXPECT_TRUE(usage[8].isWarning);
    EXPECT_FALSE(usage[10].isWarning) << "busy time is no warning";

    const std::vector<Fact> drive = driveFacts(h);
    EXPECT_EQ(drive, (std::vector<Fact>{
                         {"Model", "Samsung SSD 980", false, std::nullopt},
                         {"Firmware", "5B2QGXA7", false, std::nullopt},
                         {"Serial", std::string(300, 'S'), false, std::nullopt},
                         {"Connection", "PCIe Gen 4 \u00D74", false, std::nullopt},
                         {"TRIM", "Not supported", false,
                          "TRIM lets the disk know which blocks are free, which keeps an SSD fast."},
                     }))
        << "texts the drive reports stay on one line";
}

TEST(DriveReport, DurationsInMinutesHoursAndDays) {
    // Minutes are used below 60, hours below 48 and days from there on. 2,879 minutes are one
    // short of 48 hours and give "47 h"; 2,880 give "2 days". A negative value stays in minutes.
    const std::pair<std::int64_t, const char*> cases[] = {
        {-5, "-5 min"}, {0, "0 min"}, {59, "59 min"}, {60, "1 h"}, {2'879, "47 h"}, {2'880, "2 days"},
        {1'440'000'000, "1,000,000 days"},
    };
    for (const auto& [minutes, text] : cases) EXPECT_EQ(duration(minutes), text) << minutes;
}

TEST(DriveReport, AttributeRowsAndWhichAreHighlighted) {
    struct Case {
        ATAAttribute attribute;
        bool failing;
    };
    // An attribute fails in either of two ways: its current value is at or below a threshold above
    // 0, or it is one of the sector counts and the low 32 bits of its raw value are not 0. For
    // 0x1'0000'0000 those bits are 0, so it passes.
    const Case cases[] = {
        {attribute(1, 0, 0), false},                     // a threshold of 0 never counts
        {attribute(1, 0, std::nullopt), false},          // nor an absent one
        {attribute(1, 51, 51), true},                    // current at its threshold
        {attribute(1, 52, 51), false},
        {attribute(197, 100, 0, 1), true},               // pending sectors
        {attribute(198, 100, std::nullopt, 3), true},    // uncorrectable sectors
        {attribute(198, 100, 0, 0x1'0000'0000), false},  // only high bits
        {attribute(194, 100, 0, 40), false},             // other counts are no sign
    };
    for (const Case& c : cases)
        EXPECT_EQ(isFailing(c.attribute), c.failing) << c.attribute.id << " " << c.attribute.current;

    DriveHealth h = DriveHealth::unreported();
    // The ID column is two-digit upper-case hex: 9 becomes "09" and 0xC5 is 197, the pending
    // sectors. 0xAF has no known name here and fails because its current value of 1 equals its
    // threshold. The raw column shows the full 64-bit number, without the mask used for judging.
    h.attributes = {attribute(9, 98, 0, 12'050), attribute(0xC5, 100, std::nullopt, 2), attribute(0xAF, 1, 1, kMax)};
    const AttributeTable table = present(h, "SATA", {}).attributes;
    EXPECT_EQ(table.title, "SMART attributes");
    EXPECT_EQ(table.headers, (std::array<std::string, 6>{"ID", "Attribute", "Current", "Worst", "Threshold", "Raw"}));
    EXPECT_EQ(table.rows, (std::vector<AttributeRow>{
                              {"09", "Power-On Hours", "98", "98", "0", "12,050", false, TXColor::text},
                              {"C5", "Current Pending Sector Count", "100", "100", "\u2014", "2", true, TXColor::review},
                              {"AF", "Vendor specific", "1", "1", "1", "9,223,372,036,854,775,807", true,
                               TXColor::review},
                          }));
}

TEST(DriveReport, TheAlertsCardAndItsLink) {
    // The login item on its own does not bring up the card; the alerts option decides that. With
    // the card shown, the login item decides whether the link appears in it.
    EXPECT_FALSE(present(nvme(), "", {.hasAlerts = false, .hasLoginItem = true}).shows(Section::alerts));
    const Presentation withLink = present(nvme(), "", {.hasAlerts = true, .hasLoginItem = true});
    EXPECT_TRUE(withLink.shows(Section::alerts));
    EXPECT_EQ(withLink.alerts, (Alerts{"Alert me when a drive gets worse", "Checks every hour while Dravik is open",
                                       "Alert me when a drive gets worse", true}));
    EXPECT_FALSE(present(nvme(), "", {.hasAlerts = true, .hasLoginItem = false}).alerts.showsLoginLink);
}

}  // namespace
}  // namespace dravik
