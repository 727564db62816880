// The conversion card's texts, buttons and step rows for each phase.
#include <gtest/gtest.h>

#include "screens/partitioning/ConversionCardPresentation.h"

namespace dravik {
namespace {

using Card = ConversionCardPresentation;
using Model = PartitioningModel;

// The finished step is the last one completed, and the card works out the next from it: with
// makeRoom finished, the copy comes next. It may be empty, and so may the target format.
ConversionJob cardJob(std::optional<ConversionStep> finished, std::optional<NewPartitionFormat> target) {
    ConversionJob job;
    job.sourceUUID = "UUID-disk4s2";
    job.originalName = "Photos";
    job.finished = finished;
    job.targetFormat = target;
    return job;
}

// The clock stands at 1000 seconds, so a test sets stepStartedAt relative to now and gets the same
// elapsed text on each run. Battery, busy and connection keep their defaults until a test sets
// them.
ConversionCardInputs cardInputs(ConversionJob job, Model::ConversionPhase phase) {
    ConversionCardInputs in;
    in.job = std::move(job);
    in.phase = std::move(phase);
    in.now = Date::sinceReferenceDate(1000);
    return in;
}

std::vector<Card::Action> actions(const Card& p) {
    std::vector<Card::Action> out;
    for (const auto& b : p.buttons) out.push_back(b.action);
    return out;
}

TEST(ConversionCard, RunningNamesTheStepAndOffersStopOnlyBeforeTheCopyIsChecked) {
    ConversionCardInputs in = cardInputs(cardJob(ConversionStep::makeRoom, NewPartitionFormat::exfat),
                                         Model::PhaseRunning{{ConversionStep::copy, 0.4, "120 of 300 files"}});
    // A start 65 seconds before now reads 1:05 on the current row; the waiting rows after it have
    // no elapsed time.
    in.stepStartedAt = in.now - 65;
    Card p = presentConversionCard(in);
    EXPECT_EQ(p.title, "Converting Photos to exFAT");
    EXPECT_EQ(p.subtitle, "Keep the disk connected and the computer awake. Stopping is safe until the copy is checked.");
    EXPECT_EQ(p.subtitleColor, TXColor::secondary);
    EXPECT_EQ(actions(p), std::vector<Card::Action>{Card::Action::stop});
    ASSERT_EQ(p.rows.size(), 6u);
    EXPECT_EQ(p.rows[0].icon, Card::Icon::done);
    EXPECT_EQ(p.rows[1].icon, Card::Icon::inProgress);
    EXPECT_TRUE(p.rows[1].isCurrent);
    EXPECT_EQ(p.rows[1].fraction, 0.4);
    EXPECT_EQ(p.rows[1].detail, "120 of 300 files");
    EXPECT_EQ(p.rows[1].elapsed, "1:05");
    EXPECT_FALSE(p.rows[1].remountNote);
    for (std::size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(p.rows[i].icon, Card::Icon::waiting);
        EXPECT_FALSE(p.rows[i].elapsed);
    }

    // The battery warning replaces the whole subtitle and its colour, though the other inputs are
    // unchanged.
    in.onBattery = true;
    p = presentConversionCard(in);
    EXPECT_EQ(p.subtitle, "This computer is on battery. Plug it in until this is done.");
    EXPECT_EQ(p.subtitleColor, TXColor::review);

    // Growing: no button, the remount note; a start ahead of the clock is 0:00;
    // no fraction, no bar.
    ConversionCardInputs grow = cardInputs(cardJob(ConversionStep::removeOld, NewPartitionFormat::apfs),
                                           Model::PhaseRunning{{ConversionStep::grow, std::nullopt, std::nullopt}});
    // The start lies 30 seconds after now, so the difference is -30 and must be held at 0:00
    // instead of showing a negative time.
    grow.stepStartedAt = grow.now + 30;
    p = presentConversionCard(grow);
    EXPECT_EQ(p.subtitle, "Don’t unplug the disk or quit Dravik until this is done.");
    EXPECT_TRUE(p.buttons.empty());
    EXPECT_EQ(p.rows[4].title, "Growing APFS to fill the disk");
    EXPECT_TRUE(p.rows[4].remountNote);
    EXPECT_FALSE(p.rows[4].fraction);
    EXPECT_EQ(p.rows[4].elapsed, "0:00");

    // The line runs between verify and removeOld: through the check the old section still has the
    // files, while its removal is a step that Stop must not interrupt. A paused job and a missing
    // phase have nothing to stop.
    EXPECT_TRUE(conversionStopApplies(Model::ConversionPhase(Model::PhaseRunning{{ConversionStep::verify, {}, {}}})));
    EXPECT_FALSE(conversionStopApplies(Model::ConversionPhase(Model::PhaseRunning{{ConversionStep::removeOld, {}, {}}})));
    EXPECT_FALSE(conversionStopApplies(Model::ConversionPhase(Model::PhasePaused{})));
    EXPECT_FALSE(conversionStopApplies(std::nullopt));
}

TEST(ConversionCard, PausedOffersPutBackAndCarryOnAsTheJobAndDiskAllow) {
    // One paused job and what the card should offer for it. The actions are in button order with
    // Carry On last, which lets the loop read it as buttons.back() and Put It Back as
    // buttons.front().
    struct Case {
        std::optional<ConversionStep> finished;
        std::optional<std::string> reason;
        bool busy, connected;
        std::string subtitle;
        std::vector<Card::Action> actions;
        bool carryOnEnabled;
        std::string help;
    };
    const Case cases[] = {
        {ConversionStep::verify, std::nullopt, false, true, "Every file is still in the old section.",
         {Card::Action::putBack, Card::Action::carryOn}, true, ""},
        {ConversionStep::removeOld, std::nullopt, false, true, "Carry on to finish growing exFAT.",
         {Card::Action::carryOn}, true, ""},
        {ConversionStep::copy, "The disk was disconnected.", false, false, "The disk was disconnected.",
         {Card::Action::putBack, Card::Action::carryOn}, false, "Connect the disk to carry on"},
        {ConversionStep::copy, std::nullopt, true, true, "Every file is still in the old section.",
         {Card::Action::putBack, Card::Action::carryOn}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtitle);
        // No target format recorded reads as exFAT.
        ConversionCardInputs in = cardInputs(cardJob(c.finished, std::nullopt), Model::PhasePaused{c.reason});
        in.isBusy = c.busy;
        in.diskConnected = c.connected;
        const Card p = presentConversionCard(in);
        EXPECT_EQ(p.title, "Conversion paused");
        EXPECT_EQ(p.subtitle, c.subtitle);
        EXPECT_EQ(p.subtitleColor, c.reason ? TXColor::review : TXColor::secondary);
        EXPECT_EQ(actions(p), c.actions);
        EXPECT_EQ(p.buttons.back().isEnabled, c.carryOnEnabled);
        EXPECT_EQ(p.buttons.back().help, c.help);
        if (p.buttons.size() == 2) {
            // Put It Back depends on busy alone: in the unplugged case it stays enabled while
            // Carry On is not.
            EXPECT_EQ(p.buttons.front().isEnabled, !c.busy);
        }
        // The next step is current, semibold, with an empty circle.
        const auto next = static_cast<std::size_t>(rawValue(*in.job.nextStep()));
        EXPECT_TRUE(p.rows[next].isCurrent);
        EXPECT_EQ(p.rows[next].icon, Card::Icon::waiting);
        EXPECT_EQ(p.rows[next].titleColor, TXColor::text);
    }
}

TEST(ConversionCard, FinishedCountsWhatLostMacOnlyDetails) {
    ConversionJob archive = cardJob(ConversionStep::finish, NewPartitionFormat::hfs);
    archive.newName = "Archive";
    // Two lost tags and one lost detail add up to 3 items; the next job, with a single lost tag,
    // checks the singular. newName wins over originalName, so the title says Archive and not
    // Photos.
    archive.lostTags = 2;
    archive.lostDetails = 1;
    Card p = presentConversionCard(cardInputs(archive, Model::PhaseFinished{}));
    EXPECT_EQ(p.title, "Archive is now Mac OS Extended");
    EXPECT_EQ(p.subtitle, "Every file was copied and checked. 3 items lost Finder tags or other Mac-only details.");
    EXPECT_TRUE(p.rows.empty());
    EXPECT_EQ(actions(p), std::vector<Card::Action>{Card::Action::done});

    // Without a recorded format the job reads as exFAT, which brings the sentence about Mac and
    // Windows; the Mac OS Extended job above doesn't get it.
    ConversionJob one = cardJob(ConversionStep::finish, std::nullopt);
    one.lostTags = 1;
    EXPECT_EQ(presentConversionCard(cardInputs(one, Model::PhaseFinished{})).subtitle,
              "Works with Mac and Windows. Every file was copied and checked. 1 item lost Finder tags or other "
              "Mac-only details.");
    EXPECT_EQ(presentConversionCard(cardInputs(cardJob(ConversionStep::finish, NewPartitionFormat::exfat),
                                               Model::PhaseFinished{}))
                  .title,
              "Photos is now exFAT");
}

}  // namespace
}  // namespace dravik
