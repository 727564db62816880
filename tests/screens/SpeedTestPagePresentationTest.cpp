/*
 * Checks how the state of the app's models becomes the texts, notes and panel of the speed test
 * page, without any view. Each test fills a SpeedTestPageInputs, passes it to presentSpeedTestPage
 * and compares the returned value. Since time comes in as a field of the inputs, no result depends
 * on when the tests run. The panel state is only chosen here; its button is looked at through
 * presentSpeedTestPanel in the test for busy sources.
 */
#include <gtest/gtest.h>

#include "screens/speedtest/SpeedTestPanelPresentation.h"
#include "screens/speedtest/SpeedTestPagePresentation.h"

namespace dravik {
namespace {

// A fixed moment, used both as the page's now and as the base for result dates, so that ages such
// as "2 days ago" come out the same on every run.
const Date kNow = Date::since1970(1'800'000'000);

// A writable volume that counts as connected unless a test says otherwise. It carries no sign of a
// cable, so tests for the cable note add that themselves.
StorageVolume volume(std::string id, std::string name, bool startup = false) {
    return {.id = std::move(id), .name = std::move(name), .mountPath = "/media/me/x", .isStartup = startup,
            .isWritable = true};
}

// Two days old by default, 2 * 86,400 seconds before kNow.
SpeedTestResult result(Date date = kNow - 2 * 86'400.0) {
    return {.date = date, .sequentialWrite = 400e6, .sequentialRead = 500e6, .randomRead = 30e6, .randomWrite = 20e6};
}

// The quiet starting point: a connected disk, no result, no test and no other work. Tests change
// single fields from here, so a difference in the outcome can be traced to that field.
SpeedTestPageInputs inputs(StorageVolume selected = volume("data", "Archive")) {
    SpeedTestPageInputs in;
    in.selected = std::move(selected);
    in.now = kNow;
    return in;
}

// Runs through the combinations of a running test, a stored result and a blocker. A test on this
// volume wins over its stored result. A test on another volume keeps the result but replaces any
// blocker with its own message.
TEST(SpeedTestPagePresentation, PanelStateFromTheModels) {
    const SpeedTestProgress running{.measured = {}, .step = SpeedTestStep::sequentialRead, .fraction = 0.3,
                                    .bytesPerSecond = 9e7};
    struct Case {
        const char* name;
        std::optional<StorageVolume> testing;
        std::optional<SpeedTestResult> stored;
        std::optional<std::string> blocker;
        SpeedTestPanelState panel;
        bool laddered;
    };
    const Case cases[] = {
        {"never tested", std::nullopt, std::nullopt, std::nullopt, SpeedTestPanelState::ready(), false},
        {"tested", std::nullopt, result(), std::nullopt, SpeedTestPanelState::tested(result()), true},
        {"read-only", std::nullopt, result(), "Archive is read-only, so there\u2019s nowhere to write the test file.",
         SpeedTestPanelState::tested(result(), "Archive is read-only, so there\u2019s nowhere to write the test file."),
         true},
        {"this volume under test", volume("data", "Archive"), result(), std::nullopt,
         SpeedTestPanelState::testing(running), false},
        {"another volume under test", volume("other", "Work"), std::nullopt, "ignored while another runs",
         SpeedTestPanelState::ready("Another disk is being tested."), false},
        {"another volume under test, this one tested", volume("other", "Work"), result(), std::nullopt,
         SpeedTestPanelState::tested(result(), "Another disk is being tested."), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeedTestPageInputs in = inputs();
        in.testing = c.testing;
        // Set in every case, even with no test running, so the table also shows that progress is
        // ignored unless this very volume is under test.
        in.progress = running;
        in.result = c.stored;
        in.blocker = c.blocker;
        const SpeedTestPagePresentation p = presentSpeedTestPage(in);
        EXPECT_EQ(p.panel, c.panel);
        // The ladder needs a stored result and no running test on this volume; a test on another
        // disk leaves it in place.
        EXPECT_EQ(p.ladderResult.has_value(), c.laddered) << "no ladder result while this volume is tested";
    }
}

TEST(SpeedTestPagePresentation, HeaderAndTestedText) {
    SpeedTestPageInputs in = inputs();
    SpeedTestPagePresentation p = presentSpeedTestPage(in);
    EXPECT_EQ(p.title, "Speed Test");
    EXPECT_EQ(p.subtitle, "How fast Archive reads and writes");
    EXPECT_EQ(p.testedText, std::nullopt) << "no result";

    in.result = result();
    EXPECT_EQ(presentSpeedTestPage(in).testedText, "Tested 2 days ago");
    // An age of 20 seconds is too short to count and reads "just now".
    in.result = result(kNow - 20.0);
    EXPECT_EQ(presentSpeedTestPage(in).testedText, "Tested just now");

    // Both variants start from the inputs that do give a tested text, so its absence comes from
    // the single field each one changes.
    SpeedTestPageInputs testing = in;
    testing.testing = in.selected;
    EXPECT_EQ(presentSpeedTestPage(testing).testedText, std::nullopt) << "while testing";
    SpeedTestPageInputs away = in;
    away.selected.isConnected = false;
    EXPECT_EQ(presentSpeedTestPage(away).testedText, std::nullopt) << "disconnected, though a result exists";
}

// A disk image or a virtual disk hangs on no cable; a USB disk does.
TEST(SpeedTestPagePresentation, CableNoteOnlyForDisksOnACable) {
    EXPECT_EQ(presentSpeedTestPage(inputs(volume("boot", "System", true))).cableNote, std::nullopt);
    StorageVolume image = volume("loop", "photos");
    // Being ejectable isn't enough for the note, as an image can be ejected too; only
    // connectsByCable, set on the USB disk below, brings it up.
    image.isEjectable = true;
    StorageVolume virtualDisk = volume("vdb", "Data");
    virtualDisk.isInternal = true;
    EXPECT_EQ(presentSpeedTestPage(inputs(image)).cableNote, std::nullopt);
    EXPECT_EQ(presentSpeedTestPage(inputs(virtualDisk)).cableNote, std::nullopt);
    StorageVolume usb = volume("usb", "Archive");
    usb.connectsByCable = true;
    const auto cable = presentSpeedTestPage(inputs(usb)).cableNote;
    ASSERT_TRUE(cable);
    EXPECT_EQ(cable->symbol, "cable.connector");
    EXPECT_EQ(cable->text, "Speed also depends on the cable and port.");
}

TEST(SpeedTestPagePresentation, EachBusySourceShowsTheNoteAndLeavesStartEnabled) {
    // One row for each kind of work that can disturb a measurement. The lambdas capture nothing,
    // so they convert to plain function pointers, and a new source needs just one more row.
    const std::pair<const char*, void (*)(SpeedTestPageInputs&)> sources[] = {
        {"storage map", [](SpeedTestPageInputs& in) { in.mapIsScanning = true; }},
        {"compression", [](SpeedTestPageInputs& in) { in.compressionPhase = CompressionPhase::measuring; }},
        {"category scan", [](SpeedTestPageInputs& in) { in.isScanning = true; }},
        {"cleanup", [](SpeedTestPageInputs& in) { in.cleanupActivity = CleanupActivity::emptyingTrash; }},
        {"maintain", [](SpeedTestPageInputs& in) { in.maintainIsWorking = true; }},
    };
    // The baseline: with nothing running there is no note, so each note below is due to its own
    // source.
    EXPECT_EQ(presentSpeedTestPage(inputs()).busyNote, std::nullopt);
    for (const auto& [name, busy] : sources) {
        SpeedTestPageInputs in = inputs();
        busy(in);
        const SpeedTestPagePresentation p = presentSpeedTestPage(in);
        ASSERT_TRUE(p.busyNote) << name;
        EXPECT_EQ(p.busyNote->symbol, "info.circle");
        EXPECT_EQ(p.busyNote->text, "Dravik is busy with another task, which can lower the result.");
        // The note is a warning and not a block, so the test can still be started. This holds for
        // inputs without a blocker.
        EXPECT_TRUE(presentSpeedTestPanel(p.panel).button.enabled) << name;
    }
}

TEST(SpeedTestPagePresentation, ADisconnectedVolumeShowsTheEmptyStateOnly) {
    SpeedTestPageInputs in = inputs(volume("data", "Travel\nDisk"));
    in.selected.isConnected = false;
    // A result and a busy map are given on purpose. On a connected disk they would produce a
    // tested text and a busy note, so their absence below is due to the missing connection.
    in.result = result();
    in.mapIsScanning = true;
    const SpeedTestPagePresentation p = presentSpeedTestPage(in);
    EXPECT_FALSE(p.isConnected);
    ASSERT_TRUE(p.emptyState);
    EXPECT_EQ(p.emptyState->symbol, "externaldrive.badge.xmark");
    // The line break in the name becomes a space, in the title as well as in the subtitle.
    EXPECT_EQ(p.emptyState->title, "Travel Disk isn\u2019t connected") << "a line break does not break the title";
    EXPECT_EQ(p.emptyState->message, "Connect it to test its speed.");
    EXPECT_EQ(p.subtitle, "How fast Travel Disk reads and writes");
    EXPECT_EQ(p.cableNote, std::nullopt);
    EXPECT_EQ(p.busyNote, std::nullopt);
    EXPECT_EQ(p.testedText, std::nullopt);
    EXPECT_EQ(presentSpeedTestPage(inputs()).emptyState, std::nullopt);
}

TEST(SpeedTestPagePresentation, AnErrorBecomesTheAlert) {
    SpeedTestPageInputs in = inputs();
    EXPECT_EQ(presentSpeedTestPage(in).alert, std::nullopt);
    in.error = "Archive ran low on space during the test, so it stopped. The test file was removed.";
    const auto alert = presentSpeedTestPage(in).alert;
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Dravik couldn\u2019t finish the test");
    // The model's error text is passed on word for word; only the title and the button come from
    // the presentation.
    EXPECT_EQ(alert->message, *in.error);
    EXPECT_EQ(alert->button, "OK");
}

}  // namespace
}  // namespace dravik
