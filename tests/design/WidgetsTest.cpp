/*
 * Builds the design widgets and compares what they report, lay out and paint with fixed sizes,
 * plain Qt widgets and the accessibility tree. Most tests open with a DesignScope, through which
 * they set the appearance preference, the desktop's answer and the accessibility options behind
 * the shared DesignContext. Widgets are resized by hand and rendered with grab, or shown in a
 * window where exposure matters. Some widgets keep earlier results, so their tests change the
 * inputs and look for a stale answer. The layout tests set a geometry directly and need no visible
 * window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "QtTestSupport.h"
#include "design/views/CachedScrollBar.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/EmptyState.h"
#include "design/views/FittedTitle.h"
#include "design/views/FlowLayout.h"
#include "design/views/InlineNotice.h"
#include "design/views/MappingProgressLabel.h"
#include "design/views/MetricTile.h"
#include "design/views/PageColumnLayout.h"
#include "design/views/PageHeader.h"
#include "design/views/PageSubtitleLine.h"
#include "design/views/PageTitle.h"
#include "design/views/SafetyBadge.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"

namespace dravik {
namespace {

using test::a11y;
using test::DesignScope;

// Sends the enter or leave event straight to the widget, so the real pointer plays no part.
// sendEvent delivers before it returns, which lets the caller check the hover state on the next
// line, and the event can live on the stack.
void hover(QWidget* widget, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

TEST(DesignContextTest, PreferenceFirstThenTheDesktop) {
    DesignScope scope(AppearancePreference::system);
    DesignContext& context = DesignContext::shared();
    // Counts the changes from here on. The totals below are cumulative: one for dark, two after
    // the light preference, three after the contrast setting.
    QSignalSpy changed(&context, &DesignContext::changed);
    EXPECT_EQ(context.appearance(), Appearance::light);  // the desktop has not answered

    scope.appearance->set(appearanceFromColorScheme(1));
    EXPECT_EQ(context.appearance(), Appearance::dark);
    EXPECT_EQ(changed.count(), 1);
    // The application palette has to follow as well, because plain Qt widgets take their colours
    // from it and not from the context.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), context.color(TXColor::canvas));
    EXPECT_EQ(context.color(TXColor::canvas), DesignContext::toQColor(Rgba::grey(0.15)));

    // A fixed preference outranks the desktop, which still answers dark at this point, so the
    // appearance flips and the signal fires a second time.
    scope.setAppearance(AppearancePreference::light);
    EXPECT_EQ(context.appearance(), Appearance::light);
    scope.appearance->set(appearanceFromColorScheme(2));
    EXPECT_EQ(changed.count(), 2);  // nothing changed the second time

    // Higher contrast changes colours without changing light or dark, so it has to be announced
    // through the same signal.
    scope.accessibility->set({.reduceMotion = false, .increasedContrast = true});
    EXPECT_TRUE(context.accessibility().increasedContrast);
    EXPECT_EQ(changed.count(), 3);
}

TEST(TessikButtonTest, DisabledNeverHovers) {
    DesignScope scope;
    TessikButton button(QStringLiteral("Move to Trash"));
    button.setEnabled(false);
    // The look is taken before the pointer enters, so the comparison after it covers each field
    // that a hover could alter.
    const ButtonLook disabled = button.look();
    hover(&button, true);
    EXPECT_FALSE(button.isHovered());
    EXPECT_EQ(button.look(), disabled);
    EXPECT_FALSE(disabled.shadow);
    EXPECT_EQ(disabled.opacity, 0.45);

    // Enabled again under the pointer it shows the hover look (at once under reduce motion).
    button.setEnabled(true);
    hover(&button, true);
    EXPECT_TRUE(button.isHovered());
    // The look is read with no event loop in between, so a running fade would fail here. The fill
    // drops to 0.92 under the pointer and is back at 1 after it leaves.
    EXPECT_DOUBLE_EQ(button.look().fill.a, 0.92);
    hover(&button, false);
    EXPECT_DOUBLE_EQ(button.look().fill.a, 1);
}

TEST(TessikButtonTest, SizesTitlesAndHitArea) {
    DesignScope scope;
    QWidget window;
    // The window owns the layout, and adding the button hands that to the window too, so neither
    // is deleted by hand.
    auto* layout = new QVBoxLayout(&window);
    auto* button = tessikPrimaryAction(QStringLiteral("Save & <img src=x>"));
    button->setControlSize(ControlSize::large);
    layout->addWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The widget is larger than its visible shape by these margins. A large button is 36 high as
    // drawn, and the size hint adds the top and bottom margin to that.
    const QMargins m = TessikButton::outerMargins();
    EXPECT_EQ(button->sizeHint().height(), 36 + m.top() + m.bottom());
    // An ampersand is a character: doubled for Qt, shown and read once.
    EXPECT_EQ(button->title(), QStringLiteral("Save & <img src=x>"));
    EXPECT_EQ(button->text(), QStringLiteral("Save && <img src=x>"));
    EXPECT_EQ(a11y(button).name, QStringLiteral("Save & <img src=x>"));
    EXPECT_EQ(a11y(button).role, QAccessible::Button);

    // One spy counts both clicks. The first lies inside the shape's bounding rectangle but in the
    // part cut off by the rounding, so the count stays 0; the click in the centre brings it to 1.
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(m.left() + 1, m.top() + 1));  // outside the rounded corner
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(clicked.count(), 1);
}

TEST(TessikButtonTest, PaintsItsShapeEdgeToEdge) {
    DesignScope scope;
    // A narrow and a wide button go through the same checks, so a shape drawn for one width and
    // reused for the other would show a gap at an edge.
    for (int width : {90, 240}) {
        TessikButton button(QStringLiteral("OK"));
        button.resize(width, button.sizeHint().height());
        const QImage image = button.grab().toImage();
        const QMargins m = TessikButton::outerMargins();
        const QColor green = DesignContext::shared().color(TXColor::accentFill);
        // Along the middle row, away from the title: the fill, edge to edge.
        for (int x : {m.left() + 2, width / 4, width - m.right() - 3}) {
            const QColor c = image.pixelColor(x, m.top() + 4);
            // A tolerance of 3 per channel absorbs rounding in blending and still tells the fill
            // from the background.
            EXPECT_NEAR(c.red(), green.red(), 3) << width << " " << x;
            EXPECT_NEAR(c.green(), green.green(), 3) << width << " " << x;
        }
        // The rounded corner leaves the very corner of the shape to the background.
        EXPECT_GT(std::abs(image.pixelColor(m.left(), m.top()).red() - green.red()), 60);
    }
}

TEST(TextCutTest, ACutTextIsWholeInTheTooltipAndNameUntilItFitsAgain) {
    test::DesignScope design;
    const QString text = "Protected & filesystem space";
    DesignLabel label(text, TXType::body, TXColor::text);
    label.setLines(DesignLabel::Lines::single);
    // At 60 wide the single line cannot hold the text, which is what makes the label offer the
    // whole of it elsewhere.
    label.resize(60, 20);
    (void)label.grab();
    EXPECT_EQ(label.toolTip(), text);
    EXPECT_EQ(test::a11y(&label).name, text);
    EXPECT_EQ(test::cutTexts(&label), QStringList{text});
    EXPECT_TRUE(test::textsCutWithoutWhole(&label).isEmpty());

    // Ten more than the size hint is clear of any rounding at the edge, so the text counts as
    // whole again.
    label.resize(label.sizeHint().width() + 10, 20);
    (void)label.grab();
    EXPECT_TRUE(label.toolTip().isEmpty()) << "room again: no tooltip of its own";
    EXPECT_TRUE(test::cutTexts(&label).isEmpty());

    // A help tip of its own stays, after the whole text; and comes back alone.
    label.setToolTip("Space the map cannot attribute.");
    label.resize(60, 20);
    (void)label.grab();
    // The whole text comes first and the help tip follows on a new line, so neither hides the
    // other.
    EXPECT_EQ(label.toolTip(), text + "\nSpace the map cannot attribute.");
    label.resize(label.sizeHint().width() + 10, 20);
    (void)label.grab();
    EXPECT_EQ(label.toolTip(), "Space the map cannot attribute.");

    // A plain label cut without its text anywhere else is what the check finds.
    QLabel plain(text);
    plain.resize(40, 20);
    EXPECT_EQ(test::textsCutWithoutWhole(&plain), QStringList{text});
}

TEST(PlainTextTest, MarkupIsNeverInterpreted) {
    DesignScope scope;
    DesignLabel label(QStringLiteral("<b>x</b>"), TXType::body, TXColor::text);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    // Qt guesses whether a tooltip is rich text, so a name that looks like markup would be
    // rendered as such. Escaping the brackets and the ampersand keeps it readable as typed. The
    // check uses contains because the escaped text may have something around it.
    EXPECT_EQ(plainToolTip(QStringLiteral("<img src=x> & more")).contains(QStringLiteral("&lt;img src=x&gt; &amp; more")),
              true);
    // An empty text has to stay empty: Qt shows no tooltip for it, while wrapping around nothing
    // would give an empty bubble.
    EXPECT_TRUE(plainToolTip({}).isEmpty());
    TessikLinkButton link(QStringLiteral("Open"));
    link.setHelp(QStringLiteral("<i>name</i>"));
    EXPECT_TRUE(link.toolTip().contains(QStringLiteral("&lt;i&gt;name&lt;/i&gt;")));
}


// A wrapped label remembers its heights by width; a new text, font or
// margin asks anew, so a layout never keeps a stale height.
TEST(DesignLabelTest, AWrappedHeightFollowsTheTextFontAndMargins) {
    DesignScope scope;
    DesignLabel label(QStringLiteral("One line"), TXType::body, TXColor::text);
    // The first question fills the memory for this width and the second must get the same answer
    // from it.
    const int one = label.heightForWidth(200);
    EXPECT_EQ(label.heightForWidth(200), one);
    label.setText(QStringLiteral("A text long enough to wrap onto several lines at two hundred points wide"));
    const int several = label.heightForWidth(200);
    EXPECT_GT(several, one);
    EXPECT_GT(label.heightForWidth(100), several) << "a narrower width is its own question";
    // Going back to 200 after asking for 100 must return the height for 200, not the latest one.
    EXPECT_EQ(label.heightForWidth(200), several);
    label.setFontSpec(FontSpec{26, FontWeight::regular});
    EXPECT_GT(label.heightForWidth(200), several);
    const int large = label.heightForWidth(200);
    // The side margins stay 0, so the lines break as before and the height grows by exactly 10 +
    // 10 = 20.
    label.setContentsMargins(0, 10, 0, 10);
    EXPECT_EQ(label.heightForWidth(200), large + 20);
    // The larger font and the margins are still in force, so only the shorter text can bring the
    // height down.
    label.setText(QStringLiteral("One line"));
    EXPECT_LT(label.heightForWidth(200), large);
}

// A wrapped label keeps its laid-out lines between paints: it paints what
// QLabel paints, and a new text, font, alignment or size shows at once.
TEST(DesignLabelTest, AWrappedLabelPaintsAsQLabelAndFollowsEveryChange) {
    DesignScope scope;
    // Both images are brought to one pixel format first, because QImage treats images of different
    // formats as unequal whatever they show.
    const auto pixels = [](QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    // Builds a fresh QLabel with the same font, palette, alignment, margins, text and size, and
    // compares pixel by pixel. The enabled state is not copied, so the last check below expects a
    // disabled label to paint like an enabled QLabel with the same palette. A new property that
    // affects painting has to be copied here too.
    const auto same = [&](DesignLabel& label) {
        QLabel plain;
        plain.setTextFormat(Qt::PlainText);
        plain.setWordWrap(true);
        plain.setFont(label.font());
        plain.setPalette(label.palette());
        plain.setAlignment(label.alignment());
        plain.setContentsMargins(label.contentsMargins());
        plain.setText(label.text());
        plain.resize(label.size());
        return pixels(label) == pixels(plain);
    };
    const QString longText = QStringLiteral("A text long enough to wrap onto several lines at this width, and then some");
    DesignLabel label(QStringLiteral("One line"), TXType::body, TXColor::text);
    label.resize(180, 90);
    // Kept until after the cases, to show that returning to the same state gives the same pixels.
    const QImage first = pixels(label);
    EXPECT_TRUE(same(label));
    struct Case {
        QString text;
        Qt::Alignment alignment;
        QSize size;
    };
    // The cases run in turn on one label, so lines left over from the case before would show up as
    // a difference. They vary text, alignment and room, and include tabs, line breaks, a trailing
    // carriage return and an ampersand that must not turn into a shortcut underline.
    const Case cases[] = {
        {longText, Qt::AlignLeft | Qt::AlignVCenter, {180, 90}},
        {longText, Qt::AlignHCenter | Qt::AlignTop, {180, 120}},
        {longText, Qt::AlignRight | Qt::AlignBottom, {150, 120}},
        {longText, Qt::AlignLeft | Qt::AlignTop, {180, 30}},  // cut at the bottom
        {QStringLiteral("First line\nsecond\tline\r"), Qt::AlignLeft | Qt::AlignVCenter, {180, 90}},
        {QStringLiteral("First line\nsecond\tline"), Qt::AlignHCenter | Qt::AlignVCenter, {180, 90}},
        {QStringLiteral("Protected & filesystem space"), Qt::AlignLeft | Qt::AlignVCenter, {180, 90}},
    };
    for (const Case& c : cases) {
        label.setText(c.text);
        label.setAlignment(c.alignment);
        label.resize(c.size);
        EXPECT_TRUE(same(label)) << c.text.toStdString() << " " << c.size.width() << "x" << c.size.height();
    }
    label.setText(QStringLiteral("One line"));
    label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label.resize(180, 90);
    EXPECT_EQ(pixels(label), first) << "the same text, room and font paint the same again";
    label.setText(QStringLiteral("One lime"));
    EXPECT_NE(pixels(label), first) << "one letter changed shows";
    EXPECT_TRUE(same(label));
    // From here the changes pile up on the same label, with a comparison after each one, so a
    // failure points at the change that was missed.
    label.setFontSpec(FontSpec{26, FontWeight::semibold});
    EXPECT_TRUE(same(label));
    label.setContentsMargins(8, 4, 8, 4);
    EXPECT_TRUE(same(label));
    label.setColor(TXColor::secondary);
    EXPECT_TRUE(same(label));
    label.setEnabled(false);
    EXPECT_TRUE(same(label));
}

// A scroll bar left alone draws its kept look, which is the style's own;
// a new value, range or size paints it anew.
TEST(CachedScrollBarTest, PaintsAsTheStyleAndAnewOnEveryChange) {
    DesignScope scope;
    CachedScrollBar kept(Qt::Vertical);
    QScrollBar plain(Qt::Vertical);
    // Both bars go through the same calls in the same order, so a difference in the images can
    // only come from how they paint.
    const auto setUp = [](QScrollBar& bar, int maximum, int value, QSize size) {
        bar.setRange(0, maximum);
        bar.setPageStep(100);
        bar.setValue(value);
        bar.resize(size);
    };
    const auto same = [&] { return kept.grab().toImage() == plain.grab().toImage(); };
    setUp(kept, 400, 0, {14, 300});
    setUp(plain, 400, 0, {14, 300});
    EXPECT_TRUE(same());
    const QImage first = kept.grab().toImage();
    EXPECT_EQ(kept.grab().toImage(), first);
    // The counter tells a kept look from one painted again, which the pixels alone cannot do since
    // both are equal.
    const int painted = kept.paintedLooks();
    (void)kept.grab();
    EXPECT_EQ(kept.paintedLooks(), painted) << "nothing changed: the kept look";
    struct Step {
        int maximum;
        int value;
        QSize size;
    };
    // The steps move the value, then the maximum, then the height, each from the state before. The
    // last one sets the maximum and the value to 0, the case with nothing to scroll.
    for (const Step& step : {Step{400, 250, {14, 300}}, Step{1200, 250, {14, 300}}, Step{1200, 250, {14, 500}},
                             Step{0, 0, {14, 500}}}) {
        setUp(kept, step.maximum, step.value, step.size);
        setUp(plain, step.maximum, step.value, step.size);
        EXPECT_TRUE(same()) << step.maximum << " " << step.value << " " << step.size.height();
    }
    // Matching images would also come from a bar that kept nothing or from one that ignored
    // changes in both; the higher count and the new picture show that the steps caused fresh
    // painting.
    EXPECT_GT(kept.paintedLooks(), painted);
    EXPECT_NE(kept.grab().toImage(), first);
}

TEST(PageHeaderTest, LinkWithoutSubtitleAndArrangements) {
    DesignScope scope;
    bool ran = false;
    PageHeader linkOnly(QStringLiteral("Clean"), std::nullopt,
                        PageHeaderLink{QStringLiteral("Past cleanups"), QStringLiteral("Show <receipts>"), [&] { ran = true; }});
    // The line under the title exists even without a subtitle because it carries the link, but no
    // label is made for the missing text.
    auto* line = linkOnly.findChild<PageSubtitleLine*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->findChildren<DesignLabel*>().size(), 0);
    auto* link = linkOnly.findChild<TessikLinkButton*>();
    ASSERT_NE(link, nullptr);
    link->click();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(link->toolTip().contains(QStringLiteral("&lt;receipts&gt;")));

    PageHeader both(QStringLiteral("Clean"), QStringLiteral("A subtitle long enough to need its own line"),
                    PageHeaderLink{QStringLiteral("Past cleanups"), {}, [] {}});
    // At 1000 wide the subtitle and link share a line. The window is shown so that the layout runs
    // before the arrangement is read.
    both.resize(1000, 200);
    both.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&both));
    auto* bothLine = both.findChild<PageSubtitleLine*>();
    EXPECT_TRUE(bothLine->isOneLine());
    const int oneLineHeight = bothLine->heightForWidth(1000);
    both.resize(240, 200);
    // Lets the pending layout events run, so the line has its new width before it is asked how it
    // is arranged.
    QApplication::processEvents();
    EXPECT_FALSE(bothLine->isOneLine());
    EXPECT_GT(bothLine->heightForWidth(240), oneLineHeight);

    EXPECT_EQ(a11y(both.titleWidget()).role, QAccessible::Heading);
    EXPECT_EQ(a11y(both.titleWidget()).name, QStringLiteral("Clean"));
}

TEST(PageHeaderTest, LongTitleShrinksToSeventyPercentBeforeCutting) {
    DesignScope scope;
    PageTitle title(QStringLiteral("Containers & Virtual Machines"));
    // The width the title wants at full size. The later widths are fractions of it, so the test
    // does not depend on the installed font.
    const int natural = title.sizeHint().width();
    title.resize(natural, title.sizeHint().height());
    EXPECT_EQ(title.fittedScale(), 1);
    // At 85 percent of the room, shrinking to roughly 0.85 is enough, which is above the floor, so
    // nothing is cut.
    title.resize(natural * 85 / 100, title.height());
    EXPECT_LT(title.fittedScale(), 1);
    EXPECT_GE(title.fittedScale(), 0.7);
    EXPECT_FALSE(title.isTruncated());
    // Half the room would need a scale of about 0.5. Shrinking stops near 0.7 and the rest is cut;
    // the margin of 0.03 allows for text widths that do not scale evenly.
    title.resize(natural / 2, title.height());
    EXPECT_NEAR(title.fittedScale(), 0.7, 0.03);
    EXPECT_TRUE(title.isTruncated());
}

TEST(FittedTitleTest, WrapsToTwoLinesThenShrinksToEightyPercentBeforeCutting) {
    DesignScope scope;
    const FontSpec font{20, FontWeight::semibold};
    // The last two arguments are the limits under test: at most two lines, and a scale no lower
    // than 0.8.
    FittedTitle title(QStringLiteral("Containers & Virtual Machines"), font, TXColor::text, 2, 0.8);
    const int natural = title.sizeHint().width();

    const auto wide = title.fit(natural);
    EXPECT_EQ(wide.scale, 1);
    EXPECT_EQ(wide.lines, QStringList{QStringLiteral("Containers & Virtual Machines")});
    EXPECT_FALSE(wide.truncated);

    // Two lines at full size before any shrinking.
    const auto half = title.fit(natural * 6 / 10);
    EXPECT_EQ(half.scale, 1);
    EXPECT_EQ(half.lines.size(), 2);
    // The space at the break belongs to neither line, so joining with one space gives back the
    // original title.
    EXPECT_EQ(half.lines.join(QLatin1Char(' ')), QStringLiteral("Containers & Virtual Machines"));
    EXPECT_GT(title.heightForWidth(natural * 6 / 10), title.heightForWidth(natural));

    // Too narrow for two lines: never below 80 %, then the last line is cut.
    const auto narrow = title.fit(natural / 5);
    EXPECT_GE(narrow.scale, 0.8);
    EXPECT_LT(narrow.scale, 0.85);
    EXPECT_EQ(narrow.lines.size(), 2);
    EXPECT_TRUE(narrow.truncated);
    EXPECT_TRUE(narrow.lines.back().endsWith(QChar(0x2026)));
    // The ellipsis counts as part of the line, so the width is measured after cutting and at the
    // scale that was chosen.
    for (const QString& line : narrow.lines) EXPECT_LE(DesignText::width(line, font, narrow.scale), natural / 5);
}

TEST(FlowLayoutTest, PlacesRowsOfIdealSizes) {
    QWidget host;
    auto* flow = new FlowLayout(8, &host);
    std::vector<QWidget*> items;
    for (int i = 0; i < 3; ++i) {
        auto* w = new QWidget;
        // Equal widths with heights of 20, 25 and 30 make it visible which items decide the height
        // of a row.
        w->setFixedSize(100, 20 + i * 5);
        flow->addWidget(w);
        items.push_back(w);
    }
    // Two items take 100 + 8 + 100 = 208, and a third would need 316, more than 300. So there are
    // two rows, 25 and 30 high, with a gap of 8. The size hint instead puts all three in one row.
    EXPECT_EQ(flow->heightForWidth(300), 25 + 8 + 30);
    EXPECT_EQ(flow->sizeHint(), QSize(316, 30));
    flow->setGeometry(QRect(0, 0, 300, 100));
    EXPECT_EQ(items[1]->geometry(), QRect(108, 0, 100, 25));
    EXPECT_EQ(items[2]->geometry(), QRect(0, 33, 100, 30));
    // The host is never shown, so none of the items is visible on screen. The layout must skip
    // only those hidden explicitly, and the third item then moves up beside the first.
    items[1]->hide();  // hidden items take no room
    flow->setGeometry(QRect(0, 0, 300, 100));
    EXPECT_EQ(items[2]->geometry(), QRect(108, 0, 100, 30));
}

TEST(PageColumnLayoutTest, ColumnAndFrame) {
    QWidget page;
    auto* frame = new PageColumnLayout(PageColumnLayout::Margins::frame, &page);
    auto* content = new QWidget;
    frame->addWidget(content);
    frame->setGeometry(QRect(0, 0, 900, 700));
    // The frame leaves 36 on each side, 34 above and 30 below: 900 - 72 = 828 wide and 700 - 64 =
    // 636 high.
    EXPECT_EQ(content->geometry(), QRect(36, 34, 828, 636));
    frame->setGeometry(QRect(0, 0, 1600, 700));
    // The content stops growing at 1180 and is centred, which leaves (1600 - 1180) / 2 = 210 on
    // the left.
    EXPECT_EQ(content->geometry(), QRect(210, 34, 1180, 636));

    QWidget other;
    auto* column = new PageColumnLayout(PageColumnLayout::Margins::column, &other);
    auto* inner = new QWidget;
    column->addWidget(inner);
    column->setGeometry(QRect(0, 0, 900, 300));
    // The column variant has the same side margins but none above or below, so the full height of
    // 300 is kept.
    EXPECT_EQ(inner->geometry(), QRect(36, 0, 828, 300));
}

TEST(StatusWidgetsTest, AccessibilityAndVisibility) {
    DesignScope scope;
    MetricTile tile(QStringLiteral("Freed"), QStringLiteral("1.2 GB"), QStringLiteral("trash"), TXColor::accent);
    EXPECT_EQ(a11y(&tile).name, QStringLiteral("Freed: 1.2 GB"));
    // The tile speaks as one item. With its inner labels exposed as children, a screen reader
    // would read the title and value again.
    EXPECT_EQ(a11y(&tile).childCount, 0);

    DiskMapScanProgress progress{10, 40, 1'000'000, 0.5, 2};
    MappingProgressLabel label(progress, QStringLiteral("Mapping"), TXType::secondary);
    EXPECT_EQ(a11y(&label).name, QStringLiteral("Mapping"));
    EXPECT_EQ(a11y(&label).value, QStringLiteral("50 percent"));
    // Dropping the progress must also replace the spoken value, or a screen reader would keep
    // hearing the old 50 percent.
    label.setProgress(std::nullopt);
    EXPECT_EQ(a11y(&label).value, QStringLiteral("Mapping…"));

    SafetyBadge badge(SafetyLevel::review);
    EXPECT_EQ(a11y(&badge).name, QStringLiteral("Safety: Review first"));
    // Never truncated: the badge insists on its full size.
    EXPECT_EQ(badge.minimumSizeHint(), badge.sizeHint());
    EXPECT_EQ(badge.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

    // It has a button title but no action, so no button is made; the same arguments with an action
    // give one that runs it.
    EmptyState noAction(QStringLiteral("trash"), QStringLiteral("Nothing"), QStringLiteral("Empty"), QStringLiteral("Scan"));
    EXPECT_EQ(noAction.button(), nullptr);
    bool ran = false;
    EmptyState withAction(QStringLiteral("trash"), QStringLiteral("Nothing"), QStringLiteral("Empty"),
                          QStringLiteral("Scan"), [&] { ran = true; });
    ASSERT_NE(withAction.button(), nullptr);
    withAction.button()->click();
    EXPECT_TRUE(ran);
    EXPECT_GE(withAction.minimumHeight(), 330);

    InlineNotice notice(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Heads up"), QString(), TXColor::review);
    EXPECT_FALSE(notice.showsMessage());
    EXPECT_EQ(notice.button(), nullptr);
}

}  // namespace
}  // namespace dravik
