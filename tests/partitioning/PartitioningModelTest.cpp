// The partitioning model's disks, selection and actions over fakes: what
// each operation publishes, refreshes overtaking each other, default
// segments, mounted volumes, refusals and one action at a time, with no
// disk work on the main thread.
#include <gtest/gtest.h>

#include "PartitioningModelFixture.h"

namespace dravik {
namespace {

using test::disk;
using test::partition;
using A = PartitionAction;

DiskLayout externalDisk() {
    DiskSegment efi = partition("disk4s1", PartitionFormat::efi, "EFI");
    DiskSegment photos = partition("disk4s2", PartitionFormat::exfat, "Photos");
    // The gap's id is derived from its offset, which is why rows below select it as
    // "free-70000000000".
    DiskSegment free = DiskSegment::freeSpace(70'000'000'000, 100'000'000'000);
    return disk("disk4", {efi, photos, free});
}

DiskLayout secondDisk() { return disk("disk5", {partition("disk5s1", PartitionFormat::apfs, "Work")}, "Work Drive"); }

// Takes the layout by value, so the caller's disk stays healthy and only the returned copy reports
// failure.
DiskLayout failing(DiskLayout d) {
    d.health.status = DriveHealth::Status::failing;
    return d;
}

// What the screens read of the disks and the selection.
struct Published {
    std::vector<std::string> disks;
    bool hasLoaded = false;
    std::optional<std::string> selectedDiskID;
    std::optional<std::string> selectedSegmentID;
    std::optional<std::string> working;
    std::optional<std::string> error;
    std::optional<std::string> disconnected;  // the id of the chosen disk that went
    // Compares every field, so an operation that changes a column its row doesn't mention fails
    // the test.
    bool operator==(const Published&) const = default;
};

// GoogleTest finds this by its name and prints both sides of a failed comparison with it; absent
// values show as "-".
void PrintTo(const Published& p, std::ostream* os) {
    *os << "{disks:";
    for (const auto& d : p.disks) *os << d << ",";
    *os << " loaded:" << p.hasLoaded << " disk:" << p.selectedDiskID.value_or("-")
        << " segment:" << p.selectedSegmentID.value_or("-") << " working:" << p.working.value_or("-")
        << " error:" << p.error.value_or("-") << " disconnected:" << p.disconnected.value_or("-") << "}";
}

Published published(const PartitioningModel& m) {
    Published p;
    // Only the ids are kept, in the order the model lists them, so a changed order shows up as a
    // difference.
    for (const DiskLayout& d : *m.disks()) p.disks.push_back(d.id);
    p.hasLoaded = *m.hasLoaded();
    p.selectedDiskID = *m.selectedDiskID();
    p.selectedSegmentID = *m.selectedSegmentID();
    p.working = *m.working();
    p.error = *m.error();
    // The model publishes a whole disk here; its id is enough to tell which one went.
    if (*m.disconnected()) p.disconnected = (*m.disconnected())->id;
    return p;
}

// After the common start: both disks listed, the first disk's Photos chosen by default.
const Published kListed{{"disk4", "disk5"}, true, std::nullopt, "disk4s2", std::nullopt, std::nullopt, std::nullopt};

struct Row {
    std::string name;
    std::function<void(test::PartitioningFixture&)> operation;
    Published expected;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Each row becomes a test of its own with a new fixture, so no operation sees what another left
// behind.
class PartitioningModelStateTable : public ::testing::TestWithParam<Row> {};

TEST_P(PartitioningModelStateTable, EachOperationChangesOnlyItsColumns) {
    test::PartitioningFixture f;
    f.make();
    f.refresh({externalDisk(), secondDisk()});
    // Checks the common start first. If it is off, the row stops here instead of blaming its
    // operation.
    ASSERT_EQ(published(*f.model), kListed);
    GetParam().operation(f);
    EXPECT_EQ(published(*f.model), GetParam().expected);
    // The fixture counts disk work done on the main thread, and there must be none.
    EXPECT_EQ(f.watch.onMain, 0);
}

// Starts from the listed state, so a row spells out only the columns its operation changes.
Published with(std::function<void(Published&)> change) {
    Published p = kListed;
    change(p);
    return p;
}

// The row's name becomes part of the test's name, so names have to be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    PartitioningModel, PartitioningModelStateTable,
    ::testing::Values(
        Row{"SelectDisk", [](auto& f) { f.model->selectDisk("disk5"); },
            with([](Published& p) {
                // Choosing a disk also chooses its default segment, here the only partition.
                p.selectedDiskID = "disk5";
                p.selectedSegmentID = "disk5s1";
            })},
        Row{"SelectUnlistedDisk", [](auto& f) { f.model->selectDisk("disk9"); },
            with([](Published& p) {
                // The id is kept even though no such disk is listed, and the segment is cleared,
                // as there is none to choose from.
                p.selectedDiskID = "disk9";
                p.selectedSegmentID = std::nullopt;
            })},
        Row{"ShowListedVolume",
            [](auto& f) {
                // Tells the fake reader which disk and partition the path lies on; show() asks for
                // that, and its answer arrives during settle().
                f.reader->place("/media/me/Work", {"disk5", "disk5s1"});
                f.model->show("/media/me/Work");
                f.settle();
            },
            with([](Published& p) {
                p.selectedDiskID = "disk5";
                p.selectedSegmentID = "disk5s1";
            })},
        Row{"ShowSystemPartitionOfListedDisk",
            [](auto& f) {
                f.reader->place("/boot/efi", {"disk4", "disk4s1"});
                f.model->show("/boot/efi");
                f.settle();
            },
            with([](Published& p) {
                p.selectedDiskID = "disk4";
                // A partition asked for by path is selected even if it is EFI, which the default
                // choice would skip.
                p.selectedSegmentID = "disk4s1";
            })},
        Row{"ShowVolumeOfUnknownPartitionTakesDefault",
            [](auto& f) {
                f.model->selectDisk("disk4");
                // Moves the selection away from the default first; otherwise falling back to
                // Photos would look like doing nothing.
                f.model->setSelectedSegmentID("free-70000000000");
                f.reader->place("/media/me/Gone", {"disk4", "disk4s9"});
                f.model->show("/media/me/Gone");
                f.settle();
            },
            with([](Published& p) { p.selectedDiskID = "disk4"; })},
        Row{"ShowVolumeOnUnlistedDisk",
            [](auto& f) {
                // Unlike selectDisk() with an unlisted id, a path on an unlisted disk leaves the
                // selection alone.
                f.reader->place("/media/me/Stick", {"disk9", "disk9s1"});
                f.model->show("/media/me/Stick");
                f.settle();
            },
            kListed},
        Row{"ShowUnplacedPath",
            [](auto& f) {
                f.model->show("/nowhere");
                f.settle();
            },
            kListed},
        Row{"RefreshAfterSelectedPartitionWasDeleted",
            [](auto& f) {
                DiskLayout changed = externalDisk();
                // Index 1 is Photos, the selected partition. What remains is EFI and free space,
                // neither of which is a preferred default, so the selection falls back to the
                // first segment.
                changed.segments.erase(changed.segments.begin() + 1);
                f.refresh({changed, secondDisk()});
            },
            // The disk on show is held from now on, whatever the order.
            with([](Published& p) {
                p.selectedDiskID = "disk4";
                p.selectedSegmentID = "disk4s1";
            })},
        Row{"RefreshAfterSelectedDiskWasUnplugged",
            [](auto& f) {
                f.model->selectDisk("disk5");
                f.refresh({externalDisk()});
            },
            // No other disk takes its place.
            with([](Published& p) {
                p.disks = {"disk4"};
                // The id of the missing disk stays chosen while its segment is cleared, so disk4
                // is not put on show instead.
                p.selectedDiskID = "disk5";
                p.selectedSegmentID = std::nullopt;
                p.disconnected = "disk5";
            })},
        Row{"RefreshAfterTheDiskOnShowWasUnplugged",
            [](auto& f) { f.refresh({secondDisk()}); },
            with([](Published& p) {
                // Here disk4 was on show only by default, so no chosen id appears, yet it is still
                // the one reported as disconnected.
                p.disks = {"disk5"};
                p.selectedSegmentID = std::nullopt;
                p.disconnected = "disk4";
            })},
        Row{"RefreshInAnotherOrderKeepsTheDiskOnShow",
            [](auto& f) { f.refresh({secondDisk(), externalDisk()}); },
            with([](Published& p) {
                p.disks = {"disk5", "disk4"};
                // Without holding this id, the default would move to disk5, which now comes first.
                p.selectedDiskID = "disk4";
            })},
        Row{"RefreshKeepsAFoundSelection",
            [](auto& f) {
                f.model->setSelectedSegmentID("free-70000000000");
                f.refresh({externalDisk(), secondDisk()});
            },
            with([](Published& p) {
                p.selectedDiskID = "disk4";
                p.selectedSegmentID = "free-70000000000";
            })},
        Row{"RefreshFailsWhileDisksAreListed",
            [](auto& f) {
                f.reader->clearAnswers();
                // With disks already listed, the failure changes nothing: the old list stays and
                // no error is published.
                f.reader->answer("diskutil couldn't list disks");
                f.model->refresh();
                f.settle();
            },
            kListed},
        Row{"PerformRefusedOnFailingDrive",
            [](auto& f) {
                f.refresh({failing(externalDisk()), secondDisk()});
                // No settle() follows: the refusal is published within the call, before any work
                // is started.
                f.model->perform(A::Resize{externalDisk().segments[1], 1'000'000'000});
            },
            with([](Published& p) {
                // Set by the refresh in this row, which holds the disk on show, not by the refused
                // action.
                p.selectedDiskID = "disk4";
                p.error = "Archive Drive reports it’s failing. Copy your files off it before resizing or converting it.";
            })},
        Row{"PerformStarted",
            [](auto& f) {
                // The closed gate holds the action, so the state is read while it is still
                // running. The working title is already there when perform() returns.
                f.actions->gate.close();
                f.model->perform(A::Rename{externalDisk().segments[1], "Trips"});
            },
            with([](Published& p) { p.working = A(A::Rename{externalDisk().segments[1], "Trips"}).progressTitle(); })},
        Row{"PerformFailed",
            [](auto& f) {
                f.actions->failure = "diskutil said no";
                f.model->perform(A::Rename{externalDisk().segments[1], "Trips"});
                f.settle();
            },
            with([](Published& p) {
                // A failed action is followed by a refresh too. That refresh holds the disk on
                // show and leaves the error standing.
                p.selectedDiskID = "disk4";
                p.error = "diskutil said no";
            })}),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

TEST(PartitioningModel, StartsEmptyAndTheFirstRefreshChoosesTheFirstDisksDefault) {
    test::PartitioningFixture f;
    f.make();
    // A default Published has no disks, is not loaded and has nothing selected.
    EXPECT_EQ(published(*f.model), Published{});
    EXPECT_FALSE(f.model->selectedDisk());
    EXPECT_EQ(f.reader->calls(), 0);  // nothing is read at start

    f.refresh({externalDisk(), secondDisk(), disk("disk6", {})});
    EXPECT_EQ(f.model->selectedDisk()->id, "disk4");
    EXPECT_EQ(*f.model->selectedSegmentID(), "disk4s2");
    // The first disk is on show only as the default; no id has been chosen yet. A later refresh is
    // what turns it into a held choice.
    EXPECT_FALSE(*f.model->selectedDiskID());
}

TEST(PartitioningModel, AFailedFirstReadIsShownAndLaterOnesAreNot) {
    test::PartitioningFixture f;
    f.make();
    f.reader->answer("diskutil couldn't list disks");
    f.model->refresh();
    f.settle();
    EXPECT_EQ(*f.model->error(), "diskutil couldn't list disks");
    // A failed first read still counts as loaded, so waiting for disks ends with an error instead
    // of going on.
    EXPECT_TRUE(*f.model->hasLoaded());

    f.refresh({externalDisk()});
    EXPECT_EQ(*f.model->error(), "diskutil couldn't list disks");  // a refresh never clears it
    f.model->clearError();
    EXPECT_FALSE(*f.model->error());
}

// Two refreshes, each held in its read until the test opens its gate: the
// first reads one disk (or fails), the second lists the external disk.
struct TwoRefreshes {
    // Both gates start closed. They are shared with the fake reader, which waits on them in its
    // own thread.
    std::shared_ptr<test::Gate> first = std::make_shared<test::Gate>(false);
    std::shared_ptr<test::Gate> second = std::make_shared<test::Gate>(false);
    int finished = 0;

    void start(test::PartitioningFixture& f, bool firstFails) {
        // A text makes the reading fail with it, a list of disks makes it succeed. The answers are
        // handed out in this order.
        f.reader->answer(firstFails ? test::DisksAnswer("gone") : test::DisksAnswer(std::vector{secondDisk()}), first);
        f.reader->answer(std::vector{externalDisk()}, second);
        f.model->refresh([this] { ++finished; });
        // The second refresh may start only once the first is held in its reading; otherwise
        // either could take the first answer.
        ASSERT_TRUE(first->waitForWaiting(1));
        f.model->refresh([this] { ++finished; });
        ASSERT_TRUE(second->waitForWaiting(1));
    }
};

TEST(PartitioningModel, ARefreshThatALaterOneOvertookPublishesNothingOnceTheLaterOneHas) {
    for (const bool firstFails : {false, true}) {
        SCOPED_TRACE(firstFails ? "first fails" : "first lists one disk");
        test::PartitioningFixture f;
        f.make();
        TwoRefreshes two;
        two.start(f, firstFails);
        // Names bound to the members of two, not copies, so finished follows the callbacks.
        auto& [first, second, finished] = two;

        // The later refresh ends first, while the earlier one is still held.
        second->open();
        // The condition says how long to go on: until one refresh has finished. Waiting for full
        // idleness would hang on the one still held.
        ASSERT_TRUE(f.main->runUntilIdle([&] { return finished < 1; }));
        EXPECT_EQ(published(*f.model), (Published{{"disk4"}, true, std::nullopt, "disk4s2", {}, {}}));
        first->open();
        f.settle();
        // An overtaken refresh still calls its completion, although its disks or its failure are
        // dropped.
        EXPECT_EQ(finished, 2);
        EXPECT_EQ(published(*f.model), (Published{{"disk4"}, true, std::nullopt, "disk4s2", {}, {}}));
    }
}

// Where disks change all the time every refresh is overtaken before it
// ends; the page still loads from the first one to end, and a failure of
// an overtaken one waits for the later one's word.
TEST(PartitioningModel, ARefreshOvertakenBeforeItEndsStillShowsTheDisksItRead) {
    for (const bool firstFails : {false, true}) {
        SCOPED_TRACE(firstFails ? "first fails" : "first lists one disk");
        test::PartitioningFixture f;
        f.make();
        TwoRefreshes two;
        two.start(f, firstFails);
        auto& [first, second, finished] = two;

        // This time the earlier refresh ends first, with the later one already running.
        first->open();
        ASSERT_TRUE(f.main->runUntilIdle([&] { return finished < 1; }));
        if (firstFails) {
            // The failure is held back and the page stays unloaded, as the later reading may still
            // succeed.
            EXPECT_FALSE(*f.model->hasLoaded());
            EXPECT_FALSE(*f.model->error());
        } else {
            EXPECT_TRUE(*f.model->hasLoaded());
            // Not ASSERT: the second read must still be let go below.
            EXPECT_EQ(f.model->disks()->size(), 1u);
            // front() on an empty list is undefined, and the check above doesn't stop the test.
            if (!f.model->disks()->empty()) {
                EXPECT_EQ(f.model->disks()->front().id, secondDisk().id);
            }
        }
        second->open();
        f.settle();
        EXPECT_EQ(finished, 2);
        // The disk the first one showed is gone from the second: nothing is shown in its place.
        EXPECT_EQ(published(*f.model),
                  firstFails ? (Published{{"disk4"}, true, std::nullopt, "disk4s2", {}, {}})
                             : (Published{{"disk4"}, true, std::nullopt, std::nullopt, {}, {}, "disk5"}));
    }
}

// Device events come in bursts, and a reading can hang on a busy device: a
// burst while two readings run reads the disks once more, after one of
// them ended, and each caller hears of a reading begun after its call.
TEST(PartitioningModel, ABurstOfRefreshesWhileTwoReadWaitsForOneReadingMore) {
    test::PartitioningFixture f;
    f.make();
    TwoRefreshes two;
    two.start(f, false);
    auto& [first, second, finished] = two;
    auto third = std::make_shared<test::Gate>(false);
    // Both running refreshes have taken their answers by now, so clearing touches only what later
    // readings would get.
    f.reader->clearAnswers();
    f.reader->answer(std::vector{secondDisk()}, third);
    int burst = 0;
    // All five calls come while two readings run, so none of them starts a third: the count below
    // stays at 2.
    for (int i = 0; i < 5; ++i) f.model->refresh([&] { ++burst; });
    EXPECT_EQ(f.reader->calls(), 2);

    second->open();
    ASSERT_TRUE(f.main->runUntilIdle([&] { return finished < 1; }));
    ASSERT_TRUE(third->waitForWaiting(1)) << "the burst's reading begins once one ended";
    // The shared reading is held at its own gate, so no caller of the burst may have been answered
    // yet, not even by the reading that just ended.
    EXPECT_EQ(burst, 0);
    first->open();
    third->open();
    f.settle();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(burst, 5);
    // Seven refreshes in all took three readings: the two held ones and one for the whole burst.
    EXPECT_EQ(f.reader->calls(), 3);
    EXPECT_EQ(f.model->disks()->front().id, secondDisk().id) << "the newest reading is on show";
}

TEST(PartitioningModel, DefaultSegmentSkipsSystemPartitionsAndFallsBackToTheFirst) {
    const DiskSegment efi = partition("disk4s1", PartitionFormat::efi, "EFI");
    const DiskSegment system = partition("disk4s2", PartitionFormat::system, "Recovery");
    const DiskSegment free = DiskSegment::freeSpace(1, 100'000'000);
    const DiskSegment apfs = partition("disk4s3", PartitionFormat::apfs, "Mac");
    struct Case {
        std::vector<DiskSegment> segments;
        std::optional<std::string> expected;
    };
    // The first preferred partition wins, so apfs is chosen past EFI and free space. With none,
    // the first segment is taken whatever it is: EFI in the second case, the free space in the
    // third. A disk without segments has no default.
    for (const Case& c : {Case{{efi, free, apfs}, "disk4s3"}, Case{{efi, free}, "disk4s1"},
                          Case{{free, system}, free.id}, Case{{}, std::nullopt}}) {
        const auto segment = PartitioningModel::defaultSegment(disk("disk4", c.segments));
        EXPECT_EQ(segment ? std::optional(segment->id) : std::nullopt, c.expected);
    }
}

TEST(PartitioningModel, RefusalsLookOnlyAtPublishedDisksAndJob) {
    test::PartitioningFixture f;
    ConversionJob job;
    job.sourceUUID = "UUID-disk4s2";
    job.targetUUID = "UUID-disk4s3";
    job.originalName = "Photos";
    // The job is stored before make(), so the model finds it when it starts. Its UUIDs match those
    // of disk4s2 and disk4s3 in the published disks.
    f.store->save(job);
    f.make();
    DiskLayout external = externalDisk();
    // Appended after the free space, so the conversion's target is segment 3 and its source stays
    // segment 1.
    external.segments.push_back(partition("disk4s3", PartitionFormat::exfat, "Photos (new)"));
    DiskSegment container = partition("disk5s1", PartitionFormat::apfs, "Work");
    APFSVolume volume;
    volume.id = "disk6s1";
    // The volume lets the encrypt and decrypt rows be traced from a volume to the disk that holds
    // it.
    container.volumes = {volume};
    f.refresh({external, failing(disk("disk6", {container}, "Old Drive"))});

    const DiskSegment source = external.segments[1];
    const DiskSegment target = external.segments[3];
    const std::string conversionFirst = "Finish or put back the conversion first.";
    const std::string oldDriveFailing =
        "Old Drive reports it’s failing. Copy your files off it before resizing or converting it.";
    // On no published disk, so neither the conversion nor a failing drive can be tied to it.
    DiskSegment elsewhere = partition("disk7s1", PartitionFormat::exfat);
    struct Case {
        PartitionAction action;
        std::optional<std::string> refusal;
    };
    // Two rules meet here. While a conversion is unfinished, its source and target can't be
    // erased, deleted or given volumes, and neither can their whole disk be erased; a rename is
    // fine. A failing drive refuses resizing, growing, converting, encrypting and decrypting, but
    // not erasing or unlocking.
    const std::vector<Case> cases{
        {A::AddVolume{source, "More", false}, conversionFirst},
        {A::Erase{source, NewPartitionFormat::exfat, "X"}, conversionFirst},
        {A::Erase{target, NewPartitionFormat::exfat, "X"}, conversionFirst},
        {A::Delete{target}, conversionFirst},
        {A::EraseDisk{external, NewPartitionFormat::exfat, "X"}, conversionFirst},
        {A::Rename{source, "Trips"}, std::nullopt},
        {A::Resize{container, 1}, oldDriveFailing},
        {A::GrowExFAT{container}, oldDriveFailing},
        {A::ConvertToAPFS{container}, oldDriveFailing},
        {A::EncryptVolume{volume, "secret"}, oldDriveFailing},
        {A::DecryptVolume{volume, "secret"}, oldDriveFailing},
        {A::Erase{container, NewPartitionFormat::exfat, "X"}, std::nullopt},  // erasing a failing drive is allowed
        {A::UnlockVolume{volume, "secret"}, std::nullopt},
        {A::Resize{elsewhere, 1}, std::nullopt},  // no listed disk holds it: the resolution refuses
        {A::Erase{elsewhere, NewPartitionFormat::exfat, "X"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.progressTitle());
        EXPECT_EQ(f.model->refusal(c.action), c.refusal);
    }

    f.model->perform(A::Erase{source, NewPartitionFormat::exfat, "X"});
    // perform() publishes the same text that refusal() returns, and it starts no work.
    EXPECT_EQ(*f.model->error(), conversionFirst);
    EXPECT_FALSE(*f.model->working());
}

TEST(PartitioningModel, PerformRunsOneActionAtATimeOffTheMainThread) {
    test::PartitioningFixture f;
    f.make();
    f.refresh({externalDisk()});
    const DiskSegment photos = externalDisk().segments[1];
    // Closed before the first call, so that action is certain to be running when the next two
    // arrive.
    f.actions->gate.close();
    f.model->perform(A::Rename{photos, "Trips"});
    f.model->perform(A::Rename{photos, "Other"});  // busy: ignored without a message
    f.model->perform(A::Resize{photos, 1});
    ASSERT_TRUE(f.model->isBusy());
    f.actions->gate.open();
    f.settle();

    // The ignored calls are not queued: after the first action ends, neither of them runs.
    ASSERT_EQ(f.actions->performed().size(), 1u);
    EXPECT_EQ(f.actions->performed()[0], A(A::Rename{photos, "Trips"}));
    EXPECT_EQ(f.notices, std::vector<std::string>{A(A::Rename{photos, "Trips"}).doneNotice()});
    EXPECT_FALSE(*f.model->error());
    EXPECT_FALSE(f.model->isBusy());
    EXPECT_EQ(f.reader->calls(), 3);  // the first refresh, the fresh read, the refresh after
    EXPECT_EQ(f.watch.onMain, 0);
}

TEST(PartitioningModel, ACancelledOrRefusedActionShowsNoNoticeAndRereadsTheDisks) {
    const DiskSegment photos = externalDisk().segments[1];
    struct Case {
        std::string name;
        std::vector<DiskLayout> freshRead;
        std::optional<std::string> failure;
        std::optional<std::string> error;
    };
    // A cancelled action fails with the text of GrowError::cancelled(), and the model shows no
    // error for it. Any other failure is shown as it is. In the last row the actions never run,
    // because the partition is missing from the fresh reading.
    const std::vector<Case> cases{
        {"cancelled", {externalDisk()}, GrowError::cancelled().description(), std::nullopt},
        {"failed", {externalDisk()}, "diskutil said no", "diskutil said no"},
        {"vanished before it ran", {secondDisk()}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PartitioningFixture f;
        f.make();
        f.refresh({externalDisk()});
        // Drops what the first refresh left, so the reading before the action gets this row's
        // disks.
        f.reader->clearAnswers();
        f.reader->answer(c.freshRead);
        f.actions->failure = c.failure;
        f.model->perform(A::Rename{photos, "Trips"});
        f.settle();
        EXPECT_TRUE(f.notices.empty());
        EXPECT_FALSE(*f.model->working());
        // The disks are read again after each outcome, even when the action was refused before it
        // ran.
        EXPECT_EQ(f.reader->calls(), 3);
        if (c.name == "vanished before it ran") {
            EXPECT_TRUE(f.actions->performed().empty());
            ASSERT_TRUE(*f.model->error());  // the resolution's refusal
            // The refresh after the refusal has published the new list, so the screen no longer
            // offers the vanished disk.
            EXPECT_EQ(published(*f.model).disks, std::vector<std::string>{"disk5"});
        } else {
            EXPECT_EQ(*f.model->error(), c.error);
        }
    }
}

TEST(PartitioningModel, ResizeLimitsComeBackOrAsAGrowError) {
    test::PartitioningFixture f;
    f.make();
    // Stays empty until the callback runs, so a callback that never comes is told apart from
    // either kind of answer.
    std::optional<std::variant<SizeLimits, GrowError>> answer;
    f.model->resizeLimits(externalDisk().segments[1], [&](auto a) { answer = std::move(a); });
    f.settle();
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<SizeLimits>(*answer), (SizeLimits{1, 2}));

    // Assigning a text makes the fake fail with it, and the callback then gets a GrowError in
    // place of limits.
    f.actions->limits = "Photos can’t be resized";
    f.model->resizeLimits(externalDisk().segments[1], [&](auto a) { answer = std::move(a); });
    f.settle();
    EXPECT_EQ(std::get<GrowError>(*answer).description(), "Photos can’t be resized");
    // The error goes only to the callback. Nothing is published, and the model needs no listed
    // disks to ask for limits.
    EXPECT_EQ(published(*f.model), Published{});
    EXPECT_EQ(f.watch.onMain, 0);
}

TEST(PartitioningModel, ConversionDiskIsTheDiskHoldingTheJobsSourceOrTarget) {
    test::PartitioningFixture f;
    ConversionJob job;
    // The source matches no disk and the target is on disk5, so finding one of the two is enough.
    job.sourceUUID = "UUID-gone";
    job.targetUUID = "UUID-disk5s1";
    f.store->save(job);
    f.make();
    // The job is known already, but no disks have been read, so there is nothing to match it
    // against.
    EXPECT_FALSE(f.model->conversionDisk());
    f.refresh({externalDisk(), secondDisk()});
    ASSERT_TRUE(f.model->conversionDisk());
    EXPECT_EQ(f.model->conversionDisk()->id, "disk5");
}

}  // namespace
}  // namespace dravik
