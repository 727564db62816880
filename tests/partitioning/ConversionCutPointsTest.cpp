// A conversion cut off anywhere: the process "dies" after each disk command
// and after each save in turn, or a save fails, each on a fresh disk; runs
// from the last saved record then carry it to the end with every file.
#include <gtest/gtest.h>

#include "GrowErrorText.h"
#include "WholeConversion.h"

namespace dravik {
namespace {

using test::Conversion;
using test::SimulatedCrash;

struct Route {
    const char* name;
    PartitionFormat source;
    std::optional<NewPartitionFormat> target;
    std::string finalName;
    std::optional<std::int64_t> room;  // a target room that needs rounds
};

const Route kRoutes[] = {
    {"Mac OS Extended to exFAT", PartitionFormat::hfs, std::nullopt, "Photos 2024"},
    {"exFAT to APFS", PartitionFormat::exfat, NewPartitionFormat::apfs, "Photos 2024 Archive"},
    // Room for the large file alone: a round, then the last pass.
    {"Mac OS Extended to exFAT in rounds", PartitionFormat::hfs, std::nullopt, "Photos 2024", 312'000},
};

enum class Cut { afterCall, afterSave, failingSave };

// Cuts the first run at `at`; true when the run was cut, false when it
// ended before reaching that point.
bool cutAndCarryOn(const std::string& sgdisk, const Route& route, Cut cut, std::size_t at) {
    Conversion c(sgdisk, route.source, route.target);
    if (route.room) {
        c.targetRoom = route.room;
        c.job.inRounds = true;
    }
    const auto hashes = test::fileHashes(c.sim.tool.folderOf(c.job.sourceUUID));
    switch (cut) {
        case Cut::afterCall: c.sim.tool.crashAfterCall(at); break;
        case Cut::afterSave: c.crashSave = at; break;
        case Cut::failingSave: c.failSave = at; break;
    }
    try {
        c.run();
        return false;
    } catch (const SimulatedCrash&) {
    } catch (const GrowError& error) {
        EXPECT_EQ(cut, Cut::failingSave) << error.description();
    }
    c.crashSave.reset();
    // Carried on from the record as last saved, each time with a new flag,
    // until a run returns.
    std::optional<ConversionJob> done;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
        c.cancellation = ConversionCancellation::make();
        try {
            done = c.run();
        } catch (const GrowError& error) {
            ADD_FAILURE() << "carrying on failed: " << error.description();
        }
    }
    if (!done) return true;
    EXPECT_EQ(c.saves.back().finished, ConversionStep::finish);
    EXPECT_EQ(test::fileHashes(c.sim.tool.folderOf(*done->targetUUID)), hashes);
    EXPECT_FALSE(std::filesystem::exists(c.movedRecord()));
    EXPECT_FALSE(c.sim.tool.partition(c.job.sourceUUID));
    const auto target = c.sim.tool.partition(*done->targetUUID);
    EXPECT_TRUE(target && target->volumes.front().name == route.finalName);
    EXPECT_EQ(target->offset, Conversion::kEFIStart + Conversion::kEFISize);
    EXPECT_EQ(target->size, 60 * Conversion::kGiB);
    return true;
}

void everyCut(const Route& route) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    for (Cut cut : {Cut::afterCall, Cut::afterSave, Cut::failingSave}) {
        for (std::size_t at = 1;; ++at) {
            SCOPED_TRACE(std::string(route.name) + ", cut " + std::to_string(static_cast<int>(cut)) + " at " +
                         std::to_string(at));
            if (!cutAndCarryOn(sgdisk, route, cut, at)) break;
            if (testing::Test::HasFailure()) return;  // one cut's failures are enough to read
        }
    }
}

TEST(ConversionCutPoints, MacToExFATIsCarriedToTheEndAfterEveryCut) { everyCut(kRoutes[0]); }
TEST(ConversionCutPoints, ExFATToAPFSIsCarriedToTheEndAfterEveryCut) { everyCut(kRoutes[1]); }
TEST(ConversionCutPoints, InRoundsIsCarriedToTheEndAfterEveryCut) { everyCut(kRoutes[2]); }

// The disk unplugged after a command (every fifth in turn) and plugged in
// again under a new number: carrying on finishes the conversion.
TEST(ConversionCutPoints, ADiskUnpluggedMidRunIsCarriedOnUnderItsNewNumber) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    for (std::size_t at = 1;; at += 5) {
        SCOPED_TRACE("unplugged after call " + std::to_string(at));
        Conversion c(sgdisk, PartitionFormat::hfs, std::nullopt);
        const auto hashes = test::fileHashes(c.sim.tool.folderOf(c.job.sourceUUID));
        c.sim.tool.unplugAfterCall(at, c.disk);
        try {
            c.run();
            EXPECT_GT(at, 40u) << "a whole run makes more calls than that";
            break;  // ended before that call
        } catch (const std::exception&) {  // a GrowError, or a folder gone mid-copy
        }
        c.sim.tool.replug(c.disk);
        c.cancellation = ConversionCancellation::make();
        ConversionJob done;
        try {
            done = c.run();
        } catch (const GrowError& error) {
            FAIL() << error.description();
        }
        EXPECT_EQ(done.finished, ConversionStep::finish);
        EXPECT_EQ(test::fileHashes(c.sim.tool.folderOf(*done.targetUUID)), hashes);
    }
}

}  // namespace
}  // namespace dravik
