// The Partitioning page over real disk layouts: the recorded Mac disks of
// the fixtures through the real reader and actions, and, as root, a loop
// device through the Linux disk tool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "PartitioningLoop.h"
#include "ProcessProbe.h"
#include "RecordedDiskTool.h"
#include "design/views/EmptyState.h"
#include "design/views/TessikButton.h"
#include "screens/views/partitioning/DiskPanel.h"
#include "screens/views/partitioning/SegmentDetail.h"
#include "screens/views/partitioning/SymbolMenuButton.h"

#include <QMenu>

namespace dravik::test {
namespace {

const std::string kMacFixtures = DRAVIK_TEST_DIR "/../fixtures/diskutil/mac";

TEST(PartitioningPageRecorded, OpensOnTheVolumeOfTheApplicationAndShowsDiskutilsRefusal) {
    PartitioningPage page;
    RecordedDiskTool tool(kMacFixtures + "/manifest.json");
    PartitioningFixture& f = page.f;
    f.makeOver(std::make_shared<DiskutilLayoutReader>(
                   DiskUtility(tool),
                   [](const std::string&, const PlistValue::Dictionary&) { return DriveHealth::unreported(); }),
               std::make_shared<DiskutilPartitionActions>(f.authorizer, f.tree.path("snapshots"), DiskUtility(tool)));
    page.volume->volume = {"work-id", "/Volumes/Work"};
    page.make();
    page.settle();

    const PartitioningPagePresentation& p = page.view->presentation();
    ASSERT_TRUE(p.picker);
    EXPECT_EQ(p.picker->options.size(), 2u);
    EXPECT_EQ(p.picker->selection, "disk4");
    EXPECT_EQ(*f.model->selectedSegmentID(), "disk4s2");
    ASSERT_TRUE(p.panel && p.panel->detail && p.panel->detail->volumes);
    std::vector<std::string> volumes;
    for (const auto& row : p.panel->detail->volumes->rows) volumes.push_back(row.name);
    EXPECT_EQ(volumes, (std::vector<std::string>{"Work", "Time Machine", "Secret", "Untitled"}));
    EXPECT_EQ(p.panel->rows.size(), 6u) << "EFI, APFS, Mac OS Extended, a gap, exFAT and the free end";

    // A volume mounted elsewhere reads the disks again and keeps the choice.
    page.mounts.mount(9);
    page.settle();
    EXPECT_EQ(*f.model->selectedSegmentID(), "disk4s2");

    // What diskutil refuses reaches the alert with its own text.
    f.model->setSelectedSegmentID("disk4s3");
    page.settle();
    TessikButton* unmount = page.view->diskPanel()->detail()->button("Unmount");
    ASSERT_NE(unmount, nullptr);
    tool.clearCalls();
    unmount->click();
    page.settle();
    // Read afresh, then the one command.
    const auto calls = tool.arguments();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::vector<std::string>{"unmount", "disk4s3"}), 1);
    ASSERT_EQ(page.alerts->alerts.size(), 1u);
    EXPECT_NE(page.alerts->alerts[0].message.indexOf("disk4s3"), -1) << page.alerts->alerts[0].message.toStdString();
    // The internal startup disk is only shown.
    page.view->controller().selectDisk("disk0");
    page.settle();
    EXPECT_EQ(page.view->presentation().viewOnly->title, "View only");
}

TEST(PartitioningPageLoop, ALoopDiskMountsUnmountsAndEjectsForReal) {
    if (auto reason = PartitioningLoop::reason()) GTEST_SKIP() << *reason;
    PartitioningPage page;
    PartitioningLoop loop(page);
    // The kernel's own device events: the eject below may end with one.
    page.realBlockDevices = true;
    page.make();
    // Other disks' events may keep the model reading: waits for what shows, not for rest.
    ASSERT_TRUE(page.settleUntil([&] {
        return page.view->presentation().content == PartitioningPagePresentation::Content::disk &&
               *page.f.model->selectedSegmentID();
    }));

    const PartitioningPagePresentation& p = page.view->presentation();
    ASSERT_EQ(p.content, PartitioningPagePresentation::Content::disk);
    EXPECT_NE(p.subtitle.find("Disk image"), std::string::npos) << p.subtitle;
    EXPECT_EQ(*page.f.model->selectedSegmentID(), loop.partition(2)) << "the first partition that isn't EFI";
    ASSERT_TRUE(p.panel && p.panel->detail);
    EXPECT_EQ(p.panel->detail->name, "Photos");

    views::SegmentDetail* detail = page.view->diskPanel()->detail();
    ASSERT_NE(detail->button("Mount"), nullptr);
    detail->button("Mount")->click();
    const auto segment = [&] { return page.f.model->disks()->at(0).segment(loop.partition(2)); };
    ASSERT_TRUE(page.settleUntil([&] { return !*page.f.model->working() && segment()->mountPoint; }));
    EXPECT_EQ(page.f.model->disks()->at(0).segment(loop.partition(2))->mountPoint, loop.media + "/Photos");
    ASSERT_NE(detail->button("Unmount"), nullptr) << "the detail offers the other one now";
    page.shootBoth("partitioning-loop-disk", {"Photos", "Disk image", "Unmount", "Free space"});

    detail->button("Unmount")->click();
    ASSERT_TRUE(page.settleUntil([&] { return !*page.f.model->working() && !segment()->mountPoint; }));
    EXPECT_EQ(page.f.model->disks()->at(0).segment(loop.partition(2))->mountPoint, std::nullopt);
    EXPECT_TRUE(page.alerts->alerts.empty());

    // Eject detaches the loop device; then there is no disk left to show.
    ASSERT_NE(page.view->diskMenu(), nullptr);
    // Held open meanwhile, as another program's probe of the disks may
    // hold it: the kernel lets go of the device only once it is closed,
    // and the disk goes from the page on the kernel's event.
    const int holder = ::open(loop.disk->device().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0) << loop.disk->device();
    page.view->diskMenu()->entryMenu()->actions().front()->trigger();
    EXPECT_TRUE(page.settleUntil([&] { return !*page.f.model->working(); }));
    EXPECT_TRUE(page.alerts->alerts.empty());
    ::close(holder);
    EXPECT_TRUE(page.settleUntil([&] {
        return page.view->presentation().content == PartitioningPagePresentation::Content::empty;
    })) << "the ejected disk is still shown";
    // Detached: its number may be another's from now on.
    if (runOrThrow({"losetup", "-j", loop.disk->image()}).empty()) loop.disk->markDetached();
    ASSERT_NE(page.view->emptyState(), nullptr);
    EXPECT_TRUE(screenshotShows(page.window.get(), DRAVIK_SCREENSHOT_DIR "/partitioning-loop-ejected.png",
                                {"No disks found"}));
}

// Three disk images of one name, as root: the tabs tell them apart, and
// detaching the one on show (as another program may) leaves the page
// saying so with no other disk chosen, the other tabs where they were.
TEST(PartitioningPageLoop, ThreeImagesOfOneNameAndTheChosenOneDetached) {
    if (auto reason = PartitioningLoop::reason()) GTEST_SKIP() << *reason;
    TempTree tree;
    std::vector<std::unique_ptr<LoopDisk>> disks;
    for (const auto& [folder, bytes] : {std::pair{"a", 256 * PartitioningLoop::kMiB}, std::pair{"b", 256 * PartitioningLoop::kMiB},
                                        std::pair{"c", 512 * PartitioningLoop::kMiB}})
        disks.push_back(std::make_unique<LoopDisk>(
            tree.makeDir(folder) + "/disk.img", static_cast<std::uint64_t>(bytes),
            std::vector<LoopDisk::Partition>{{2048, 65536, "EF00", "vfat", "EFI"},
                                             {67584, 65536, "0700", "exfat", "Photos"}}));
    std::map<std::string, std::string> own;  // name: image
    for (const auto& d : disks) own[d->name()] = d->image();
    LinuxDiskRoots roots;
    roots.media = tree.makeDir("media");
    roots.user = "person";
    // By name and image: a number let go may be another's disk by now.
    LinuxDiskTool tool(ProcessRunner::system(), roots, [own](const std::string& name) {
        std::ifstream backing("/sys/block/" + name + "/loop/backing_file");
        std::string file;
        const auto it = own.find(name);
        return it != own.end() && std::getline(backing, file) && file == it->second;
    });
    // Made after the tool, and closed before it: the readings the kernel's
    // events started may still be going on it.
    PartitioningPage page;
    PartitioningFixture& f = page.f;
    f.makeOver(std::make_shared<DiskutilLayoutReader>(
                   DiskUtility(tool), [](const std::string&, const PlistValue::Dictionary&) { return DriveHealth::unreported(); }),
               std::make_shared<DiskutilPartitionActions>(f.authorizer, f.tree.path("snapshots"), DiskUtility(tool)));
    page.realBlockDevices = true;
    page.make();
    ASSERT_TRUE(page.settleUntil([&] {
        const auto& picker = page.view->presentation().picker;
        return picker && picker->options.size() == disks.size();
    }));

    const PartitioningPagePresentation& p = page.view->presentation();
    ASSERT_TRUE(p.picker);
    std::vector<std::string> titles;
    for (const auto& option : p.picker->options) titles.push_back(option.title);
    const std::set<std::string> distinct(titles.begin(), titles.end());
    EXPECT_EQ(distinct.size(), 3u) << "three names a person can tell apart";
    const std::string middle = disks[1]->name();
    for (const std::string& title : titles) EXPECT_EQ(title.rfind("disk.img", 0), 0u) << title;
    page.view->controller().selectDisk(middle);
    ASSERT_TRUE(page.settleUntil([&] { return page.view->presentation().picker->selection == middle; }));
    page.shootBoth("partitioning-three-loop-disks", {"disk.img", "/dev/" + QString::fromStdString(middle)});

    // Detached behind the page's back; the kernel's event reads the disks again.
    const std::vector<std::string> before = [&] {
        std::vector<std::string> ids;
        for (const auto& option : page.view->presentation().picker->options) ids.push_back(option.id);
        return ids;
    }();
    disks[1].reset();
    EXPECT_TRUE(page.settleUntil([&] {
        return page.view->presentation().content == PartitioningPagePresentation::Content::unchosen;
    })) << "the page still shows a disk";
    const PartitioningPagePresentation& after = page.view->presentation();
    ASSERT_TRUE(after.disconnected);
    EXPECT_EQ(after.disconnected->title, titles[std::find(before.begin(), before.end(), middle) - before.begin()] +
                                             " was disconnected.");
    EXPECT_EQ(after.picker->selection, "");
    std::vector<std::string> left;
    for (const auto& option : after.picker->options) left.push_back(option.id);
    std::vector<std::string> kept = before;
    kept.erase(std::find(kept.begin(), kept.end(), middle));
    EXPECT_EQ(left, kept) << "the other tabs stay where they were";
    EXPECT_TRUE(page.alerts->alerts.empty());
    page.shoot("partitioning-loop-disconnected", {"was disconnected."});
    page.close();
}

}  // namespace
}  // namespace dravik::test
