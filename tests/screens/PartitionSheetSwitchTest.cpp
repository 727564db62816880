// The sheet switch: every case's sheet, texts and starting values, and the
// one action a confirmation hands on after closing the sheet; over a
// recording port, and over the real model with the recorded Mac disks,
// where each confirmation makes exactly its diskutil command.
#include <gtest/gtest.h>

#include "PartitioningFixtures.h"
#include "RecordedDiskTool.h"
#include "core/SharedFormatters.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "partitioning/DiskutilPartitionActions.h"
#include "platform/Plist.h"
#include "screens/partitioning/PartitionSheetModelAdapter.h"
#include "screens/partitioning/PartitionSheetSwitch.h"

namespace dravik::test {
namespace {

// Records what the sheets ask, in order with the closings.
class RecordingSheetPort final : public PartitionSheetPort {
public:
    // Borrowed from the test; null means the order isn't recorded. The test's close callback
    // writes to the same list, which is what makes the order of closing and performing visible.
    std::vector<std::string>* log = nullptr;
    std::vector<PartitionAction> performed;
    // The latest limits question, kept instead of answered, so that a test can answer it late,
    // even after the sheet that asked is gone. A new question replaces it.
    std::function<void(std::variant<SizeLimits, GrowError>)> pendingLimits;
    void perform(const PartitionAction& action) override {
        if (log) log->push_back("perform");
        performed.push_back(action);
    }
    void resizeLimits(const DiskSegment&, std::function<void(std::variant<SizeLimits, GrowError>)> done) override {
        pendingLimits = std::move(done);
    }
};

// Works for whichever sheet the variant holds, as each of its types has a present() that carries a
// title.
std::string titleOf(const PartitionSheetState& state) {
    return std::visit([](const auto& s) { return s.present().title.title; }, state);
}

TEST(PartitionSheetSwitch, EveryCaseItsSheetTextsStartAndAction) {
    const DiskLayout d = externalDrive();
    // Segments are taken by position: Photos with its volumes, then Old Files, the gap and SHARE.
    // The gap lies between the last two partitions, so it serves both as the stretch to add after
    // Old Files and as the one SHARE grows into.
    const DiskSegment photos = d.segments[1];
    const DiskSegment old = d.segments[2];
    const DiskSegment gap = d.segments[3];
    const DiskSegment share = d.segments[4];
    const APFSVolume library = photos.volumes[0];
    const std::string gapSize = SharedFormatters::shared().bytes(gap.size);
    using A = PartitionAction;
    // One sheet, the title it must show, a change made through state() before confirming, and the
    // action the port must then receive. An empty edit means that the sheet can be confirmed just
    // as it opens.
    struct Case {
        PartitionSheet sheet;
        std::string title;
        std::function<void(PartitionSheetState&)> edit;  // what the person changes first
        std::optional<PartitionAction> action;
    };
    // The expected actions also pin down the starting values: Erase keeps the item's own name with
    // exFAT, while EraseDisk, Add and AddVolume start from Untitled. Sizes are typed in megabytes
    // and handed on in bytes, so 40'000 becomes 40 GB. Grow is given the gap as well, but its
    // action carries only the partition.
    const std::vector<Case> cases = {
        {PartitionSheet::Erase{old}, "Erase Old Files?", [](auto&) {}, A(A::Erase{old, NewPartitionFormat::exfat, "Old Files"})},
        {PartitionSheet::EraseDisk{d}, "Erase Archive Drive?",
         [](auto& s) { std::get<FormatSheet>(s).format = NewPartitionFormat::apfs; },
         A(A::EraseDisk{d, NewPartitionFormat::apfs, "Untitled"})},
        {PartitionSheet::Add{gap, old}, "Add a partition", [](auto& s) { std::get<AddPartitionSheet>(s).megabytes = 40'000; },
         A(A::Add{gap, old, NewPartitionFormat::exfat, "Untitled", 40 * kGB})},
        {PartitionSheet::Rename{share}, "Rename SHARE", [](auto& s) { std::get<RenameSheet>(s).name = "TRIPS"; },
         A(A::Rename{share, "TRIPS"})},
        {PartitionSheet::Resize{photos}, "Resize Photos",
         [](auto& s) {
             // The limits are answered by hand because shown() isn't called in this test, so the
             // sheet never asks for them. The chosen 600'000 MB lies inside the range of 100 to
             // 900 GB and is handed on as 600 GB.
             auto& r = std::get<ResizeSheet>(s);
             r.answer(SizeLimits{100 * kGB, 900 * kGB});
             r.choose(600'000);
         },
         A(A::Resize{photos, 600 * kGB})},
        {PartitionSheet::Delete{old}, "Delete Old Files?", [](auto&) {}, A(A::Delete{old})},
        {PartitionSheet::Grow{share, gap}, "Grow SHARE?", [](auto&) {}, A(A::GrowExFAT{share})},
        {PartitionSheet::FirstAid{photos}, "Run First Aid on Photos?", [](auto&) {}, A(A::FirstAid{photos})},
        {PartitionSheet::AddVolume{photos}, "Add a volume",
         [](auto& s) { std::get<AddVolumeSheet>(s).caseSensitive = true; },
         A(A::AddVolume{photos, "Untitled", true})},
        {PartitionSheet::RenameVolume{library}, "Rename Library",
         [](auto& s) { std::get<VolumeNameSheet>(s).name = "Books"; }, A(A::RenameVolume{library, "Books"})},
        {PartitionSheet::DeleteVolume{library}, "Delete Library?", [](auto&) {}, A(A::DeleteVolume{library})},
        {PartitionSheet::Passphrase{library, PassphrasePurpose::encrypt}, "Encrypt Library?",
         [](auto& s) { std::get<PassphraseSheet>(s).passphrase = std::get<PassphraseSheet>(s).repeated = "long pass"; },
         A(A::EncryptVolume{library, "long pass"})},
        {PartitionSheet::Passphrase{library, PassphrasePurpose::decrypt}, "Decrypt Library?",
         [](auto& s) { std::get<PassphraseSheet>(s).passphrase = "p"; }, A(A::DecryptVolume{library, "p"})},
        {PartitionSheet::Passphrase{library, PassphrasePurpose::unlock}, "Unlock Library",
         [](auto& s) { std::get<PassphraseSheet>(s).passphrase = "p"; }, A(A::UnlockVolume{library, "p"})},
    };
    for (const Case& c : cases) {
        // Port, log and switch are new for each case, so no count or order carries over from the
        // one before.
        auto port = std::make_shared<RecordingSheetPort>();
        std::vector<std::string> log;
        port->log = &log;
        PartitionSheetSwitch sheet(c.sheet, port, [&log] { log.push_back("close"); });
        EXPECT_EQ(titleOf(sheet.state()), c.title) << c.sheet.id();
        c.edit(sheet.state());
        sheet.confirm();
        // The sheet must be closed before the action starts; comparing the whole log also catches
        // a second closing or a second action.
        EXPECT_EQ(log, (std::vector<std::string>{"close", "perform"})) << c.sheet.id();
        // An ASSERT, because the next line reads the first element.
        ASSERT_EQ(port->performed.size(), 1u) << c.sheet.id();
        EXPECT_EQ(port->performed[0], *c.action) << c.sheet.id();
    }
}

TEST(PartitionSheetSwitch, StartingValuesTextsAndWhatADisabledActionDoes) {
    const DiskLayout d = externalDrive();
    const DiskSegment gap = d.segments[3];
    const DiskSegment share = d.segments[4];
    // startingState gives the state a sheet opens with, without a switch or a port, so its texts
    // can be checked as plain values. std::get throws when a sheet opens with another type of
    // state, so these lines check that as well.
    const auto grow = std::get<ConfirmSheet>(startingState(PartitionSheet::Grow{share, gap}));
    EXPECT_EQ(grow.message, "Adds the " + SharedFormatters::shared().bytes(gap.size) +
                                " of free space before it. Files stay where they are, and the disk is checked afterwards.");
    EXPECT_EQ(grow.notes, (std::vector<std::string>{"Your system asks for an administrator’s password.",
                                                    "Keep the disk connected until it’s done."}));
    EXPECT_FALSE(grow.isDestructive);
    // Delete states the size of the partition itself, since that is what becomes free, whereas
    // Grow above states the size of the gap.
    const auto remove = std::get<ConfirmSheet>(startingState(PartitionSheet::Delete{share}));
    EXPECT_EQ(remove.message,
              "Its files will be gone and its " + SharedFormatters::shared().bytes(share.size) + " becomes free space.");
    EXPECT_TRUE(remove.notes.empty());
    EXPECT_TRUE(remove.isDestructive);
    const auto volume = std::get<ConfirmSheet>(startingState(PartitionSheet::DeleteVolume{d.segments[1].volumes[0]}));
    EXPECT_EQ(volume.message, "Its files will be gone. Its space goes back to the other volumes in the container.");
    EXPECT_EQ(volume.actionTitle, "Delete Volume");
    const auto aid = std::get<ConfirmSheet>(startingState(PartitionSheet::FirstAid{share}));
    EXPECT_EQ(aid.notes, std::vector<std::string>{"SHARE is unavailable while First Aid runs."});
    const auto erase = std::get<FormatSheet>(startingState(PartitionSheet::Erase{share}));
    EXPECT_EQ(erase.warning, "Everything on SHARE will be deleted.");
    // Erasing one partition offers its present name again; erasing the whole disk, below, starts
    // from Untitled and not from the disk's name.
    EXPECT_EQ(erase.name, "SHARE");
    const auto wipe = std::get<FormatSheet>(startingState(PartitionSheet::EraseDisk{d}));
    EXPECT_EQ(wipe.warning, "Every partition on Archive Drive and everything in them will be deleted.");
    EXPECT_EQ(wipe.actionTitle, "Erase Disk");
    EXPECT_EQ(wipe.name, "Untitled");
    const auto rename = std::get<RenameSheet>(startingState(PartitionSheet::Rename{share}));
    EXPECT_EQ(rename.name, "SHARE");
    const auto pass = std::get<PassphraseSheet>(startingState(PartitionSheet::Passphrase{d.segments[1].volumes[1],
                                                                                          PassphrasePurpose::unlock}));
    EXPECT_TRUE(pass.passphrase.empty() && pass.repeated.empty());

    // A disabled action does nothing: no close, no action.
    auto port = std::make_shared<RecordingSheetPort>();
    int closes = 0;
    // The sheet opens with the present name, SHARE, and an unchanged name leaves the action
    // disabled. So confirm() has nothing to hand on, and only cancel() closes the sheet.
    PartitionSheetSwitch renaming(PartitionSheet::Rename{share}, port, [&] { ++closes; });
    renaming.confirm();
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(port->performed.empty());
    renaming.cancel();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(port->performed.empty());
}

TEST(PartitionSheetSwitch, ALimitsAnswerAfterTheSheetClosedIsDropped) {
    const DiskLayout d = externalDrive();
    auto port = std::make_shared<RecordingSheetPort>();
    int changes = 0;
    {
        // This sheet lives only inside the block, while its question stays behind in the port. The
        // answer given after the block must not touch the destroyed state or call the change
        // callback, so the count stays at zero.
        PartitionSheetSwitch sheet(PartitionSheet::Resize{d.segments[1]}, port, [] {}, [&] { ++changes; });
        sheet.shown();
        sheet.shown();  // asked once per opening
        ASSERT_TRUE(port->pendingLimits);
        EXPECT_TRUE(std::holds_alternative<ResizeSheet::Pending>(std::get<ResizeSheet>(sheet.state()).limits));
    }
    port->pendingLimits(SizeLimits{kGB, 2 * kGB});
    EXPECT_EQ(changes, 0);

    // The same port with a new sheet: its shown() replaces the stored callback, so this answer
    // reaches a sheet that is still open and counts as one change. An error is an answer too, and
    // its text becomes the failure the sheet presents.
    PartitionSheetSwitch open(PartitionSheet::Resize{d.segments[1]}, port, [] {}, [&] { ++changes; });
    open.shown();
    port->pendingLimits(GrowError("No limits."));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(std::holds_alternative<ResizeSheet>(open.state()));
    EXPECT_EQ(std::get<ResizeSheet>(open.state()).present().failure, "No limits.");
}

TEST(PartitionSheetSwitch, ThePassphraseIsInNoTextTheSheetShows) {
    const APFSVolume vault = apfsVolume("disk5s3", "Vault");
    const std::string secret = "correct horse battery";
    for (PassphrasePurpose purpose : {PassphrasePurpose::encrypt, PassphrasePurpose::decrypt, PassphrasePurpose::unlock}) {
        const PartitionSheet sheet = PartitionSheet::Passphrase{vault, purpose};
        // The repetition has one character more, so the two entries differ and a mismatch text can
        // appear among those searched. It still contains the secret, so a text quoting either
        // entry would be found.
        PassphraseSheet state{vault, purpose, secret, secret + "x"};
        const PassphraseSheet::Presentation p = state.present();
        for (const std::string& text :
             {p.title.title, p.title.message.value_or(""), p.passphraseLabel, p.repeatLabel.value_or(""),
              p.mismatch.value_or(""), p.buttons.actionTitle, sheet.id()})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        // With both entries equal the sheet can be confirmed for each purpose, and confirmedAction
        // gives the action without a port. The action carries the passphrase, so its progress and
        // done texts are searched as well.
        state.repeated = secret;
        const auto action = confirmedAction(sheet, PartitionSheetState(state));
        ASSERT_TRUE(action);
        EXPECT_EQ(action->progressTitle().find(secret), std::string::npos);
        EXPECT_EQ(action->doneNotice().find(secret), std::string::npos);
    }
}

// The real model over the recorded Mac disks.
struct RecordedSheets {
    // Puts the real layout reader and the real diskutil actions over a tool that replays recorded
    // answers, so no disk is touched. The first layout is read before the constructor returns, so
    // a test can call disk4() at once.
    RecordedSheets() {
        f.makeOver(std::make_shared<DiskutilLayoutReader>(
                       DiskUtility(tool),
                       [this](const std::string& disk, const PlistValue::Dictionary&) {
                           // Worked out anew whenever the reader asks, so a test can set failing
                           // and refresh. Only disk4 is affected; other disks stay unreported.
                           DriveHealth health = DriveHealth::unreported();
                           if (failing && disk == "disk4") health.status = DriveHealth::Status::failing;
                           return health;
                       }),
                   std::make_shared<DiskutilPartitionActions>(f.authorizer, f.tree.path("snapshots"), DiskUtility(tool)));
        f.model->refresh();
        f.settle();
    }
    // The external drive is second in the recording. This returns a copy, so items taken from it
    // keep their old values when the model reads again.
    DiskLayout disk4() const { return f.model->disks()->at(1); }

    // tool and failing stand before f so that they outlive it: the reader inside the model reaches
    // failing through the captured this.
    RecordedDiskTool tool{DRAVIK_TEST_DIR "/../fixtures/diskutil/mac/manifest.json"};
    bool failing = false;
    PartitioningFixture f;
};

TEST(PartitionSheetSwitch, EachConfirmationMakesItsOneDiskutilCall) {
    RecordedSheets r;
    const DiskLayout d = r.disk4();
    // disk4s2 holds the APFS container, whose volumes have disk5 ids. disk4s3 is Old Files, with
    // the free stretch right behind it.
    const DiskSegment container = *d.segment("disk4s2");
    const DiskSegment old = *d.segment("disk4s3");
    const DiskSegment gap = d.segments[3];
    const APFSVolume work = container.volumes[0];
    const APFSVolume secret = container.volumes[2];
    using Args = std::vector<std::string>;
    PlistValue::Dictionary limits{{"MinimumSizeNoGuard", std::int64_t{1'000'000'000}},
                                  {"MaximumSize", std::int64_t{10'000'000'000}}};
    r.tool.answer({"resizeVolume", "disk4s3", "limits", "-plist"}, 0, PlistValue(limits).xml());
    // The command expected for one sheet, word for word, and the text it must receive on standard
    // input, which only the passphrase cases have.
    struct Case {
        PartitionSheet sheet;
        std::function<void(PartitionSheetState&)> edit;
        Args expected;
        std::optional<std::string> input;
    };
    // Names are fitted on the way: FAT32 turns Untitled into UNTITLED, and the rename drops the
    // spaces around Older. Add, left at its starting size, asks for 0 instead of a number of
    // bytes, while a resize to 3'000 MB becomes 3000000000B. A partition is renamed by its mount
    // path, a volume by its id.
    const std::vector<Case> cases = {
        {PartitionSheet::Erase{old}, [](auto& s) { std::get<FormatSheet>(s).name = "Archive"; },
         {"eraseVolume", "ExFAT", "Archive", "disk4s3"}, std::nullopt},
        {PartitionSheet::EraseDisk{d}, [](auto& s) { std::get<FormatSheet>(s).format = NewPartitionFormat::fat32; },
         {"eraseDisk", "MS-DOS FAT32", "UNTITLED", "GPT", "disk4"}, std::nullopt},
        {PartitionSheet::Add{gap, old}, [](auto&) {}, {"addPartition", "disk4s3", "ExFAT", "Untitled", "0"}, std::nullopt},
        {PartitionSheet::Rename{old}, [](auto& s) { std::get<RenameSheet>(s).name = " Older "; },
         {"rename", "/Volumes/Old Files", "Older"}, std::nullopt},
        {PartitionSheet::Resize{old},
         [](auto& s) {
             // Answered by hand, as shown() isn't called. A limits question to the tool would
             // count as a second change below, because the filter drops only the list and info
             // reads.
             auto& sheet = std::get<ResizeSheet>(s);
             sheet.answer(SizeLimits{1'000'000'000, 10'000'000'000});
             sheet.choose(3'000);
         },
         {"resizeVolume", "disk4s3", "3000000000B"}, std::nullopt},
        {PartitionSheet::Delete{old}, [](auto&) {}, {"eraseVolume", "free", "none", "disk4s3"}, std::nullopt},
        {PartitionSheet::FirstAid{old}, [](auto&) {}, {"repairVolume", "disk4s3"}, std::nullopt},
        {PartitionSheet::AddVolume{container}, [](auto& s) { std::get<AddVolumeSheet>(s).name = "Books"; },
         {"apfs", "addVolume", "disk5", "APFS", "Books"}, std::nullopt},
        {PartitionSheet::RenameVolume{work}, [](auto& s) { std::get<VolumeNameSheet>(s).name = "Office"; },
         {"rename", "disk5s1", "Office"}, std::nullopt},
        {PartitionSheet::DeleteVolume{work}, [](auto&) {}, {"apfs", "deleteVolume", "disk5s1"}, std::nullopt},
        {PartitionSheet::Passphrase{work, PassphrasePurpose::encrypt},
         [](auto& s) { std::get<PassphraseSheet>(s).passphrase = std::get<PassphraseSheet>(s).repeated = "horse staple"; },
         {"apfs", "encryptVolume", "disk5s1", "-user", "disk", "-stdinpassphrase"}, "horse staple"},
        {PartitionSheet::Passphrase{secret, PassphrasePurpose::unlock},
         [](auto& s) { std::get<PassphraseSheet>(s).passphrase = "opensesame"; },
         {"apfs", "unlockVolume", "disk5s3", "-stdinpassphrase"}, "opensesame"},
    };
    // The adapter passes what the switch asks on to the real model; all cases share it, one after
    // the other.
    const auto port = std::make_shared<PartitionSheetModelAdapter>(r.f.model);
    for (const Case& c : cases) {
        // The answer is tied to these exact arguments. Clearing the calls afterwards removes those
        // of the case before, including its reads of the layout.
        r.tool.answer(c.expected, 0, "Finished\n");
        r.tool.clearCalls();
        int closes = 0;
        PartitionSheetSwitch sheet(c.sheet, port, [&] { ++closes; });
        c.edit(sheet.state());
        sheet.confirm();
        // Checked before settling: the sheet closes at once and doesn't wait for diskutil to
        // finish.
        EXPECT_EQ(closes, 1);
        r.f.settle();
        EXPECT_EQ(*r.f.model->error(), std::nullopt) << c.sheet.id();
        std::vector<RecordedDiskTool::Call> changes;
        // The model also reads the layout around a change. Calls that start with list or info, or
        // have list as their second word as in apfs list, are dropped, so what is left is what
        // alters the disk.
        for (const RecordedDiskTool::Call& call : r.tool.calls())
            if (call.arguments.front() != "list" && call.arguments.front() != "info" &&
                !(call.arguments.size() > 1 && call.arguments[1] == "list"))
                changes.push_back(call);
        ASSERT_EQ(changes.size(), 1u) << c.sheet.id();
        EXPECT_EQ(changes[0].arguments, c.expected) << c.sheet.id();
        EXPECT_EQ(changes[0].input, c.input) << c.sheet.id();
        // Arguments of a running command can be seen in the process list, so the passphrase may
        // only travel through standard input.
        if (c.input) {
            for (const std::string& argument : changes[0].arguments)
                EXPECT_EQ(argument.find(*c.input), std::string::npos);
        }
    }
}

TEST(PartitionSheetSwitch, EncryptingOnAFailingDriveShowsTheModelsRefusal) {
    RecordedSheets r;
    r.failing = true;
    // The constructor has already read the drive as unreported, so the failing status reaches the
    // model only with another reading.
    r.f.model->refresh();
    r.f.settle();
    const APFSVolume work = r.disk4().segment("disk4s2")->volumes[0];
    // Cleared after that reading, so the empty list at the end means that nothing ran at all, not
    // even a look at the layout.
    r.tool.clearCalls();
    PartitionSheetSwitch sheet(PartitionSheet::Passphrase{work, PassphrasePurpose::encrypt},
                               std::make_shared<PartitionSheetModelAdapter>(r.f.model), [] {});
    // A reference into the switch's own state; on a copy, the entries would never reach confirm().
    auto& state = std::get<PassphraseSheet>(sheet.state());
    state.passphrase = state.repeated = "horse staple";
    sheet.confirm();
    r.f.settle();
    EXPECT_EQ(*r.f.model->error(),
              "Samsung PSSD T7 reports it’s failing. Copy your files off it before resizing or converting it.");
    EXPECT_TRUE(r.tool.calls().empty()) << "nothing ran";
}

// What the model refuses or the tool turns down closes the sheet all the
// same; the page's alert carries the reason and the disk is left alone.
TEST(PartitionSheetSwitch, ARefusedNameAGoneItemAndABusyModelChangeNothing) {
    RecordedSheets r;
    const DiskSegment old = *r.disk4().segment("disk4s3");
    const auto port = std::make_shared<PartitionSheetModelAdapter>(r.f.model);
    // Keeps only the two commands these steps could cause: rename, and eraseVolume, which is how
    // Delete goes out. Reads of the layout are left out.
    const auto changeCalls = [&r] {
        std::vector<std::vector<std::string>> changes;
        for (const auto& arguments : r.tool.arguments())
            if (arguments.front() == "rename" || arguments.front() == "eraseVolume") changes.push_back(arguments);
        return changes;
    };
    // Opens a rename sheet, fills in the name, confirms and checks for exactly one closing. It
    // doesn't settle, so the caller decides whether to wait; the last step needs the model while
    // it is still at work.
    const auto renameTo = [&](DiskSegment segment, std::string name) {
        int closes = 0;
        PartitionSheetSwitch sheet(PartitionSheet::Rename{std::move(segment)}, port, [&] { ++closes; });
        std::get<RenameSheet>(sheet.state()).name = std::move(name);
        sheet.confirm();
        EXPECT_EQ(closes, 1);
    };

    // The tool turns the name down: its own words reach the alert.
    r.tool.answer({"rename", "/Volumes/Old Files", "Bad:Name"}, 1, "Volume name is not valid\n");
    r.tool.clearCalls();
    renameTo(old, "Bad:Name");
    r.f.settle();
    ASSERT_TRUE(r.f.model->error()->has_value());
    EXPECT_NE(r.f.model->error()->value().find("Volume name is not valid"), std::string::npos)
        << r.f.model->error()->value();
    // Read from the model's present layout, not from the copy taken at the start.
    EXPECT_EQ(r.disk4().segment("disk4s3")->name, old.name);
    // Without this the next step could pass on the error left over from this one.
    r.f.model->clearError();

    // The partition went between the reading and the confirmation.
    DiskSegment gone = old;
    // The id is still disk4s3 and only the UUID differs. The model has to notice that, or it would
    // rename whatever partition now has the id.
    gone.partitionUUID = "00000000-0000-0000-0000-00000000DEAD";
    r.tool.clearCalls();
    renameTo(gone, "Older");
    r.f.settle();
    ASSERT_TRUE(r.f.model->error()->has_value());
    EXPECT_NE(r.f.model->error()->value().find("isn’t where it was"), std::string::npos)
        << r.f.model->error()->value();
    EXPECT_TRUE(changeCalls().empty());
    r.f.model->clearError();

    // While one change runs, a second confirmation closes its sheet and runs nothing.
    r.tool.answer({"rename", "/Volumes/Old Files", "Older"}, 0, "Finished\n");
    r.tool.clearCalls();
    renameTo(old, "Older");
    // Makes sure the rename is still running; otherwise the Delete below would meet an idle model
    // and show nothing about a busy one.
    ASSERT_TRUE(r.f.model->working()->has_value());
    int closes = 0;
    PartitionSheetSwitch erase(PartitionSheet::Delete{old}, port, [&] { ++closes; });
    erase.confirm();
    EXPECT_EQ(closes, 1);
    r.f.settle();
    // Comparing the whole list proves both halves: the rename ran once, and the Delete left no
    // eraseVolume behind it.
    EXPECT_EQ(changeCalls(), (std::vector<std::vector<std::string>>{{"rename", "/Volumes/Old Files", "Older"}}));
}

}  // namespace
}  // namespace dravik::test
