// The Partitioning page: its presentation over the model's values, the
// controller's lifecycle over the real partitioning model (fake reader,
// actions and engine), and the page's widgets with their screenshots.
#include <gtest/gtest.h>

#include <QScrollArea>

#include <chrono>
#include <set>
#include <thread>

#include "PartitioningFixtures.h"
#include "core/SharedFormatters.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "design/views/EmptyState.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TXSegmentedControl.h"
#include "design/views/TessikButton.h"
#include "screens/partitioning/PartitioningPagePresentation.h"
#include "screens/views/partitioning/DiskPanel.h"
#include "screens/views/partitioning/PartitionRow.h"
#include "screens/views/partitioning/SegmentDetail.h"
#include "screens/views/partitioning/SymbolMenuButton.h"
#include "screens/views/partitioning/WindowsOfferCard.h"

namespace dravik::test {
namespace {

using Content = PartitioningPagePresentation::Content;

// Builds the job from a source partition without starting anything. The source must have a
// partition UUID, since value() throws on an empty one, so a free stretch can't be passed. The
// fixed shrinkTo of 300 GB is what the split checks below add to the partition's offset.
ConversionJob jobOn(const DiskSegment& source) {
    ConversionJob job;
    job.sourceUUID = source.partitionUUID.value();
    job.sourceFormat = source.format;
    job.originalName = source.displayName();
    job.shrinkTo = 300 * kGB;
    return job;
}

// Inputs as they stand after a finished reading, with the disk at index `chosen` selected. An
// index past the end, or an empty list, leaves no disk selected. No segment is selected either, so
// a test that wants a detail sets selectedSegmentID itself. Support for all conversions is
// assumed, which keeps the results the same on each machine that runs the tests.
PartitioningPageInputs inputsFor(std::vector<DiskLayout> disks, std::size_t chosen = 0) {
    PartitioningPageInputs in;
    in.disks = std::move(disks);
    in.hasLoaded = true;
    // Reads from in.disks, because the parameter has been moved from by now.
    if (chosen < in.disks.size()) in.selectedDisk = in.disks[chosen];
    in.support = ConversionSupport::everything();
    return in;
}

// Runs one table of inputs through presentPartitioningPage and checks which parts of the page are
// present, then looks closer at the wording and the enabled state of a few of them. The inputs are
// plain values, so no model, reader or widget takes part.
TEST(PartitioningPage, ThePageFollowsTheDiskItsKindAndTheModelsState) {
    DiskLayout external = externalDrive();
    DiskLayout startupExternal = externalDrive("disk6", "Boot Stick");
    startupExternal.containsStartup = true;
    DiskLayout mbr = externalDrive("disk7", "Old Stick");
    mbr.isGPT = false;
    // Copied after isGPT was cleared, so this disk differs from the one above only in being
    // internal. Both get the same title, which shows that the missing GUID map decides it and not
    // where the disk sits.
    DiskLayout mbrInternal = mbr;
    mbrInternal.isInternal = true;
    DiskLayout failing = externalDrive();
    failing.health.status = DriveHealth::Status::failing;
    const std::string size2TB = SharedFormatters::shared().bytes(2000 * kGB);

    // One row: the inputs, whether each optional part should be present, the title of the
    // view-only notice (nullopt when there should be no notice) and the full subtitle.
    struct Case {
        const char* what;
        PartitioningPageInputs in;
        bool picker, menu, offer, health, card;
        std::optional<std::string> viewOnly;
        std::string subtitle;
    };
    // A paused conversion still counts as held: the card shows, the offer goes and the disk menu
    // stays, with its erase entry turned off as checked further down.
    PartitioningPageInputs withJob = inputsFor({external});
    withJob.job = jobOn(external.segments[1]);
    withJob.phase = PartitioningModel::ConversionPhase(PartitioningModel::PhasePaused{});
    // The external drive is at index 1, so the chosen disk isn't simply the first. With two disks
    // the picker appears and the subtitle drops the disk's name, leaving only size and place.
    PartitioningPageInputs busy = inputsFor({startupDisk(), external}, 1);
    busy.isBusy = true;
    busy.working = "Erasing SHARE…";
    PartitioningPageInputs onLinux = inputsFor({external});
    // Takes the support from the machine running the test, unlike the other rows, so the expected
    // lack of an offer holds only where Mac formats can't be converted.
    onLinux.support = ConversionSupport::thisMachine();
    const Case cases[] = {
        {"an external drive", inputsFor({external}), false, true, true, false, false, std::nullopt,
         "Archive Drive · " + size2TB + " · External"},
        {"the internal startup disk", inputsFor({startupDisk()}), false, false, false, false, false, "View only",
         "Internal SSD · " + SharedFormatters::shared().bytes(500 * kGB) + " · Startup disk"},
        {"an external startup disk", inputsFor({startupExternal}), false, false, false, false, false, "View only",
         "Boot Stick · " + size2TB + " · Startup disk"},
        {"no GUID map", inputsFor({mbr}), false, false, false, false, false, "View only · not a GUID partition map",
         "Old Stick · " + size2TB + " · External"},
        {"no GUID map, internal", inputsFor({mbrInternal}), false, false, false, false, false,
         "View only · not a GUID partition map", "Old Stick · " + size2TB + " · Internal"},
        {"a failing drive", inputsFor({failing}), false, true, false, true, false, std::nullopt,
         "Archive Drive · " + size2TB + " · External"},
        {"a conversion held", withJob, false, true, false, false, true, std::nullopt,
         "Archive Drive · " + size2TB + " · External"},
        {"busy, two disks", busy, true, true, true, false, false, std::nullopt, size2TB + " · External"},
        {"Linux converts no Mac formats", onLinux, false, true, false, false, false, std::nullopt,
         "Archive Drive · " + size2TB + " · External"},
    };
    // Uses EXPECT throughout, so one wrong row doesn't hide the others; c.what names the row in
    // the failure text.
    for (const Case& c : cases) {
        const PartitioningPagePresentation p = presentPartitioningPage(c.in);
        EXPECT_EQ(p.content, Content::disk) << c.what;
        EXPECT_EQ(p.picker.has_value(), c.picker) << c.what;
        EXPECT_EQ(p.menu.has_value(), c.menu) << c.what;
        EXPECT_EQ(p.offer.has_value(), c.offer) << c.what;
        EXPECT_EQ(p.healthNotice.has_value(), c.health) << c.what;
        EXPECT_EQ(p.showsConversionCard, c.card) << c.what;
        // Compared as optionals, so a notice that is missing, one that is there unasked and one
        // with the wrong title each fail here.
        EXPECT_EQ(p.viewOnly ? std::optional<std::string>(p.viewOnly->title) : std::nullopt, c.viewOnly) << c.what;
        EXPECT_EQ(p.subtitle, c.subtitle) << c.what;
        EXPECT_TRUE(p.panel) << c.what;
    }

    // The table checked only that the notice is there; these check its words. The disk's name
    // comes from the layout, so a renamed fixture needs new texts here.
    const PartitioningPagePresentation sick = presentPartitioningPage(inputsFor({failing}));
    EXPECT_EQ(sick.healthNotice->title, "Archive Drive reports it’s failing");
    EXPECT_EQ(sick.healthNotice->message, "Copy your files off it now. Dravik won’t resize or convert it.");
    const PartitioningPagePresentation viewOnly = presentPartitioningPage(inputsFor({mbr}));
    EXPECT_EQ(viewOnly.viewOnly->message, "Erase the disk to change its partitions.");

    // Being busy hides nothing: picker, menu and offer are still present and each is turned off,
    // so the page doesn't jump while an action runs.
    const PartitioningPagePresentation twoDisks = presentPartitioningPage(busy);
    EXPECT_EQ(twoDisks.picker->options,
              (std::vector<DiskPickerPresentation::Option>{{"disk0", "Internal SSD", "internaldrive"},
                                                           {"disk4", "Archive Drive", "externaldrive"}}));
    EXPECT_EQ(twoDisks.picker->selection, "disk4");
    EXPECT_FALSE(twoDisks.picker->isEnabled);
    EXPECT_FALSE(twoDisks.menu->isEnabled);
    EXPECT_FALSE(twoDisks.offer->convert.isEnabled);
    EXPECT_EQ(twoDisks.working, "Erasing SHARE…");
    EXPECT_FALSE(twoDisks.panel->detail) << "nothing selected";

    // The disk menu: Eject at once, Erase Disk… in a sheet; refused while
    // the disk holds the conversion's partitions.
    const PartitioningPagePresentation plain = presentPartitioningPage(inputsFor({external}));
    // Must hold before the entries are indexed below.
    ASSERT_EQ(plain.menu->entries.size(), 2u);
    // std::get throws when the entry holds the other alternative, so this also fails if Eject came
    // to open a sheet instead of acting at once.
    EXPECT_EQ(std::get<PartitionAction>(plain.menu->entries[0].does), PartitionAction(PartitionAction::Eject{external}));
    EXPECT_EQ(std::get<PartitionSheet>(plain.menu->entries[1].does),
              PartitionSheet(PartitionSheet::EraseDisk{external}));
    EXPECT_TRUE(plain.menu->entries[1].dividerBefore);
    EXPECT_TRUE(plain.menu->entries[1].isEnabled);
    // The erase entry stays in the menu and explains itself through its help text, where a failing
    // or view-only disk loses the offer or the menu outright.
    const PartitioningPagePresentation held = presentPartitioningPage(withJob);
    EXPECT_FALSE(held.menu->entries[1].isEnabled);
    EXPECT_EQ(held.menu->entries[1].help, "Finish or put back the conversion first.");
}

// The same empty disk list means two things, told apart by hasLoaded: before the first reading the
// page is loading, after it there are no disks.
TEST(PartitioningPage, NoDisksLoadingAndTheSubtitleWithoutADisk) {
    PartitioningPageInputs loading;
    const PartitioningPagePresentation p = presentPartitioningPage(loading);
    EXPECT_EQ(p.content, Content::loading);
    EXPECT_EQ(p.subtitle, "How your disks are divided");
    EXPECT_FALSE(p.menu);
    loading.hasLoaded = true;
    const PartitioningPagePresentation none = presentPartitioningPage(loading);
    EXPECT_EQ(none.content, Content::empty);
    EXPECT_EQ(none.emptyTitle, "No disks found");
    EXPECT_EQ(none.emptyMessage, "Connect a disk to see its partitions.");
}

// Checks two choices made from the selection and the job: which partition the conversion offer
// names, and where the bar draws the planned split.
TEST(PartitioningPage, TheOfferFollowsTheSelectionAndTheSplitTheMakeRoomStep) {
    DiskLayout d = externalDrive();
    PartitioningPageInputs in = inputsFor({d});
    // The exFAT partition isn't Mac only, so the offer falls back to the first one that is, in
    // disk order: disk4s2 (APFS) comes before disk4s3 (Mac OS Extended).
    in.selectedSegmentID = d.segments[4].id;  // exFAT: the first Mac-only one is offered
    EXPECT_EQ(windowsOffer(in, d)->id, "disk4s2");
    // A selected Mac-only partition wins over the earlier one, so disk4s3 is offered though
    // disk4s2 comes first.
    in.selectedSegmentID = d.segments[2].id;  // Mac OS Extended
    EXPECT_EQ(windowsOffer(in, d)->id, "disk4s3");
    EXPECT_EQ(presentPartitioningPage(in).offer->title, "Convert Old Files to exFAT");
    EXPECT_EQ(std::get<PartitionSheet>(presentPartitioningPage(in).offer->convert.does),
              PartitionSheet(PartitionSheet::Convert{d.segments[2]}));
    // Neither exFAT nor NTFS is Mac only, so there is nothing to fall back to and no offer.
    DiskLayout windowsOnly = disk("disk8", {partition("disk8s1", PartitionFormat::exfat), partition("disk8s2", PartitionFormat::ntfs)});
    EXPECT_FALSE(windowsOffer(inputsFor({windowsOnly}), windowsOnly));

    // The job is on the APFS partition while the Mac OS Extended one is still selected, so the
    // split has to follow the job and not the selection.
    in.job = jobOn(d.segments[1]);
    in.phase = PartitioningModel::ConversionPhase(
        PartitioningModel::PhaseRunning{ConversionProgress{ConversionStep::makeRoom, 0.5, {}}});
    // The split is a position on the disk, not a size: the partition starts at 209,735,680 and
    // shrinks to 300,000,000,000, which puts it at 300,209,735,680.
    EXPECT_EQ(plannedSplit(in, d), d.segments[1].offset + 300 * kGB);
    EXPECT_EQ(presentPartitioningPage(in).panel->bar.split, d.segments[1].offset + 300 * kGB);
    EXPECT_FALSE(plannedSplit(in, startupDisk())) << "another disk";
    // Same job and same disk with only the step changed, so the split belongs to the making of
    // room and goes once the copy begins.
    in.phase = PartitioningModel::ConversionPhase(
        PartitioningModel::PhaseRunning{ConversionProgress{ConversionStep::copy, 0.5, {}}});
    EXPECT_FALSE(plannedSplit(in, d)) << "another step";
}

// Gathers symbol names from the presentations and checks that each one can be drawn. A misspelt
// name would otherwise show up only as a missing picture on the page.
TEST(PartitioningPage, EverySymbolThePageDrawsResolves) {
    DesignScope design;
    // These are listed by hand, so a symbol the page's widgets name directly has to be added here
    // as well. The set drops those that the loops below find again.
    std::set<std::string> symbols{"chevron.right", "ellipsis.circle", "eject", "trash", "externaldrive.badge.questionmark",
                                  "exclamationmark.triangle", "lock", "arrow.left.arrow.right", "internaldrive",
                                  "externaldrive"};
    const DiskLayout d = externalDrive();
    for (const DiskSegment& segment : d.segments) {
        const SegmentDetailPresentation p = presentSegmentDetail(d, segment, true, {});
        symbols.insert(p.symbol);
        for (const auto& chip : p.chips) symbols.insert(chip.symbol);
        if (p.volumes)
            for (const auto& row : p.volumes->rows) symbols.insert(row.symbol);
        // Some segments have no actions, and those with actions may lack either of these two, so
        // each level is tested before its symbol is read.
        if (p.actions) {
            if (p.actions->grow) symbols.insert(*p.actions->grow->symbol);
            if (p.actions->addPartition) symbols.insert(*p.actions->addPartition->symbol);
        }
    }
    // The external drive has only EFI, APFS, Mac OS Extended and exFAT partitions; this adds the
    // formats it lacks. The list is written out, so a new format must be added to it by hand.
    for (PartitionFormat format : {PartitionFormat::apfs, PartitionFormat::hfs, PartitionFormat::exfat,
                                   PartitionFormat::fat, PartitionFormat::ntfs, PartitionFormat::efi,
                                   PartitionFormat::system, PartitionFormat::other})
        symbols.insert(segmentSymbol(partition("x", format)));
    for (const std::string& symbol : symbols) EXPECT_TRUE(SymbolIcon::resolves(symbol)) << symbol;
}

// The page over the real model.

TEST(PartitioningPageModel, ShownReadsTheDisksThenOpensOnTheSelectedVolume) {
    PartitioningPage page;
    const DiskLayout d = externalDrive();
    // Answers, places and the selected volume are set before make(), because the page starts its
    // reading as soon as it is made.
    page.f.reader->answer(std::vector<DiskLayout>{startupDisk(), d});
    page.f.reader->place("/media/person/SHARE", {"disk4", "disk4s4"});
    // place() ties a mount point to its disk and segment. Both volumes are placed up front, so the
    // later change of volume can be resolved without new answers.
    page.f.reader->place("/media/person/Photos", {"disk4", "disk4s2"});
    page.volume->volume = {"share-id", "/media/person/SHARE"};
    page.make();
    // make() runs Qt's events but not the model's posts, so the answer isn't published yet and the
    // loading state can be seen. A settle() before this line would skip past it.
    EXPECT_EQ(page.view->presentation().content, Content::loading);
    page.settle();
    EXPECT_EQ(*page.f.model->selectedDiskID(), "disk4");
    EXPECT_EQ(*page.f.model->selectedSegmentID(), "disk4s4");
    ASSERT_NE(page.view->diskPanel(), nullptr);
    EXPECT_EQ(page.view->diskPanel()->detail()->presentation()->name, "SHARE");

    // Another selected volume moves the page; the disks are not read again.
    const int reads = page.f.reader->calls();
    // Goes through select(), which notifies observers; assigning `volume` directly, as before
    // make(), would change the value without telling the page.
    page.volume->select({"photos-id", "/media/person/Photos"});
    page.settle();
    EXPECT_EQ(*page.f.model->selectedSegmentID(), "disk4s2");
    EXPECT_EQ(page.f.reader->calls(), reads);

    // A mount reads them again; the choice stays.
    page.mounts.mount(7);
    page.settle();
    // Exactly one more reading for one mount. The selection staying at disk4s2 shows that the new
    // reading didn't fall back to a default.
    EXPECT_EQ(page.f.reader->calls(), reads + 1);
    EXPECT_EQ(*page.f.model->selectedSegmentID(), "disk4s2");

    // A block device (a blank stick) lists a new disk.
    DiskLayout blank = disk("disk9", {freeStretch(20'480, 16 * kGB)}, "Blank Stick");
    // Drops the earlier answer, so the next reading gets the list with the new disk in it.
    page.f.reader->clearAnswers();
    page.f.reader->answer(std::vector<DiskLayout>{startupDisk(), d, blank});
    // The page sets this callback when it asks the factory for a watcher. Calling an empty
    // std::function would throw, so the check comes first.
    ASSERT_TRUE(page.blockDevices.changed);
    page.blockDevices.changed();
    page.settle();
    ASSERT_TRUE(page.view->presentation().picker);
    // The new disk gets the last tab, behind the two that were already shown.
    EXPECT_EQ(page.view->presentation().picker->options.back().title, "Blank Stick");
}

TEST(PartitioningPageModel, APageThatWentAwayBeforeTheDisksWereReadOpensOnNothing) {
    PartitioningPage page;
    // A closed gate holds the reading in the reader until open(), which fixes the order: reading
    // begun, page gone, answer delivered.
    auto gate = std::make_shared<Gate>(false);
    page.f.reader->answer(std::vector<DiskLayout>{startupDisk(), externalDrive()}, gate);
    page.f.reader->place("/media/person/SHARE", {"disk4", "disk4s4"});
    // With this volume placed on disk4s4 a page still there would have moved to it, as the test
    // before shows, so finding nothing selected below means something.
    page.volume->volume = {"share-id", "/media/person/SHARE"};
    page.make();
    // Waits until the reading has reached the gate. Without this the page could be gone before the
    // reading began, and the test would check a different case.
    ASSERT_TRUE(gate->waitForWaiting(1));
    page.view.reset();
    gate->open();
    // Works without the view, since the model belongs to the fixture and outlives the page.
    page.settle();
    EXPECT_EQ(page.f.model->disks()->size(), 2u) << "the read itself is published";
    EXPECT_EQ(*page.f.model->selectedDiskID(), std::nullopt) << "but the page did not move";
}

// Three disks of one name: each tab says which is which and keeps its
// place as the reader's order changes; when the disk on show goes, the
// page says so and shows no other until the person picks one, even when a
// disk of its number comes back.
TEST(PartitioningPageModel, TheDiskOnShowGoingLeavesNothingChosen) {
    PartitioningPage page;
    // Makes a disk image with one 100 MB partition at 1 MiB and the rest filled in as free space.
    // Only id and size vary, so the names, and the partitions in them, can't tell the images
    // apart.
    const auto image = [](std::string id, std::int64_t size) {
        DiskLayout d = disk(id, {}, "disk.img");
        d.size = size;
        d.isDiskImage = true;
        d.segments = DiskutilLayoutReader::withFreeSpace(
            {partitionAt(id + "p1", PartitionFormat::exfat, "Photos", 1'048'576, 100'000'000)}, size, 0);
        return d;
    };
    // The first two have the same size and the third is twice as large. So the size is enough to
    // name loop5, while loop3 and loop4 need their device path as well.
    const DiskLayout a = image("loop3", 268'435'456), b = image("loop4", 268'435'456), c = image("loop5", 536'870'912);
    page.open({c, a, b});
    page.view->controller().selectDisk("loop4");
    page.settle();
    const std::string small = SharedFormatters::shared().bytes(268'435'456);
    const std::string large = SharedFormatters::shared().bytes(536'870'912);
    // Reads the presentation afresh on each call and follows the picker without a check, so call
    // it only while a picker is shown.
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& option : page.view->presentation().picker->options) out.push_back(option.title);
        return out;
    };
    ASSERT_TRUE(page.view->presentation().picker);
    // The reader gave loop5 first, yet it has the last tab. Each title gets only as much as it
    // needs: size for loop5, size and device for the two of equal size.
    EXPECT_EQ(titles(), (std::vector<std::string>{"disk.img · " + small + " · /dev/loop3",
                                                  "disk.img · " + small + " · /dev/loop4", "disk.img · " + large}));
    // The panel's second line has the size already.
    EXPECT_EQ(page.view->presentation().panel->name, "disk.img");
    EXPECT_EQ(page.view->presentation().panel->sizeLine, small + " total  ·  Disk image  ·  /dev/loop4");
    page.shootBoth("partitioning-three-disk-images", {"/dev/loop3", "/dev/loop4", QString::fromStdString(large)});

    // Another order from the reader: the tabs stay as they were.
    page.show({b, c, a});
    page.settle();
    // The reader now puts loop4 first; it still has the second tab.
    EXPECT_EQ(titles()[1], "disk.img · " + small + " · /dev/loop4");

    // Takes away loop4, the disk on show, while two others remain that the page could have jumped
    // to.
    page.show({c, a});
    page.settle();
    const PartitioningPagePresentation& gone = page.view->presentation();
    EXPECT_EQ(gone.content, Content::unchosen);
    ASSERT_TRUE(gone.disconnected);
    // The notice uses the title the tab had while all three were there, so the person can
    // recognise it. With loop4 gone, its name and size would still fit loop3.
    EXPECT_EQ(gone.disconnected->title, "disk.img · " + small + " · /dev/loop4 was disconnected.");
    EXPECT_EQ(gone.disconnected->message, "Choose a disk to see its partitions.");
    ASSERT_TRUE(gone.picker);
    EXPECT_EQ(gone.picker->selection, "");
    EXPECT_FALSE(gone.panel);
    EXPECT_FALSE(gone.menu) << "no disk action for any other disk";
    EXPECT_EQ(page.view->diskPanel(), nullptr);
    EXPECT_NE(page.view->disconnectedNotice(), nullptr);
    // The model's selection is cleared too, not just the page, so no action can go to a segment of
    // the lost disk.
    EXPECT_EQ(*page.f.model->selectedSegmentID(), std::nullopt);
    page.shoot("partitioning-disk-disconnected", {"was disconnected.", "Choose a disk"});

    // Another image attached under the same number is not taken for it.
    page.show({c, a, image("loop4", 1'073'741'824)});
    page.settle();
    EXPECT_EQ(page.view->presentation().content, Content::unchosen);

    // An explicit choice is what ends the unchosen state, and the notice goes with it.
    page.view->controller().selectDisk("loop3");
    page.settle();
    EXPECT_EQ(page.view->presentation().content, Content::disk);
    EXPECT_FALSE(page.view->presentation().disconnected);
    EXPECT_EQ(page.view->disconnectedNotice(), nullptr);

    // The last disk going leaves the empty state and the notice.
    page.show({});
    page.settle();
    EXPECT_EQ(page.view->presentation().content, Content::empty);
    EXPECT_EQ(page.view->presentation().disconnected->message, "");
}

TEST(PartitioningPage, AReadOnlyDiskIsOnlyShownAndSaysWhy) {
    DiskLayout stick = externalDrive("loop6", "photos.img");
    stick.isReadOnly = true;
    PartitioningPageInputs in = inputsFor({stick});
    // An APFS partition, which would have actions on a writable disk. Selecting it makes the
    // detail appear, so its missing actions come from the disk being read-only.
    in.selectedSegmentID = "loop6s2";
    const PartitioningPagePresentation p = presentPartitioningPage(in);
    ASSERT_TRUE(p.viewOnly);
    EXPECT_EQ(p.viewOnly->title, "View only");
    EXPECT_EQ(p.viewOnly->message, "photos.img is read-only.");
    EXPECT_FALSE(p.menu);
    // The disk does hold Mac-only partitions and the inputs support conversion, so being read-only
    // is what takes the offer away.
    EXPECT_FALSE(p.offer);
    ASSERT_TRUE(p.panel && p.panel->detail);
    EXPECT_FALSE(p.panel->detail->actions) << "no action on a disk that can't be written";
}

// The model holds one error text at a time and the page shows it in an alert. The test makes a
// second error replace the first while its alert is still up, then presses OK twice.
TEST(PartitioningPageModel, OneAlertAtATimeAndOKClearsOnlyTheTextItShowed) {
    PartitioningPage page;
    const DiskLayout d = externalDrive();
    page.open(std::vector<DiskLayout>{d});
    page.f.actions->failure = "The first failure.";
    page.f.model->perform(PartitionAction::Mount{d.segments[2]});
    // Settles before the second failure, so the first alert is really on show by then and not
    // overtaken by the newer text.
    page.settle();
    ASSERT_EQ(page.alerts->alerts.size(), 1u);
    EXPECT_EQ(page.alerts->alerts[0].title, "Dravik couldn’t finish that");
    EXPECT_EQ(page.alerts->alerts[0].message, "The first failure.");

    // A second failure while the first shows waits for it.
    page.f.actions->failure = "The second failure.";
    page.f.model->perform(PartitionAction::Mount{d.segments[2]});
    page.settle();
    EXPECT_EQ(page.alerts->alerts.size(), 1u);
    // The alert showed the first text while the model already holds the second. Clearing whatever
    // the model holds would lose a failure the person hasn't seen.
    page.alerts->press("OK");
    page.settle();
    EXPECT_EQ(*page.f.model->error(), "The second failure.") << "OK cleared only the text it showed";
    ASSERT_EQ(page.alerts->alerts.size(), 1u);
    EXPECT_EQ(page.alerts->alerts[0].message, "The second failure.");
    page.alerts->press("OK");
    page.settle();
    EXPECT_EQ(*page.f.model->error(), std::nullopt);
    EXPECT_TRUE(page.alerts->alerts.empty());
}

TEST(PartitioningPageModel, TheFirstReadFailingShowsNoDisksAndALaterOneKeepsThem) {
    PartitioningPage page;
    // A string as the answer makes the reading fail with that text; a vector of disks makes it
    // succeed.
    page.f.reader->answer(std::string("diskutil couldn't list disks"));
    page.make();
    page.settle();
    // A failed first reading still ends the loading state, so the page doesn't wait forever for
    // disks.
    EXPECT_EQ(page.view->presentation().content, Content::empty);
    ASSERT_EQ(page.alerts->alerts.size(), 1u);
    EXPECT_EQ(page.alerts->alerts[0].message, "diskutil couldn't list disks");
    page.alerts->press("OK");
    page.show({externalDrive()});
    page.settle();
    EXPECT_EQ(page.view->presentation().content, Content::disk);
    page.f.reader->clearAnswers();
    // The same failure as before, but now there are disks on show: they stay, and the background
    // reading brought on by the unmount raises no alert.
    page.f.reader->answer(std::string("diskutil couldn't list disks"));
    page.mounts.unmount(1);
    page.settle();
    EXPECT_EQ(page.view->presentation().content, Content::disk);
    EXPECT_TRUE(page.alerts->alerts.empty());
}

// Takes one page through several sheets and new readings. Each layout is derived from the one
// before by removing a segment, so the indexes shift: once the gap is erased, SHARE moves from 4
// to 3.
TEST(PartitioningPageModel, ASheetClosesWhenItsItemIsGoneFromANewReading) {
    PartitioningPage page;
    const DiskLayout d = externalDrive();
    page.open(std::vector<DiskLayout>{d});
    auto& controller = page.view->controller();

    // An add sheet closes once its gap moved by one byte.
    controller.open(PartitionSheet::Add{d.segments[3], d.segments[2]});
    page.settle();
    // The sheet's id is built from the gap's offset and doesn't contain its size.
    EXPECT_EQ(page.sheets->made, std::vector<std::string>{"add-free-700209735680"});
    EXPECT_EQ(page.host->currentID().has_value(), true);
    DiskLayout shorter = d;
    // The offset, and with it the id, stays the same; only the size shrinks. Comparing ids would
    // leave open a sheet that still offers the old amount of room.
    shorter.segments[3].size -= 1;
    page.show({shorter});
    page.settle();
    // Checked on both sides: the controller has forgotten the sheet and the host has taken it
    // down.
    EXPECT_FALSE(controller.sheet());
    EXPECT_FALSE(page.host->currentID());

    // A grow sheet stays without its gap.
    controller.open(PartitionSheet::Grow{shorter.segments[4], shorter.segments[3]});
    DiskLayout noGap = shorter;
    noGap.segments.erase(noGap.segments.begin() + 3);
    page.show({noGap});
    page.settle();
    EXPECT_TRUE(controller.sheet());

    // The convert sheet's check goes with it when its partition is gone.
    page.f.engine->checkGate.close();
    controller.open(PartitionSheet::Convert{noGap.segments[3]});
    page.f.model->checkConversion(noGap.segments[3], NewPartitionFormat::apfs);
    // No settle() before this: the check is set as soon as it is asked for, not when the engine
    // answers.
    EXPECT_TRUE(*page.f.model->check());
    DiskLayout unplugged = noGap;
    unplugged.segments.erase(unplugged.segments.begin() + 3);
    page.show({unplugged});
    // Opened only after the reading without the partition, so the engine's late answer arrives for
    // a sheet already gone and must not bring the check back.
    page.f.engine->checkGate.open();
    page.settle();
    EXPECT_FALSE(controller.sheet());
    EXPECT_FALSE(*page.f.model->check());

    // The sheet goes with the page.
    controller.open(PartitionSheet::FirstAid{unplugged.segments[1]});
    page.settle();
    EXPECT_TRUE(page.host->currentID());
    // Only the view goes. The host belongs to the window, which is still there, so it can be asked
    // whether the sheet was taken down.
    page.view.reset();
    EXPECT_FALSE(page.host->currentID());
}

TEST(PartitioningPageModel, ButtonsOpenSheetsOrActAndASelectionRedrawsOnlyWhatChanged) {
    PartitioningPage page;
    const DiskLayout d = externalDrive();
    page.open(std::vector<DiskLayout>{startupDisk(), d});
    page.f.model->selectDisk("disk4");
    page.settle();
    // Kept to compare with later: the same pointer and an unchanged rowsMade() after a click mean
    // the selection was redrawn in place, without building the panel or its rows again.
    views::DiskPanel* panel = page.view->diskPanel();
    ASSERT_NE(panel, nullptr);
    const int made = panel->rowsMade();
    panel->row("disk4s4")->click();
    page.settle();
    EXPECT_EQ(*page.f.model->selectedSegmentID(), "disk4s4");
    EXPECT_EQ(page.view->diskPanel(), panel);
    EXPECT_EQ(panel->rowsMade(), made);

    panel->detail()->button("Unmount")->click();
    page.settle();
    // Unmount acts without a sheet, while First Aid… below only opens one and leaves the action to
    // it.
    ASSERT_EQ(page.f.actions->performed().size(), 1u);
    EXPECT_EQ(page.f.actions->performed()[0], PartitionAction(PartitionAction::Unmount{d.segments[4]}));
    panel->detail()->button("First Aid…")->click();
    page.settle();
    EXPECT_EQ(page.view->controller().sheet(), PartitionSheet(PartitionSheet::FirstAid{d.segments[4]}));

    // The disk picker chooses the disk and its default partition.
    page.view->controller().closeSheet();
    page.view->controller().selectDisk("disk0");
    page.settle();
    // The default partition skips disk0s1, which is of the system format, and takes the APFS one
    // behind it.
    EXPECT_EQ(*page.f.model->selectedSegmentID(), "disk0s2");
    EXPECT_EQ(page.view->diskPicker()->selection(), std::optional<std::string>("disk0"));
    EXPECT_EQ(page.view->diskMenu(), nullptr) << "the startup disk has no disk menu";
}

// Screenshots, each with the texts that tell its state apart.

TEST(PartitioningPageShots, EmptyLoadingAndTheExternalDrive) {
    {
        PartitioningPage page;
        page.open(std::vector<DiskLayout>{});
        page.shootBoth("partitioning-empty", {"Partitioning", "No disks found", "Connect a disk to see its partitions."});
    }
    {
        PartitioningPage page;
        // Keeps the reading unanswered, so the page stays in the loading state for both pictures.
        auto gate = std::make_shared<Gate>(false);
        page.f.reader->answer(std::vector<DiskLayout>{}, gate);
        page.make();
        ASSERT_NE(page.view->loadingFrame(), nullptr);
        // The frame keeps a minimum height while it has nothing to show.
        EXPECT_GE(page.view->loadingFrame()->height(), 240);
        page.shootBoth("partitioning-loading", {"Partitioning", "How your disks are divided"});
        // Lets the waiting reading go on before the page is torn down at the end of the block.
        gate->open();
    }
    // Builds a page in each appearance from the start, where shootBoth() switches one that is
    // already drawn. A colour taken only when a widget is made would look right here and wrong
    // there, or the reverse.
    for (const auto& [appearance, name] :
         {std::pair{AppearancePreference::light, "partitioning-external"},
          std::pair{AppearancePreference::dark, "partitioning-external-dark"}}) {
        PartitioningPage page(appearance);
        const DiskLayout d = externalDrive();
        page.f.reader->answer(std::vector<DiskLayout>{startupDisk(), d});
        page.f.reader->place("/media/person/Photos", {"disk4", "disk4s2"});
        page.volume->volume = {"photos-id", "/media/person/Photos"};
        page.make();
        page.settle();
        EXPECT_TRUE(page.view->diskPanel()->isWide());
        page.shoot(name, {"Archive Drive", "Photos", "Old Files", "SHARE", "Library", "Volumes", "Erase…",
                          "Mac only", "Partitions"});
    }
}

TEST(PartitioningPageShots, NarrowFreeSpaceAndEFI) {
    PartitioningPage page;
    const DiskLayout d = externalDrive();
    // At 760 wide the panel takes its narrow form; the default 1180 gives the wide one.
    page.open(std::vector<DiskLayout>{d}, 760, 1400);
    EXPECT_FALSE(page.view->diskPanel()->isWide());
    page.f.model->setSelectedSegmentID("disk4s4");
    page.settle();
    page.shootBoth("partitioning-narrow", {"SHARE", "Grow Into Free Space", "Mac and Windows"});

    // Both need resizing: the view was placed by setGeometry() and no layout makes it follow the
    // window.
    page.window->resize(1180, 900);
    page.view->resize(1180, 900);
    page.f.model->setSelectedSegmentID(d.segments[5].id);
    page.settle();
    page.shootBoth("partitioning-free-space", {"Free space", "Not in any partition", "Add Partition…"});
    page.f.model->setSelectedSegmentID("disk4s1");
    page.settle();
    page.shootBoth("partitioning-efi", {"EFI", "Your computer uses this to start up from the disk. Leave it as it is."});
}

TEST(PartitioningPageShots, ViewOnlyFailingBusyAndThePlannedSplit) {
    {
        PartitioningPage page;
        page.open(std::vector<DiskLayout>{startupDisk()});
        page.shootBoth("partitioning-view-only", {"View only", "Dravik only changes external disks.", "Startup disk"});
    }
    {
        PartitioningPage page;
        DiskLayout d = externalDrive();
        d.health.status = DriveHealth::Status::failing;
        page.open(std::vector<DiskLayout>{d});
        page.shootBoth("partitioning-failing",
                   {"Archive Drive reports it’s failing", "Copy your files off it now. Dravik won’t resize or convert it."});
    }
    {
        PartitioningPage page;
        const DiskLayout d = externalDrive();
        // Two disks, because with one there is no picker to find disabled below.
        page.open(std::vector<DiskLayout>{startupDisk(), d});
        page.f.model->selectDisk("disk4");
        // Closed before perform(), so the action can't finish before the page is looked at.
        page.f.actions->gate.close();
        page.f.model->perform(PartitionAction::Unmount{d.segments[4]});
        // The action waits at the gate: the page shows it running.
        partitioningTurn();
        EXPECT_TRUE(page.view->workingLine()->isVisible());
        EXPECT_FALSE(page.view->diskPicker()->isEnabled());
        EXPECT_FALSE(page.view->diskMenu()->isEnabled());
        page.shootBoth("partitioning-busy", {"Unmounting SHARE…", "Erase…"});
        // Releases the action before the page goes at the end of the block.
        page.f.actions->gate.open();
    }
    {
        PartitioningPage page;
        const DiskLayout d = externalDrive();
        page.f.reader->answer(std::vector<DiskLayout>{d});
        // Gives the check its result: the partition is to shrink to 300 GB, which is what the
        // planned split is worked out from.
        page.f.engine->checkScript = [](const auto&, const auto&) {
            ConversionCheck check;
            check.shrinkTo = 300 * kGB;
            return check;
        };
        // Stands in for the conversion's run: it reports the make-room step, the one that has a
        // planned split, and then stays there. It ends by throwing the cancelled error, as it has
        // no finished job to return.
        page.f.engine->runScript = [](ConversionJob job, const auto& cancellation, const auto&,
                                      const auto& progress) -> ConversionJob {
            progress(ConversionProgress{ConversionStep::makeRoom, 0.4, std::string("Moving 12 GB of 30 GB")});
            // Runs until the test stops it.
            while (!cancellation->isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            (void)job;
            throw GrowError::cancelled();
        };
        page.make();
        page.settle();
        page.f.model->checkConversion(d.segments[1], NewPartitionFormat::exfat);
        // The check's result has to be in before startConversion(), which is given only a name and
        // takes the rest from that check.
        page.settle();
        page.f.model->startConversion(std::string("Photos"));
        // Runs Qt's events only. The conversion doesn't end by itself, so this doesn't wait for
        // the model to become idle.
        partitioningTurn();
        ASSERT_TRUE(page.view->presentation().panel);
        EXPECT_TRUE(page.view->presentation().panel->bar.split);
        page.shootBoth("partitioning-planned-split", {"Archive Drive", "Photos"});
        // Ends the loop in runScript, which otherwise would go on for good. The cancellation is
        // looked up first, since there is none when no run is under way.
        if (auto stop = page.f.model->runCancellation()) stop->cancel();
    }
}

}  // namespace
}  // namespace dravik::test
