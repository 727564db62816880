/*
 * Runs the bridge against the real central model instead of a fake port, to check that the two fit
 * together. A request is written to the mailbox, drained by hand, handled on the fixture's
 * executor and answered in a response file. The model, mailbox and bridge take their time from the
 * same fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "AgentTestSupport.h"
#include "FixtureModel.h"
#include "TempTree.h"
#include "agent/AgentBridge.h"
#include "platform/ProcessTable.h"

namespace dravik {
namespace {

// The bridge over the real central model, as the application attaches it.
class AgentBridgeModelTest : public ::testing::Test {
protected:
    // The model is settled before the bridge attaches, so its start-up work is over when a test
    // begins. No watch is given, so answer drains the mailbox itself.
    AgentBridgeModelTest() {
        fixture.make();
        fixture.settle();
        bridge = AgentBridge::create({
            .mailbox = mailbox,
            .mainExecutor = fixture.executor,
            .clock = fixture.home.sharedClock(),
            .watchRequests = {},
            .processID = ProcessTable::system().currentProcessID(),
            .bundlePath = "/opt/dravik/bin/dravik",
            .version = std::nullopt,
            .homeFolder = "/home/u",
        });
        bridge->attach(fixture.modelPointer());
        fixture.executor->runPending();
    }

    AgentResponse answer(AgentRequest request) {
        // Replaces the date makeRequest chose with the fixture's time, which the mailbox also goes
        // by.
        request.createdAt = fixture.home.clock().now();
        mailbox.write(request, mailbox.requestURL(request.id));
        bridge->drain();
        fixture.executor->runPending();
        std::ifstream file(mailbox.responseURL(request.id));
        EXPECT_TRUE(file) << "no answer";
        // An empty response lets the caller's own checks run and fail, where parsing a missing
        // file would throw.
        return file ? nlohmann::json::parse(file).get<AgentResponse>() : AgentResponse{};
    }

    test::FixtureModel fixture;
    test::TempTree tree;
    AgentMailbox mailbox{tree.path("Agent"), fixture.home.clock()};
    std::shared_ptr<AgentBridge> bridge;
};

TEST_F(AgentBridgeModelTest, AScanRequestStartsTheModelsScan) {
    const AgentResponse response = answer(test::makeRequest(AgentRequest::Kind::scan));
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(response.message, "Scanning " + test::FixtureModel::startupVolume().name + ".");
    // The answer reports a started scan and doesn't wait for its end, so the scan is still running
    // here until settle finishes it.
    EXPECT_TRUE(fixture.model().activity().isScanning().value());
    fixture.settle();
    EXPECT_FALSE(fixture.model().activity().isScanning().value());
}

TEST_F(AgentBridgeModelTest, ErrorsTheModelPublishesAreCountedEveryTime) {
    fixture.model().volume().selectVolume("no-such-volume");
    fixture.model().volume().selectVolume("no-such-volume");
    EXPECT_EQ(bridge->errorCount(), 2);  // the same text twice is two failures
}

}  // namespace
}  // namespace dravik
