/*
 * Derives the page's whole description from one set of copied inputs, so a single drawing cannot
 * mix older and newer model values. read() takes the copies, and presentPartitioningPage() builds
 * the header first and returns there when no disk is chosen. Otherwise it adds the health notice,
 * the offer, the panel and the view-only notice. The running job feeds in through
 * conversionPartitions() and plannedSplit(), and mayBeChanged() decides between offering changes
 * and explaining why there are none.
 */
#include "screens/partitioning/PartitioningPagePresentation.h"

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "exfatgrow/GrowError.h"
#include "screens/partitioning/DiskLabels.h"

namespace dravik {
namespace {

ConversionPartitions conversionPartitions(const PartitioningPageInputs& inputs) {
    // Depends on the job and not on the phase, so the partitions stay held for as long as the
    // model publishes a job, whether or not it is running.
    if (!inputs.job) return {};
    return {inputs.job->sourceUUID, inputs.job->targetUUID};
}

std::string pageSubtitle(const PartitioningPageInputs& inputs, bool hasPicker) {
    if (!inputs.selectedDisk) return "How your disks are divided";
    const DiskLayout& disk = *inputs.selectedDisk;
    // Gives "size · kind" beside a picker and "label · size · kind" without one.
    std::string text = SharedFormatters::shared().bytes(disk.size) + " · " + diskKind(disk);
    // Without a picker nothing else names the disk.
    if (!hasPicker) text = diskLabel(disk, inputs.disks).text() + " · " + text;
    return text;
}

// The disks in the tabs' order.
std::vector<const DiskLayout*> inTabOrder(const PartitioningPageInputs& inputs) {
    // The pointers lead into inputs.disks and are valid only while that vector lives unchanged.
    // Ids b, a over disks a, b give b, then a; an id without a disk adds nothing.
    std::vector<const DiskLayout*> ordered;
    for (const std::string& id : stableDiskOrder(inputs.diskOrder, inputs.disks))
        for (const DiskLayout& disk : inputs.disks)
            if (disk.id == id) {
                ordered.push_back(&disk);
                break;
            }
    return ordered;
}

DiskMenuPresentation diskMenu(const PartitioningPageInputs& inputs, const DiskLayout& disk) {
    DiskMenuPresentation menu;
    // The menu is disabled as a whole while the model is busy, which is why both entries below
    // start out enabled.
    menu.isEnabled = !inputs.isBusy;
    PartitionCommand eject{"Eject", std::string("eject"), PartitionCommand::Style::plain, true, {},
                           PartitionAction(PartitionAction::Eject{disk}), false};
    PartitionCommand erase{"Erase Disk…", std::string("trash"), PartitionCommand::Style::destructive, true, {},
                           PartitionSheet(PartitionSheet::EraseDisk{disk}), true};
    // The model refuses erasing a disk that holds the conversion's partitions.
    if (conversionPartitions(inputs).holdsAnyOf(disk)) {
        erase.isEnabled = false;
        erase.help = kFinishConversionFirst;
    }
    menu.entries = {std::move(eject), std::move(erase)};
    return menu;
}

bool convertsForWindows(const PartitioningPageInputs& inputs, const DiskSegment& segment) {
    // ConversionMethod::from reports an impossible conversion by throwing, so the call serves as
    // the test and its result is dropped. Exceptions other than GrowError pass through to the
    // caller.
    try {
        (void)ConversionMethod::from(segment.format, NewPartitionFormat::exfat, inputs.support);
        return true;
    } catch (const GrowError&) {
        return false;
    }
}

}  // namespace

PartitioningPageInputs PartitioningPageInputs::read(const PartitioningModel& model) {
    // diskOrder is not the model's and stays empty here; the controller fills it in before
    // presenting.
    PartitioningPageInputs inputs;
    inputs.disks = *model.disks();
    inputs.hasLoaded = *model.hasLoaded();
    inputs.selectedDisk = model.selectedDisk();
    inputs.selectedSegmentID = *model.selectedSegmentID();
    inputs.working = *model.working();
    inputs.job = *model.job();
    inputs.phase = *model.conversionPhase();
    inputs.isBusy = model.isBusy();
    inputs.support = model.conversionSupport();
    inputs.actionSupport = model.actionSupport();
    inputs.disconnected = *model.disconnected();
    return inputs;
}

std::optional<DiskSegment> windowsOffer(const PartitioningPageInputs& inputs, const DiskLayout& disk) {
    // The selection is looked up on inputs.selectedDisk, not on `disk`, so callers should pass
    // that same disk. Selected free space, or a selected partition that is not Mac-only, falls
    // through to the scan below.
    if (inputs.selectedDisk)
        if (const auto selected = inputs.selectedDisk->segment(inputs.selectedSegmentID);
            selected && selected->kind == DiskSegment::Kind::partition && isMacOnly(selected->format))
            return selected;
    for (const DiskSegment& segment : disk.segments)
        if (segment.kind == DiskSegment::Kind::partition && isMacOnly(segment.format)) return segment;
    return std::nullopt;
}

std::optional<std::int64_t> plannedSplit(const PartitioningPageInputs& inputs, const DiskLayout& disk) {
    if (!inputs.phase) return std::nullopt;
    const auto* running = std::get_if<PartitioningModel::PhaseRunning>(&*inputs.phase);
    // A split exists only during the makeRoom step; in other steps, or when the source is not on
    // this disk, there is none to draw.
    if (running == nullptr || running->progress.step != ConversionStep::makeRoom || !inputs.job) return std::nullopt;
    const std::optional<DiskSegment> source = disk.segmentWithUUID(inputs.job->sourceUUID);
    if (!source) return std::nullopt;
    // A source at offset 200 that shrinks to 300 ends at 500. The sum saturates, so extreme values
    // cannot wrap round to a negative position.
    return saturatingAdd(source->offset, inputs.job->shrinkTo);
}

PagePhase pagePhase(const std::optional<PartitioningModel::ConversionPhase>& phase) {
    if (!phase) return {};
    const auto* running = std::get_if<PartitioningModel::PhaseRunning>(&*phase);
    // No phase gives all false, a phase that is not running gives {true, false, false}, and a
    // running one has its third flag set only during makeRoom.
    return {true, running != nullptr, running != nullptr && running->progress.step == ConversionStep::makeRoom};
}

PartitioningPagePresentation presentPartitioningPage(const PartitioningPageInputs& inputs) {
    PartitioningPagePresentation p;
    const std::vector<DiskLabel> labels = diskLabels(inputs.disks);
    const auto labelOf = [&](const DiskLayout& disk) {
        // Relies on labels[i] belonging to disks[i]. The fallback after the loop covers a disk
        // that is not in the list.
        for (std::size_t i = 0; i < inputs.disks.size(); ++i)
            if (inputs.disks[i].id == disk.id) return labels[i];
        return diskLabel(disk, inputs.disks);
    };
    // A choice to make needs the picker, also with one disk left.
    if (inputs.disks.size() >= 2 || (!inputs.selectedDisk && !inputs.disks.empty())) {
        // Two disks give a picker whatever is chosen, a single disk only while it is not chosen,
        // and an empty list gives none.
        DiskPickerPresentation picker;
        for (const DiskLayout* disk : inTabOrder(inputs))
            picker.options.push_back(
                {disk->id, labelOf(*disk).text(), disk->isInternal ? "internaldrive" : "externaldrive"});
        picker.selection = inputs.selectedDisk ? inputs.selectedDisk->id : std::string();
        picker.isEnabled = !inputs.isBusy;
        p.picker = std::move(picker);
    }
    // Has to follow the picker step, because the subtitle names the disk only when no picker was
    // made.
    p.subtitle = pageSubtitle(inputs, p.picker.has_value());
    if (inputs.disconnected)
        p.disconnected = PageNoticePresentation{"externaldrive.badge.xmark",
                                                diskLabel(*inputs.disconnected, inputs.disks).text() +
                                                    " was disconnected.",
                                                // Without disks the empty state says what to do.
                                                inputs.disks.empty() ? "" : "Choose a disk to see its partitions.",
                                                TXColor::secondary};
    if (inputs.selectedDisk && mayBeChanged(*inputs.selectedDisk)) p.menu = diskMenu(inputs, *inputs.selectedDisk);
    p.working = inputs.working;
    p.showsConversionCard = inputs.job && inputs.phase;

    if (!inputs.selectedDisk) {
        using Content = PartitioningPagePresentation::Content;
        // hasLoaded tells an empty reading from one that has not arrived: no disks before the
        // first load shows the spinner, afterwards the empty state.
        p.content = !inputs.disks.empty() ? Content::unchosen : inputs.hasLoaded ? Content::empty : Content::loading;
        return p;
    }
    p.content = PartitioningPagePresentation::Content::disk;
    const DiskLayout& disk = *inputs.selectedDisk;
    const bool failing = disk.health.status == DriveHealth::Status::failing;
    if (failing)
        p.healthNotice = PageNoticePresentation{"exclamationmark.triangle", labelOf(disk).text() + " reports it’s failing",
                                                "Copy your files off it now. Dravik won’t resize or convert it.",
                                                TXColor::review};
    // No offer while a job exists, on a failing disk, or on one that may not be changed. A
    // Mac-only partition that this machine has no conversion method for is passed over as well.
    if (!inputs.job && !failing && mayBeChanged(disk))
        if (const std::optional<DiskSegment> offered = windowsOffer(inputs, disk);
            offered && convertsForWindows(inputs, *offered)) {
            WindowsOfferPresentation offer{
                "arrow.left.arrow.right", "Convert " + offered->displayName() + " to exFAT",
                "Works with Mac and Windows. Keeps every file.",
                PartitionCommand{"Convert…", std::nullopt, PartitionCommand::Style::primary, !inputs.isBusy, {},
                                 PartitionSheet(PartitionSheet::Convert{*offered}), false}};
            p.offer = std::move(offer);
        }
    // Built for a view-only disk too; the notice below only adds the reason.
    p.panel = presentDiskPanel(disk, {inputs.selectedSegmentID, !inputs.isBusy, plannedSplit(inputs, disk),
                                      conversionPartitions(inputs), inputs.actionSupport, labelOf(disk)});
    if (!mayBeChanged(disk)) {
        // Read-only is tested first, because a read-only disk without a GUID map could not follow
        // the advice to erase it. The GPT case is then a writable disk, and the last case a
        // writable one without that map.
        if (disk.isReadOnly)
            p.viewOnly =
                PageNoticePresentation{"lock", "View only", labelOf(disk).text() + " is read-only.", TXColor::secondary};
        else if (disk.isGPT)
            p.viewOnly = PageNoticePresentation{"lock", "View only", "Dravik only changes external disks.",
                                                TXColor::secondary};
        else
            p.viewOnly = PageNoticePresentation{"lock", "View only · not a GUID partition map",
                                                "Erase the disk to change its partitions.", TXColor::secondary};
    }
    return p;
}

}  // namespace dravik
