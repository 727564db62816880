/*
 * Checks the figures and widgets that show how disk space is spread over storage areas. The early
 * tests pass plain numbers to capacityBar, overviewRowBar, overviewRowMetrics and
 * overviewCategoryRow and compare the returned geometry, texts and colours with worked tables, so
 * they need no widget. The later ones build real rows through makeRow, drive them with synthetic
 * mouse, key and accessibility input, and read the effect from a RowCalls counter that the
 * callbacks share. A DesignScope is in place before the first widget is built, and the last test
 * renders whole pages to PNG in both appearances.
 */
#include <gtest/gtest.h>

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "PointerEvents.h"
#include "QtTestSupport.h"
#include "core/SharedFormatters.h"
#include "design/views/DesignToolTip.h"
#include "design/views/SymbolIcon.h"
#include "storage/OverviewOwnerCardPresentation.h"
#include "storage/OverviewRowPresentation.h"
#include "storage/views/HoverPillText.h"
#include "storage/views/OverviewCapacityBar.h"
#include "storage/views/OverviewRowBar.h"
#include "storage/views/OverviewStorageCategoryRow.h"

namespace dravik {
namespace {

using test::hover;
using test::leave;

constexpr std::int64_t GB = 1'000'000'000;
// The smallest change, up or down, that the row reports as one. It is inclusive: ChangeFigures
// expects a delta of exactly kLimit to read as growth and kLimit - 1 as little change.
constexpr std::int64_t kLimit = 134'217'728;
using Kind = OverviewStorageKind;

// Formats expected sizes with the shared formatter, so cases with unusual counts do not hard-code
// its rounding. Round gigabyte values are written out as literal text in the tables instead, which
// pins the format itself.
std::string bytes(std::int64_t count) { return SharedFormatters::shared().bytes(count); }

// Leaving out delta gives an item without a comparison, which is not the same as a delta of 0: the
// row reads the first as change unavailable and the second as little change.
OverviewStorageItem area(Kind kind, std::int64_t count, std::optional<std::int64_t> delta = std::nullopt) {
    return {kind, count, delta};
}

// --- Capacity bar -------------------------------------------------------------

TEST(OverviewRowsCapacityBar, SegmentsGapsAndMinimums) {
    // storage holds the total first and the free bytes second. An expected segment holds the area,
    // the left edge and the width; one without an area is the free space.
    struct Case {
        std::string name;
        std::vector<OverviewStorageItem> items;
        StorageSnapshot storage;
        double width;
        std::vector<CapacityBarSegment> segments;
    };
    // Each gap takes 1 point off the width before the rest is shared out by bytes over the total.
    // In the first case three segments leave 303 - 2 = 301 points, so applications get 301 * 100 /
    // 300, about 100.33, and the next segment starts 1 point after that. The zero-byte area gets
    // neither a segment nor a gap. Listed bytes and free space add up to 250 of 300, so the last
    // sixth of the 301 points stays undrawn.
    const std::vector<Case> cases{
        {"areas and free space",
         {area(Kind::applications, 100), area(Kind::personalFiles, 50), area(Kind::system, 0)},
         {300, 100},
         303,
         {{Kind::applications, 0, 301.0 * 100 / 300},
          {Kind::personalFiles, 301.0 * 100 / 300 + 1, 301.0 * 50 / 300},
          {std::nullopt, 301.0 * 150 / 300 + 2, 301.0 * 100 / 300}}},
        {"a total of 0 draws 2 points each",
         {area(Kind::applications, 5), area(Kind::backups, 7)},
         {0, 3},
         100,
         {{Kind::applications, 0, 2}, {Kind::backups, 3, 2}, {std::nullopt, 6, 2}}},
        {"no free space, one gap fewer",
         {area(Kind::applications, 60), area(Kind::cloudFiles, 40)},
         {100, 0},
         101,
         {{Kind::applications, 0, 60}, {Kind::cloudFiles, 61, 40}}},
        {"nothing at all", {area(Kind::applications, 0), area(Kind::backups, -4)}, {100, 0}, 100, {}},
        {"tiny areas take 2 points and overflow",
         {area(Kind::applications, 1), area(Kind::personalFiles, 1), area(Kind::backups, 1)},
         {1'000'000, 1},
         6,
         {{Kind::applications, 0, 2}, {Kind::personalFiles, 3, 2}, {Kind::backups, 6, 2}, {std::nullopt, 9, 2}}},
        {"gaps wider than the bar",
         {area(Kind::applications, 1)},
         {2, 1},
         0.5,
         {{Kind::applications, 0, 2}, {std::nullopt, 3, 2}}},
    };
    // In the tiny case 6 points less 3 gaps leave 3, and one byte of a million would get almost
    // nothing, so each segment is raised to 2 points. They start at 0, 3, 6 and 9 and end at 11,
    // past the bar's 6, so code that paints them has to expect a right edge beyond the width. The
    // same minimum covers a total of 0, where no share can be worked out, and a bar narrower than
    // its gaps.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = capacityBar(c.items, c.storage, c.width);
        // This check must stop the test, because the loop indexes the result with the expected
        // count and would read past a shorter one.
        ASSERT_EQ(p.segments.size(), c.segments.size());
        for (std::size_t i = 0; i < c.segments.size(); ++i) {
            EXPECT_EQ(p.segments[i].kind, c.segments[i].kind) << i;
            EXPECT_DOUBLE_EQ(p.segments[i].x, c.segments[i].x) << i;
            EXPECT_DOUBLE_EQ(p.segments[i].width, c.segments[i].width) << i;
        }
    }
}

TEST(OverviewRowsCapacityBar, ReadsOutUsedAndFree) {
    // Used is total minus free: 500 - 120 = 380 GB. The empty item list shows that the spoken
    // value comes from the snapshot and not from a sum over the areas.
    const auto normal = capacityBar({}, {500 * GB, 120 * GB}, 300);
    EXPECT_EQ(normal.accessibilityLabel, "Storage categories");
    EXPECT_EQ(normal.accessibilityValue, "380 GB used and 120 GB free");
    // More free than total never reads as negative use.
    EXPECT_EQ(capacityBar({}, {100 * GB, 120 * GB}, 300).accessibilityValue, bytes(0) + " used and 120 GB free");
    // The largest total less the lowest free value does not fit in 64 bits, and signed overflow is
    // undefined in C++. The used figure is expected to stop at the largest value, while the free
    // figure is still printed as given.
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(capacityBar({}, {most, std::numeric_limits<std::int64_t>::min()}, 300).accessibilityValue,
              bytes(most) + " used and " + bytes(std::numeric_limits<std::int64_t>::min()) + " free");
}

// --- Relative bar -------------------------------------------------------------

TEST(OverviewRowsRowBar, FractionFillAndPercent) {
    struct Case {
        std::int64_t bytes;
        std::int64_t maximum;
        double fraction;
        int percent;
        double fill;  // of a 100-point track
    };
    // The fill takes at most 74 % of the track, so half of the maximum fills 0.5 * 74 = 37 points
    // of 100. A positive count gets at least 3 points: 5 of 1000 works out at 0.37 and is lifted
    // to 3. That minimum hangs on the byte count and not on the fraction, which is why 5 of 0
    // still draws 3 points while 0 and -5 draw nothing.
    const std::vector<Case> cases{
        {0, 100, 0, 0, 0},
        {50, 100, 0.5, 50, 37},
        {200, 100, 1, 100, 74},  // larger than the largest: 74 %, read as 100
        {1, 1'000'000'000'000, 1e-12, 0, 3},
        {5, 0, 0, 0, 3},  // no maximum: nothing to compare with, still visible
        {-5, 100, 0, 0, 0},
        {5, 1000, 0.005, 1, 3},  // 0.5 rounds away from zero
        {4, 1000, 0.004, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " of " + std::to_string(c.maximum));
        const auto p = overviewRowBar(c.bytes, c.maximum);
        EXPECT_DOUBLE_EQ(p.fraction, c.fraction);
        // The percentage follows the fraction and not the drawn fill: 4 of 1000 is 0.4 and reads
        // as 0 percent, although 3 points are drawn.
        EXPECT_EQ(p.percent, c.percent);
        EXPECT_DOUBLE_EQ(p.fillWidth(100), c.fill);
        EXPECT_EQ(p.accessibilityValue, std::to_string(c.percent) + " percent of the largest category");
    }
    EXPECT_EQ(overviewRowBar(1, 1).accessibilityLabel, "Relative category size");
}

// --- Area row ------------------------------------------------------------------

TEST(OverviewRowsCategoryRow, CompactBelow535Points) {
    // The limit is strict: 535 itself is still wide and 534.9 is not. The wide bar takes a fifth
    // of the row here, 535 / 5 = 107.
    const auto wide = overviewRowMetrics(535);
    EXPECT_FALSE(wide.compact);
    EXPECT_EQ(wide.padding, 18);
    EXPECT_EQ(wide.spacing, 11);
    EXPECT_DOUBLE_EQ(wide.barWidth, 107);
    EXPECT_EQ(wide.minimumTitleWidth, 112);
    EXPECT_EQ(wide.sizeWidth, 78);
    EXPECT_EQ(wide.changeWidth, 88);
    const auto compact = overviewRowMetrics(534.9);
    EXPECT_TRUE(compact.compact);
    EXPECT_EQ(compact.padding, 12);
    EXPECT_EQ(compact.spacing, 8);
    EXPECT_EQ(compact.barWidth, 58);
    EXPECT_EQ(compact.minimumTitleWidth, 92);
    EXPECT_EQ(compact.sizeWidth, 68);
    EXPECT_EQ(compact.changeWidth, 70);
    // A fifth of 2000 would be 400, so the wide bar is held at 132. At 300 the row is compact and
    // the bar has the same 58 points as at 534.9.
    EXPECT_DOUBLE_EQ(overviewRowMetrics(2000).barWidth, 132);
    EXPECT_DOUBLE_EQ(overviewRowMetrics(300).barWidth, 58);
}

TEST(OverviewRowsCategoryRow, SizeTexts) {
    struct Case {
        std::string name;
        OverviewStorageItem item;
        bool measuring;
        std::string size;
        TXColor color;
        std::int64_t barBytes;
        std::string spoken;
    };
    // Bytes found so far are shown even while measuring, but the system area is held back until
    // measuring ends: its 40 GB become an ellipsis and a bar of 0. Without bytes, the measuring
    // flag decides between an ellipsis for a figure still open and a dash for nothing found. A
    // negative count gets the dash too but reaches barBytes unchanged; overviewRowBar turns such a
    // value into an empty bar.
    const std::vector<Case> cases{
        {"an area with bytes", area(Kind::applications, 5 * GB), false, "5 GB", TXColor::text, 5 * GB, "5 GB"},
        {"nothing found", area(Kind::applications, 0), false, "\u2014", TXColor::tertiary, 0, "none found"},
        {"negative", area(Kind::backups, -3), false, "\u2014", TXColor::tertiary, -3, "none found"},
        {"still measuring", area(Kind::applications, 0), true, "\u2026", TXColor::tertiary, 0, "still measuring"},
        {"measuring with bytes", area(Kind::applications, 3 * GB), true, "3 GB", TXColor::text, 3 * GB, "3 GB"},
        {"system while measuring", area(Kind::system, 40 * GB), true, "\u2026", TXColor::tertiary, 0,
         "still measuring"},
        {"system once measured", area(Kind::system, 40 * GB), false, "40 GB", TXColor::text, 40 * GB, "40 GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags after the item are selected, measuring, change column shown and story link
        // available. With the change column off the spoken label ends after the size, so this
        // table needs no change texts.
        const auto p = overviewCategoryRow(c.item, false, c.measuring, false, false);
        EXPECT_EQ(p.sizeLabel, c.size);
        EXPECT_EQ(p.sizeColor, c.color);
        EXPECT_EQ(p.barBytes, c.barBytes);
        EXPECT_EQ(p.accessibilityLabel, std::string(title(c.item.kind)) + ", " + c.spoken);
    }
}

TEST(OverviewRowsCategoryRow, ChangeFigures) {
    struct Case {
        std::string name;
        std::optional<std::int64_t> delta;
        bool canOpen;
        std::string label;
        TXColor color;
        std::string spoken;
        bool link;
    };
    // This value has no positive counterpart in 64 bits, so negating it to get a magnitude would
    // overflow. Its figure is expected to read as the largest value instead, one byte less than
    // the true magnitude.
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    // A link needs both canOpen and a change of at least kLimit; the first four cases have canOpen
    // set and still get none. Missing, zero and small deltas share the dash on screen, so only the
    // spoken text tells an unknown change from a small one. Shrinkage is written with U+2212, the
    // minus sign; an ASCII hyphen would fail the comparison.
    const std::vector<Case> cases{
        {"no comparison", std::nullopt, true, "\u2014", TXColor::tertiary, ", change unavailable", false},
        {"none", 0, true, "\u2014", TXColor::tertiary, ", little change since the last map", false},
        {"just under", kLimit - 1, true, "\u2014", TXColor::tertiary, ", little change since the last map", false},
        {"just under, shrinking", -(kLimit - 1), true, "\u2014", TXColor::tertiary,
         ", little change since the last map", false},
        {"growth", kLimit, true, "+" + bytes(kLimit), TXColor::review,
         ", grew by " + bytes(kLimit) + " since the last map", true},
        {"shrinkage", -2 * GB, true, "\u22122 GB", TXColor::accentDeep, ", shrank by 2 GB since the last map", true},
        {"growth without a link", 3 * GB, false, "+3 GB", TXColor::review, ", grew by 3 GB since the last map", false},
        {"the lowest 64-bit delta", lowest, true, "\u2212" + bytes(std::numeric_limits<std::int64_t>::max()),
         TXColor::accentDeep, ", shrank by " + bytes(std::numeric_limits<std::int64_t>::max()) + " since the last map",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = overviewCategoryRow({Kind::developerTools, 20 * GB, c.delta}, false, false, true, c.canOpen);
        EXPECT_EQ(p.changeLabel, c.label);
        EXPECT_EQ(p.changeColor, c.color);
        EXPECT_EQ(p.changeAccessibility, c.spoken);
        // The change text is appended to the size as it stands, so it has to bring its own leading
        // comma.
        EXPECT_EQ(p.accessibilityLabel, "Developer tools, 20 GB" + c.spoken);
        EXPECT_EQ(p.changeOpensStory, c.link);
        // The custom action exists exactly when the figure is a link, so assistive technology and
        // the mouse are offered the story under the same condition.
        EXPECT_EQ(p.customAction.has_value(), c.link);
        EXPECT_EQ(p.changeToolTip, c.link ? "See what changed in Storage Story" : "Since the last map");
    }
    // Without the change column the label ends with the size.
    const auto hidden = overviewCategoryRow({Kind::developerTools, 20 * GB, 3 * GB}, false, false, false, true);
    EXPECT_EQ(hidden.accessibilityLabel, "Developer tools, 20 GB");
    EXPECT_EQ(hidden.changeAccessibility, "");
}

TEST(OverviewRowsCategoryRow, SelectionLook) {
    // The two calls differ just in the selected flag, so the differences in title weight and
    // chevron colour come from selection alone.
    const auto selected = overviewCategoryRow(area(Kind::aiModels, GB), true, false, true, false);
    EXPECT_EQ(selected.titleFont, TXType::secondary.withWeight(FontWeight::semibold));
    EXPECT_EQ(selected.chevronColor, color(Kind::aiModels));
    const auto plain = overviewCategoryRow(area(Kind::aiModels, GB), false, false, true, false);
    EXPECT_EQ(plain.titleFont, TXType::secondary);
    EXPECT_EQ(plain.chevronColor, OverviewStorageColor(TXColor::tertiary));
    EXPECT_EQ(OverviewCategoryRowPresentation::selectionOpacity(Appearance::dark), 0.16);
    EXPECT_EQ(OverviewCategoryRowPresentation::selectionOpacity(Appearance::light), 0.10);
}

// --- Symbols ----------------------------------------------------------------------

TEST(OverviewRowsSymbols, EverySymbolOfTheStoragePagesResolves) {
    // These names are written out and not derived from an area or owner, so a fixed symbol newly
    // used on the pages has to be added here to be covered.
    std::vector<std::string> used{"ellipsis",         "folder",        "arrow.up.right", "arrow.up.right.square",
                                  "arrow.down.right", "chevron.right", "chevron.down",   "arrow.right",
                                  "hourglass"};
    for (Kind kind : {Kind::applications, Kind::personalFiles, Kind::developerTools, Kind::containers, Kind::aiModels,
                      Kind::creativeMedia, Kind::backups, Kind::cloudFiles, Kind::system})
        used.emplace_back(systemImage(kind));
    // The owner names are chosen to hit the word rules of ownerSymbol. A name that matched none
    // would return the system area's symbol, which the loop above has already added.
    for (const char* name : {"OrbStack", "Docker", "Colima", "Xcode", "iCloud Drive", "Cloud", "Downloads", "Documents",
                             "Pictures", "Photos"})
        used.push_back(ownerSymbol(name, Kind::system));
    // EXPECT instead of ASSERT lets one run list all the names that do not resolve.
    for (const auto& symbol : used) EXPECT_TRUE(SymbolIcon::resolves(symbol)) << symbol;
}

// --- Widgets ------------------------------------------------------------------------

struct RowCalls {
    // Raised by the row's own action: a click, the Space key or the accessibility press.
    int selected = 0;
    // Raised by the story link: the pill or the custom accessibility action.
    int opened = 0;
};

// The callbacks hold a reference to calls, so the counter has to outlive the row; the tests
// declare it first, and locals are destroyed in reverse order. 42 GB of a 60 GB maximum gives a
// bar of 70 percent, and 620 points keep the row in the wide layout.
std::unique_ptr<OverviewStorageCategoryRow> makeRow(RowCalls& calls, std::optional<std::int64_t> delta, bool withLink) {
    OverviewStorageCategoryRow::Content content{{Kind::developerTools, 42 * GB, delta}, 60 * GB, false, false, true};
    OverviewStorageCategoryRow::Action open;
    // Left empty, the action tells the row that there is no story to open.
    if (withLink) open = [&calls] { ++calls.opened; };
    auto row = std::make_unique<OverviewStorageCategoryRow>(content, open, [&calls] { ++calls.selected; });
    row->resize(620, 50);
    return row;
}

TEST(OverviewRowsWidgets, RowIsOneButtonWithBothActions) {
    test::DesignScope design;
    RowCalls calls;
    auto row = makeRow(calls, 3 * GB, true);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(row.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), "Developer tools, 42 GB, grew by 3 GB since the last map");
    // The row has a bar and a pill as child widgets, yet its interface reports no children, so a
    // screen reader meets one button whose name carries the full text.
    EXPECT_EQ(iface->childCount(), 0);
    QAccessibleActionInterface* actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The extra parentheses keep the comma inside the braces from splitting the macro arguments.
    // The press action is expected first, and the custom one is called below by the text that is
    // also its name.
    EXPECT_EQ(actions->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), "See what changed in Storage Story"}));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(calls.selected, 1);
    EXPECT_EQ(calls.opened, 0);
    actions->doAction("See what changed in Storage Story");
    EXPECT_EQ(calls.opened, 1);

    // Without a link, or with little change, there is no custom action.
    for (auto& other : {makeRow(calls, 3 * GB, false), makeRow(calls, kLimit - 1, true)}) {
        // The two rows miss a different half of the condition: one has a 3 GB change but no link,
        // the other a link but a change one byte under kLimit.
        QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(other.get());
        EXPECT_EQ(plain->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        EXPECT_EQ(other->changePill(), nullptr);
    }
}

TEST(OverviewRowsWidgets, ClickAndSpaceSelectThePillOpensTheStory) {
    test::DesignScope design;
    RowCalls calls;
    auto row = makeRow(calls, -5 * GB, true);
    row->show();
    // This point is on the row but off the pill; the later check that opened is 1 would fail if it
    // had hit the link.
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(100, 25));
    EXPECT_EQ(calls.selected, 1);
    row->setFocus();
    QTest::keyClick(row.get(), Qt::Key_Space);
    EXPECT_EQ(calls.selected, 2);
    HoverPillText* pill = row->changePill();
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->text(), "\u22125 GB");
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->textRect().center());
    EXPECT_EQ(calls.opened, 1);
    // Still 2: the pill keeps its click to itself, otherwise opening the story would select the
    // row as well.
    EXPECT_EQ(calls.selected, 2);
    // The tooltip belongs to the pill's parent widget and not to the pill, and it is compared in
    // the form that plainToolTip gives it.
    EXPECT_EQ(pill->parentWidget()->toolTip(), plainToolTip("See what changed in Storage Story"));
}

// findChildren searches all levels by default, so nested widgets count too. Each geometry is
// relative to its own parent, and an added or removed child changes the list just as a moved one
// does.
QList<QRect> childGeometries(QWidget* root) {
    QList<QRect> out;
    for (QWidget* child : root->findChildren<QWidget*>()) out << child->geometry();
    return out;
}


TEST(OverviewRowsWidgets, HoveringThePillMovesNothing) {
    test::DesignScope design;
    RowCalls calls;
    auto row = makeRow(calls, 7 * GB, true);
    row->show();
    HoverPillText* pill = row->changePill();
    ASSERT_NE(pill, nullptr);
    const QList<QRect> before = childGeometries(row.get());
    // The text lies trailing in the change column; the capsule reaches
    // beyond it by the padding.
    EXPECT_EQ(pill->textRect(), pill->rect().marginsRemoved(QMargins(7, 3, 7, 3)));
    // The pill is exactly its text plus the padding, so it is 14 points wider and 6 points higher
    // than the text.
    EXPECT_EQ(pill->textRect().size(), pill->textSize());

    hover(pill, pill->textRect().center());
    EXPECT_TRUE(pill->isHovering());
    EXPECT_DOUBLE_EQ(pill->capsuleProgress(), 1);  // reduce motion: at once
    EXPECT_EQ(childGeometries(row.get()), before);
    leave(pill);
    EXPECT_FALSE(pill->isHovering());
    EXPECT_DOUBLE_EQ(pill->capsuleProgress(), 0);
    // The padding alone is not the pill.
    hover(pill, QPoint(1, 1));
    // The point (1, 1) is inside the widget but within the 7 by 3 padding. Entering the widget is
    // therefore not enough; the position has to be inside textRect.
    EXPECT_FALSE(pill->isHovering());
}

TEST(OverviewRowsWidgets, PillFadesWithMotion) {
    // Motion has to be switched on here for a fade to be seen at all. Right after the hover the
    // capsule must be short of 1, and it must later arrive at exactly 1, since the wait compares
    // for equality.
    test::DesignScope design(AppearancePreference::light, {.reduceMotion = false});
    RowCalls calls;
    auto row = makeRow(calls, 7 * GB, true);
    row->show();
    HoverPillText* pill = row->changePill();
    hover(pill, pill->textRect().center());
    EXPECT_LT(pill->capsuleProgress(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return pill->capsuleProgress() == 1; }));
}

TEST(OverviewRowsWidgets, RowKeepsItsColumnsInPlace) {
    test::DesignScope design;
    RowCalls calls;
    auto row = makeRow(calls, 3 * GB, false);
    row->show();
    row->resize(535, 50);
    EXPECT_FALSE(row->metrics().compact);
    EXPECT_EQ(row->bar()->width(), 107);
    // One point less crosses the limit: the bar drops from 107 to 58 points while the row stays 50
    // high.
    row->resize(534, 50);
    EXPECT_TRUE(row->metrics().compact);
    EXPECT_EQ(row->bar()->width(), 58);
    EXPECT_EQ(row->height(), 50);
    // 42 of 60 GB, the values set in makeRow, is 70 percent.
    EXPECT_EQ(test::a11y(row->bar()).value, "70 percent of the largest category");
}

void screenshot(const std::string& name, AppearancePreference appearance) {
    // Declared before the page, so the scope is still alive when the page and its children are
    // destroyed.
    test::DesignScope design(appearance);
    // The sizes add up to 503 GB, which is also what the capacity bar below works out as used from
    // 1000 GB less 497 GB free. The deltas cover the looks of the change figure: growth,
    // shrinkage, none, no comparison, a growth of exactly kLimit and a shrinkage one byte short of
    // it.
    const std::vector<OverviewStorageItem> items{
        {Kind::developerTools, 182 * GB, 6 * GB},
        {Kind::applications, 96 * GB, -2'400'000'000},
        {Kind::containers, 64 * GB, 0},
        {Kind::personalFiles, 58 * GB, std::nullopt},
        {Kind::aiModels, 41 * GB, 12 * GB},
        {Kind::creativeMedia, 22 * GB, kLimit},
        {Kind::backups, 9 * GB, -kLimit + 1},
        {Kind::cloudFiles, 0, 0},
        {Kind::system, 31 * GB, 0},
    };
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    // The page is the parent of the widgets made with new here, and Qt deletes them together with
    // it.
    column->addWidget(new OverviewCapacityBar(items, {1000 * GB, 497 * GB}, &page));
    column->addSpacing(12);
    for (const auto& item : items) {
        // 182 GB is the size of the largest item, so the first row has a fraction of 1 and the
        // other bars are measured against it.
        OverviewStorageCategoryRow::Content content{item, 182 * GB, item.kind == Kind::aiModels, false, true};
        column->addWidget(new OverviewStorageCategoryRow(
            content, [] {}, [] {}, &page));
    }
    column->addSpacing(12);
    // The compact layout, while the map is still measuring.
    for (const auto& item : {items[0], items[7], items[8]}) {
        // The three items show the measuring states together: developer tools already have bytes
        // and show them, cloud files have none yet, and system is withheld, so the last two show
        // an ellipsis.
        OverviewStorageCategoryRow::Content content{item, 182 * GB, item.kind == Kind::system, true, true};
        auto* row = new OverviewStorageCategoryRow(
            content, {}, [] {}, &page);
        // 480 is below 535, which forces the compact layout although the page itself is wider.
        row->setFixedWidth(480);
        column->addWidget(row);
    }
    page.setAutoFillBackground(true);
    // The hint is read after the last row has been added; asked for earlier, it would leave the
    // later rows out of the height.
    page.resize(660, page.sizeHint().height());
    // DRAVIK_SCREENSHOT_DIR has to be a string literal, because it is joined with the slash at
    // compile time before the name is appended.
    EXPECT_TRUE(test::grabPng(&page, DRAVIK_SCREENSHOT_DIR "/" + name));
}

TEST(OverviewRowsWidgets, Screenshots) {
    screenshot("overview-rows-light.png", AppearancePreference::light);
    screenshot("overview-rows-dark.png", AppearancePreference::dark);
}

}  // namespace
}  // namespace dravik
