/*
 * Runs design widgets in a live Qt application: a segmented control, a sheet's close button,
 * accessibility announcements, symbols, an eased height change and checkbox contrast. Tests that
 * send clicks or keys first wait until the window is exposed or active, because geometry and key
 * handling depend on it. Results are read back through accessibility data, geometry or painted
 * pixels. Animations are awaited by polling for their end condition, not by fixed sleeps.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "QtTestSupport.h"
#include "design/SafetyBadgePresentation.h"
#include "design/SymbolTable.h"
#include "design/views/AccessibilityAnnouncer.h"
#include "design/views/AnnouncementWidget.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignAnimation.h"
#include "design/views/SegmentButton.h"
#include "design/views/SheetCloseButton.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TXSegmentedControl.h"

namespace dravik {
namespace {

using test::a11y;
using test::DesignScope;

// other has no entry in options(), which gives the tests a value the control cannot highlight.
enum class Pane { map, columns, list, other };
using Control = TXSegmentedControl<Pane>;

std::vector<Control::Option> options() {
    return {{Pane::map, QStringLiteral("Map"), QStringLiteral("circle.hexagongrid")},
            {Pane::columns, QStringLiteral("Columns"), std::nullopt},
            {Pane::list, QStringLiteral("Largest"), std::nullopt}};
}

TEST(SegmentedControlTest, ValueNoOptionHasShowsNoHighlight) {
    DesignScope scope;
    Control control(Pane::other, options(), QStringLiteral("View"), {});
    EXPECT_EQ(control.highlightedIndex(), std::nullopt);
    EXPECT_EQ(control.highlightRect(), std::nullopt);
    for (std::size_t i = 0; i < control.segmentCount(); ++i) EXPECT_FALSE(a11y(control.segment(i)).state.selected);
    EXPECT_EQ(a11y(&control).role, QAccessible::Grouping);
    EXPECT_EQ(a11y(&control).name, QStringLiteral("View"));
    EXPECT_EQ(a11y(&control).childCount, 3);  // segments stay separate elements
}

TEST(SegmentedControlTest, ChoosingUnderReduceMotionMovesAtOnce) {
    // A plain DesignScope gives reduced motion here; the sliding test has to switch it off.
    DesignScope scope;
    std::vector<Pane> chosen;
    Control control(Pane::map, options(), QStringLiteral("View"), [&](Pane p) { chosen.push_back(p); });
    control.show();
    // Layout settles the segment positions, so the click and the highlight comparison wait for the
    // exposed window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    QTest::mouseClick(control.segment(2), Qt::LeftButton);
    EXPECT_EQ(chosen, std::vector<Pane>{Pane::list});
    EXPECT_EQ(control.selection(), Pane::list);
    EXPECT_FALSE(control.isSliding());
    EXPECT_EQ(control.highlightRect(), QRectF(control.segment(2)->geometry()));
    EXPECT_TRUE(a11y(control.segment(2)).state.selected);
    EXPECT_EQ(a11y(control.segment(2)).name, QStringLiteral("Largest"));
    EXPECT_EQ(a11y(control.segment(2)).role, QAccessible::Button);
    // Choosing the selected segment reports the value again.
    QTest::mouseClick(control.segment(2), Qt::LeftButton);
    EXPECT_EQ(chosen.size(), 2u);
    // Only the first option has a symbol, and it is wider for it.
    EXPECT_TRUE(control.segment(0)->presentation().symbol.has_value());
    EXPECT_FALSE(control.segment(1)->presentation().symbol.has_value());
}

TEST(SegmentedControlTest, SlidesWithASpringOtherwise) {
    DesignScope scope(AppearancePreference::light, {.reduceMotion = false});
    Control control(Pane::map, options(), QStringLiteral("View"), {});
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    const QRectF from = *control.highlightRect();
    QTest::mouseClick(control.segment(2), Qt::LeftButton);
    // Right after the click the highlight has not jumped: it starts where it
    // was and slides (no wall-clock wait, so a loaded machine cannot skip it).
    EXPECT_TRUE(control.isSliding());
    const QRectF start = *control.highlightRect();
    // Strictly left of the target but not left of the origin: part of the path must still lie
    // ahead, whatever the first frame shows.
    EXPECT_LT(start.left(), control.segment(2)->geometry().left());
    EXPECT_GE(start.left(), from.left());
    ASSERT_TRUE(test::waitUntil([&] { return !control.isSliding(); }));
    EXPECT_EQ(control.highlightRect(), QRectF(control.segment(2)->geometry()));

    // A change from outside moves without sliding unless asked to.
    control.setSelection(Pane::columns);
    EXPECT_FALSE(control.isSliding());
    EXPECT_EQ(control.highlightedIndex(), 1u);
    control.setSelection(Pane::other);
    EXPECT_EQ(control.highlightRect(), std::nullopt);
}

TEST(SheetCloseButtonTest, EscapeRunsTheCloseAction) {
    DesignScope scope;
    // Declared before the sheet, because the close action refers to it and the sheet owns the
    // button.
    int closed = 0;
    QWidget sheet;
    auto* layout = new QVBoxLayout(&sheet);
    auto* close = new SheetCloseButton(QStringLiteral("Close <Receipts>"), [&] { ++closed; });
    layout->addWidget(close);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    // The key goes to the sheet, not to the button, so the button has to react to Escape without
    // being the target.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(13, 13));
    EXPECT_EQ(closed, 2);
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(1, 1));  // outside the circle
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(a11y(close).name, QStringLiteral("Close <Receipts>"));
    // Qt tool tips can read text as HTML, so the angle brackets have to arrive escaped, while the
    // accessible name stays plain.
    EXPECT_TRUE(close->toolTip().contains(QStringLiteral("&lt;Receipts&gt;")));

    close->hide();  // no longer on screen: Escape does nothing
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(closed, 2);
}

// Records every appearance of an announcement element with what it says.
class ShowRecorder : public QObject {
public:
    std::vector<std::pair<QAccessible::Role, QString>> shown;
    // Installed on the application, it sees the events of other objects. It reads the name before
    // the widget handles its Show event, so the text must be set before showing. Returning false
    // lets the event go on.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* widget = qobject_cast<AnnouncementWidget*>(object)) shown.emplace_back(a11y(widget).role, a11y(widget).name);
        }
        return false;
    }
};

TEST(AccessibilityAnnouncerTest, SilentWithoutAssistiveTechnology) {
    QWidget window;
    window.show();
    // The announcer below is given no listener check of its own, so the test only means something
    // while Qt's accessibility is inactive.
    ASSERT_FALSE(QAccessible::isActive());
    AccessibilityAnnouncer announcer(&window);
    announcer.announce("Scan finished", AnnouncementPriority::medium);
    EXPECT_EQ(window.findChild<AnnouncementWidget*>(), nullptr);
}

TEST(AccessibilityAnnouncerTest, ShowsANotificationWhileOneListens) {
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ShowRecorder recorder;
    QApplication::instance()->installEventFilter(&recorder);
    // The function passed in answers that someone listens, so no real screen reader is needed.
    AccessibilityAnnouncer announcer(&window, [] { return true; });
    // Both calls come before any event processing, yet each must cause its own Show event with its
    // own text; the second may not swallow the first.
    announcer.announce("Moved 3 items to the Trash", AnnouncementPriority::medium);
    announcer.announce("Freed 2 GB", AnnouncementPriority::medium);
    auto* notification = window.findChild<AnnouncementWidget*>();
    // Recorded now and checked later: the element is visible when announce returns and hidden, but
    // still alive, once events have run.
    const bool visibleNow = notification && notification->isVisible();
    QApplication::processEvents();
    const bool hiddenAfter = notification && !notification->isVisible();
    QApplication::instance()->removeEventFilter(&recorder);

    ASSERT_NE(notification, nullptr);
    EXPECT_TRUE(visibleNow);
    EXPECT_TRUE(hiddenAfter);
    const std::vector<std::pair<QAccessible::Role, QString>> expected{
        {QAccessible::Notification, QStringLiteral("Moved 3 items to the Trash")},
        {QAccessible::Notification, QStringLiteral("Freed 2 GB")}};
    EXPECT_EQ(recorder.shown, expected);
}

// Draws the symbol at size 24 on a transparent 40 by 40 image and counts the pixels with alpha
// above zero, out of 1600. A symbol that draws nothing gives 0.
int paintedPixels(std::string_view symbol) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    SymbolIcon::paint(p, QRectF(0, 0, 40, 40), symbol, 24, Qt::black);
    p.end();
    int count = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

TEST(SymbolIconTest, EverySymbolResolvesAndDraws) {
    for (const SymbolSource& source : SymbolTable::all()) {
        EXPECT_TRUE(SymbolIcon::resolves(source.symbol)) << source.symbol;
        EXPECT_GT(paintedPixels(source.symbol), 20) << source.symbol;
    }
    // The names the design code itself uses.
    for (SafetyLevel level : {SafetyLevel::safe, SafetyLevel::review, SafetyLevel::protected_})
        EXPECT_TRUE(SymbolIcon::resolves(presentSafetyBadge(level).symbol));
    for (const char* used : {"xmark", "chevron.right", "arrow.uturn.backward.circle", "lock", "trash"})
        EXPECT_TRUE(SymbolIcon::resolves(used)) << used;
    // An unknown name draws the visible fallback.
    EXPECT_FALSE(SymbolIcon::resolves("no.such.symbol"));
    // Two unknown names must paint equally many pixels, as they share one fallback.
    EXPECT_EQ(paintedPixels("no.such.symbol"), paintedPixels("no.such.other"));
    EXPECT_GT(paintedPixels("no.such.symbol"), 20);
}

// A block growing or shrinking: held at its old height, then eased to the
// height its layout asks for and let go; at once under reduce motion.
TEST(EaseHeightTest, HoldsTheOldHeightThenEasesToTheNewAndLetsGo) {
    for (const bool reduceMotion : {false, true}) {
        DesignScope scope(AppearancePreference::light, {.reduceMotion = reduceMotion});
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* block = new QWidget(&window);
        auto* rows = new QVBoxLayout(block);
        rows->setContentsMargins(0, 0, 0, 0);
        auto* first = new QWidget(block);
        first->setFixedHeight(40);
        rows->addWidget(first);
        column->addWidget(block);
        column->addStretch(1);
        window.resize(300, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const int folded = block->height();

        auto* second = new QWidget(block);
        second->setFixedHeight(60);
        rows->addWidget(second);
        // Called after the new row is in place, with the height from before it: the block now asks
        // for at least 40 + 60 = 100, and the animation takes 180 ms to get there.
        DesignAnimation::easeHeight(block, folded, 180);
        if (reduceMotion) {
            // QWIDGETSIZE_MAX is Qt's value for no limit, so nothing holds the block back.
            EXPECT_EQ(block->maximumHeight(), QWIDGETSIZE_MAX);
            EXPECT_FALSE(block->findChild<QVariantAnimation*>());
            continue;
        }
        // The cap at the old height keeps the block from jumping before the animation's first
        // step.
        EXPECT_EQ(block->maximumHeight(), folded);
        ASSERT_TRUE(block->findChild<QVariantAnimation*>());
        EXPECT_EQ(block->findChild<QVariantAnimation*>()->duration(), 180);
        ASSERT_TRUE(test::waitUntil([&] { return block->maximumHeight() == QWIDGETSIZE_MAX; }));
        // Lifting the cap only asks for a new layout; events must run before the height is
        // settled.
        QCoreApplication::processEvents();
        EXPECT_EQ(block->height(), block->sizeHint().height());
        EXPECT_GT(block->height(), folded);
    }
}

// Relative luminance of an opaque colour.
double luminance(QColor c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); }

TEST(CheckBoxTest, AnUntickedBoxStandsOutFromTheCardInBothAppearances) {
    test::DesignScope design;
    for (const auto preference : {AppearancePreference::light, AppearancePreference::dark}) {
        design.setAppearance(preference);
        for (const Qt::CheckState state : {Qt::Unchecked, Qt::PartiallyChecked, Qt::Checked}) {
            QWidget card;
            card.setAutoFillBackground(true);
            QPalette palette = card.palette();
            palette.setColor(QPalette::Window, DesignContext::shared().color(TXColor::surfaceRaised));
            card.setPalette(palette);
            auto* box = new QCheckBox(&card);
            box->setTristate(true);
            box->setCheckState(state);
            box->adjustSize();
            card.resize(box->size() + QSize(8, 8));
            // The card is 8 larger than the box each way, so a margin of 4 is left and pixel (1,
            // 1) shows only the card.
            box->move(4, 4);
            const QImage image = card.grab().toImage();
            const double background = luminance(image.pixelColor(1, 1));
            // Holds the largest luminance difference from the card over all pixels, on a scale
            // where black is 0 and white 1. One clearly contrasting pixel, such as one on a
            // border, is enough to pass.
            double most = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    most = std::max(most, std::abs(luminance(image.pixelColor(x, y)) - background));
            EXPECT_GE(most, 0.3) << (preference == AppearancePreference::dark ? "dark" : "light") << ", state "
                                 << state << ": the box must show against its card";
            // Saves one picture per appearance and state. Qt numbers the states 0 to 2, so the
            // partly ticked dark box goes to checkbox-dark-1.png.
            EXPECT_TRUE(test::grabPng(&card, DRAVIK_SCREENSHOT_DIR "/checkbox-" +
                                                 std::string(preference == AppearancePreference::dark ? "dark" : "light") +
                                                 "-" + std::to_string(state) + ".png"));
        }
    }
}

}  // namespace
}  // namespace dravik
