// The conversion card on the real partitioning model over scripted runs of
// the fake conversion engine and a manual clock.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>

#include "PartitioningFixtures.h"
#include "design/views/TessikButton.h"
#include "screens/views/partitioning/ConversionCard.h"

namespace dravik::test {
namespace {

using Card = ConversionCardPresentation;
using Step = ConversionStep;

// A scripted conversion of Photos from exFAT to APFS, checked and ready to start once the
// constructor returns. The run goes through its steps by itself but halts at the gate inside
// waitBefore, the copy by default, so a test can look at the card or press Stop midway. Another
// halt or script has to be set before startConversion.
struct CardRun {
    PartitioningFixture f;
    Gate gate{false};
    std::optional<Step> waitBefore = Step::copy;
    DiskSegment photos = partition("disk4s2", PartitionFormat::exfat, "Photos");

    CardRun() {
        f.make();
        f.engine->supportAnswer = ConversionSupport::everything();
        f.refresh({readDisk("disk4", {photos})});
        f.engine->checkScript = [](const auto&, const auto&) {
            ConversionCheck check;
            check.totalBytes = 40;
            check.shrinkTo = 50;
            return check;
        };
        f.engine->runScript = [this](ConversionJob job, const auto& cancellation, const auto& save, const auto& progress) {
            // Begins after the last finished step, so carrying on doesn't repeat makeRoom.
            // Progress goes out before the gate, or untilWaiting() would wait for a report not yet
            // sent. Cancellation is looked at after the gate and before finished is set, so a Stop
            // during the wait leaves that step undone: stopping at the copy keeps makeRoom as the
            // last one saved.
            while (const auto step = job.nextStep()) {
                progress(ConversionProgress{*step, 0.5, "working"});
                if (step == waitBefore) gate.pass();
                cancellation->throwIfCancelled();
                job.finished = *step;
                save(job);
            }
            return job;
        };
        f.model->checkConversion(photos, NewPartitionFormat::apfs);
        f.settle();
    }
    // Runs the main thread until the run waits at the gate and its progress shows.
    void untilWaiting() {
        // Two waits are needed: the gate tells that the run has got there, but its progress still
        // has to reach the model on the main thread. The lambda returns true while the phase
        // doesn't show that step yet. A failed ASSERT leaves this function and not the calling
        // test.
        ASSERT_TRUE(gate.waitForWaiting(1));
        ASSERT_TRUE(f.main->runUntilIdle([&] {
            const auto& phase = f.model->conversionPhase().value();
            const auto* running = phase ? std::get_if<PartitioningModel::PhaseRunning>(&*phase) : nullptr;
            return !running || running->progress.step != *waitBefore;
        }));
    }
    std::unique_ptr<ConversionCardController> controller() {
        return std::make_unique<ConversionCardController>(f.model, f.clock);
    }
    // Qt ignores a click on a disabled button, so the state is asserted first; otherwise the
    // failure would show up later, far from its cause.
    void press(views::ConversionCard& card, Card::Action action) {
        TessikButton* button = card.button(action);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
    }
};

std::vector<Card::Action> cardActions(const Card& p) {
    std::vector<Card::Action> out;
    for (const auto& b : p.buttons) out.push_back(b.action);
    return out;
}

TEST(ConversionCard, FollowsARunStoppedCarriedOnAndDone) {
    DesignScope design;
    CardRun run;
    views::ConversionCard card(run.controller());
    card.resize(760, 420);
    card.show();
    run.f.model->startConversion("Photos");
    run.untilWaiting();
    EXPECT_EQ(card.presentation().title, "Converting Photos to APFS");
    EXPECT_EQ(cardActions(card.presentation()), std::vector<Card::Action>{Card::Action::stop});
    EXPECT_EQ(card.presentation().rows[0].icon, Card::Icon::done);
    EXPECT_EQ(card.presentation().rows[1].icon, Card::Icon::inProgress);
    EXPECT_TRUE(card.ticks());
    // The clock is manual, so the card is drawn again by hand instead of after a real wait; 65
    // seconds read 1:05.
    run.f.clock->advance(65);
    card.render();
    EXPECT_EQ(card.presentation().rows[1].elapsed, "1:05");
    for (const auto& [preference, name] :
         {std::pair{AppearancePreference::light, "light"}, std::pair{AppearancePreference::dark, "dark"}}) {
        design.setAppearance(preference);
        QApplication::processEvents();
        EXPECT_TRUE(screenshotShows(&card, DRAVIK_SCREENSHOT_DIR "/card-running-" + std::string(name) + ".png",
                                    {"Converting Photos to APFS", "Copying files", "Stop", "1:05"}));
    }
    design.setAppearance(AppearancePreference::light);

    // Stop: paused without a reason, the running time's timer gone.
    run.press(card, Card::Action::stop);
    // Opened after Stop: with the gate open first, the run could finish the copy before it learns
    // of the stop. Now it wakes, sees the cancellation and ends with makeRoom as its last finished
    // step.
    run.gate.open();
    run.f.settle();
    EXPECT_EQ(card.presentation().title, "Conversion paused");
    EXPECT_EQ(card.presentation().subtitle, "Every file is still in the old section.");
    EXPECT_EQ(cardActions(card.presentation()), (std::vector<Card::Action>{Card::Action::putBack, Card::Action::carryOn}));
    EXPECT_FALSE(card.ticks());
    QApplication::processEvents();  // widgets added to a shown card show on the next turn
    shootLightAndDark(design, &card, "card-paused", {"Conversion paused", "Put It Back", "Carry On"});

    // Carry on to the end, then Done lets the job go.
    run.press(card, Card::Action::carryOn);
    // The script takes up the copy again, and the gate, open since the stop, lets it through to
    // the end.
    run.f.settle();
    EXPECT_EQ(card.presentation().title, "Photos is now APFS");
    EXPECT_TRUE(card.presentation().rows.empty());
    QApplication::processEvents();
    shootLightAndDark(design, &card, "card-finished", {"Photos is now APFS", "Done"});
    run.press(card, Card::Action::done);
    run.f.settle();
    EXPECT_FALSE(run.f.model->job().value());
}

// Both passes go the same way until Put It Back; in the second the undo throws. The job's presence
// must equal fails, so one line checks that a good undo drops the job and a failed one keeps it.
TEST(ConversionCard, PutBackEndsTheJobAndAFailedUndoKeepsItPaused) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        DesignScope design;
        CardRun run;
        if (fails) run.f.engine->undoScript = [](const ConversionJob&) { throw GrowError("The old section couldn’t be mounted."); };
        views::ConversionCard card(run.controller());
        card.show();
        run.f.model->startConversion(std::nullopt);
        run.untilWaiting();
        run.press(card, Card::Action::stop);
        run.gate.open();
        run.f.settle();
        run.press(card, Card::Action::putBack);
        run.f.settle();
        EXPECT_EQ(run.f.model->job().value().has_value(), fails);
        if (fails) {
            EXPECT_EQ(card.presentation().title, "Conversion paused");
            EXPECT_TRUE(run.f.model->error().value());
        }
    }
}

TEST(ConversionCard, GrowingOffersNoStopAndNamesTheRemount) {
    DesignScope design;
    CardRun run;
    // Set before startConversion, since the script reads it while it runs. The four steps before
    // grow then pass without a halt.
    run.waitBefore = Step::grow;
    views::ConversionCard card(run.controller());
    card.resize(760, 420);
    card.show();
    run.f.model->startConversion("Photos");
    run.untilWaiting();
    QApplication::processEvents();
    EXPECT_TRUE(card.presentation().buttons.empty());
    EXPECT_EQ(card.button(Card::Action::stop), nullptr);
    // Stop pressed too late (the card drawn earlier) does nothing.
    EXPECT_FALSE(conversionStopApplies(run.f.model->conversionPhase().value()));
    shootLightAndDark(design, &card, "card-grow",
                      {"Converting Photos to APFS", "Don’t unplug the disk or quit Dravik until this is done.",
                       "Growing APFS to fill the disk", "The disk disconnects and reconnects during this step."});
    run.gate.open();
    run.f.settle();
    EXPECT_EQ(card.presentation().title, "Photos is now APFS");
}

TEST(ConversionCard, APauseWithAReasonAndADiskThatWentAway) {
    DesignScope design;
    CardRun run;
    const std::string reason = "The disk was disconnected while copying. Connect it, then carry on.";
    // The return type is written out because the script has no return statement and would be
    // deduced as void. makeRoom is saved before the throw, so the job can carry on from the copy,
    // and the error's text becomes the subtitle.
    run.f.engine->runScript = [&](ConversionJob job, const auto&, const auto& save, const auto& progress) -> ConversionJob {
        progress(ConversionProgress{Step::makeRoom, 1, {}});
        job.finished = Step::makeRoom;
        save(job);
        progress(ConversionProgress{Step::copy, 0.3, "30 of 100 files"});
        throw GrowError(reason);
    };
    views::ConversionCard card(run.controller());
    card.resize(760, 420);
    card.show();
    run.f.model->startConversion("Photos");
    run.f.settle();
    QApplication::processEvents();
    EXPECT_EQ(card.presentation().title, "Conversion paused");
    EXPECT_EQ(card.presentation().subtitle, reason);
    EXPECT_EQ(card.presentation().subtitleColor, TXColor::review);
    EXPECT_TRUE(card.button(Card::Action::carryOn)->isEnabled());
    shootLightAndDark(design, &card, "card-paused-reason",
                      {"Conversion paused", reason.c_str(), "Put It Back", "Carry On"});

    // Unplugged: Carry On waits for the disk; Put It Back does not.
    run.f.refresh({readDisk("disk5", {partition("disk5s1", PartitionFormat::exfat, "Other")})});
    QApplication::processEvents();
    TessikButton* carryOn = card.button(Card::Action::carryOn);
    ASSERT_NE(carryOn, nullptr);
    EXPECT_FALSE(carryOn->isEnabled());
    EXPECT_EQ(carryOn->toolTip().contains(QStringLiteral("Connect the disk to carry on")), true);
    EXPECT_TRUE(card.button(Card::Action::putBack)->isEnabled());
    shootLightAndDark(design, &card, "card-unplugged",
                      {"Conversion paused", "Put It Back", "Carry On"});
    // Back again: it can carry on.
    run.f.refresh({readDisk("disk4", {run.photos})});
    QApplication::processEvents();
    EXPECT_TRUE(card.button(Card::Action::carryOn)->isEnabled());
}

// Where the record can't be written: at the start nothing starts and the
// page says why; during the run the run stops, paused with the reason.
TEST(ConversionCard, ASaveThatFailsAtTheStartOrDuringTheRun) {
    DesignScope design;
    // The parent folder is made in case it doesn't exist yet. The temporary stream closes at the
    // end of its statement, so the file is in place before the next save.
    const auto blockRecord = [](PartitioningFixture& f) {
        // The record's folder is a file now: every write of it fails.
        const std::string folder = f.tree.path("support/Partitioning");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(f.tree.path("support"));
        std::ofstream(folder) << "not a folder";
    };
    {
        // A whole page is used here because the message is an alert of the page: with nothing
        // started there is no card to show it. The record is blocked after the check and before
        // the start, so the check still succeeds. The scope ends this page before the second
        // fixture is made.
        PartitioningPage page;
        page.f.engine->supportAnswer = ConversionSupport::everything();
        const DiskSegment photos = partition("disk4s2", PartitionFormat::exfat, "Photos");
        page.open({readDisk("disk4", {photos})});
        page.f.model->checkConversion(photos, NewPartitionFormat::apfs);
        page.settle();
        blockRecord(page.f);
        page.f.model->startConversion("Photos");
        page.settle();
        EXPECT_FALSE(page.f.model->job().value());
        EXPECT_EQ(page.view->conversionCard(), nullptr);
        ASSERT_EQ(page.alerts->alerts.size(), 1u);
        EXPECT_TRUE(page.alerts->alerts[0].message.startsWith(
            QStringLiteral("Dravik couldn’t save the conversion, so it didn’t start. ")))
            << page.alerts->alerts[0].message.toStdString();
    }
    CardRun run;
    run.f.engine->runScript = [&](ConversionJob job, const auto&, const auto& save, const auto& progress) {
        progress(ConversionProgress{Step::makeRoom, 1, {}});
        job.finished = Step::makeRoom;
        save(job);
        // The save of makeRoom has worked by now, so the record breaks in the middle of the run.
        // The next save, after the copy, is the one that fails.
        blockRecord(run.f);
        progress(ConversionProgress{Step::copy, 0.5, {}});
        job.finished = Step::copy;
        save(job);
        return job;
    };
    views::ConversionCard card(run.controller());
    card.show();
    run.f.model->startConversion("Photos");
    run.f.settle();
    EXPECT_EQ(card.presentation().title, "Conversion paused");
    ASSERT_TRUE(card.presentation().subtitle);
    // rfind from position 0 tests for a prefix, which leaves the rest of the message open.
    EXPECT_EQ(card.presentation().subtitle->rfind("Dravik couldn’t save its progress, so it stopped. ", 0), 0u)
        << *card.presentation().subtitle;
}

// A progress report within a step draws the card again, not the page;
// the page follows only what it shows of the run (here: the planned split
// goes once the copy begins).
TEST(ConversionCard, ProgressWithinAStepRedrawsOnlyTheCard) {
    PartitioningPage page;
    PartitioningFixture& f = page.f;
    f.engine->supportAnswer = ConversionSupport::everything();
    const DiskSegment photos = partition("disk4s2", PartitionFormat::apfs, "Photos");
    page.open({readDisk("disk4", {photos})});
    f.engine->checkScript = [](const auto&, const auto&) {
        ConversionCheck check;
        check.totalBytes = 1'000'000'000;
        check.shrinkTo = 30'000'000'000;
        return check;
    };
    f.model->checkConversion(photos, NewPartitionFormat::exfat);
    page.settle();
    // Two gates split the run. At the first, the page can catch up with the change to the copy
    // step; between them eight more reports arrive within that step, from 20 to 90 files; at the
    // second, their effect is checked before the run ends.
    Gate copying{false};
    Gate copied{false};
    f.engine->runScript = [&](ConversionJob job, const auto& cancellation, const auto&, const auto& progress) {
        progress(ConversionProgress{Step::makeRoom, 0.5, {}});
        progress(ConversionProgress{Step::copy, 0.1, "10 of 100 files"});
        copying.pass();
        for (int i = 2; i <= 9; ++i)
            progress(ConversionProgress{Step::copy, i / 10.0, std::to_string(i * 10) + " of 100 files"});
        copied.pass();
        cancellation->throwIfCancelled();
        return job;
    };
    // The run's reports so far, on the main thread (the run itself waits).
    const auto handOver = [&] {
        f.main->runPending();
        partitioningTurn();
    };
    f.model->startConversion("PHOTOS");
    ASSERT_TRUE(copying.waitForWaiting(1));
    handOver();
    ASSERT_NE(page.view->conversionCard(), nullptr);
    EXPECT_FALSE(page.view->presentation().panel->bar.split) << "no planned split once the copy began";
    // Read after the hand-over, so a redraw caused by the change to the copy is already counted.
    // The number must then hold while the card goes from 10 to 90 of 100 files.
    const int draws = page.view->renderCount();
    copying.open();
    ASSERT_TRUE(copied.waitForWaiting(1));
    handOver();
    EXPECT_EQ(page.view->conversionCard()->presentation().rows[1].detail, "90 of 100 files");
    EXPECT_EQ(page.view->renderCount(), draws);
    // The script returns without marking a step finished; its return is what ends the run. The
    // title uses the name given to startConversion, PHOTOS, and not the old Photos.
    copied.open();
    page.settle();
    EXPECT_EQ(page.view->conversionCard()->presentation().title, "PHOTOS is now exFAT");
}

}  // namespace
}  // namespace dravik::test
