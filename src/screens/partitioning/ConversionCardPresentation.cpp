/*
 * Lays out the conversion card from copied values. The phase picks one of three forms: running
 * offers Stop during the early steps, paused offers Carry On and perhaps Put It Back, and any
 * other phase counts as finished and ends early with Done and no rows. For the first two, each
 * step's row is then worked out from the job's last finished step and the running progress. The
 * rule for when Stop applies is shared with the controller, so button and press agree.
 */
#include "screens/partitioning/ConversionCardPresentation.h"

#include <algorithm>

#include "partitioning/conversion/ConversionGauges.h"

namespace dravik {

namespace {

using Card = ConversionCardPresentation;

// Relies on the raw values rising in the order the steps run. This one test governs the Stop
// button, the running subtitle and conversionStopApplies().
bool isEarlyStep(ConversionStep step) { return rawValue(step) <= rawValue(ConversionStep::verify); }

std::string finishedSubtitle(const ConversionJob& job) {
    // A job that names no target format is read as an exFAT one.
    const bool exfat = !job.targetFormat || *job.targetFormat == NewPartitionFormat::exfat;
    std::string text = exfat ? "Works with Mac and Windows. Every file was copied and checked."
                             : "Every file was copied and checked.";
    // An unset lostDetails counts as 0, so one lost tag alone gives "1 item lost".
    const std::int64_t lost = job.lostTags + job.lostDetails.value_or(0);
    if (lost > 0)
        text += " " + std::to_string(lost) + (lost == 1 ? " item" : " items") +
                " lost Finder tags or other Mac-only details.";
    return text;
}

}  // namespace

bool conversionStopApplies(const std::optional<PartitioningModel::ConversionPhase>& phase) {
    if (!phase) return false;
    const auto* running = std::get_if<PartitioningModel::PhaseRunning>(&*phase);
    return running && isEarlyStep(running->progress.step);
}

ConversionCardPresentation presentConversionCard(const ConversionCardInputs& in) {
    Card p;
    const ConversionJob& job = in.job;
    const std::string format(formatName(job.targetFormat));
    const auto* running = std::get_if<PartitioningModel::PhaseRunning>(&in.phase);
    const auto* paused = std::get_if<PartitioningModel::PhasePaused>(&in.phase);
    // While paused this is the step the job would go on with, so its row stands out although
    // nothing is in progress.
    p.current = running ? std::optional(running->progress.step) : job.nextStep();

    if (running) {
        const ConversionStep step = running->progress.step;
        p.title = "Converting " + job.originalName + " to " + format;
        // The battery warning takes the place of either step-dependent subtitle below.
        if (in.onBattery) {
            p.subtitle = "This computer is on battery. Plug it in until this is done.";
            p.subtitleColor = TXColor::review;
        } else if (!isEarlyStep(step)) {
            p.subtitle = "Don’t unplug the disk or quit Dravik until this is done.";
        } else {
            p.subtitle = "Keep the disk connected and the computer awake. Stopping is safe until the copy is checked.";
        }
        if (isEarlyStep(step)) p.buttons.push_back({Card::Action::stop, "Stop", false, true, {}});
    } else if (paused) {
        p.title = "Conversion paused";
        // A recorded reason outranks the general texts, and only it gets the review colour.
        if (paused->reason) {
            p.subtitle = *paused->reason;
            p.subtitleColor = TXColor::review;
        } else if (job.isUndoable()) {
            p.subtitle = "Every file is still in the old section.";
        } else {
            p.subtitle = "Carry on to finish growing " + format + ".";
        }
        // Present only while the job can be undone, whereas Carry On is always listed and merely
        // disabled when the model is busy or the disk is missing.
        if (job.isUndoable()) p.buttons.push_back({Card::Action::putBack, "Put It Back", false, !in.isBusy, {}});
        p.buttons.push_back({Card::Action::carryOn, "Carry On", true, !in.isBusy && in.diskConnected,
                             in.diskConnected ? std::string() : "Connect the disk to carry on"});
    } else {
        p.title = job.newName.value_or(job.originalName) + " is now " + format;
        p.subtitle = finishedSubtitle(job);
        p.buttons.push_back({Card::Action::done, "Done", true, true, {}});
        // Leaving here is what keeps the rows empty on a finished card.
        return p;
    }

    for (const ConversionStep step : kAllConversionSteps) {
        Card::Row row;
        row.step = step;
        row.title = job.title(step);
        // The last finished step marks itself and all before it: with `finished` at verify, every
        // step up to and including verify is done. With nothing finished, no row is.
        const bool done = job.finished && rawValue(step) <= rawValue(*job.finished);
        const bool inProgress = running && running->progress.step == step;
        row.isCurrent = p.current == step;
        // Done wins over in progress if a step is both.
        row.icon = done ? Card::Icon::done : inProgress ? Card::Icon::inProgress : Card::Icon::waiting;
        row.titleColor = done || row.isCurrent ? TXColor::text : TXColor::secondary;
        // Only the running step gets detail, fraction and elapsed time. A paused card therefore
        // has no elapsed label, and nextSecondIn() asks for no redraw.
        if (inProgress) {
            row.detail = running->progress.detail;
            if (remountsDisk(step)) row.remountNote = "The disk disconnects and reconnects during this step. That’s expected.";
            row.fraction = running->progress.fraction;
            // A start ahead of the clock reads as no time yet.
            if (in.stepStartedAt) row.elapsed = elapsedLabel(std::max(0.0, in.now - *in.stepStartedAt));
        }
        p.rows.push_back(std::move(row));
    }
    return p;
}

}  // namespace dravik
