// Reading diskutil's stage from its output, and gathering that output.
#include <gtest/gtest.h>

#include <thread>

#include "partitioning/conversion/DiskutilStage.h"

namespace dravik {
namespace {

// Checks that the stage follows the phrase occurring last in the output, whether the text is read
// whole by diskutilStage() or piece by piece by OutputCollector. The whole-text function serves as
// the reference for the collector, whose stage must agree after each append. The second test
// covers the collector's text: repair of invalid UTF-8 and reading while another thread appends.
TEST(DiskutilStage, TheLatestPhraseWins) {
    const std::vector<std::pair<std::string, DiskutilStage>> cases{
        {"", DiskutilStage::starting},
        {"Started APFS operation\n", DiskutilStage::starting},
        {"Verifying storage system\nResizing container\n", DiskutilStage::moving},
        {"Resizing container\nVerifying storage system\n", DiskutilStage::checking},
        {"Performing fsck_hfs -fn\n", DiskutilStage::checking},
        {"Shrinking the volume\n", DiskutilStage::moving},
        {"Verifying\nResizing\nInitialized /dev/rdisk4s3 as a 100 GB exFAT volume\n", DiskutilStage::formatting},
        {"Bitmap file size: 2 MB\n", DiskutilStage::formatting},
        {"Mounting disk\nResizing again\n", DiskutilStage::moving},
        {"resizing verifying mounting\n", DiskutilStage::starting},  // case matters
        {"Verifying Resizing Verifying\n", DiskutilStage::checking},  // the last occurrence counts
    };
    for (const auto& [output, stage] : cases) {
        EXPECT_EQ(diskutilStage(output), stage) << output;
        OutputCollector collector;
        collector.append(output);
        EXPECT_EQ(collector.stage(), stage) << output;
    }
    // Phrases split across appends, and one found again later.
    OutputCollector pieces;
    // Cuts fall inside phrases, so a search of each piece alone would miss them: "Bitmap fi" means
    // nothing until "le size" arrives. The last two pieces bring back a phrase already seen, which
    // must win again.
    for (const std::string_view piece : {"Bitmap fi", "le size: 2 MB\nResiz", "ing\nVer", "ifying", " Bitm", "ap file size"}) {
        pieces.append(piece);
        EXPECT_EQ(pieces.stage(), diskutilStage(pieces.text())) << piece;
    }
    // Invalid bytes between the phrases don't change which comes last.
    OutputCollector mixed;
    // Each repair in text() puts three bytes in place of the invalid ones, so phrase positions
    // there differ from those in the raw bytes; only their order has to agree.
    mixed.append("Resizing \xff\xc3 Verifying \xe2\x82 fsck\xf0");
    EXPECT_EQ(mixed.stage(), diskutilStage(mixed.text()));

    EXPECT_EQ(diskutilStageTitle(DiskutilStage::starting), "Starting");
    EXPECT_EQ(diskutilStageTitle(DiskutilStage::checking), "Checking the Mac-format section for errors");
    EXPECT_EQ(diskutilStageTitle(DiskutilStage::moving), "Moving files to make room");
    EXPECT_EQ(diskutilStageTitle(DiskutilStage::formatting), "Making the exFAT section");
}

TEST(DiskutilStage, CollectorRepairsInvalidBytesAndTakesAppendsFromAnotherThread) {
    OutputCollector collector;
    EXPECT_EQ(collector.text(), "");
    collector.append("Resizing \xff\xfe");
    collector.append("\xc3");  // the first half of a two-byte sequence…
    EXPECT_EQ(collector.text(), "Resizing \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // The collector must keep the raw bytes and repair them on reading. Had \xc3 been replaced
    // when it was appended, \xa9 could no longer complete it to C3 A9.
    collector.append("\xa9 done");  // …and its second half
    EXPECT_EQ(collector.text(), "Resizing \xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9 done");

    OutputCollector shared;
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) shared.append("ab");
    });
    // Each append adds two bytes, so an odd size would mean that a read had seen half an append.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(shared.text().size() % 2, 0u);
    writer.join();
    EXPECT_EQ(shared.text().size(), 4000u);
}

}  // namespace
}  // namespace dravik
