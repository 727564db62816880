// The convert sheet: its values from the partition, the targets and the
// model's check, its calls on the real partitioning model in order, and
// the sheet drawn as a person sees it on this computer.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QListView>
#include <QToolButton>

#include "PartitioningFixtures.h"
#include "core/SharedFormatters.h"
#include "design/views/ActivitySpinner.h"
#include "design/views/TessikButton.h"
#include "screens/partitioning/ConvertSheet.h"
#include "screens/views/partitioning/ConvertSheetView.h"
#include "screens/views/partitioning/PartitionSheetPiecesView.h"

namespace dravik::test {
namespace {

using Line = ConvertSheetPresentation::Line;
// Shared by the check area, the target rows and the drawn sheet, so a change of wording has to be
// made here and in the presentation together.
constexpr const char* kLinux = "Converting to or from Mac formats isn’t available on Linux.";

// Leaves the check, the power, the held job and the asked flag at their defaults. A test that uses
// these inputs unchanged describes a sheet whose check has not been asked for yet, and sets just
// the fields it is about.
ConvertSheetInputs convertInputs(const DiskSegment& segment, ConversionSupport support) {
    ConvertSheetInputs in;
    in.segment = segment;
    in.state = startingConvertState(segment);
    in.support = support;
    return in;
}

// A sheet without a check area gives an empty list, so comparing with a non-empty list also proves
// that the area exists.
std::vector<std::string> lineTexts(const ConvertSheetPresentation& p) {
    std::vector<std::string> texts;
    if (p.checkArea)
        for (const Line& line : p.checkArea->lines) texts.push_back(line.text);
    return texts;
}

TEST(ConvertSheet, OnThisComputerNoTargetIsAvailableAndTheCheckAreaSaysWhy) {
    // The reason has to hold whichever format the partition starts from, so all three sources go
    // through the same expectations; the trace names the source that failed.
    for (const PartitionFormat format : {PartitionFormat::exfat, PartitionFormat::apfs, PartitionFormat::hfs}) {
        SCOPED_TRACE(static_cast<int>(format));
        const ConvertSheetPresentation p =
            presentConvertSheet(convertInputs(partition("disk4s2", format, "Photos"), ConversionSupport::thisMachine()));
        // Three rows, because the partition's own format is not offered as a target. This is fatal
        // on failure, so the loop below cannot pass by running over an empty list.
        ASSERT_EQ(p.targets.size(), 3u);
        for (const auto& row : p.targets) {
            EXPECT_EQ(row.row.description, "Not available yet");
            EXPECT_FALSE(row.isEnabled);
            EXPECT_EQ(row.opacity, 0.5);
        }
        ASSERT_TRUE(p.checkArea);
        EXPECT_EQ(lineTexts(p), std::vector<std::string>{kLinux});
        EXPECT_EQ(p.checkArea->lines[0].kind, Line::Kind::failure);
        EXPECT_EQ(p.checkArea->lines[0].symbol, "xmark.octagon.fill");
        EXPECT_FALSE(p.canStart);
        EXPECT_EQ(p.notes.size(), 4u);
        // Each row of an exFAT partition gives its own reason: FAT32 is no Mac format.
        if (format == PartitionFormat::exfat) {
            for (const auto& row : p.targets) {
                EXPECT_EQ(row.row.unavailable, row.row.format == NewPartitionFormat::fat32
                                                   ? "Converting to FAT32 isn’t available yet."
                                                   : kLinux);
            }
        }
    }
    // A target with no method on any machine says its own sentence.
    ConvertSheetInputs fat = convertInputs(partition("disk4s2", PartitionFormat::exfat), ConversionSupport::everything());
    // An exFAT partition starts with APFS as its target, so FAT32 has to be set by hand. Even with
    // every conversion supported it stays unavailable, and the sentence speaks of the format
    // instead of the computer.
    fat.state.target = NewPartitionFormat::fat32;
    EXPECT_EQ(lineTexts(presentConvertSheet(fat)), std::vector<std::string>{"Converting to FAT32 isn’t available yet."});
}

TEST(ConvertSheet, StartingValuesTargetsStepsAndTheNameCut) {
    const auto everything = ConversionSupport::everything();
    const ConvertSheetPresentation archive =
        presentConvertSheet(convertInputs(partition("s", PartitionFormat::apfs, "Photos 2024 Archive"), everything));
    // The suggested name is cut to 11 characters for exFAT: "Photos" is 6, the space makes 7 and
    // "2024" makes 11, so " Archive" falls away. The title below still carries the full name,
    // since it names the partition as it is now.
    EXPECT_EQ(startingConvertState(partition("s", PartitionFormat::apfs, "Photos 2024 Archive")),
              (ConvertSheetState{NewPartitionFormat::exfat, "Photos 2024"}));
    EXPECT_EQ(archive.title, "Convert Photos 2024 Archive to exFAT");
    EXPECT_EQ(archive.message, "Works with Mac and Windows. Every file stays.");
    struct Row {
        std::string name, description;
        bool enabled;
    };
    // Reduces each target to the three values compared here, so a failure points to a name, a
    // description or the enabled flag.
    const auto rows = [](const ConvertSheetPresentation& p) {
        std::vector<Row> out;
        for (const auto& r : p.targets) out.push_back({r.row.name, r.row.description, r.isEnabled});
        return out;
    };
    // The fatal size check protects the indexing below it. It leaves just this lambda, so the rest
    // of the test still runs after a mismatch. The order of the rows is part of what is compared.
    const auto expectRows = [&](const ConvertSheetPresentation& p, const std::vector<Row>& expected) {
        const auto got = rows(p);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, expected[i].name);
            EXPECT_EQ(got[i].description, expected[i].description);
            EXPECT_EQ(got[i].enabled, expected[i].enabled);
        }
    };
    expectRows(archive, {{"exFAT", "Mac and Windows", true},
                         {"Mac OS Extended", "Not available yet", false},
                         {"MS-DOS (FAT32)", "Not available yet", false}});

    // The same target can differ by source: Mac OS Extended can become APFS in place, while the
    // archive above, already APFS, is not offered APFS at all.
    ConvertSheetInputs hfs = convertInputs(partition("s", PartitionFormat::hfs, "Old"), everything);
    expectRows(presentConvertSheet(hfs), {{"exFAT", "Mac and Windows", true},
                                          {"APFS", "In place, in a few minutes", true},
                                          {"MS-DOS (FAT32)", "Not available yet", false}});
    // Choosing APFS for a Mac OS Extended partition switches the sheet to its in-place form: no
    // files are copied, so there is no check to wait for and no new name to ask. Convert is on
    // although these inputs hold no check result.
    hfs.state.target = NewPartitionFormat::apfs;
    const ConvertSheetPresentation inPlace = presentConvertSheet(hfs);
    EXPECT_FALSE(inPlace.checkArea);
    EXPECT_FALSE(inPlace.showsName);
    EXPECT_EQ(inPlace.steps.size(), 1u);
    EXPECT_EQ(inPlace.notes, std::vector<std::string>{"Back up anything you can’t replace first."});
    EXPECT_TRUE(inPlace.canStart);

    // With no target chosen by hand, exFAT goes to APFS. The steps name both formats, the target
    // being made and the source being removed, so this also proves that they are not swapped.
    const ConvertSheetPresentation exfat =
        presentConvertSheet(convertInputs(partition("s", PartitionFormat::exfat, "Stick"), everything));
    std::vector<std::string> steps;
    for (const auto& step : exfat.steps) steps.push_back(step.text);
    EXPECT_EQ(steps, (std::vector<std::string>{"Moves files to the back to free the front",
                                               "Makes a APFS section there, copies every file and checks each one",
                                               "Removes the exFAT section and grows APFS to fill the disk"}));

    // Whole characters are cut; an emoji counts once yet breaks exFAT's
    // limit in UTF-16 units, so the name field still reports it.
    EXPECT_EQ(convertNameCut(NewPartitionFormat::exfat, "Holiday Snaps 2025"), "Holiday Sna");
    // The same name passes uncut for APFS, so the 11-character cut belongs to the target and not
    // to the sheet as a whole.
    EXPECT_EQ(convertNameCut(NewPartitionFormat::apfs, "Holiday Snaps 2025"), "Holiday Snaps 2025");
    // Twelve emoji are cut to eleven. Each takes two UTF-16 units, so the result is still 22 units
    // long, over a limit of 11.
    const std::string emoji = convertNameCut(NewPartitionFormat::exfat, "📷📷📷📷📷📷📷📷📷📷📷📷");
    EXPECT_EQ(emoji, "📷📷📷📷📷📷📷📷📷📷📷");
    // A Mac OS Extended source starts with exFAT as its target, which is what makes the emoji name
    // a problem here.
    ConvertSheetInputs named = convertInputs(partition("s", PartitionFormat::hfs, "Old"), everything);
    named.state.name = emoji;
    EXPECT_TRUE(presentConvertSheet(named).nameProblem);
}

TEST(ConvertSheet, EstimatesRoundUpToTheNextFiveMinutes) {
    // Bytes and the text expected for them. The smallest sizes, zero included, still say 5
    // minutes, and longer times switch from minutes to hours with one decimal: 300 GB is still
    // given as 80 minutes, 348 GB already as 1.5 hours.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "5 minutes"},
        {10'000'000'000, "5 minutes"},
        {100'000'000'000, "30 minutes"},
        {300'000'000'000, "80 minutes"},
        {348'000'000'000, "1.5 hours"},
        {500'000'000'000, "2.2 hours"},
        {2'000'000'000'000, "8.7 hours"},  // 1 TB in rounds counts double
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(conversionDuration(bytes), text) << bytes;
}

TEST(ConvertSheet, TheCheckAreaFollowsTheModelsCheckPowerAndJob) {
    const DiskSegment source = partition("disk4s2", PartitionFormat::apfs, "Photos");
    ConversionCheck check;
    // The count and size feed the result line. Working in rounds doubles the bytes for the
    // estimate, so 1 TB here gives the 8.7 hours that 2 TB gives in the table of durations.
    check.fileCount = 12345;
    check.totalBytes = 1'000'000'000'000;
    check.inRounds = true;
    check.warnings = {"Works in rounds."};
    check.windowsNames = {"a:b"};
    // Builds inputs whose check is ready for the exFAT target. A segment without an id means the
    // check belongs to the sheet's own partition; passing another one makes a result that does not
    // fit the sheet.
    const auto ready = [&](ConversionCheck c, DiskSegment s = {}) {
        ConvertSheetInputs in = convertInputs(source, ConversionSupport::everything());
        in.check = PartitioningModel::CheckReady{std::move(c), s.id.empty() ? source : s, NewPartitionFormat::exfat};
        return in;
    };
    SharedFormatters& f = SharedFormatters::shared();
    // Count and size go through the shared formatters, so the expected text follows the same
    // number style as the sheet instead of fixing one here.
    const std::string result = f.count(12345) + " files · " + f.bytes(1'000'000'000'000) + " · about 8.7 hours";

    ConvertSheetPresentation p = presentConvertSheet(ready(check));
    // The result comes first and the warnings follow it. A warning alone does not hold Convert
    // back.
    EXPECT_EQ(lineTexts(p), (std::vector<std::string>{result, "Works in rounds."}));
    EXPECT_EQ(p.checkArea->lines[0].kind, Line::Kind::success);
    EXPECT_EQ(p.checkArea->namesLabel, "1 name has characters Windows shows differently.");
    EXPECT_TRUE(p.canStart);

    // A second name moves the label from singular to plural, and one problem is enough to turn the
    // first line into a failure and switch Convert off.
    ConversionCheck two = check;
    two.windowsNames.push_back("c?d");
    two.problems = {"Not enough free space."};
    p = presentConvertSheet(ready(two));
    EXPECT_EQ(p.checkArea->namesLabel, "2 names have characters Windows shows differently.");
    EXPECT_EQ(p.checkArea->lines[0].kind, Line::Kind::failure);
    EXPECT_EQ(p.checkArea->lines[1].text, "Not enough free space.");
    EXPECT_FALSE(p.canStart);

    // The reading and the problem are separate inputs: the presentation is handed the finished
    // sentence that blocks, and a battery reading without one gives just a warning. An unknown
    // charge is treated like 60%, so it warns but does not block.
    struct Power {
        PowerStatus power;
        std::optional<std::string> problem;
        std::string line;
        bool canStart;
    };
    const std::string plugIn = "Plug in your computer first. It’s at 40%, and converting takes hours.";
    const Power powers[] = {
        {{true, 60}, std::nullopt, "This computer is on battery. Plug it in before you start.", true},
        {{true, std::nullopt}, std::nullopt, "This computer is on battery. Plug it in before you start.", true},
        {{true, 40}, plugIn, plugIn, false},
    };
    for (const Power& c : powers) {
        ConvertSheetInputs in = ready(check);
        in.power = c.power;
        in.powerProblem = c.problem;
        p = presentConvertSheet(in);
        // The power line stands directly after the result, ahead of the check's own warning, which
        // is why index 1 holds it in every case.
        EXPECT_EQ(p.checkArea->lines[1].text, c.line);
        EXPECT_EQ(p.canStart, c.canStart);
    }

    // A check for another partition or target, a failed one, and a job
    // the model already holds.
    DiskSegment other = source;
    // Both the id and the UUID change, so the ready result cannot be taken for the sheet's
    // partition. As these inputs have not asked for a check, the sheet shows one as still to come
    // rather than as stopped.
    other.partitionUUID = "UUID-other";
    other.id = "disk5s2";
    p = presentConvertSheet(ready(check, other));
    EXPECT_EQ(lineTexts(p), std::vector<std::string>{"Checking Photos’s files…"});
    EXPECT_EQ(p.checkArea->lines[0].kind, Line::Kind::checking);
    EXPECT_FALSE(p.canStart);
    ConvertSheetInputs failed = convertInputs(source, ConversionSupport::everything());
    failed.check = PartitioningModel::CheckFailed{"Archive Drive reports it’s failing."};
    EXPECT_EQ(lineTexts(presentConvertSheet(failed)), std::vector<std::string>{"Archive Drive reports it’s failing."});
    // The check in these inputs is ready and would allow a start. The held job takes precedence
    // and replaces all the lines, the result included.
    ConvertSheetInputs held = ready(check);
    held.holdsJob = true;
    p = presentConvertSheet(held);
    EXPECT_EQ(lineTexts(p), std::vector<std::string>{"Finish or put back the conversion first."});
    EXPECT_FALSE(p.canStart);
}

TEST(ConvertSheet, CallsOnTheRealModelInOrder) {
    PartitioningFixture f;
    f.make();
    DiskSegment photos = partition("disk4s2", PartitionFormat::exfat, "Photos");
    f.refresh({readDisk("disk4", {photos})});

    // On this computer: the power is read, no check runs, Cancel closes.
    {
        // Set before the sheet is shown, because showing it is what makes the model read the
        // power.
        f.power = {true, 70};
        int closed = 0;
        ConvertSheetController sheet(f.model, photos, [&] { ++closed; }, [] {});
        sheet.shown();
        EXPECT_EQ(f.model->power().value(), (PowerStatus{true, 70}));
        EXPECT_FALSE(f.model->check().value());
        EXPECT_EQ(lineTexts(sheet.present()), std::vector<std::string>{kLinux});
        // Convert does nothing while the sheet cannot start: it neither closes the sheet nor
        // starts work, so the count stays 0 until Cancel.
        sheet.convert();
        EXPECT_EQ(closed, 0);
        sheet.cancel();
        EXPECT_EQ(closed, 1);
    }

    // Where Mac formats can be made: the check runs with the segment the
    // disks hold now, even after a remount changed its other values.
    f.engine->supportAnswer = ConversionSupport::everything();
    f.engine->checkScript = [](const auto&, const auto&) {
        ConversionCheck c;
        c.fileCount = 3;
        c.totalBytes = 3'000'000;
        return c;
    };
    int closed = 0;
    bool startedAfterClose = false;
    // Built before the refresh below, so the controller was given a segment without a mount point
    // while the disks already hold one with it. Convert coming on after the check shows that the
    // two still count as the same partition.
    ConvertSheetController sheet(f.model, photos, [&] { ++closed; }, [] {});
    DiskSegment mounted = photos;
    mounted.mountPoint = "/media/photos";
    f.refresh({readDisk("disk4", {mounted})});
    sheet.shown();
    ASSERT_TRUE(f.model->check().value());
    // Showing the sheet puts the model in the checking state at once; the result arrives with
    // settle. The expectation has to stand between the two.
    EXPECT_TRUE(std::holds_alternative<PartitioningModel::CheckChecking>(*f.model->check().value()));
    EXPECT_FALSE(sheet.present().canStart);
    f.settle();
    ASSERT_TRUE(sheet.present().canStart);
    // A result counts for one target, so choosing another starts a new check and takes Convert
    // away until that one is ready too.
    sheet.choose(NewPartitionFormat::hfs);
    EXPECT_TRUE(std::holds_alternative<PartitioningModel::CheckChecking>(*f.model->check().value()));
    EXPECT_FALSE(sheet.present().canStart);
    f.settle();
    f.engine->runScript = [](ConversionJob job, const auto&, const auto&, const auto&) { return job; };
    // Each notification overwrites the flag, so it ends up true just when the last one carried a
    // job and the sheet had already closed once. If convert started the job before closing, closed
    // would still be 0 at that moment.
    auto observation = f.model->job().observe([&](const auto& job) { startedAfterClose = job && closed == 1; });
    sheet.convert();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(startedAfterClose);
    // Lets the started job finish while the locals captured by reference above still exist.
    f.settle();
}

TEST(ConvertSheet, OnceAskedOnlyARunningCheckSpins) {
    const DiskSegment source = partition("disk4s2", PartitionFormat::apfs, "Photos");
    ConvertSheetInputs in = convertInputs(source, ConversionSupport::everything());
    // Before the sheet asked (it has not come on screen yet) and while the check runs.
    EXPECT_EQ(presentConvertSheet(in).checkArea->lines[0].kind, Line::Kind::checking);
    // From here on a missing result means something else: without the flag an absent check is one
    // still to come, with it the check has ended without an answer.
    in.askedForCheck = true;
    in.check = PartitioningModel::CheckChecking{};
    EXPECT_EQ(presentConvertSheet(in).checkArea->lines[0].kind, Line::Kind::checking);
    // Stopped, or a ready check of another target left in the model.
    for (const std::optional<PartitioningModel::CheckState>& stopped :
         {std::optional<PartitioningModel::CheckState>(),
          std::optional<PartitioningModel::CheckState>(
              PartitioningModel::CheckReady{{}, source, NewPartitionFormat::hfs})}) {
        // The sheet's target is exFAT, so the ready result for Mac OS Extended does not count. It
        // is treated just like no state at all, since nothing is running that could still replace
        // it.
        in.check = stopped;
        const ConvertSheetPresentation p = presentConvertSheet(in);
        EXPECT_EQ(lineTexts(p), std::vector<std::string>{"The check stopped before it finished."});
        EXPECT_EQ(p.checkArea->lines[0].kind, Line::Kind::failure);
        EXPECT_FALSE(p.canStart);
    }
}

// The sheet over the real model where Mac formats can be made: the fake
// engine's checks, drawn as a person sees them.
struct ConvertSheetOnModel {
    // Members are destroyed from last to first, so the design and the fixture outlive the sheet
    // that is drawn with them.
    DesignScope design;
    PartitioningFixture f;
    DiskSegment photos = partition("disk4s2", PartitionFormat::apfs, "Photos");
    int closed = 0;
    std::unique_ptr<views::ConvertSheetView> sheet;

    ConvertSheetOnModel() {
        f.make();
        f.engine->supportAnswer = ConversionSupport::everything();
        f.refresh({readDisk("disk4", {photos})});
    }
    // The order matters. The view goes first, so it sees none of what follows; then the gate
    // opens, so a check still held there can go on; then settle lets it finish before the fixture
    // is destroyed.
    ~ConvertSheetOnModel() {
        sheet.reset();
        f.engine->checkGate.open();
        f.settle();
    }
    // Shows a new sheet at its preferred size and handles the pending events, so the check it asks
    // for has been started on return. The sheet belongs to this struct: the reference is valid
    // until the next open or reset.
    views::ConvertSheetView& open(const DiskSegment& segment) {
        sheet = std::make_unique<views::ConvertSheetView>(f.model, segment,
                                                          views::PartitionSheetFactory::Slot{[this] { ++closed; }, {}});
        sheet->resize(views::ConvertSheetView::kWidth, sheet->preferredHeight());
        sheet->show();
        QApplication::processEvents();
        return *sheet;
    }
    // The lines of the check area as drawn, and whether any spinner runs there.
    bool spins() const {
        // Visibility is judged relative to the sheet, so a spinner hidden by itself or by a parent
        // inside the sheet does not count, whatever the state of the window.
        for (const auto* spinner : sheet->findChildren<ActivitySpinner*>())
            if (spinner->isVisibleTo(sheet.get())) return true;
        return false;
    }
    void shoot(const std::string& name, const QStringList& texts) {
        // The lines and the names list change the preferred height, so the sheet is fitted again
        // before each picture.
        sheet->resize(views::ConvertSheetView::kWidth, sheet->preferredHeight());
        shootLightAndDark(design, sheet.get(), name, texts);
    }
};

ConversionCheck readyCheck() {
    ConversionCheck check;
    check.fileCount = 12'345;
    // The size that the durations table gives as 1.5 hours, which the drawn sheet is expected to
    // say.
    check.totalBytes = 348'000'000'000;
    check.shrinkTo = 400'000'000'000;
    check.warnings = {"It’s encrypted. exFAT isn’t, so the files won’t be either.",
                      "3 hard-linked files will become separate copies."};
    check.windowsNames = {"/Notes/a:b.txt", "/Notes/what?.txt", "/Trips/“quoted”.md"};
    return check;
}

TEST(ConvertSheetView, EachCheckAsTheSheetShowsIt) {
    ConvertSheetOnModel on;
    on.f.power = {false, std::nullopt};

    // Checking: the spinner line, Convert off.
    on.f.engine->checkGate.close();
    views::ConvertSheetView& sheet = on.open(on.photos);
    EXPECT_TRUE(on.spins());
    EXPECT_FALSE(sheet.presentation().canStart);
    on.shoot("convert-checking", {"Convert Photos to exFAT", "Checking Photos’s files…", "Name after converting"});

    // Ready, with warnings and the Windows names opened: at most 120 points high.
    on.f.engine->checkScript = [](const auto&, const auto&) { return readyCheck(); };
    on.f.engine->checkGate.open();
    on.f.settle();
    QApplication::processEvents();
    EXPECT_FALSE(on.spins());
    EXPECT_TRUE(sheet.presentation().canStart);
    ASSERT_TRUE(sheet.namesToggle()->isVisible());
    // The list starts folded, and this click opens it. Its height is capped while its model still
    // holds all three names.
    sheet.namesToggle()->click();
    EXPECT_TRUE(sheet.namesList()->isVisibleTo(&sheet));
    EXPECT_LE(sheet.namesList()->maximumHeight(), views::ConvertSheetView::kNamesHeight);
    EXPECT_EQ(sheet.namesList()->model()->rowCount(), 3);
    on.shoot("convert-ready",
             {"about 1.5 hours", "3 names have characters Windows shows differently.", "hard-linked", "Convert"});

    // Problems keep Convert off.
    on.f.engine->checkScript = [](const auto&, const auto&) {
        ConversionCheck check = readyCheck();
        check.warnings.clear();
        check.windowsNames.clear();
        check.problems = {"Needs 12 GB more free space. Move some files off Photos first.",
                          "A section named Converting is already on this disk. Rename it first."};
        return check;
    };
    // The sheet already has a ready result for exFAT. Going to FAT32 and back makes it ask again
    // for the same target, this time with the script that reports problems.
    sheet.controller().choose(NewPartitionFormat::fat32);
    sheet.controller().choose(NewPartitionFormat::exfat);
    on.f.settle();
    QApplication::processEvents();
    EXPECT_FALSE(sheet.presentation().canStart);
    on.shoot("convert-problems", {"Needs 12 GB more free space.", "Rename it first.", "Convert"});

    // On battery at 40 %: the power problem, Convert off; at 60 % a warning only.
    on.f.engine->checkScript = [](const auto&, const auto&) {
        ConversionCheck check = readyCheck();
        check.warnings.clear();
        check.windowsNames.clear();
        return check;
    };
    // The power is read when a sheet is shown, so the new reading is set first and a new sheet
    // opened after it. The reset destroys the earlier sheet, so its reference must not be used
    // from here on.
    on.f.power = {true, 40};
    on.sheet.reset();
    views::ConvertSheetView& low = on.open(on.photos);
    on.f.settle();
    QApplication::processEvents();
    EXPECT_FALSE(low.presentation().canStart);
    on.shoot("convert-battery", {"Plug in your computer first. It’s at 40%, and converting takes hours."});
    on.f.power = {true, 60};
    on.sheet.reset();
    views::ConvertSheetView& half = on.open(on.photos);
    on.f.settle();
    QApplication::processEvents();
    EXPECT_TRUE(half.presentation().canStart);
    EXPECT_EQ(half.presentation().checkArea->lines[1].text, "This computer is on battery. Plug it in before you start.");
}

TEST(ConvertSheetView, InPlaceToAPFSNeedsNoCheck) {
    ConvertSheetOnModel on;
    const DiskSegment old = partition("disk4s3", PartitionFormat::hfs, "Old Files");
    on.f.refresh({readDisk("disk4", {on.photos, old})});
    views::ConvertSheetView& sheet = on.open(old);
    // The sheet opens with exFAT as its target, which needs a check. The value tested is whether
    // the model holds any check state, not whether the check went well; without one the cancel
    // below would prove nothing.
    ASSERT_TRUE(*on.f.model->check());
    // For a Mac OS Extended partition the rows are exFAT, APFS and FAT32 in this order, so index 1
    // is APFS.
    sheet.targetRows()[1]->click();  // APFS, in place
    QApplication::processEvents();
    EXPECT_FALSE(*on.f.model->check()) << "the running check is cancelled";
    EXPECT_FALSE(sheet.presentation().checkArea);
    EXPECT_TRUE(sheet.presentation().canStart);
    EXPECT_FALSE(on.spins());
    on.shoot("convert-in-place", {"Convert Old Files to APFS", "In place, in a few minutes",
                                  "Back up anything you can’t replace first."});
    // In place, Convert hands the model one ordinary partition action with the segment instead of
    // a conversion job, and closes the sheet.
    sheet.buttons()->actionButton()->click();
    on.f.settle();
    EXPECT_EQ(on.closed, 1);
    ASSERT_EQ(on.f.actions->performed().size(), 1u);
    EXPECT_EQ(on.f.actions->performed()[0], PartitionAction(PartitionAction::ConvertToAPFS{old}));
}

// Whatever ends the model's check (its result, a failure, a stop, a
// cancel from elsewhere), the check area spins no more.
TEST(ConvertSheetView, EveryCheckAreaSpinnerEndsOnceItsModelStateIsGone) {
    // The end function sets the script that decides how the held check finishes. An empty line
    // means that just the spinner is tested, as a ready check shows a result of its own.
    struct Case {
        const char* what;
        std::function<void(ConvertSheetOnModel&)> end;
        std::string line;
    };
    const Case cases[] = {
        {"ready", [](ConvertSheetOnModel&) {}, ""},
        {"failed",
         [](ConvertSheetOnModel& on) {
             on.f.engine->checkScript = [](const auto&, const auto&) -> ConversionCheck {
                 // The error's own sentence reaches the sheet unchanged, while the cancelled error
                 // of the next case is told apart and shown as a stopped check.
                 throw GrowError("The system couldn’t open it.");
             };
         },
         "The system couldn’t open it."},
        {"stopped",
         [](ConvertSheetOnModel& on) {
             on.f.engine->checkScript = [](const auto&, const auto&) -> ConversionCheck { throw GrowError::cancelled(); };
         },
         "The check stopped before it finished."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertSheetOnModel on;
        on.f.engine->checkGate.close();
        // Runs before the sheet opens, with the gate closed, so the ending is in place but cannot
        // happen until the spinner has been seen.
        c.end(on);
        on.open(on.photos);
        EXPECT_TRUE(on.spins());
        on.f.engine->checkGate.open();
        on.f.settle();
        QApplication::processEvents();
        EXPECT_FALSE(on.spins());
        if (!c.line.empty()) {
            EXPECT_EQ(lineTexts(on.sheet->presentation()), std::vector<std::string>{c.line});
        }
    }
    // Cancelled from elsewhere while it runs.
    {
        ConvertSheetOnModel on;
        on.f.engine->checkGate.close();
        on.open(on.photos);
        // The gate stays closed here, so the check itself has not returned. The spinner has to
        // stop because the model dropped its state, not because the work ended.
        on.f.model->cancelCheck();
        QApplication::processEvents();
        EXPECT_FALSE(on.spins());
    }
    // A check that never ends: Cancel stops it and closes the sheet.
    ConvertSheetOnModel on;
    // Keeps the cancellation handed to the script, so the test can look at it after the check has
    // ended. The script stores it before it throws, and settle below has to run before this
    // variable goes out of scope.
    std::shared_ptr<ConversionCancellation> running;
    on.f.engine->checkScript = [&](const auto&, const auto& cancellation) -> ConversionCheck {
        running = cancellation;
        cancellation->throwIfCancelled();
        return {};
    };
    on.f.engine->checkGate.close();
    on.open(on.photos);
    // Makes sure a check is already waiting at the gate, so Cancel meets one that is under way and
    // not one that has yet to begin.
    ASSERT_TRUE(on.f.engine->checkGate.waitForWaiting(1));
    on.sheet->buttons()->cancelButton()->click();
    EXPECT_EQ(on.closed, 1);
    // The state is gone as soon as Cancel is clicked, while the check is still held at the gate.
    EXPECT_FALSE(*on.f.model->check());
    on.f.engine->checkGate.open();
    on.f.settle();
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(running->isCancelled());
    EXPECT_FALSE(*on.f.model->check()) << "the stopped check's end publishes nothing";
}

TEST(ConvertSheetView, AHundredThousandWindowsNamesStayInTheirList) {
    ConvertSheetOnModel on;
    on.f.engine->checkScript = [](const auto&, const auto&) {
        ConversionCheck check = readyCheck();
        check.windowsNames.clear();
        for (int i = 0; i < 100'000; ++i) check.windowsNames.push_back("/Names/file " + std::to_string(i) + ":a");
        return check;
    };
    views::ConvertSheetView& sheet = on.open(on.photos);
    on.f.settle();
    QApplication::processEvents();
    // The label writes the number without grouping.
    EXPECT_EQ(sheet.presentation().checkArea->namesLabel, "100000 names have characters Windows shows differently.");
    // Taken while the list is folded, as the base for the growth allowed below: however many names
    // there are, opening the list may add no more than its capped height plus 8.
    const int closedHeight = sheet.preferredHeight();
    sheet.namesToggle()->click();
    EXPECT_EQ(sheet.namesList()->model()->rowCount(), 100'000);
    EXPECT_LE(sheet.preferredHeight(), closedHeight + views::ConvertSheetView::kNamesHeight + 8);
}

// The sheet as a person meets it on this computer, from an exFAT stick.
TEST(ConvertSheetView, OnThisComputerTheSheetSaysWhyAndConvertStaysOff) {
    DesignScope design;
    PartitioningFixture f;
    f.make();
    const DiskSegment stick = partition("sdb1", PartitionFormat::exfat, "USB STICK");
    f.refresh({readDisk("sdb", {stick}, "USB Flash Drive")});
    int closed = 0;
    // Declared after the fixture and the counter, so it is destroyed before both the model it
    // shows and the variable its callback refers to.
    views::ConvertSheetView sheet(f.model, stick, {[&] { ++closed; }, {}});
    sheet.resize(views::ConvertSheetView::kWidth, sheet.preferredHeight());
    sheet.show();
    QApplication::processEvents();
    // Showing the sheet starts no check when the computer has no method for the conversion, so the
    // check area holds the reason instead of a spinner.
    EXPECT_FALSE(f.model->check().value());
    ASSERT_EQ(sheet.targetRows().size(), 3u);
    for (const auto* row : sheet.targetRows()) EXPECT_FALSE(row->isEnabled());
    EXPECT_FALSE(sheet.presentation().canStart);
    // The title still names APFS, the starting target for exFAT, although its row is disabled.
    shootLightAndDark(design, &sheet, "convert-unavailable",
                      {"Convert USB STICK to APFS", "Not available yet", kLinux, "Convert", "Cancel"});
}

}  // namespace
}  // namespace dravik::test
