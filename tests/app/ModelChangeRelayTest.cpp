/*
 * Checks that the relay gathers model changes into one signal per turn of the event loop, and that
 * a relay destroyed in between stays silent. Each test changes the navigation, which queues a
 * signal, and then runs processEvents() to deliver it. The signal carries no value, so a receiver
 * reads the current state from the model.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

#include "QtTestSupport.h"
#include "FixtureModel.h"
#include "design/views/ModelChangeRelay.h"

namespace dravik {
namespace {

TEST(ModelChangeRelay, ManyChangesInOneTurnMakeOneSignalAfterTheyAreStored) {
    test::DesignScope design;
    test::FixtureModel fixture;
    TessikModel& model = fixture.make();
    ModelChangeRelay relay(model);
    int sent = 0;
    // Starts at a section the test does not set, so a slot that did not run cannot pass for one
    // that did.
    AppSection seen = AppSection::overview;
    QObject::connect(&relay, &ModelChangeRelay::changed, [&] {
        ++sent;
        seen = *model.navigation().section();
    });

    model.navigation().setSection(AppSection::explore);
    model.navigation().setExploreFocusPath("/home");
    model.navigation().setSection(AppSection::history);
    EXPECT_EQ(sent, 0) << "queued, never sent in the middle of a step";

    // Three changes were made, yet one signal is due, and its slot must read the last section
    // stored.
    QCoreApplication::processEvents();
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(seen, AppSection::history);

    model.navigation().setSection(AppSection::clean);
    QCoreApplication::processEvents();
    EXPECT_EQ(sent, 2) << "the next turn's change is sent again";
}

TEST(ModelChangeRelay, ARelayDeletedWhileASignalIsQueuedSendsNothing) {
    test::DesignScope design;
    test::FixtureModel fixture;
    // Declared after the fixture so that the model outlives the relay, even if the test ends
    // early.
    auto relay = std::make_unique<ModelChangeRelay>(fixture.make());
    int sent = 0;
    QObject::connect(relay.get(), &ModelChangeRelay::changed, [&] { ++sent; });

    fixture.model().navigation().setSection(AppSection::explore);
    // Destroyed between queuing and delivery, the moment when a pending signal could still reach a
    // dead object.
    relay.reset();
    QCoreApplication::processEvents();
    // A second change checks that the relay has also stopped listening to the model, beyond
    // dropping what was already queued.
    fixture.model().navigation().setSection(AppSection::clean);
    QCoreApplication::processEvents();
    EXPECT_EQ(sent, 0);
}

}  // namespace
}  // namespace dravik
