// The Settings page's texts, symbols and states, without widgets.
#include <gtest/gtest.h>

#include "core/SharedFormatters.h"
#include "screens/settings/SettingsPagePresentation.h"
#include "screens/settings/UpdateNoticePresentation.h"
#include "screens/settings/UpdateRowsPresentation.h"

namespace dravik {
namespace {

// Builds a volume from four flags, in the order connected, startup, internal, writable. Name and
// sizes stay fixed, so the cases below differ in nothing but the flags.
StorageVolume volume(bool connected, bool startup, bool internal, bool writable) {
    StorageVolume v;
    v.id = "v";
    v.name = "Backup";
    v.total = 500'000'000'000;
    v.available = 120'500'000'000;
    v.isConnected = connected;
    v.isStartup = startup;
    v.isInternal = internal;
    v.isWritable = writable;
    return v;
}

// Sets the volume alone and leaves every other input at its default, then returns just the General
// pane.
GeneralPanePresentation general(const StorageVolume& v) {
    SettingsPageInputs in;
    in.volume = v;
    return SettingsPagePresentation::present(in).general;
}

TEST(SettingsPagePresentation, TheCurrentDiskCardFollowsTheVolume) {
    struct Case {
        const char* name;
        StorageVolume volume;
        const char* cardSymbol;
        const char* accessSymbol;
        TXColor accessColor;
        const char* title;
        const char* detail;
    };
    // The order of the rules shows in the rows. A disconnected disk asks to be reconnected
    // although its writable flag is set. After that the writable flag alone picks the access
    // symbol, color and texts. The card shows an internal drive when the disk is internal or the
    // startup disk, so an external startup disk gets that symbol too.
    const Case cases[] = {
        {"disconnected", volume(false, false, false, true), "externaldrive.badge.xmark", "externaldrive.badge.xmark",
         TXColor::secondary, "Reconnect this disk to continue", "Then refresh disks. Records are kept."},
        {"internal, not startup", volume(true, false, true, true), "internaldrive", "checkmark.circle",
         TXColor::accentDeep, "Writable disk", "Cleanup always waits for your approval"},
        {"external startup", volume(true, true, false, true), "internaldrive", "checkmark.circle", TXColor::accentDeep,
         "Writable disk", "Cleanup always waits for your approval"},
        {"external", volume(true, false, false, true), "externaldrive", "checkmark.circle", TXColor::accentDeep,
         "Writable disk", "Cleanup always waits for your approval"},
        {"external, read-only", volume(true, false, false, false), "externaldrive", "lock", TXColor::secondary,
         "Read-only disk", "Dravik can look but not remove or restore"},
    };
    for (const Case& c : cases) {
        const GeneralPanePresentation g = general(c.volume);
        EXPECT_EQ(g.currentDiskSymbol, c.cardSymbol) << c.name;
        EXPECT_EQ(g.accessSymbol, c.accessSymbol) << c.name;
        EXPECT_EQ(g.accessColor, c.accessColor) << c.name;
        EXPECT_EQ(g.accessTitle, c.title) << c.name;
        EXPECT_EQ(g.accessDetail, c.detail) << c.name;
    }
    // Every other flag is set here, and "Disconnected" still takes the place of the sizes.
    EXPECT_EQ(general(volume(false, true, true, true)).currentVolumeDetail, "Disconnected");
    SharedFormatters& f = SharedFormatters::shared();
    // The expected text uses the same formatter as the page, so the test does not depend on how
    // sizes are written.
    EXPECT_EQ(general(volume(true, false, false, true)).currentVolumeDetail,
              f.bytes(120'500'000'000) + " available of " + f.bytes(500'000'000'000));
}

TEST(SettingsPagePresentation, AVolumeNameIsOneLineWhateverItHolds) {
    StorageVolume v = volume(true, false, false, true);
    // Holds both a bare line feed and a carriage return with a line feed, and is long enough to
    // show that length does not let a break through.
    v.name = "Photos\nof 2024\r\n" + std::string(300, 'x');
    const std::string shown = general(v).volumeName;
    EXPECT_EQ(shown.find_first_of("\r\n"), std::string::npos);
    // The break between the words becomes one space and is not just dropped: "Photos", a space and
    // "of 2024" make the 14 characters compared here.
    EXPECT_EQ(shown.substr(0, 14), "Photos of 2024");
}

TEST(SettingsPagePresentation, TheVersionTitleNamesTheBuildOnlyWhenTheVersionsAgree) {
    using O = std::optional<std::string>;
    // The third text is the build. It is added only when the first two, both versions, are present
    // and equal: "2.4" with "2.5", or with none, leaves "118" out.
    EXPECT_EQ(appVersionDescription(O("2.4"), O("2.4"), O("118")), "Dravik 2.4 (118)");
    EXPECT_EQ(appVersionDescription(O("2.4"), O("2.5"), O("118")), "Dravik 2.4");
    EXPECT_EQ(appVersionDescription(O("2.4"), O("2.4"), std::nullopt), "Dravik 2.4");
    EXPECT_EQ(appVersionDescription(O("2.4"), std::nullopt, O("118")), "Dravik 2.4");
    // Without the first version the title says development build, even though the second version
    // and the build are known.
    EXPECT_EQ(appVersionDescription(std::nullopt, O("2.4"), O("118")), "Dravik · Development build");
}

TEST(SettingsPagePresentation, FourPanesThreeThemesAndLinksOnlyWhereThereIsAPage) {
    SettingsPageInputs in;
    in.appearance = AppearancePreference::dark;
    in.pane = SettingsPane::agents;
    // Only the support address is set. The release notes get none, which is why their link is
    // expected to be disabled further down.
    in.supportURL = "https://dravik.example/support/";
    const SettingsPagePresentation p = SettingsPagePresentation::present(in);
    // Stops the test before the loop reads a pane that is not there.
    ASSERT_EQ(p.panes.size(), 4u);
    const char* titles[] = {"General", "Scanning", "Agents", "Local data"};
    // The position counts as well as the title, since the panes are compared in the order they are
    // listed.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(p.panes[i].title, titles[i]);
    EXPECT_EQ(p.panes[2].pane, SettingsPane::agents);
    EXPECT_EQ(p.selected, SettingsPane::agents);
    EXPECT_EQ(p.pickerLabel, "Settings sections");

    ASSERT_EQ(p.general.appearanceChoices.size(), 3u);
    EXPECT_EQ(p.general.appearanceChoices[0].title, "System");
    EXPECT_EQ(p.general.appearanceChoices[1].title, "Light");
    EXPECT_EQ(p.general.appearanceChoices[2].title, "Dark");
    // An index into the choices above, not the preference itself: dark is the third choice, so 2.
    EXPECT_EQ(p.general.selectedAppearance, 2u);

    // The privacy notice ships with the program; the web pages need a site.
    EXPECT_TRUE(p.general.privacy.enabled);
    EXPECT_FALSE(p.general.releaseNotes.enabled);
    EXPECT_TRUE(p.general.support.enabled);
    EXPECT_EQ(p.general.support.url, in.supportURL);
}

const AvailableRelease kRelease{"9.9", "https://dravik.example/releases/9.9"};
// A fixed present time, passed in wherever the age of a check matters, so "just now" does not
// depend on when the test runs.
const Date kNow = Date::sinceReferenceDate(800'000'000);

TEST(UpdateRowsPresentation, TheStatusIsTheReleaseThenTheLastCheck) {
    using P = UpdateRowsPresentation;
    const std::optional<std::string> server = "updates.dravik.example";
    // Both a release and a check made this moment are given, and the release decides the status.
    EXPECT_EQ(P::present(kRelease, kNow, true, true, server, kNow).status, "Dravik 9.9 is available.");
    EXPECT_EQ(P::present(std::nullopt, std::nullopt, true, true, server, kNow).status, "Not checked for updates yet");
    // 20 seconds old still counts as just now. The next case, 7200 seconds or two hours, is old
    // enough for the relative wording.
    EXPECT_EQ(P::present(std::nullopt, kNow.adding(-20), true, true, server, kNow).status,
              "Up to date · checked just now");
    EXPECT_EQ(P::present(std::nullopt, kNow.adding(-7200), true, true, server, kNow).status,
              "Up to date · checked " + SharedFormatters::shared().relative(kNow.adding(-7200), kNow));
}

TEST(UpdateRowsPresentation, TheReleaseBlockFollowsLatestAndCanCheckGatesOnlyChecking) {
    using P = UpdateRowsPresentation;
    const P none = P::present(std::nullopt, std::nullopt, true, true, "h", kNow);
    EXPECT_FALSE(none.release);
    EXPECT_TRUE(none.checkEnabled);

    // Both flags are false. The release block is still there, as it depends on the release alone,
    // but checking and Update are disabled.
    const P busy = P::present(kRelease, std::nullopt, false, false, "h", kNow);
    ASSERT_TRUE(busy.release);
    EXPECT_EQ(busy.release->release, kRelease);
    EXPECT_FALSE(busy.checkEnabled);
    EXPECT_FALSE(busy.release->updateEnabled);
    EXPECT_EQ(busy.release->whatsNewTitle, "What’s new");  // a link, never disabled
    EXPECT_FALSE(busy.checksAutomatically);

    // The second argument decides whether Update is enabled. The title still names the release
    // when it is false.
    const UpdateNoticePresentation banner = UpdateNoticePresentation::present(kRelease, false);
    EXPECT_EQ(banner.title, "Dravik 9.9 is available");
    EXPECT_FALSE(banner.updateEnabled);
    EXPECT_EQ(banner.updateHelp, "Opens the download page of this version");
    EXPECT_EQ(banner.closeLabel, "Close update notice");
    EXPECT_EQ(banner.closeHelp, "Hide until Dravik next opens");
    EXPECT_TRUE(UpdateNoticePresentation::present(kRelease, true).updateEnabled);
}

// Dravik cannot replace itself here: every text beside Update says that it
// leads to the download page, whatever the last check found.
TEST(UpdateRowsPresentation, EveryStateSaysWhatUpdateDoesHere) {
    using P = UpdateRowsPresentation;
    // Shared by the rows and the banner, so the two places cannot come to say different things
    // unnoticed.
    const std::string sentence = "Update opens its download page, where you get the new version. Your settings and "
                              "history are kept.";
    const std::optional<std::string> server = "updates.dravik.example";
    struct Case {
        const char* name;
        P rows;
        std::string status;
        bool offersRelease;
    };
    // The case without a feed and the failed check both have no date to show, so they read the
    // same as never having checked. Only the row with a release offers one.
    const Case cases[] = {
        {"no feed", P::present(std::nullopt, std::nullopt, false, true, std::nullopt, kNow),
         "Not checked for updates yet", false},
        {"newer", P::present(kRelease, kNow, true, true, server, kNow), "Dravik 9.9 is available.", true},
        {"same", P::present(std::nullopt, kNow, true, true, server, kNow), "Up to date · checked just now", false},
        // A failed check keeps the date of the last one that was understood.
        {"broken", P::present(std::nullopt, std::nullopt, true, true, server, kNow), "Not checked for updates yet",
         false},
    };
    for (const Case& c : cases) {
        // The expectations below carry no message of their own, so the trace is what names the
        // failing case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rows.status, c.status);
        // Compares presence in both directions: a release block that is missing, or one that
        // should not be there, ends the test.
        ASSERT_EQ(c.rows.release.has_value(), c.offersRelease);
        if (c.rows.release) {
            EXPECT_EQ(c.rows.release->text, sentence);
        }
    }
    const UpdateNoticePresentation banner = UpdateNoticePresentation::present(kRelease, true);
    EXPECT_EQ(banner.text, sentence);
    // Searches for parts of words, so "install" also catches "installs" and "installed". The
    // search is case-sensitive.
    for (const std::string& text : {banner.text, banner.updateHelp})
        for (const char* promise : {"install", "reopen", "minute"}) EXPECT_EQ(text.find(promise), std::string::npos);
}

TEST(UpdateRowsPresentation, TheAutomaticCheckNamesItsServerOrSaysThereIsNoFeed) {
    using P = UpdateRowsPresentation;
    // The server's name goes into the sentence as it was passed, so the user can read who is
    // asked.
    EXPECT_EQ(P::present(std::nullopt, std::nullopt, true, true, "updates.dravik.example", kNow).automaticDetail,
              "Once a day, Dravik asks updates.dravik.example for the newest version. Nothing about your files is "
              "sent.");
    // Without a server the sentence about the daily check is replaced as a whole, even though the
    // fourth argument is still true.
    EXPECT_EQ(P::present(std::nullopt, std::nullopt, false, true, std::nullopt, kNow).automaticDetail,
              "No update feed is set up, so Dravik doesn’t check for updates.");
}

TEST(UpdateNoticePresentation, BusyWorkKeepsTheNoticeAwayButEstimatesAndReadsDoNot) {
    using Work = ContainerStorageModel::Work;
    struct Case {
        CompressionPhase compression;
        std::optional<Work> containers;
        bool shows;
    };
    // Work that only finds, measures or reads leaves the notice up, and so does starting or
    // stopping containers. Compressing, uncompressing and cleaning containers hide it. The
    // measuring row combines two harmless kinds of work to show that they do not add up to busy.
    const Case cases[] = {
        {CompressionPhase::idle, std::nullopt, true},
        {CompressionPhase::finding, std::nullopt, true},
        {CompressionPhase::measuring, Work::reading, true},
        {CompressionPhase::idle, Work::startingOrStopping, true},
        {CompressionPhase::compressing, std::nullopt, false},
        {CompressionPhase::uncompressing, std::nullopt, false},
        {CompressionPhase::idle, Work::cleaning, false},
    };
    for (const Case& c : cases) {
        const UpdateNoticeBusy busy = updateNoticeBusy(false, CleanupActivity::idle, false, c.compression, c.containers);
        // visibleRelease hands the release back when nothing holds it and gives nothing when it is
        // held, so presence alone tells whether the notice shows.
        EXPECT_EQ(visibleRelease(kRelease, busy).has_value(), c.shows) << static_cast<int>(c.compression);
    }
    // Each cleanup activity is tried with all else idle, so each must be enough by itself to hide
    // the notice.
    for (CleanupActivity a : {CleanupActivity::preparing, CleanupActivity::executing, CleanupActivity::restoring,
                              CleanupActivity::purging, CleanupActivity::emptyingTrash})
        EXPECT_FALSE(visibleRelease(kRelease, updateNoticeBusy(false, a, false, CompressionPhase::idle, std::nullopt)));
    // The two plain flags, first and third, are also tried one at a time: either is enough while
    // the rest is idle.
    EXPECT_FALSE(visibleRelease(kRelease, updateNoticeBusy(true, CleanupActivity::idle, false, CompressionPhase::idle,
                                                           std::nullopt)));
    EXPECT_FALSE(visibleRelease(kRelease, updateNoticeBusy(false, CleanupActivity::idle, true, CompressionPhase::idle,
                                                           std::nullopt)));
}

}  // namespace
}  // namespace dravik
