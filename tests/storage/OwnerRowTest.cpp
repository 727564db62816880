/*
 * Checks the cards that list who uses the space within an area. overviewOwnerCard turns an owner
 * into a presentation whose mode is direct, expandable or plain, and the early tests compare its
 * texts, symbols and locations for each. The widget tests click and key real cards built by card,
 * which records the callbacks in Calls: a direct card opens its one folder, an expandable one asks
 * to be toggled, and a plain one does nothing. An expandable card has location rows only while it
 * is expanded. The last test renders a page with all three modes.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "design/views/DesignToolTip.h"
#include "platform/Paths.h"
#include "storage/OverviewOwnerCardPresentation.h"
#include "storage/views/OverviewStorageOwnerRow.h"

namespace dravik {
namespace {

constexpr std::int64_t GB = 1'000'000'000;
using Kind = OverviewStorageKind;

// The false at the end marks an ordinary folder, which a click can open.
OverviewStorageOwnerDetail folder(const std::string& label, const std::string& path, std::int64_t count) {
    return {label, path, count, false};
}

// The remainder has an empty path, so there is no folder to open. Its flag makes the card show
// fixed words where a path would stand and ignore clicks on it.
OverviewStorageOwnerDetail everythingElse(std::int64_t count) { return {"Everything else", "", count, true}; }

// Setting remainder makes the whole card plain, however many details it has.
OverviewStorageOwner owner(const std::string& name, std::int64_t count, std::vector<OverviewStorageOwnerDetail> details,
                           bool remainder = false) {
    return {name, count, std::move(details), remainder};
}

TEST(OwnerRowPresentation, HomeRelativePaths) {
    struct Case {
        std::string path;
        std::string home;
        std::string shown;
    };
    // The home folder counts as a prefix only at the start of the path and only up to a folder
    // boundary, so /home/ada does not shorten /home/adam. An empty home or / as home leaves paths
    // unchanged; as a plain text prefix either would match any absolute path.
    const std::vector<Case> cases{
        {"/home/ada", "/home/ada", "~"},
        {"/home/ada/Library/Caches", "/home/ada", "~/Library/Caches"},
        {"/home/ada/Library", "/home/ada/", "~/Library"},  // the home folder standardised
        {"/home/adam/Projects", "/home/ada", "/home/adam/Projects"},
        {"/media/ext/home/ada/x", "/home/ada", "/media/ext/home/ada/x"},
        {"/home", "/home/ada", "/home"},
        {"/home/ada/x", "", "/home/ada/x"},
        {"/etc", "/", "/etc"},
    };
    for (const auto& c : cases) EXPECT_EQ(homeRelativePath(c.path, c.home), c.shown) << c.path << " in " << c.home;
}

TEST(OwnerRowPresentation, SymbolFromTheNamesWords) {
    // Matching ignores case, as ICLOUD shows, and finds a word inside a longer one, as in
    // Nextcloud. Order matters as well: "OrbStack (Docker)" contains two known words and must get
    // the OrbStack symbol, so that word has to win over Docker.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"OrbStack (Docker)", "circle.hexagongrid.fill"},
        {"Docker Desktop", "shippingbox.fill"},
        {"Colima", "triangle.fill"},
        {"Xcode", "hammer.fill"},
        {"ICLOUD Drive", "cloud.fill"},
        {"Nextcloud", "cloud.fill"},
        {"Downloads", "arrow.down.circle.fill"},
        {"Documents", "doc.fill"},
        {"Pictures", "photo.fill"},
        {"Photos Library", "photo.fill"},
        {"Steam", "photo.on.rectangle"},  // the area's own symbol
    };
    // The area is the same for all names, so a symbol other than its photo.on.rectangle must come
    // from the name.
    for (const auto& [name, symbol] : cases) EXPECT_EQ(ownerSymbol(name, Kind::creativeMedia), symbol) << name;
}

TEST(OwnerRowPresentation, ModesAndTheirTexts) {
    const std::string home = "/home/ada";
    // The share of the only folder decides the mode: 95 of 100 GB makes this card direct, while 94
    // of 100 GB in the next one leaves it expandable. The two owners pin the limit from both
    // sides.
    const auto direct = owner("Xcode", 100 * GB, {folder("DerivedData", home + "/Library/DerivedData", 95 * GB)});
    const auto split = owner("Docker", 100 * GB, {folder("Docker", home + "/.docker", 94 * GB)});
    const auto several = owner("Photos", 50 * GB,
                               {folder("Pictures", home + "/Pictures", 30 * GB),
                                folder("Elsewhere", "/srv/photos", 15 * GB), everythingElse(5 * GB)});
    const auto remainder =
        owner("Everything else", 8 * GB,
              {folder("Other", home + "/Other", 5 * GB), folder("More", home + "/More", 3 * GB)}, true);
    const auto bare = owner("Tools", 3 * GB, {});

    // These three cards ignore the expanded flag, so both values must give the same result.
    for (bool expanded : {false, true}) {
        SCOPED_TRACE(expanded);
        const auto d = overviewOwnerCard(direct, Kind::developerTools, expanded, home);
        EXPECT_EQ(d.mode, OwnerCardMode::direct);
        EXPECT_EQ(d.icon, "hammer.fill");
        EXPECT_EQ(d.mark, "arrow.up.right");
        EXPECT_EQ(d.accessibilityLabel, "Open Xcode, 100 GB");
        EXPECT_EQ(d.toolTip, "~/Library/DerivedData");
        EXPECT_TRUE(d.locations.empty());
        ASSERT_TRUE(d.soleLocation);
        EXPECT_EQ(d.soleLocation->label, "DerivedData");

        const auto r = overviewOwnerCard(remainder, Kind::developerTools, expanded, home);
        // Two folders would otherwise make an expandable card; the remainder flag overrides that.
        EXPECT_EQ(r.mode, OwnerCardMode::plain);
        EXPECT_EQ(r.icon, "ellipsis");
        EXPECT_EQ(r.nameColor, TXColor::secondary);
        EXPECT_EQ(r.mark, "");
        EXPECT_EQ(r.accessibilityLabel, "");
        EXPECT_TRUE(r.locations.empty());

        const auto b = overviewOwnerCard(bare, Kind::developerTools, expanded, home);
        EXPECT_EQ(b.mode, OwnerCardMode::plain);
        // "Tools" matches no known word, so the icon is the area's own. Unlike the remainder, this
        // owner keeps the normal text colour for its name.
        EXPECT_EQ(b.icon, "chevron.left.forwardslash.chevron.right");
        EXPECT_EQ(b.nameColor, TXColor::text);
        EXPECT_TRUE(b.locations.empty());
    }

    const auto collapsed = overviewOwnerCard(split, Kind::containers, false, home);
    EXPECT_EQ(collapsed.mode, OwnerCardMode::expandable);
    EXPECT_EQ(collapsed.icon, "shippingbox.fill");
    EXPECT_EQ(collapsed.mark, "chevron.right");
    // The count comes from the owner's details and not from the locations list, which stays empty
    // while the card is collapsed.
    EXPECT_EQ(collapsed.accessibilityLabel, "Docker, 100 GB, 1 storage locations");
    EXPECT_EQ(collapsed.accessibilityValue, "Collapsed");
    EXPECT_EQ(collapsed.accessibilityHint, "Expand storage locations");
    EXPECT_EQ(collapsed.toolTip, "");
    EXPECT_TRUE(collapsed.locations.empty());

    const auto open = overviewOwnerCard(several, Kind::creativeMedia, true, home);
    EXPECT_EQ(open.mode, OwnerCardMode::expandable);
    EXPECT_EQ(open.mark, "chevron.down");
    EXPECT_EQ(open.accessibilityLabel, "Photos, 50 GB, 3 storage locations");
    EXPECT_EQ(open.accessibilityValue, "Expanded");
    EXPECT_EQ(open.accessibilityHint, "Collapse storage locations");
    // The remainder is a location too, so there are three, and 30 + 15 + 5 GB make up the owner's
    // 50. ASSERT guards the indexing that follows.
    ASSERT_EQ(open.locations.size(), 3u);
    EXPECT_EQ(open.locations[0].symbol, "folder");
    EXPECT_EQ(open.locations[0].secondLine, "~/Pictures");
    EXPECT_EQ(open.locations[0].accessibilityLabel, "Open Pictures, 30 GB");
    EXPECT_TRUE(open.locations[0].isInteractive);
    EXPECT_EQ(open.locations[1].secondLine, "/srv/photos");
    EXPECT_EQ(open.locations[2].symbol, "ellipsis");
    EXPECT_EQ(open.locations[2].secondLine, "Smaller folders and files");
    EXPECT_EQ(open.locations[2].labelColor, TXColor::secondary);
    EXPECT_FALSE(open.locations[2].isInteractive);

    EXPECT_EQ(OverviewOwnerCardPresentation::fillOpacity(Appearance::dark), 0.26);
    EXPECT_EQ(OverviewOwnerCardPresentation::fillOpacity(Appearance::light), 0.72);
    EXPECT_EQ(OverviewOwnerCardPresentation::tileOpacity(Appearance::dark), 0.15);
    EXPECT_EQ(OverviewOwnerCardPresentation::tileOpacity(Appearance::light), 0.10);
}

// --- Widgets ------------------------------------------------------------------

struct Calls {
    int toggles = 0;
    // Labels of the opened locations, in the order of the calls.
    std::vector<std::string> opened;
};

// The lambdas hold a reference to calls, so it has to outlive the card. The card is not told the
// home folder, which is why the tests build their paths under Paths::home() to get the ~ form.
std::unique_ptr<OverviewStorageOwnerRow> card(Calls& calls, const OverviewStorageOwner& o, bool expanded) {
    auto row = std::make_unique<OverviewStorageOwnerRow>(
        o, Kind::developerTools, expanded, [&calls] { ++calls.toggles; },
        [&calls](const OverviewStorageOwnerDetail& detail) { calls.opened.push_back(detail.label); });
    // The height is set once from the current hint; a test that expands the card later has to
    // resize it again.
    row->resize(420, row->sizeHint().height());
    row->show();
    return row;
}

TEST(OwnerRowWidget, ClickAndSpaceOnTheHeader) {
    test::DesignScope design;
    const std::string home = Paths::home();
    Calls calls;
    auto direct = card(calls, owner("Xcode", 10 * GB, {folder("DerivedData", home + "/DerivedData", 10 * GB)}), true);
    QAbstractButton* header = direct->header();
    QTest::mouseClick(header, Qt::LeftButton);
    header->setFocus();
    QTest::keyClick(header, Qt::Key_Space);
    // The click and the Space key each open the folder, so its label is recorded twice, and
    // neither counts as a toggle.
    EXPECT_EQ(calls.opened, (std::vector<std::string>{"DerivedData", "DerivedData"}));
    EXPECT_EQ(calls.toggles, 0);
    EXPECT_EQ(header->toolTip(), plainToolTip("~/DerivedData"));
    EXPECT_TRUE(direct->locationRows().empty());  // even when expanded
    EXPECT_EQ(test::a11y(header).role, QAccessible::Button);
    EXPECT_EQ(test::a11y(header).name, "Open Xcode, 10 GB");

    // The counter is reset in place, so the references held by the earlier card's callbacks stay
    // valid.
    calls = {};
    auto expandable = card(
        calls,
        owner("Cargo", 10 * GB,
              {folder("registry", home + "/.cargo/registry", 6 * GB), folder("git", home + "/.cargo/git", 4 * GB)}),
        false);
    QTest::mouseClick(expandable->header(), Qt::LeftButton);
    expandable->header()->setFocus();
    QTest::keyClick(expandable->header(), Qt::Key_Space);
    // One toggle comes from the click and one from the key. The callback merely counts, and
    // nothing in this test calls setExpanded.
    EXPECT_EQ(calls.toggles, 2);
    EXPECT_TRUE(calls.opened.empty());
    const auto a = test::a11y(expandable->header());
    EXPECT_EQ(a.name, "Cargo, 10 GB, 2 storage locations");
    EXPECT_EQ(a.value, "Collapsed");

    calls = {};
    auto plain =
        card(calls, owner("Everything else", 3 * GB, {folder("x", home + "/x", 1 * GB), everythingElse(2 * GB)}, true),
             true);
    QTest::mouseClick(plain->header(), Qt::LeftButton);
    // A header that does nothing should not be a keyboard stop either, so it refuses focus.
    EXPECT_EQ(plain->header()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(calls.toggles, 0);
    EXPECT_TRUE(calls.opened.empty());
    // This card was built expanded and with two details, and still lists no locations.
    EXPECT_TRUE(plain->locationRows().empty());
}

TEST(OwnerRowWidget, ExpandedCardListsAndOpensLocations) {
    test::DesignScope design;
    const std::string home = Paths::home();
    Calls calls;
    auto row = card(calls,
                    owner("Cargo", 10 * GB,
                          {folder("registry", home + "/.cargo/registry", 6 * GB),
                           folder("git", home + "/.cargo/git", 3 * GB), everythingElse(1 * GB)}),
                    false);
    EXPECT_TRUE(row->locationRows().empty());
    const int collapsedHeight = row->sizeHint().height();
    row->setExpanded(true);
    ASSERT_EQ(row->locationRows().size(), 3u);
    EXPECT_GT(row->sizeHint().height(), collapsedHeight);
    EXPECT_EQ(test::a11y(row->header()).value, "Expanded");
    // The card still has its collapsed height here. The new hint gives the location rows their
    // room before the clicks, which by default aim at the centre of a widget.
    row->resize(420, row->sizeHint().height());

    QTest::mouseClick(row->locationRows()[1], Qt::LeftButton);
    QTest::mouseClick(row->locationRows()[2], Qt::LeftButton);  // the remainder does nothing
    EXPECT_EQ(calls.opened, std::vector<std::string>{"git"});
    EXPECT_EQ(test::a11y(row->locationRows()[0]).name, "Open registry, 6 GB");
    // The remainder is exposed as static text and not as a button, so assistive technology does
    // not offer a press that would do nothing.
    EXPECT_EQ(test::a11y(row->locationRows()[2]).role, QAccessible::StaticText);
    EXPECT_EQ(test::a11y(row->locationRows()[2]).name, "Everything else, Smaller folders and files, 1 GB");

    row->setExpanded(false);
    // Collapsing empties the list, so row pointers taken from locationRows() must not be kept
    // across it.
    EXPECT_TRUE(row->locationRows().empty());
}

TEST(OwnerRowWidget, Screenshot) {
    test::DesignScope design;
    const std::string home = Paths::home();
    QWidget page;
    page.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    // The owners cover the modes: 47 of 48 GB in one folder gives a direct card, two folders give
    // a collapsed expandable one, the third is expanded with a long name and a long path to be
    // cut, and the last is a plain remainder.
    const std::vector<std::pair<OverviewStorageOwner, bool>> owners{
        {owner("Xcode", 48 * GB, {folder("DerivedData", home + "/Library/Developer/Xcode/DerivedData", 47 * GB)}),
         false},
        {owner("Docker Desktop", 31 * GB,
               {folder("Docker", home + "/.docker", 20 * GB), folder("VMs", "/var/lib/docker", 11 * GB)}),
         false},
        {owner("Cargo and a name long enough to be cut before the size", 12 * GB,
               {folder("registry", home + "/.cargo/registry/index/a/very/deep/path/that/is/cut/in/the/middle", 7 * GB),
                folder("git", home + "/.cargo/git", 4 * GB), everythingElse(1 * GB)}),
         true},
        {owner("Everything else", 6 * GB, {everythingElse(6 * GB)}, true), false},
    };
    for (const auto& [o, expanded] : owners)
        column->addWidget(new OverviewStorageOwnerRow(
            o, Kind::developerTools, expanded, [] {}, [](const OverviewStorageOwnerDetail&) {}, &page));
    // The hint is read after the last card has been added, so the height covers them all.
    page.resize(460, page.sizeHint().height());
    EXPECT_TRUE(test::grabPng(&page, DRAVIK_SCREENSHOT_DIR "/owner-cards.png"));
}

}  // namespace
}  // namespace dravik
