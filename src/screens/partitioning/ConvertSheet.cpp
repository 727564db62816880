/*
 * Drives the sheet that converts a partition to another format. The controller holds what the user
 * chose, gathers it with the model's values and lets presentConvertSheet() work out everything
 * shown. There are two paths: an in-place conversion can start at once, while one that copies
 * files first needs a ready check for this very partition and target. Showing the sheet or
 * choosing another target starts that check or cancels it, and convert() works out the whole
 * presentation again before it acts.
 */
#include "screens/partitioning/ConvertSheet.h"

#include <cmath>
#include <cstdio>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "exfatgrow/GrowError.h"
#include "screens/partitioning/PartitionCommand.h"

namespace dravik {

namespace {

using Presentation = ConvertSheetPresentation;
using Line = Presentation::Line;

constexpr const char* kCheckStopped = "The check stopped before it finished.";

// Ties each kind of line to one icon and colour; a checking line has neither.
Line line(Line::Kind kind, std::string text) {
    switch (kind) {
        case Line::Kind::checking: return {kind, std::move(text), {}, {}};
        case Line::Kind::success:
            return {kind, std::move(text), "checkmark.circle.fill", PartitionColor::of(TXColor::accent)};
        case Line::Kind::failure:
            return {kind, std::move(text), "xmark.octagon.fill", PartitionColor::of(SystemColor::red)};
        case Line::Kind::warning:
            return {kind, std::move(text), "exclamationmark.triangle.fill", PartitionColor::of(TXColor::review)};
    }
    return {};
}

// Separates the targets with the short name limit and the "Mac and Windows" message from the two
// Mac formats.
bool isSmallFormat(NewPartitionFormat target) {
    return target == NewPartitionFormat::exfat || target == NewPartitionFormat::fat32;
}

std::string targetName(NewPartitionFormat target) { return std::string(displayName(target)); }

// A missing method outranks everything, and an in-place method outranks the format's own
// description.
std::string describe(NewPartitionFormat format, const ConvertMethodChoice& choice) {
    if (!choice.method) return "Not available yet";
    if (choice.method->kind == ConversionMethod::inPlace) return "In place, in a few minutes";
    switch (format) {
        case NewPartitionFormat::exfat: return "Mac and Windows";
        case NewPartitionFormat::apfs: return "Mac only · best for Macs";
        case NewPartitionFormat::hfs: return "Mac only · older Macs";
        case NewPartitionFormat::fat32: return "Everything · 4 GB file limit";
    }
    return {};
}

// Without a method the last list is used, so the sheet still shows general steps beside the reason
// why the target can't be had.
std::vector<Presentation::Step> stepsFor(const std::optional<ConversionMethod>& method, NewPartitionFormat target) {
    const std::string t = targetName(target);
    if (method && method->kind == ConversionMethod::inPlace)
        return {{"arrow.triangle.2.circlepath", "Uses Apple’s own conversion, in place. Takes a few minutes."}};
    if (method && method->kind == ConversionMethod::copyFromExFAT)
        return {{"arrow.right.to.line", "Moves files to the back to free the front"},
                {"doc.on.doc", "Makes a " + t + " section there, copies every file and checks each one"},
                {"arrow.left.and.right", "Removes the exFAT section and grows " + t + " to fill the disk"}};
    return {{"rectangle.split.2x1", "Makes a " + t + " section in the free space"},
            {"doc.on.doc", "Copies every file there and checks each one"},
            {"arrow.left.to.line", "Removes the old section and grows " + t + " to fill the disk"}};
}

std::vector<std::string> notesFor(const std::optional<ConversionMethod>& method) {
    if (method && method->kind == ConversionMethod::inPlace) return {"Back up anything you can’t replace first."};
    return {"Keep the disk connected and the computer awake, and don’t close the lid.",
            "The system asks for your password now, and again near the end.",
            "Back up anything you can’t replace first. Files in its Trash aren’t copied.",
            "Stopping is safe until the copy is checked."};
}

// A ready check counts only for this partition and this target.
const PartitioningModel::CheckReady* readyFor(const ConvertSheetInputs& in) {
    if (!in.check) return nullptr;
    const auto* ready = std::get_if<PartitioningModel::CheckReady>(&*in.check);
    // After another target is chosen, the model may still hold the result for the previous one;
    // this keeps that result from being shown or from enabling the start.
    if (!ready || ready->format != in.state.target) return nullptr;
    if (ready->segment.partitionUUID != in.segment.partitionUUID) return nullptr;
    return ready;
}

// The cases run from what rules out a conversion altogether to the details of a ready check. Each
// early return leaves exactly one line, so only the first obstacle is shown.
Presentation::CheckArea checkArea(const ConvertSheetInputs& in, const ConvertMethodChoice& choice) {
    Presentation::CheckArea area;
    if (!choice.method) {
        area.lines.push_back(line(Line::Kind::failure, choice.whyNone));
        return area;
    }
    if (in.holdsJob) {
        area.lines.push_back(line(Line::Kind::failure, kFinishConversionFirst));
        return area;
    }
    if (in.check) {
        if (const auto* failed = std::get_if<PartitioningModel::CheckFailed>(&*in.check)) {
            area.lines.push_back(line(Line::Kind::failure, failed->text));
            return area;
        }
    }
    const PartitioningModel::CheckReady* ready = readyFor(in);
    if (!ready) {
        const bool checking = in.check && std::holds_alternative<PartitioningModel::CheckChecking>(*in.check);
        // Once asked, only a running check spins: one the model stopped,
        // or never ran, says so rather than spinning for good.
        if (checking || !in.askedForCheck)
            area.lines.push_back(line(Line::Kind::checking, "Checking " + in.segment.displayName() + "’s files…"));
        else
            area.lines.push_back(line(Line::Kind::failure, kCheckStopped));
        return area;
    }
    const ConversionCheck& check = ready->check;
    SharedFormatters& formatters = SharedFormatters::shared();
    // A conversion in rounds is estimated at twice the bytes: 100 GB counts as 200 GB and reads
    // "55 minutes" instead of "30 minutes". The multiplication saturates, so a huge total can't
    // wrap to a negative one.
    const std::int64_t estimated = check.inRounds ? saturatingMultiply(check.totalBytes, std::int64_t{2}) : check.totalBytes;
    // The totals are shown even when there are problems; only the icon and colour of the line
    // change.
    area.lines.push_back(line(check.problems.empty() ? Line::Kind::success : Line::Kind::failure,
                              formatters.count(check.fileCount) + " files · " + formatters.bytes(check.totalBytes) +
                                  " · about " + conversionDuration(estimated)));
    for (const std::string& problem : check.problems) area.lines.push_back(line(Line::Kind::failure, problem));
    // A power problem replaces the battery warning rather than joining it. The problem also blocks
    // the start in presentConvertSheet(); the warning doesn't.
    if (in.powerProblem)
        area.lines.push_back(line(Line::Kind::failure, *in.powerProblem));
    else if (in.power.onBattery)
        area.lines.push_back(line(Line::Kind::warning, "This computer is on battery. Plug it in before you start."));
    for (const std::string& warning : check.warnings) area.lines.push_back(line(Line::Kind::warning, warning));
    // These names are listed for information only and don't block the start.
    if (!check.windowsNames.empty()) {
        const std::size_t n = check.windowsNames.size();
        area.namesLabel = n == 1 ? std::string("1 name has characters Windows shows differently.")
                                 : std::to_string(n) + " names have characters Windows shows differently.";
        area.windowsNames = check.windowsNames;
    }
    return area;
}

}  // namespace

ConvertSheetState startingConvertState(const DiskSegment& segment) {
    ConvertSheetState state;
    state.target = isMacOnly(segment.format) ? NewPartitionFormat::exfat : NewPartitionFormat::apfs;
    // Cut from the outset, so the suggested name already respects the length limit of the starting
    // target.
    state.name = convertNameCut(state.target, segment.displayName());
    return state;
}

std::string convertNameCut(NewPartitionFormat target, std::string_view name) {
    // The limit is 11 characters for exFAT and FAT32 and 255 for the others: "Holiday Photos"
    // becomes "Holiday Pho" for exFAT.
    return prefixCharacters(name, isSmallFormat(target) ? 11 : 255);
}

// Offers every target but the partition's own format, always in this order. A format outside these
// four, such as NTFS, gets all of them.
std::vector<NewPartitionFormat> convertTargets(PartitionFormat format) {
    std::vector<NewPartitionFormat> targets;
    if (format != PartitionFormat::exfat) targets.push_back(NewPartitionFormat::exfat);
    if (format != PartitionFormat::apfs) targets.push_back(NewPartitionFormat::apfs);
    if (format != PartitionFormat::hfs) targets.push_back(NewPartitionFormat::hfs);
    if (format != PartitionFormat::fat) targets.push_back(NewPartitionFormat::fat32);
    return targets;
}

std::string conversionDuration(std::int64_t bytes) {
    // Negative sizes count as 0. 100 GB gives about 1551 seconds, or 25.8 minutes.
    const double minutes = static_cast<double>(std::max<std::int64_t>(bytes, 0)) * 1.550925925925926e-8 / 60;
    const double m = std::floor(minutes);
    // Goes to the next multiple of five above the whole minutes, even from an exact multiple: 25
    // becomes 30, and 0 becomes 5, so the estimate is never "0 minutes".
    const double c = (std::floor(m / 5) + 1) * 5;
    // Reached from 85 whole minutes on, which become 90 and read "1.5 hours"; 1 TB gives 260
    // minutes, "4.3 hours".
    if (c >= 90) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f hours", c / 60);
        return text;
    }
    return std::to_string(static_cast<long long>(c)) + " minutes";
}

// Turns the refusal that ConversionMethod::from() throws into a value, so each target row can
// carry its own reason. Only GrowError is caught; any other exception passes through.
ConvertMethodChoice convertMethod(PartitionFormat format, NewPartitionFormat target, ConversionSupport support) {
    try {
        return {ConversionMethod::from(format, target, support), {}};
    } catch (const GrowError& error) {
        return {std::nullopt, error.what()};
    }
}

ConvertSheetPresentation presentConvertSheet(const ConvertSheetInputs& in) {
    Presentation p;
    const NewPartitionFormat target = in.state.target;
    const ConvertMethodChoice choice = convertMethod(in.segment.format, target, in.support);
    // False also when there is no method at all. Such a target then takes the branch with the
    // check area, which is where its reason appears.
    const bool inPlace = choice.method && choice.method->kind == ConversionMethod::inPlace;
    p.title = "Convert " + in.segment.displayName() + " to " + targetName(target);
    p.message = isSmallFormat(target) ? "Works with Mac and Windows. Every file stays." : "For Macs. Every file stays.";
    for (const NewPartitionFormat format : convertTargets(in.segment.format)) {
        const ConvertMethodChoice each = convertMethod(in.segment.format, format, in.support);
        Presentation::TargetRow row;
        const bool chosen = format == target;
        row.row = {format,
                   targetName(format),
                   describe(format, each),
                   chosen ? "largecircle.fill.circle" : "circle",
                   chosen ? TXColor::accentDeep : TXColor::tertiary,
                   chosen};
        // A target without a method stays in the list, dimmed and disabled, instead of
        // disappearing.
        row.isEnabled = each.method.has_value();
        row.opacity = row.isEnabled ? 1 : 0.5;
        // Each target that can't be had says its own reason.
        if (!each.method) row.row.unavailable = each.whyNone;
        p.targets.push_back(std::move(row));
    }
    p.steps = stepsFor(choice.method, target);
    if (!inPlace) {
        p.checkArea = checkArea(in, choice);
        p.showsName = true;
        p.nameProblem = problem(target, in.state.name);
    }
    p.notes = notesFor(choice.method);
    // An in-place conversion needs neither a check nor a name, so nothing else is asked of it.
    // With no method, canStart is left at its default.
    if (inPlace) {
        p.canStart = true;
    } else if (choice.method) {
        const PartitioningModel::CheckReady* ready = readyFor(in);
        // Asks again for everything the copying path needs: no job already held, a matching check
        // without problems, no power problem and an acceptable name.
        p.canStart = !in.holdsJob && ready && ready->check.problems.empty() && !in.powerProblem && !p.nameProblem;
    }
    return p;
}

// m_state is built from m_segment, and m_observation from m_model. Members are initialised in the
// order the class declares them, not in the order of this list, so those two must be declared
// before the ones that use them.
ConvertSheetController::ConvertSheetController(std::shared_ptr<PartitioningModel> model, DiskSegment segment,
                                               std::function<void()> close, std::function<void()> changed)
    : m_model(std::move(model)),
      m_segment(std::move(segment)),
      m_close(std::move(close)),
      m_state(startingConvertState(m_segment)),
      m_observation(m_model->observeChanges(std::move(changed))) {}

// Looks the partition up again because the disks may have been read anew since the sheet opened.
// If it is no longer listed, the copy from the opening stands in.
DiskSegment ConvertSheetController::currentSegment() const {
    // Without this, a missing UUID would compare equal to the first other segment that has none.
    if (!m_segment.partitionUUID) return m_segment;
    for (const DiskLayout& disk : m_model->disks().value())
        for (const DiskSegment& segment : disk.segments)
            if (segment.partitionUUID == m_segment.partitionUUID) return segment;
    return m_segment;
}

ConvertSheetPresentation ConvertSheetController::present() const {
    ConvertSheetInputs in;
    in.segment = currentSegment();
    in.state = m_state;
    in.check = m_model->check().value();
    in.power = m_model->power().value();
    in.powerProblem = m_model->powerProblem();
    in.support = m_model->conversionSupport();
    in.holdsJob = m_model->job().value().has_value();
    in.askedForCheck = m_askedForCheck;
    return presentConvertSheet(in);
}

// Starts a check when files would be copied; otherwise cancels, so that a check for the previous
// target doesn't run on.
void ConvertSheetController::checkOrCancel() {
    const DiskSegment segment = currentSegment();
    const ConvertMethodChoice choice = convertMethod(segment.format, m_state.target, m_model->conversionSupport());
    // Set before the model is called, so a redraw triggered from within that call already knows a
    // check was asked for.
    m_askedForCheck = choice.method && choice.method->kind != ConversionMethod::inPlace;
    if (m_askedForCheck)
        m_model->checkConversion(segment, m_state.target);
    else
        m_model->cancelCheck();
}

void ConvertSheetController::shown() {
    m_model->refreshPower();
    checkOrCancel();
}

void ConvertSheetController::choose(NewPartitionFormat target) {
    // Choosing the current target again must not restart its check.
    if (target == m_state.target) return;
    m_state.target = target;
    // Cutting is one-way: "Holiday Photos" becomes "Holiday Pho" on a change to exFAT and stays so
    // on a change back to APFS.
    m_state.name = convertNameCut(target, m_state.name);
    checkOrCancel();
}

// Stored as typed; presentConvertSheet() judges it the next time the sheet is laid out.
void ConvertSheetController::setName(std::string name) { m_state.name = std::move(name); }

void ConvertSheetController::cancel() {
    // Done before closing, since m_close() may destroy this controller.
    m_model->cancelCheck();
    m_close();
}

void ConvertSheetController::convert() {
    // Worked out anew rather than taken from the last drawing, so a press is ignored if the check,
    // the power or the job has changed in the meantime.
    const ConvertSheetPresentation p = present();
    if (!p.canStart) return;
    // The segment and the name are copied into locals because the members may be gone after
    // m_close().
    const DiskSegment segment = currentSegment();
    // The check area is left out for in-place conversions alone, so its absence identifies that
    // path.
    const bool inPlace = !p.checkArea;
    const std::string name = m_state.name;
    // The sheet goes first; closing may destroy this controller.
    auto model = m_model;
    m_close();
    // An in-place conversion is passed on as an ordinary partition action with its segment. The
    // copying one passes only the name; canStart has just confirmed that the model's ready check
    // is for this partition and target.
    if (inPlace)
        model->perform(PartitionAction(PartitionAction::ConvertToAPFS{segment}));
    else
        model->startConversion(name);
}

}  // namespace dravik
