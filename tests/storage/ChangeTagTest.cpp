/*
 * Checks the small tag that shows how much storage grew or shrank, and the pill text that lights
 * up under the pointer. The first tests compare plain presentation values: text, symbol, opacity
 * and colour. The rest build real Qt widgets, send them pointer events and look at their state,
 * tool tips and geometry. An action passed to the tag turns it into a link, and its absence leaves
 * a plain label.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QTest>

#include <limits>
#include <string>
#include <vector>

#include "PointerEvents.h"
#include "QtTestSupport.h"
#include "core/SharedFormatters.h"
#include "design/views/DesignToolTip.h"
#include "storage/StorageChangeTagPresentation.h"
#include "storage/views/HoverPillText.h"
#include "storage/views/StorageChangeTag.h"

namespace dravik {
namespace {

using test::hover;
using test::leave;

constexpr std::int64_t GB = 1'000'000'000;


TEST(ChangeTagPresentation, TextsAndSymbols) {
    struct Case {
        std::int64_t delta;
        std::string text;
        std::string symbol;
    };
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // The smallest 64-bit value has no positive counterpart, since negating it would overflow. Its
    // size is therefore shown as the largest value, one byte less. The minus sign is U+2212, not a
    // hyphen.
    const std::vector<Case> cases{
        {3 * GB, "+3 GB", "arrow.up.right"},
        {-3 * GB, "\u22123 GB", "arrow.down.right"},
        {0, "\u2212" + SharedFormatters::shared().bytes(0), "arrow.down.right"},  // no growth reads as a fall
        {std::numeric_limits<std::int64_t>::min(), "\u2212" + SharedFormatters::shared().bytes(most),
         "arrow.down.right"},
    };
    for (const auto& c : cases) {
        const auto p = storageChangeTag(c.delta, false);
        EXPECT_EQ(p.text, c.text) << c.delta;
        EXPECT_EQ(p.symbol, c.symbol) << c.delta;
        EXPECT_EQ(p.caption, "since the last map");
    }
    const auto shown = storageChangeTag(GB, false);
    EXPECT_FALSE(shown.showsChevron);
    EXPECT_FALSE(shown.toolTip);
    EXPECT_FALSE(shown.accessibilityHint);
    const auto link = storageChangeTag(GB, true);
    EXPECT_TRUE(link.showsChevron);
    EXPECT_EQ(link.toolTip, "See what changed in Storage Story");
    EXPECT_EQ(link.accessibilityHint, "Opens Storage Story");
}

// Under the pointer the tag's opacity is 1.6 times the resting one: 0.16 x 1.6 = 0.256 in dark and
// 0.10 x 1.6 = 0.16 in light. The pill has no background at rest in light.
TEST(ChangeTagPresentation, TintsUnderThePointer) {
    using P = StorageChangeTagPresentation;
    EXPECT_DOUBLE_EQ(P::capsuleOpacity(Appearance::dark, false), 0.16);
    EXPECT_DOUBLE_EQ(P::capsuleOpacity(Appearance::light, false), 0.10);
    EXPECT_DOUBLE_EQ(P::capsuleOpacity(Appearance::dark, true), 0.256);
    EXPECT_DOUBLE_EQ(P::capsuleOpacity(Appearance::light, true), 0.16);
    EXPECT_EQ(P::captionColor(false), TXColor::secondary);
    EXPECT_EQ(P::captionColor(true), TXColor::text);
    EXPECT_DOUBLE_EQ(HoverPill::capsuleOpacity(Appearance::dark, true), 0.18);
    EXPECT_DOUBLE_EQ(HoverPill::capsuleOpacity(Appearance::light, true), 0.12);
    EXPECT_DOUBLE_EQ(HoverPill::capsuleOpacity(Appearance::light, false), 0);
}

TEST(ChangeTagWidget, ALinkDarkensUnderThePointerAndOpensTheStory) {
    // Declared before the widget, so it is destroyed after it and the design settings outlast the
    // tag.
    test::DesignScope design;
    int opened = 0;
    StorageChangeTag tag(3 * GB, TXColor::review, [&] { ++opened; });
    // Takes the size a layout would give it, so that the point (2, 2) used below lies on the tag.
    tag.resize(tag.sizeHint());
    tag.show();
    EXPECT_EQ(tag.accessibleName(), "+3 GB since the last map");
    EXPECT_EQ(tag.accessibleDescription(), "Opens Storage Story");
    EXPECT_EQ(tag.toolTip(), plainToolTip("See what changed in Storage Story"));
    hover(&tag, QPoint(2, 2));
    EXPECT_TRUE(tag.isHovering());
    leave(&tag);
    EXPECT_FALSE(tag.isHovering());
    QTest::mouseClick(&tag, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

TEST(ChangeTagWidget, WithoutActionItIsOnlyShown) {
    test::DesignScope design;
    StorageChangeTag tag(-3 * GB, TXColor::accentDeep, {});
    // An empty lambda is still an action, so this one counts as a link; the {} above is no action
    // at all.
    StorageChangeTag link(-3 * GB, TXColor::accentDeep, [] {});
    tag.show();
    hover(&tag, QPoint(2, 2));
    EXPECT_FALSE(tag.isHovering());
    EXPECT_TRUE(tag.toolTip().isEmpty());
    EXPECT_TRUE(tag.accessibleDescription().isEmpty());
    EXPECT_EQ(tag.focusPolicy(), Qt::NoFocus);
    // No chevron: narrower than the same tag with a link.
    EXPECT_LT(tag.sizeHint().width(), link.sizeHint().width());
}

TEST(ChangeTagWidget, PillTakesOnlyItsTextsRoom) {
    test::DesignScope design(AppearancePreference::dark);
    QWidget row;
    // The layout and the three widgets have row as their parent, which deletes them, so the raw
    // pointers need no cleanup.
    auto* line = new QHBoxLayout(&row);
    line->setContentsMargins(10, 10, 10, 10);
    auto* before = new QWidget(&row);
    before->setFixedSize(40, 10);
    auto* pill = new HoverPillText("+3 GB", TXColor::review, &row);
    auto* after = new QWidget(&row);
    after->setFixedSize(40, 10);
    line->addWidget(before);
    line->addWidget(pill);
    line->addWidget(after);
    row.show();
    // The hint includes the overhang around the text, so the highlight has its room from the start
    // and need not grow on hover.
    EXPECT_EQ(pill->sizeHint(), pill->textSize().grownBy(HoverPillText::overhang()));
    // Taken after show(), when the layout has placed the widgets; the same three rectangles must
    // come back while the pointer is on the pill.
    const QList<QRect> geometries{before->geometry(), pill->geometry(), after->geometry()};
    hover(pill, pill->textRect().center());
    ASSERT_TRUE(pill->isHovering());
    EXPECT_EQ((QList<QRect>{before->geometry(), pill->geometry(), after->geometry()}), geometries);

    // placeText puts the text itself where a layout wants it.
    pill->placeText(QRect(100, 20, pill->textSize().width(), pill->textSize().height()));
    // The overhang is 7 to the left and 3 above, so the widget starts at 100 - 7 = 93 and 20 - 3 =
    // 17 and its text lands on (100, 20).
    EXPECT_EQ(pill->geometry().topLeft(), QPoint(93, 17));
    EXPECT_EQ(pill->mapToParent(pill->textRect().topLeft()), QPoint(100, 20));
}

}  // namespace
}  // namespace dravik
