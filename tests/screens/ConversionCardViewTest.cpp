// The conversion card on the real partitioning model over scripted runs of
// the fake conversion engine and a manual clock.
#include <gtest/gtest.h>

#include <QApplication>

#include "PartitioningFixtures.h"
#include "design/views/TessikButton.h"
#include "screens/views/partitioning/ConversionCard.h"

namespace dravik::test {
namespace {

using Card = ConversionCardPresentation;
using Step = ConversionStep;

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
        ASSERT_TRUE(gate.waitForWaiting(1));
        ASSERT_TRUE(f.main->runUntilIdle([&] {
            const auto& phase = f.model->conversionPhase().value();
            const auto* running = phase ? std::get_if<PartitioningModel::PhaseRunning>(&*phase) : nullptr;
            return !running || running->progress.step != *waitBefore;
        }));
    }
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
    views::ConversionCard card(run.f.model, run.f.clock);
    card.resize(760, 420);
    card.show();
    run.f.model->startConversion("Photos");
    run.untilWaiting();
    EXPECT_EQ(card.presentation().title, "Converting Photos to APFS");
    EXPECT_EQ(cardActions(card.presentation()), std::vector<Card::Action>{Card::Action::stop});
    EXPECT_EQ(card.presentation().rows[0].icon, Card::Icon::done);
    EXPECT_EQ(card.presentation().rows[1].icon, Card::Icon::inProgress);
    EXPECT_TRUE(card.ticks());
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
    run.gate.open();
    run.f.settle();
    EXPECT_EQ(card.presentation().title, "Conversion paused");
    EXPECT_EQ(card.presentation().subtitle, "Every file is still in the old section.");
    EXPECT_EQ(cardActions(card.presentation()), (std::vector<Card::Action>{Card::Action::putBack, Card::Action::carryOn}));
    EXPECT_FALSE(card.ticks());
    QApplication::processEvents();  // widgets added to a shown card show on the next turn
    EXPECT_TRUE(screenshotShows(&card, DRAVIK_SCREENSHOT_DIR "/card-paused.png",
                                {"Conversion paused", "Put It Back", "Carry On"}));

    // Carry on to the end, then Done lets the job go.
    run.press(card, Card::Action::carryOn);
    run.f.settle();
    EXPECT_EQ(card.presentation().title, "Photos is now APFS");
    EXPECT_TRUE(card.presentation().rows.empty());
    QApplication::processEvents();
    EXPECT_TRUE(screenshotShows(&card, DRAVIK_SCREENSHOT_DIR "/card-finished.png", {"Photos is now APFS", "Done"}));
    run.press(card, Card::Action::done);
    run.f.settle();
    EXPECT_FALSE(run.f.model->job().value());
}

TEST(ConversionCard, PutBackEndsTheJobAndAFailedUndoKeepsItPaused) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        DesignScope design;
        CardRun run;
        if (fails) run.f.engine->undoScript = [](const ConversionJob&) { throw GrowError("The old section couldn’t be mounted."); };
        views::ConversionCard card(run.f.model, run.f.clock);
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

}  // namespace
}  // namespace dravik::test
