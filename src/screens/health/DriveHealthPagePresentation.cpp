/*
 * Builds everything the drive health page shows from the list of disks, the loading state and the
 * selected id. Disk images are dropped first, then one disk is chosen, and the picker, subtitle
 * and content follow from that choice. With no disk left, the result is the loading or the empty
 * state. The name helpers keep long drive names to a fixed number of visible characters.
 */
#include "screens/health/DriveHealthPagePresentation.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <vector>

#include "core/SharedFormatters.h"
#include "core/TextRules.h"

namespace dravik {
namespace {

// Counts the ellipsis too: 19 characters in front, 1 ellipsis and 20 at the end make 40.
constexpr std::size_t kLongestName = 40;

// The order decides: a reported connection wins over everything else, and a startup disk is named
// as such before internal or external is considered.
std::string driveKind(const DiskLayout& disk) {
    if (disk.health.connection) return oneLine(*disk.health.connection);
    if (disk.isDiskImage) return "Disk image";
    if (disk.containsStartup) return "Startup disk";
    return disk.isInternal ? "Internal" : "External";
}

// The first `head` and last `tail` characters (grapheme clusters) of `text`
// around an ellipsis; `text` itself when it has no more than `head + tail + 1`.
std::string drivePageMiddleCut(const std::string& text, std::size_t head, std::size_t tail) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) return text;
    // The iterator refers to this string without owning it, so the string must stay alive and
    // unchanged while the boundaries are read.
    characters->setText(unicode);
    std::vector<std::int32_t> bounds;
    for (std::int32_t at = characters->first(); at != icu::BreakIterator::DONE; at = characters->next()) bounds.push_back(at);
    // The boundaries include both ends of the text, so n characters give n + 1 of them.
    const std::size_t count = bounds.empty() ? 0 : bounds.size() - 1;
    // With 19 and 20, a name of 40 characters is returned whole, and one of 41 loses its two
    // middle characters to the ellipsis.
    if (count <= head + tail + 1) return text;
    std::string front, back;
    unicode.tempSubStringBetween(0, bounds[head]).toUTF8String(front);
    unicode.tempSubStringBetween(bounds[count - tail], bounds[count]).toUTF8String(back);
    return front + "\u2026" + back;
}

}  // namespace

std::string driveName(const DiskLayout& disk) { return disk.health.driveName(disk.id).value_or(oneLine(disk.name)); }

std::string shortDiskName(const std::string& name) {
    return drivePageMiddleCut(oneLine(name), kLongestName / 2 - 1, kLongestName / 2);
}

DriveHealthPagePresentation presentDriveHealthPage(const std::vector<DiskLayout>& allDisks, bool hasLoaded,
                                                   const std::optional<std::string>& selectedID) {
    DriveHealthPagePresentation p;
    p.title = "Health & Diagnostics";
    p.pickerLabel = "Drive";
    p.empty = {"externaldrive.badge.questionmark", "No drives found", "Connect a drive to see its health."};

    std::vector<const DiskLayout*> disks;
    for (const DiskLayout& disk : allDisks)
        if (!disk.isDiskImage) disks.push_back(&disk);

    // The selected disk comes first, then the first one that reports any health data, then simply
    // the first. An id whose disk has been unplugged matches nothing and falls through to the
    // later choices.
    const DiskLayout* chosen = nullptr;
    if (selectedID)
        for (const DiskLayout* disk : disks)
            if (disk->id == *selectedID) {
                chosen = disk;
                break;
            }
    if (!chosen)
        for (const DiskLayout* disk : disks)
            if (!disk->health.reportsNothing()) {
                chosen = disk;
                break;
            }
    if (!chosen && !disks.empty()) chosen = disks.front();

    p.showsPicker = disks.size() >= 2;
    if (p.showsPicker)
        for (const DiskLayout* disk : disks) {
            const std::string name = driveName(*disk), title = shortDiskName(name);
            // The full name is added only when the title was shortened, so an uncut name is not
            // repeated.
            p.pickerOptions.push_back({disk->id, title, disk->isInternal ? "internaldrive" : "externaldrive",
                                       title == name ? std::nullopt : std::optional<std::string>(name)});
        }

    if (!chosen) {
        p.subtitle = "Each drive\u2019s own self-check";
        // An empty list means no drives only once loading has finished; until then it is shown as
        // loading.
        p.content = hasLoaded ? DriveHealthPagePresentation::Content::empty : DriveHealthPagePresentation::Content::loading;
        return p;
    }
    p.pickerSelection = chosen->id;
    const std::string parts = SharedFormatters::shared().bytes(chosen->size) + " \u00B7 " + driveKind(*chosen);
    p.subtitle = parts;
    // With two or more disks the picker already names the drive, so only a lone disk has its name
    // in the subtitle.
    if (disks.size() < 2) {
        const std::string whole = driveName(*chosen), name = shortDiskName(whole);
        p.subtitle += " \u00B7 " + name;
        if (name != whole) p.subtitleHelp = parts + " \u00B7 " + whole;
    }
    p.content = DriveHealthPagePresentation::Content::report;
    p.disk = *chosen;
    return p;
}

}  // namespace dravik
