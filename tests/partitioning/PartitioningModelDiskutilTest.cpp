// The partitioning model over the real diskutil reader and actions, with a
// recorded diskutil: erasing a partition of the Mac fixture runs the one
// erase command and the refresh after it publishes the new layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PartitioningModelFixture.h"
#include "RecordedDiskTool.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "partitioning/DiskutilPartitionActions.h"

namespace dravik {
namespace {

// The macro must expand to a string literal, since it is joined to the path by literal
// concatenation.
const std::string kFixtures = DRAVIK_TEST_DIR "/../fixtures/diskutil/mac";

// `from` with every "SHARE" replaced by "Trips", written to `to`.
void renamed(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    // Each search starts again from the beginning. It ends because the replacement doesn't contain
    // the searched word, and both are five characters long, so the rest of the text keeps its
    // place.
    for (std::size_t at; (at = text.find("SHARE")) != std::string::npos;) text.replace(at, 5, "Trips");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before anything reads it.
    std::ofstream(to, std::ios::binary) << text;
}

TEST(PartitioningModelDiskutil, ErasingAPartitionPublishesTheNewLayout) {
    test::PartitioningFixture f;
    const std::string folder = f.tree.makeDir("recorded");
    // The test adds files of its own, so it works on a copy and leaves the shared fixtures as they
    // are.
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures))
        std::filesystem::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
    renamed(folder + "/list.plist", folder + "/list-after.plist");
    renamed(folder + "/info-disk4s4.plist", folder + "/info-disk4s4-after.plist");
    // The answers for after the erase: the same two queries now return the renamed files.
    f.tree.writeFile("recorded/after.json", R"({"calls": [
        {"arguments": ["list", "-plist"], "output": "list-after.plist"},
        {"arguments": ["info", "-plist", "disk4s4"], "output": "info-disk4s4-after.plist"}]})");
    // "then" brings in after.json once the erase has run, so readings before it say SHARE and
    // readings after it say Trips.
    f.tree.writeFile("recorded/erase.json", R"({"calls": [
        {"arguments": ["eraseVolume", "ExFAT", "Trips", "disk4s4"], "text": "Finished erase\n",
         "then": "after.json"}]})");
    RecordedDiskTool tool(folder + "/manifest.json");
    // The manifest answers the first reading; the erase call is loaded on top of it.
    tool.load(folder + "/erase.json");

    // The fixture's external drive reports it is failing: erasing stays allowed.
    const auto reader = std::make_shared<DiskutilLayoutReader>(
        DiskUtility(tool), [](const std::string& disk, const PlistValue::Dictionary&) {
            DriveHealth health = DriveHealth::unreported();
            if (disk == "disk4") health.status = DriveHealth::Status::failing;
            return health;
        });
    const auto actions = std::make_shared<DiskutilPartitionActions>(f.authorizer, f.tree.path("snapshots"),
                                                                    DiskUtility(tool, *f.clock), *f.clock);
    f.makeOver(reader, actions);
    std::vector<std::string> notices;
    f.model->setOnNotice([&](const std::string& text) { notices.push_back(text); });

    f.model->refresh();
    f.settle();
    ASSERT_EQ(f.model->disks()->size(), 2u);
    // A copy, because the refresh after the erase publishes new disks while the share is still
    // needed for the action.
    const DiskLayout external = f.model->disks()->at(1);
    const auto share = external.segment("disk4s4");
    ASSERT_TRUE(share);
    ASSERT_EQ(share->name, "SHARE");

    f.model->perform(PartitionAction::Erase{*share, NewPartitionFormat::exfat, "Trips"});
    f.settle();
    EXPECT_FALSE(*f.model->error());
    EXPECT_EQ(notices, std::vector<std::string>{"Erased SHARE as Trips"});
    EXPECT_EQ(f.model->disks()->at(1).segment("disk4s4")->name, "Trips");
    const auto calls = tool.arguments();
    EXPECT_EQ(std::count(calls.begin(), calls.end(),
                         std::vector<std::string>{"eraseVolume", "ExFAT", "Trips", "disk4s4"}),
              1);
    // The first refresh, the fresh reading just before the erase and the refresh after it make
    // three.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::vector<std::string>{"list", "-plist"}), 3);
}

}  // namespace
}  // namespace dravik
