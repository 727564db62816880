// The pre-flight check of a conversion: the sizes it will use, what keeps it
// from starting and what the person should know, from the disk, the
// partition and every file on it.
#include <algorithm>
#include <map>
#include <optional>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/conversion/FormatConversion.h"
#include "partitioning/conversion/VolumeWalk.h"
#include "platform/FileSystem.h"
#include "platform/RelativeFileOperations.h"

namespace dravik::FormatConversion {
namespace {

constexpr std::int64_t kMiB = 1'048'576;
constexpr std::int64_t kGiB = 1'073'741'824;
constexpr const char* kBackups = "It holds Time Machine backups, which need a Mac format.";

// Rounds up to a whole number of units: 5,000 bytes in units of 4,096 give 9,095 / 4,096 = 2
// units, so 8,192. Zero and negative values give 0, so an empty file adds no data units.
std::int64_t roundedUp(std::int64_t value, std::int64_t unit) {
    if (value <= 0) return 0;
    return saturatingAdd(value, unit - 1) / unit * unit;
}

// True for characters Windows forbids in names and for a trailing dot or space. Such names are
// only listed in the result; they don't become a problem that holds the conversion back.
bool showsDifferentlyOnWindows(std::string_view name) {
    if (name.find_first_of("\\:*?\"<>|") != std::string_view::npos) return true;
    return !name.empty() && (name.back() == '.' || name.back() == ' ');
}

std::string bytesText(std::int64_t count) { return SharedFormatters::shared().bytes(count); }

// What the scan of a volume counts and lists.
struct Scan {
    // The allocation unit that file sizes are rounded up to. check() replaces it for copyToExFAT
    // before the scan; the other ways keep 4,096.
    std::int64_t unit = 4096;
    bool toExFAT = false;
    bool caseSensitive = false;
    std::vector<std::string> clashes;
    std::vector<std::string> longNames;
    // Becomes one problem that names the first entry, so the order of this list decides which
    // example the person sees.
    std::vector<std::string> unreadable;
    std::int64_t largest = 0;
    std::int64_t hardLinked = 0;
    // Linux keeps no version-tracking flag, so no file is counted as tracked.
    std::int64_t tracked = 0;
};

// Walks the volume once and adds to both `scan` and `result`. The unit and the two format flags in
// `scan` must be set before, because every entry is counted with them as it is visited.
void scanVolume(const std::string& mountPoint, Scan& scan, ConversionCheck& result,
                const ConversionCancellation& cancellation) {
    struct Scanning final : VolumeWalkVisitor {
        Scanning(Scan& scan, ConversionCheck& result) : scan(scan), result(result) {}

        void enter(const Folder&) override {
            // Each folder takes at least one unit of its own on the target, even when it is empty.
            result.neededBytes = saturatingAdd(result.neededBytes, scan.unit);
            // A stack with one map for each open folder; leave() must take off what this puts on.
            // visit() looks only at the top map, so equal names in different folders don't clash.
            seen.emplace_back();
        }
        void leave(const Folder&) override { seen.pop_back(); }

        // Returns true only for a directory, the one kind with entries to walk into. An entry that
        // can't be described is listed as unreadable and left out of the sizes.
        bool visit(const Entry& entry) override {
            const std::string_view name = entry.name;
            const std::string& child = entry.path;
            if (scan.toExFAT) {
                // exFAT stores names as UTF-16: bytes that aren't UTF-8 have no place there.
                if (!isValidUTF8(name)) {
                    scan.unreadable.push_back(repairedUTF8(child));
                    return false;
                }
                if (scan.caseSensitive) {
                    // lower-cased → the name listed first, per folder
                    const auto [it, fresh] = seen.back().emplace(lowercased(name), std::string(name));
                    if (!fresh)
                        scan.clashes.push_back(child.substr(0, child.size() - name.size()) + it->second + " and " +
                                               std::string(name));
                }
                // Counted in UTF-16 units, not bytes or characters: an emoji outside the basic
                // plane takes two of the 255.
                if (utf16Length(name) > 255) scan.longNames.push_back(child);
                if (showsDifferentlyOnWindows(name)) result.windowsNames.push_back(child);
            }
            const FileStatus* status = entry.status;
            if (!status) {
                scan.unreadable.push_back(repairedUTF8(child));
                return false;
            }
            // Attributes are charged one extra unit whatever their size. This stands before the
            // type tests so that folders and links with attributes are charged too.
            if (scan.toExFAT && !userAttributesAt(entry.folder, name).empty())
                result.neededBytes = saturatingAdd(result.neededBytes, scan.unit);
            if (status->type == FileType::directory) return true;
            // Links and other special entries cost one unit but stay out of fileCount and
            // totalBytes.
            if (status->type != FileType::regular) {
                result.neededBytes = saturatingAdd(result.neededBytes, scan.unit);
                return false;
            }
            ++result.fileCount;
            result.totalBytes = saturatingAdd(result.totalBytes, status->size);
            result.neededBytes = saturatingAdd(result.neededBytes, roundedUp(status->size, scan.unit));
            scan.largest = std::max(scan.largest, status->size);
            // Every name of a hard-linked file is counted with its full size, as each becomes a
            // copy of its own: a 1 MiB file with two names in the walk adds 2 MiB and raises this
            // count by 2.
            if (status->linkCount >= 2) ++scan.hardLinked;
            if (!isAccessibleAt(entry.folder, name, true)) scan.unreadable.push_back(repairedUTF8(child));
            return false;
        }

        Scan& scan;
        ConversionCheck& result;
        std::vector<std::map<std::string, std::string>> seen;  // of each open folder (case-sensitive sources)
    } scanning(scan, result);
    const std::vector<UnreadableFolder> folders = walkVolume(mountPoint, scanning, cancellation);
    // Folders it can't read first: they hide the most.
    std::vector<std::string> unreadable;
    for (const UnreadableFolder& folder : folders)
        unreadable.push_back(folder.path.empty() ? "/" : repairedUTF8(folder.path));
    unreadable.insert(unreadable.end(), scan.unreadable.begin(), scan.unreadable.end());
    scan.unreadable = std::move(unreadable);
}

}  // namespace

// Gathers problems and warnings in the result rather than throwing for them. Refusals that need
// only the layout come first, and the walk over all files comes late because it takes longest. An
// early return leaves the sizes at their defaults.
ConversionCheck check(const Operations& operations, const DiskSegment& segment, const DiskLayout& disk,
                      NewPartitionFormat format, const std::optional<SizeLimits>& limits,
                      const ConversionCancellation& cancellation) {
    ConversionCheck result;
    std::optional<ConversionMethod> method;
    try {
        method = ConversionMethod::from(segment.format, format, operations.services().support());
    } catch (const GrowError& refusal) {
        result.problems = {refusal.description()};
        return result;
    }
    // Stands before the mount below, so a disk that is refused here isn't mounted for the check.
    if (disk.isInternal || disk.containsStartup || !disk.isGPT) {
        result.problems = {"Dravik only converts external disks."};
        return result;
    }
    if (format != NewPartitionFormat::apfs && segment.holdsBackup) result.problems.push_back(kBackups);
    if (segment.format == PartitionFormat::apfs && segment.apfsVolumes.size() > 1)
        result.problems.push_back("It holds " + std::to_string(segment.apfsVolumes.size()) +
                                  " volumes. Dravik converts disks with one.");
    // Converting in place copies no files, so neither room nor names need checking and the scan is
    // skipped. A missing format detail counts as not journaled.
    if (method->kind == ConversionMethod::inPlace) {
        if (segment.formatDetail.value_or("").find("Journaled") == std::string::npos)
            result.problems.push_back(
                "Only journaled Mac OS Extended converts to APFS in place. Run First Aid, or erase it instead.");
        return result;
    }

    // A partition named Converting where this job would make its target
    // would be taken for it: the copy would write over its files and an
    // undo would erase it.
    ConversionJob planned;
    // Only the formats are filled in for the lookup; an exFAT target is expressed by leaving
    // targetFormat unset.
    planned.sourceFormat = segment.format;
    if (format != NewPartitionFormat::exfat) planned.targetFormat = format;
    std::optional<std::string> converting;
    try {
        converting = operations.existingTarget(Located{segment.id, disk.id}, planned);
    } catch (const GrowError&) {
        // The layouts couldn't be read now; the job looks again before it makes its target and stops there.
    }
    if (converting) result.problems.push_back("A section named Converting is already on this disk. Rename it first.");

    std::string mountPoint;
    try {
        // Mounts only when the layout gives no mount point. Without one there are no files to
        // walk, so a failure ends the check.
        mountPoint = segment.mountPoint ? *segment.mountPoint : operations.mount(segment.id);
    } catch (const GrowError&) {
        result.problems.push_back("The system couldn’t open it. Run First Aid on the Partitioning page, then try again.");
        return result;
    }
    if (format != NewPartitionFormat::apfs) {
        if (pathExistsNoFollow(mountPoint + "/Backups.backupdb")) result.problems.push_back(kBackups);
        if (format == NewPartitionFormat::exfat && segment.isEncrypted)
            result.warnings.push_back("It’s encrypted. exFAT isn’t, so the files won’t be either.");
    }

    Scan scan;
    scan.toExFAT = format == NewPartitionFormat::exfat;
    scan.caseSensitive = segment.isCaseSensitive;
    if (method->kind == ConversionMethod::copyToExFAT) {
        const std::int64_t used = segment.used.value_or(0);
        // With no limits the source counts as unable to shrink. shrinkTo then exceeds the segment,
        // targetBytes turns negative, and the check ends in the free-space problem below.
        const std::int64_t lower = limits ? limits->minimum : segment.size;
        // Both margins are at least 1 GiB. They switch to a share of the size just where that
        // share reaches 1 GiB: 200 GiB / 200 here and 50 GiB / 50 for the used bytes.
        const std::int64_t margin = limits && lower >= 214'748'364'800 ? lower / 200 : kGiB;
        const std::int64_t usedMargin = used < 53'687'091'200 ? kGiB : used / 50;
        // Takes the larger of two floors. For a 1,000 GiB segment with a minimum of 400 GiB and
        // 390 GiB used, these are 400 + 2 = 402 and 390 + 7.8 = 397.8, so shrinkTo is 402 GiB and
        // the target gets a little under 598 GiB.
        result.shrinkTo = roundedUp(std::max(saturatingAdd(lower, margin), saturatingAdd(used, usedMargin)), kMiB);
        result.targetBytes = segment.size - result.shrinkTo - 142'606'336;
        // Must be known before scanVolume(), since larger units make small files take more room.
        scan.unit = result.targetBytes > 32'000'000'000 ? 131'072 : 32'768;
    } else if (!disk.anchor(DiskSegment::freeSpace(segment.offset, 0))) {
        result.problems.push_back("This disk has no partition in front of " + segment.displayName() +
                                  " for the new one to follow. Erase the disk instead.");
        return result;
    }

    scanVolume(mountPoint, scan, result, cancellation);  // throws only the stop

    const auto count = [](std::size_t n) { return std::to_string(n); };
    if (!scan.clashes.empty())
        result.problems.push_back(count(scan.clashes.size()) +
                                  " names differ only in capital letters, which exFAT can’t tell apart. Rename one "
                                  "of each, such as " + repairedUTF8(scan.clashes.front()) + ".");
    if (!scan.longNames.empty())
        result.problems.push_back(count(scan.longNames.size()) + " names are longer than exFAT allows, such as " +
                                  repairedUTF8(scan.longNames.front()) + ".");
    if (!scan.unreadable.empty())
        result.problems.push_back(unreadableProblem(scan.unreadable.size(), scan.unreadable.front()));

    // Falls back to the sum of file sizes when the layout doesn't know the used bytes, unlike the
    // sizing above, which falls back to 0.
    const std::int64_t used = segment.used.value_or(result.totalBytes);
    if (method->kind == ConversionMethod::copyFromExFAT) {
        // Needed bytes plus 2 percent plus 1 GiB: 100 GiB needed give a target of 103 GiB. In this
        // direction shrinkTo carries the same number.
        result.targetBytes = roundedUp(saturatingAdd(saturatingAdd(result.neededBytes, result.neededBytes / 50), kGiB), kMiB);
        result.shrinkTo = result.targetBytes;
        // What the source keeps must still hold its files, with 1 percent and 512 MiB to spare.
        // With 100 GiB used and a 103 GiB target, a 200 GiB segment keeps 200 - 103 - 1 - 0.5 =
        // 95.5 GiB, so 4.5 GiB are missing.
        const std::int64_t left = segment.size - result.targetBytes - used / 100 - 536'870'912;
        if (left < used)
            result.problems.push_back("Needs " + bytesText(used - left) + " more free space. Move some files off " +
                                      segment.displayName() + " first.");
    } else {
        // Room for files after 1 percent and 512 MiB are set aside: a 100 GiB target with 120 GiB
        // needed leaves 98.3 GiB, so one pass falls 21.7 GiB short.
        const std::int64_t room = result.targetBytes - result.neededBytes / 100 - 536'870'912;
        if (room < result.neededBytes) {
            // An original goes only after its copy is checked, so the largest file must fit whole,
            // with 1 GiB to spare, in the space now free. Otherwise rounds can't help and the
            // shortage becomes a problem.
            if (result.targetBytes > 2'147'483'648 && saturatingAdd(scan.largest, kGiB) < segment.size - used) {
                result.inRounds = true;
                result.warnings.push_back(
                    "It’s more than half full, so it converts in rounds: a batch of files is copied and checked, "
                    "then those originals are deleted to make room for the next. Each original goes only once its "
                    "copy is checked. The system asks for your password each round.");
            } else {
                result.problems.push_back("Needs " + bytesText(result.neededBytes - room) +
                                          " more free space. Move some files off " + segment.displayName() +
                                          " first.");
            }
        }
    }
    if (scan.hardLinked > 0)
        result.warnings.push_back(std::to_string(scan.hardLinked) + " hard-linked files will become separate copies.");
    if (scan.tracked > 0)
        result.warnings.push_back(std::to_string(scan.tracked) + (scan.tracked == 1 ? " file loses" : " files lose") +
                                  " the version-tracking flag of Mac formats, which exFAT can’t store. Their contents are "
                                  "copied as they are.");
    return result;
}

}  // namespace dravik::FormatConversion
