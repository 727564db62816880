/*
 * Describes one segment of a disk for the detail area: its head, compatibility chips, usage bar,
 * APFS volumes, and either a startup note or the actions on it. presentSegmentDetail() is the
 * entry point and gathers the parts from the helpers. The commands are plain data that carry a
 * sheet or an action, an enabled flag and a help text; nothing runs here. Each starts from the
 * caller's isEnabled, and the later checks can only switch it off, never back on.
 */
#include "screens/partitioning/SegmentDetailPresentation.h"

#include <algorithm>
#include <cmath>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "screens/partitioning/ActionAvailability.h"
#include "screens/partitioning/PartitionRowPresentation.h"

namespace dravik {
namespace {

constexpr const char* kStartupNote = "Your computer uses this to start up from the disk. Leave it as it is.";
constexpr const char* kEraseToUse = "Erase the disk to use this space.";
constexpr const char* kMountToRename = "Mount it to rename it";

using Style = PartitionCommand::Style;
using Chip = CompatibilityChipPresentation;

PartitionCommand sheetCommand(std::string title, PartitionSheet sheet, bool isEnabled, Style style = Style::plain) {
    // The values are matched to PartitionCommand's fields by position, so a change in that
    // struct's field order must be followed here and in actionCommand(). Symbol and help start
    // empty, and callers set them afterwards.
    PartitionCommand command{std::move(title), std::nullopt, style, isEnabled, {}, std::move(sheet), false};
    return command;
}

PartitionCommand actionCommand(std::string title, PartitionAction action, bool isEnabled) {
    return PartitionCommand{std::move(title), std::nullopt, Style::plain, isEnabled, {}, std::move(action), false};
}

// Disabled with the reason, where the model would refuse it anyway.
void refuseDuringConversion(PartitionCommand& command, bool refused) {
    if (!refused) return;
    command.isEnabled = false;
    command.help = kFinishConversionFirst;
}

// Disabled with the reason, where the disk tool here cannot do it.
PartitionCommand offered(PartitionCommand command, SegmentAction action, const DiskSegment& segment,
                         DiskToolSupport support) {
    // Runs last on a command, so a reason found here replaces a help text set earlier, such as the
    // one about finishing the conversion. Without a reason the command is left as it came,
    // including already disabled.
    if (std::optional<std::string> reason = unavailableReason(action, segment, support)) {
        command.isEnabled = false;
        command.help = std::move(*reason);
    }
    return command;
}

std::vector<Chip> chipsOf(const DiskSegment& segment) {
    if (segment.kind == DiskSegment::Kind::free || segment.isSystem()) return {};
    // NTFS is settled before worksOnMac() is asked, so it shows as read-only whatever that
    // function answers.
    const Chip::State mac = segment.format == PartitionFormat::ntfs ? Chip::State::partly
                            : worksOnMac(segment.format)            ? Chip::State::yes
                                                                    : Chip::State::no;
    const Chip::State windows = worksOnWindows(segment.format) ? Chip::State::yes : Chip::State::no;
    return {presentCompatibilityChip("Mac", mac), presentCompatibilityChip("Windows", windows)};
}

std::optional<SegmentDetailPresentation::Volumes> volumesOf(const DiskLayout& disk, const DiskSegment& segment,
                                                            bool isEnabled, const ConversionPartitions& conversion) {
    // An APFS partition without volumes gets no block at all, and so no Add Volume command either.
    if (segment.format != PartitionFormat::apfs || segment.volumes.empty()) return std::nullopt;
    SharedFormatters& formatters = SharedFormatters::shared();
    const bool changeable = mayBeChanged(disk);
    SegmentDetailPresentation::Volumes block;
    if (segment.containerFree) block.containerFree = formatters.bytes(*segment.containerFree) + " free, shared";
    for (const APFSVolume& volume : segment.volumes) {
        VolumeRowPresentation row;
        row.id = volume.id;
        // Locked is tested before encrypted, so an encrypted volume shows the filled lock while
        // locked and the plain one once unlocked.
        row.symbol = volume.isLocked ? "lock.fill" : volume.isEncrypted ? "lock" : "internaldrive";
        row.name = volume.name;
        row.detail = volumeDetail(volume);
        // System volumes, and every volume on a disk that may not be changed, are listed without a
        // menu.
        row.hasMenu = changeable && !volume.isSystem();
        if (row.hasMenu) {
            row.menuIsEnabled = isEnabled;
            row.menuAccessibilityLabel = "Actions for " + volume.name;
            row.menu = volumeActions(volume, isEnabled);
        }
        block.rows.push_back(std::move(row));
    }
    if (changeable) {
        // Only the source's container is refused a volume: the model
        // refuses it, and a new volume would be copied with the old one.
        const bool isSource = segment.partitionUUID && segment.partitionUUID == conversion.sourceUUID;
        // isSource requires the segment to have a UUID, so a partition without one never counts as
        // the source. This command does not go through offered(), so the disk tool's support plays
        // no part in it.
        PartitionCommand add = sheetCommand("Add Volume…", PartitionSheet::AddVolume{segment}, isEnabled && !isSource);
        add.symbol = "plus";
        if (isSource) add.help = kFinishConversionFirst;
        block.addVolume = std::move(add);
    }
    return block;
}

SegmentDetailPresentation::Actions actionsOf(const DiskLayout& disk, const DiskSegment& segment, bool isEnabled,
                                             const ConversionPartitions& conversion, DiskToolSupport support) {
    SegmentDetailPresentation::Actions actions;
    if (segment.kind == DiskSegment::Kind::free) {
        // The nearest partition that ends at or before the free space.
        const DiskSegment* anchor = nullptr;
        // Searching from the end finds the nearest partition only if the segments are in order of
        // offset. For free space at 150, a partition at 200 is skipped and one at 100 with size 50
        // ends at 150 and is taken. The saturating sum keeps an extreme size from wrapping and
        // seeming to end earlier.
        for (auto it = disk.segments.rbegin(); it != disk.segments.rend(); ++it)
            if (it->kind == DiskSegment::Kind::partition && saturatingAdd(it->offset, it->size) <= segment.offset) {
                anchor = &*it;
                break;
            }
        if (anchor != nullptr) {
            PartitionCommand add =
                sheetCommand("Add Partition…", PartitionSheet::Add{segment, *anchor}, isEnabled, Style::primary);
            add.symbol = "plus";
            actions.addPartition = std::move(add);
        } else {
            // With no partition before it, the free space has nothing for the Add sheet to anchor
            // to, so a text takes the button's place.
            actions.eraseToUse = kEraseToUse;
        }
        return actions;
    }

    if (segment.format == PartitionFormat::exfat) {
        const auto at = std::find(disk.segments.begin(), disk.segments.end(), segment);
        // The begin() test must come before std::prev, which is undefined on the first element.
        // Only free space directly before the partition counts: free, exFAT gives the command,
        // while exFAT, free does not.
        if (at != disk.segments.end() && at != disk.segments.begin() &&
            std::prev(at)->kind == DiskSegment::Kind::free) {
            PartitionCommand grow =
                sheetCommand("Grow Into Free Space", PartitionSheet::Grow{segment, *std::prev(at)}, isEnabled);
            grow.symbol = "arrow.left.to.line";
            actions.grow = offered(std::move(grow), SegmentAction::grow, segment, support);
        }
    }

    const bool heldByConversion = conversion.holds(segment);
    // Every button passes through offered() here, and they appear in the order in which they are
    // added.
    const auto add = [&](PartitionCommand command, SegmentAction action) {
        actions.buttons.push_back(offered(std::move(command), action, segment, support));
    };
    PartitionCommand erase = sheetCommand("Erase…", PartitionSheet::Erase{segment}, isEnabled);
    refuseDuringConversion(erase, heldByConversion);
    add(std::move(erase), SegmentAction::erase);

    // Renaming needs a mounted partition. The help for an unmounted one is set even while the page
    // is busy, so the reason stays visible.
    PartitionCommand rename = sheetCommand("Rename…", PartitionSheet::Rename{segment}, isEnabled && segment.mountPoint);
    if (!segment.mountPoint) rename.help = kMountToRename;
    add(std::move(rename), SegmentAction::rename);

    if (isMacOnly(segment.format))
        add(sheetCommand("Resize…", PartitionSheet::Resize{segment}, isEnabled), SegmentAction::resize);
    if (isMacOnly(segment.format) || segment.format == PartitionFormat::exfat)
        add(sheetCommand("Convert…", PartitionSheet::Convert{segment}, isEnabled), SegmentAction::convert);
    add(sheetCommand("First Aid…", PartitionSheet::FirstAid{segment}, isEnabled), SegmentAction::firstAid);
    // An APFS partition gets no mount button of its own; its volumes are mounted one by one
    // through volumeActions().
    if (segment.format != PartitionFormat::apfs) {
        if (segment.mountPoint)
            add(actionCommand("Unmount", PartitionAction::Unmount{segment}, isEnabled), SegmentAction::unmount);
        else
            add(actionCommand("Mount", PartitionAction::Mount{segment}, isEnabled), SegmentAction::mount);
    }
    PartitionCommand remove = sheetCommand("Delete…", PartitionSheet::Delete{segment}, isEnabled, Style::destructive);
    refuseDuringConversion(remove, heldByConversion);
    add(std::move(remove), SegmentAction::remove);
    return actions;
}

}  // namespace

CompatibilityChipPresentation presentCompatibilityChip(std::string title, CompatibilityChipPresentation::State state) {
    Chip chip;
    chip.state = state;
    switch (state) {
        case Chip::State::yes:
            chip.text = title;
            chip.symbol = "checkmark";
            chip.accessibilityLabel = title + ": works";
            break;
        case Chip::State::partly:
            chip.text = title + " · read-only";
            chip.symbol = "eye";
            chip.accessibilityLabel = title + ": read-only";
            break;
        case Chip::State::no:
            chip.text = title;
            chip.symbol = "xmark";
            chip.accessibilityLabel = title + ": doesn’t work";
            break;
    }
    chip.foreground = state == Chip::State::no ? TXColor::tertiary : TXColor::accentDeep;
    chip.isMuted = state == Chip::State::no;
    // Moved only now, because the text and the accessibility label above are built from it.
    chip.title = std::move(title);
    return chip;
}

FillBarPresentation presentFillBar(double fraction) {
    FillBarPresentation bar;
    // NaN is caught first, since clamp would hand it on and converting it to int below is
    // undefined. A fraction of 1.5 becomes 1, and a negative one 0.
    bar.fraction = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    // The cast cuts off instead of rounding: 0.999 reads as 99 percent, so 100 is kept for a full
    // bar.
    bar.accessibilityValue = std::to_string(static_cast<int>(bar.fraction * 100)) + " percent";
    return bar;
}

std::string shareOfDisk(std::int64_t segment, std::int64_t disk) {
    // Guards the division against an empty or negative disk size; the result is a single space,
    // not an empty string.
    if (disk < 1) return " ";
    const double percent = static_cast<double>(segment) / static_cast<double>(disk) * 100;
    // Keeps "0% of disk" from appearing: 4 of 1000 is 0.4 and lands here, while 5 of 1000 is 0.5
    // and rounds up to 1%.
    if (percent < 0.5) return "Under 1% of disk";
    return std::to_string(static_cast<long long>(std::round(percent))) + "% of disk";
}

std::string volumeDetail(const APFSVolume& volume) {
    if (volume.isLocked) return "Locked";
    std::string used = volume.used ? SharedFormatters::shared().bytes(*volume.used) + " used" : std::string();
    // Not mounted outranks Encrypted, so an unmounted encrypted volume shows only the former. A
    // mounted, unencrypted volume of unknown usage ends up with an empty detail.
    std::string state = !volume.mountPoint ? "Not mounted" : volume.isEncrypted ? "Encrypted" : "";
    if (!used.empty() && !state.empty()) return used + " · " + state;
    return used.empty() ? state : used;
}

std::vector<PartitionCommand> volumeActions(const APFSVolume& volume, bool isEnabled) {
    std::vector<PartitionCommand> menu;
    // A locked volume can only be unlocked or deleted. Once it is unlocked, renaming also needs it
    // mounted, while encrypting or decrypting is offered either way.
    if (volume.isLocked) {
        menu.push_back(sheetCommand("Unlock…", PartitionSheet::Passphrase{volume, PassphrasePurpose::unlock}, isEnabled));
    } else {
        if (volume.mountPoint) {
            menu.push_back(actionCommand("Unmount", PartitionAction::UnmountVolume{volume}, isEnabled));
            menu.push_back(sheetCommand("Rename…", PartitionSheet::RenameVolume{volume}, isEnabled));
        } else {
            menu.push_back(actionCommand("Mount", PartitionAction::MountVolume{volume}, isEnabled));
        }
        if (volume.isEncrypted)
            menu.push_back(
                sheetCommand("Decrypt…", PartitionSheet::Passphrase{volume, PassphrasePurpose::decrypt}, isEnabled));
        else
            menu.push_back(
                sheetCommand("Encrypt…", PartitionSheet::Passphrase{volume, PassphrasePurpose::encrypt}, isEnabled));
    }
    PartitionCommand remove =
        sheetCommand("Delete Volume…", PartitionSheet::DeleteVolume{volume}, isEnabled, Style::destructive);
    // There is always an entry above the divider, as each branch has added at least one.
    remove.dividerBefore = true;
    menu.push_back(std::move(remove));
    return menu;
}

SegmentDetailPresentation presentSegmentDetail(const DiskLayout& disk, const DiskSegment& segment, bool isEnabled,
                                               const ConversionPartitions& conversion, DiskToolSupport support) {
    SharedFormatters& formatters = SharedFormatters::shared();
    const bool isFree = segment.kind == DiskSegment::Kind::free;
    SegmentDetailPresentation p;
    p.symbol = segmentSymbol(segment);
    p.color = segmentColor(segment);
    p.name = segment.displayName();
    p.subtitle = isFree ? "Not in any partition" : segment.subtitle();
    p.size = formatters.bytes(segment.size);
    p.share = shareOfDisk(segment.size, disk.size);
    p.chips = chipsOf(segment);
    // The size test prevents a division by zero in the fraction below.
    if (segment.used && segment.size >= 1) {
        const std::int64_t used = *segment.used;
        // If used exceeds the size, say 150 of 100, free is held at 0 and the bar is full, while
        // the text still reports the 150.
        const std::int64_t free = std::max<std::int64_t>(saturatingSubtract(segment.size, used), 0);
        p.used = SegmentDetailPresentation::UsedBar{
            presentFillBar(static_cast<double>(used) / static_cast<double>(segment.size)),
            formatters.bytes(used) + " used · " + formatters.bytes(free) + " free"};
    }
    p.volumes = volumesOf(disk, segment, isEnabled, conversion);
    // A system partition gets the note in place of actions, even on a disk that may be changed.
    // Any other segment on a disk that may not be changed gets neither.
    if (segment.isSystem())
        p.startupNote = kStartupNote;
    else if (mayBeChanged(disk))
        p.actions = actionsOf(disk, segment, isEnabled, conversion, support);
    return p;
}

}  // namespace dravik
