/*
 * Drives the page's real widgets with mouse, key and hover events and checks what reaches the
 * model and what is shown. Most tests use `Page`, whose recording model is a set of plain fields:
 * a test fills them, builds the view, and after later changes to those fields calls `tell` and
 * then `turn` so that the page catches up. User input travels from a widget through the workspace
 * to the model, which logs the calls it gets. The end-to-end test replaces the recording model
 * with the full one and follows a plan from search to emptied Trash. Several tests also write
 * screenshots along the way.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <map>

#include "FixtureModel.h"
#include "QtTestSupport.h"
#include "RecordingAnnouncer.h"
#include "RecordingMakeRoomPort.h"
#include "core/SharedFormatters.h"
#include "design/views/DesignLabel.h"
#include "design/views/EmptyState.h"
#include "design/views/TessikButton.h"
#include "model/TessikModel.h"
#include "screens/makeroom/MakeRoomWorkspace.h"
#include "screens/views/makeroom/MakeRoomGoalMeter.h"
#include "screens/views/makeroom/MakeRoomGoalPicker.h"
#include "screens/views/makeroom/MakeRoomHeading.h"
#include "screens/views/makeroom/MakeRoomItemRow.h"
#include "screens/views/makeroom/MakeRoomItemSection.h"
#include "screens/views/makeroom/MakeRoomPanels.h"
#include "screens/views/makeroom/MakeRoomView.h"

namespace dravik::test {
namespace {

constexpr std::int64_t GB = 1'000'000'000;

// Handling one event can post another, such as a layout request followed by a paint, so a few
// passes are made before anything is checked. Three is a fixed number, not a wait until the queue
// is empty.
void turn() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The page over a recording model, in a window of its own.
struct Page {
    // Reduce motion is on unless a test asks otherwise, so checks and screenshots do not catch an
    // animation halfway.
    explicit Page(AccessibilityOptions options = {.reduceMotion = true}) : design(AppearancePreference::light, options) {}

    // Builds and shows the view from whatever the model holds at this moment. Call `scan` and
    // `applyTarget` first if the page should open with them; `plan()` and `shoot()` work only
    // after this.
    MakeRoomView& make(int width = 1100, int height = 900) {
        MakeRoomView::Services services;
        services.accessibility = design.accessibility;
        services.announcer = announcer;
        view = std::make_unique<MakeRoomView>(model, services);
        view->resize(width, height);
        view->show();
        turn();
        return *view;
    }
    // A ready scan of `count` Safe items of `size` each, the first `reviews` Review first.
    void scan(int count, std::int64_t size, int reviews = 0) {
        model->scan.candidates.clear();
        // Each item is one byte smaller than the one before, so no two sizes tie and an order by
        // size is the same as the order of creation. Three items of 2 GB therefore total 6 GB less
        // 3 bytes, which matters when a goal is meant to be met exactly.
        for (int i = 0; i < count; ++i)
            model->scan.candidates.push_back(plannable("Item " + std::to_string(i), size - i,
                                                       i < reviews ? SafetyLevel::review : SafetyLevel::safe,
                                                       i < reviews ? ScanCategory::installers : ScanCategory::caches));
        // A new id marks this as a different scan. A view that already exists is not told here;
        // the test has to call `tell` itself.
        model->scan.id = Uuid::random();
    }
    void shoot(const std::string& name) {
        // The folder is a string literal set at build time, which is why it can be joined to the
        // slash below without an operator. Creating it again when it exists is harmless.
        std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
        turn();
        EXPECT_TRUE(grabPng(view.get(), DRAVIK_SCREENSHOT_DIR "/" + name + ".png"));
    }
    MakeRoomDraft& draft() { return model->draft; }
    // Dereferences the current plan without a check, so the view must exist and be at a stage that
    // has a plan.
    const MakeRoomPlan& plan() { return *view->workspace().currentPlan(); }

    // Declared before the view so that it is built first and destroyed last; the view goes before
    // the design settings, model and announcer it works with.
    DesignScope design;
    std::shared_ptr<RecordingMakeRoomPort> model = std::make_shared<RecordingMakeRoomPort>();
    std::shared_ptr<RecordingAnnouncer> announcer = std::make_shared<RecordingAnnouncer>();
    std::unique_ptr<MakeRoomView> view;
};

// Delivers an event straight to one widget, whatever the real pointer is doing. Move and enter
// handlers read a position, so those two need their own event classes; for the rest, such as
// leave, a plain event is enough. `sendEvent` returns after the handler has run, so hover state
// can be checked at once.
void send(QWidget* widget, QEvent::Type type, QPointF at = {}) {
    if (type == QEvent::MouseMove) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    } else if (type == QEvent::Enter) {
        QEnterEvent event(at, at, widget->mapToGlobal(at));
        QCoreApplication::sendEvent(widget, &event);
    } else {
        QEvent event(type);
        QCoreApplication::sendEvent(widget, &event);
    }
}

TEST(MakeRoomView, PickerChipsOtherFieldAndKeysReachTheWorkspace) {
    Page page;
    MakeRoomView& view = page.make();
    // Qt gives keyboard focus only to widgets in the active window, so without this the `hasFocus`
    // checks below could not hold.
    QApplication::setActiveWindow(&view);
    views::MakeRoomGoalPicker* picker = view.picker();
    ASSERT_TRUE(picker->chip(0)->isSelected()) << "the goal starts at 5";

    QTest::mouseClick(picker->chip(2), Qt::LeftButton);
    turn();
    EXPECT_EQ(page.draft().targetGigabytes().value(), 20);
    EXPECT_TRUE(picker->chip(2)->isSelected());
    // The moving highlight aims at the chip's own geometry, so the picker and the chip must agree
    // on one coordinate system.
    EXPECT_EQ(picker->highlightTarget(), picker->chip(2)->geometry());

    // "Other": the field with the goal's digits, focused, its text selected.
    QTest::mouseClick(picker->otherButton(), Qt::LeftButton);
    turn();
    EXPECT_TRUE(picker->customField()->isVisible());
    EXPECT_FALSE(picker->otherButton()->isVisible());
    EXPECT_TRUE(picker->field()->hasFocus());
    EXPECT_TRUE(view.workspace().targetFieldIsFocused());
    EXPECT_EQ(picker->field()->selectedText(), "20");
    // No chip may stay lit while the field is open, even though 20 is still the goal and also a
    // preset.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(picker->chip(i)->isSelected());

    // Escape brings the chip back.
    QTest::keyClick(picker->field(), Qt::Key_Escape);
    turn();
    EXPECT_TRUE(picker->otherButton()->isVisible());
    EXPECT_TRUE(picker->chip(2)->isSelected());

    // Typing keeps digits only; Return applies; a goal that is no preset keeps the field.
    QTest::mouseClick(picker->otherButton(), Qt::LeftButton);
    turn();
    // The field's text is selected, so typing replaces "20" instead of adding to it, and the x is
    // dropped: "3x7" becomes "37".
    QTest::keyClicks(picker->field(), "3x7");
    turn();
    // Typing changes only the draft's input. The goal itself moves when Return is pressed, and
    // until then the button for setting it is offered.
    EXPECT_EQ(page.draft().targetGigabyteInput().value(), "37");
    EXPECT_TRUE(view.setGoalButton()->isVisible());
    QTest::keyClick(picker->field(), Qt::Key_Return);
    turn();
    EXPECT_EQ(page.draft().targetGigabytes().value(), 37);
    EXPECT_FALSE(picker->field()->hasFocus());
    EXPECT_TRUE(picker->customField()->isVisible());
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(picker->chip(i)->isSelected());

    // Up and Down step and are consumed.
    picker->field()->setFocus();
    turn();
    QTest::keyClick(picker->field(), Qt::Key_Up);
    turn();
    // A step applies at once, without Return: 37 goes to 38, and the two presses of Down that
    // follow end at 36.
    EXPECT_EQ(page.draft().targetGigabytes().value(), 38);
    QTest::keyClick(picker->field(), Qt::Key_Down);
    QTest::keyClick(picker->field(), Qt::Key_Down);
    turn();
    EXPECT_EQ(page.draft().targetGigabytes().value(), 36);

    // Focus loss: unchanged text at a preset gives way; typed text stays.
    QTest::mouseClick(picker->chip(1), Qt::LeftButton);
    turn();
    QTest::mouseClick(picker->otherButton(), Qt::LeftButton);
    turn();
    picker->field()->clearFocus();
    turn();
    EXPECT_TRUE(picker->otherButton()->isVisible());
    EXPECT_TRUE(picker->chip(1)->isSelected());
    QTest::mouseClick(picker->otherButton(), Qt::LeftButton);
    turn();
    QTest::keyClicks(picker->field(), "42");
    picker->field()->clearFocus();
    turn();
    EXPECT_TRUE(picker->customField()->isVisible());
    EXPECT_EQ(picker->field()->text(), "42");
    // "42" was typed but never applied, so leaving the field keeps the text and the goal stays at
    // 10.
    EXPECT_EQ(page.draft().targetGigabytes().value(), 10);
}

TEST(MakeRoomView, APickerDisabledByTheCleanupIsDimmedAndIgnoresClicksAndKeys) {
    Page page;
    page.scan(3, 2 * GB);
    // Set before the view is made, so the page has to open in its locked state and not only switch
    // to it on a change.
    page.model->activity = CleanupActivity::executing;
    MakeRoomView& view = page.make();
    views::MakeRoomGoalPicker* picker = view.picker();
    EXPECT_FALSE(picker->isEnabled());
    // The dimming is a graphics effect on the picker as a whole, so chips and field fade together
    // and need no disabled colours of their own.
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(picker->graphicsEffect());
    ASSERT_NE(dim, nullptr);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.5);
    QTest::mouseClick(picker->chip(3), Qt::LeftButton);
    QTest::keyClick(picker->field(), Qt::Key_Up);
    turn();
    // 5 is the goal the draft starts with; neither the click on a chip nor the Up key may move it.
    EXPECT_EQ(page.draft().targetGigabytes().value(), 5);

    // Rows: the checkbox and Space are off; clicks, Return and the info button still inspect.
    views::MakeRoomItemRow* row = view.row(page.plan().planned.at(0)->id);
    ASSERT_NE(row, nullptr);
    // Aimed at the middle of the checkbox, which is painted inside the row and is not a widget of
    // its own; the row decides by position what a click means.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->checkboxRect().center());
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Space);
    EXPECT_EQ(std::count_if(page.model->calls.begin(), page.model->calls.end(),
                            [](const std::string& c) { return c.starts_with("toggle"); }),
              0);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    QTest::keyClick(row, Qt::Key_Return);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->inspectRect().center());
    // The three are the click in the middle of the row, Return and the info button. The count
    // covers the whole test, so the click on the locked checkbox must not fall through and inspect
    // the item either.
    EXPECT_EQ(std::count(page.model->calls.begin(), page.model->calls.end(), "inspect"), 3);

    // Assistive technologies read the row and the meter as single elements.
    const A11y rowA11y = a11y(row);
    // No children: the painted checkbox and info button do not appear separately, so the row's one
    // name has to carry size, safety and whether it is planned.
    EXPECT_EQ(rowA11y.childCount, 0);
    EXPECT_TRUE(rowA11y.name.endsWith(", Safe to remove, in the plan")) << rowA11y.name.toStdString();
    const A11y meterA11y = a11y(view.meter());
    EXPECT_EQ(meterA11y.role, QAccessible::ProgressBar);
    EXPECT_EQ(meterA11y.name, "Plan progress");
    EXPECT_EQ(meterA11y.childCount, 0);
    EXPECT_EQ(a11y(picker->field()).role, QAccessible::SpinBox);
}

TEST(MakeRoomView, MeterHoverNamesTheSegmentAndRowsPreviewWhatTheyWouldAdd) {
    Page page;
    // All six items together hold just under 12 GB, so a goal of 20 cannot be met. That leaves
    // empty track at the right end, which the checks below depend on.
    page.scan(6, 2 * GB, 2);
    page.draft().applyTarget(20);
    MakeRoomView& view = page.make();
    views::MakeRoomGoalMeter* meter = view.meter();
    ASSERT_TRUE(meter->isVisible());
    const MakeRoomMeterLayout layout = meter->currentLayout();
    ASSERT_GE(layout.placed.size(), 2u);
    const MakeRoomPlacedSegment second = layout.placed[1];
    const double y = meter->barRow().center().y();
    MakeRoomHover& hover = view.workspace().hover();

    // The middle of the second segment, taken from the meter's own layout, so the test does not
    // repeat the geometry.
    send(meter, QEvent::MouseMove, QPointF(second.x + second.width / 2, y));
    EXPECT_EQ(hover.candidateID().value(), second.id);
    ASSERT_NE(meter->tipWidget(), nullptr);
    EXPECT_TRUE(meter->tipWidget()->isVisible());
    EXPECT_TRUE(meter->toolTipText().startsWith(QString::fromStdString(page.plan().planned.at(1)->displayName) + " · "))
        << meter->toolTipText().toStdString();
    // Meter and rows share one hover object: pointing at a segment also lights its row in the
    // list.
    EXPECT_TRUE(view.row(second.id)->isHighlighted());

    // The empty track after the planned end, and leaving, clear it.
    send(meter, QEvent::MouseMove, QPointF(meter->currentLayout().trackWidth - 1, y));
    EXPECT_FALSE(hover.candidateID().value());
    EXPECT_FALSE(meter->tipWidget()->isVisible());
    send(meter, QEvent::MouseMove, QPointF(second.x + 1, y));
    send(meter, QEvent::Leave);
    EXPECT_FALSE(hover.candidateID().value());

    // An unplanned row previews its bytes after the planned part, cut at the track end.
    if (page.plan().notNeeded.empty() && page.plan().checkFirst.empty()) {
        view.workspace().toggle(*page.plan().planned.back());
        turn();
    }
    const MakeRoomPlan& plan = page.plan();
    // Takes the first item outside the plan, whichever group holds one. The order matters only for
    // the last group: `at(0)` throws if `removed` is empty too, where `front` would be undefined.
    const ScanCandidate* unplanned = !plan.checkFirst.empty()  ? plan.checkFirst.front()
                                     : !plan.notNeeded.empty() ? plan.notNeeded.front()
                                                               : plan.removed.at(0);
    views::MakeRoomItemRow* row = view.row(unplanned->id);
    ASSERT_NE(row, nullptr);
    send(row, QEvent::Enter);
    const MakeRoomMeterLayout previewed = meter->currentLayout();
    ASSERT_TRUE(previewed.preview);
    EXPECT_DOUBLE_EQ(previewed.preview->x, previewed.plannedEnd);
    // The tiny allowance is for rounding in the sum; the preview may end exactly at the track's
    // end.
    EXPECT_LE(previewed.preview->x + previewed.preview->width, previewed.trackWidth + 1e-9);
    page.shoot("make-room-plan-ready");
}

TEST(MakeRoomView, MovingFromRowToRowEndsOnTheSecondInBothEventOrders) {
    Page page;
    page.scan(4, 2 * GB);
    MakeRoomView& view = page.make();
    views::MakeRoomItemRow* a = view.row(page.plan().planned.at(0)->id);
    views::MakeRoomItemRow* b = view.row(page.plan().planned.at(1)->id);
    ASSERT_TRUE(a && b);
    // Qt may report the enter of the new row before or after the leave of the old one, so the
    // result must not depend on the order.
    for (bool leaveFirst : {true, false}) {
        SCOPED_TRACE(leaveFirst ? "leave first" : "enter first");
        send(a, QEvent::Enter);
        EXPECT_TRUE(a->isHighlighted());
        if (leaveFirst) {
            send(a, QEvent::Leave);
            send(b, QEvent::Enter);
        } else {
            send(b, QEvent::Enter);
            send(a, QEvent::Leave);
        }
        EXPECT_TRUE(b->isHighlighted());
        EXPECT_FALSE(a->isHighlighted());
        // Clears the hover, so the second round starts from the same state as the first.
        send(b, QEvent::Leave);
    }
}

TEST(MakeRoomView, GlintRunsOncePerNewlyCoveredGoalNeverAtFirstShowOrUnderReduceMotion) {
    for (bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "reduce motion" : "motion");
        Page page(AccessibilityOptions{.reduceMotion = reduceMotion});
        page.scan(3, 3 * GB);
        // Three items of almost 3 GB cover 5 GB, so the page opens on a covered goal. Coverage
        // must then be lost, by way of 20 GB, before it can arrive again and start the glint.
        page.draft().applyTarget(5);
        MakeRoomView& view = page.make();
        EXPECT_FALSE(view.meter()->isSweeping()) << "covered at first show";
        QTest::mouseClick(view.picker()->chip(2), Qt::LeftButton);  // 20 GB: not covered
        turn();
        EXPECT_FALSE(view.meter()->isSweeping());
        QTest::mouseClick(view.picker()->chip(0), Qt::LeftButton);  // covered again
        turn();
        // The sweep has just begun and is still running, because `turn` only handles events and
        // does not wait for time to pass. Under reduce motion it must not have started at all.
        EXPECT_EQ(view.meter()->isSweeping(), !reduceMotion);
    }
}

TEST(MakeRoomView, CtrlReturnReviewsThePlannedItemsUnlessAGoalIsPendingOrTheDiskIsReadOnly) {
    Page page;
    page.scan(4, 2 * GB);
    MakeRoomView& view = page.make();
    // The ids are kept aside now, to compare with what the review receives at the end, after the
    // goal and the disk have changed back and forth.
    std::set<Uuid> planned;
    for (const ScanCandidate* c : page.plan().planned) planned.insert(c->id);
    ASSERT_FALSE(planned.empty());

    // The text says 12 while the goal is still 5. A plan made now would not match what the user
    // sees in the field, so both the button and the shortcut are held back.
    page.draft().setTargetGigabyteInput("12");
    turn();
    EXPECT_FALSE(view.reviewButton()->isEnabled());
    EXPECT_EQ(view.summaryDetail(), "Set your new goal first so the plan matches it.");
    page.shoot("make-room-typed-goal");
    QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(page.model->reviewedIDs.empty());
    // Typing the present goal again leaves nothing pending, so from here on only the read-only
    // disk can block the review.
    page.draft().setTargetGigabyteInput("5");
    turn();

    page.model->volume.isWritable = false;
    // The recording model's fields are plain data, so a change to one goes unnoticed until it is
    // told.
    page.model->tell(MakeRoomModelChange::other);
    turn();
    EXPECT_FALSE(view.reviewButton()->isEnabled());
    QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(page.model->reviewedIDs.empty());

    page.model->volume.isWritable = true;
    page.model->tell(MakeRoomModelChange::other);
    turn();
    QApplication::setActiveWindow(&view);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(page.model->reviewedIDs, planned);
    // The goal is passed on in bytes, 5 × 1,000,000,000. Being the last call shows that the
    // shortcut went all the way to the model.
    EXPECT_EQ(page.model->calls.back(), "prepareMakeRoomPlan " + std::to_string(5 * GB));
}

TEST(MakeRoomView, APointerMoveOnALongPlanRepaintsTheMeterAndAtMostTwoRows) {
    Page page;
    // 500 items of about 1 GB. Since each is a few bytes smaller than the last, even the 250
    // largest fall 31,125 bytes short of 250 GB, so the plan is sure to be long.
    page.scan(500, 1 * GB);
    page.draft().applyTarget(250);
    MakeRoomView& view = page.make();
    ASSERT_GE(page.plan().planned.size(), 250u);

    // Counts paint events for each watched object. Returning false lets the event go on to the
    // widget, so counting does not change what is drawn.
    struct Counter : QObject {
        std::map<QObject*, int> paints;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints[o];
            return false;
        }
    } counter;
    views::MakeRoomGoalMeter* meter = view.meter();
    meter->installEventFilter(&counter);
    // Bring the first rows on screen under the meter's first segments.
    ASSERT_NE(view.row(page.plan().planned.at(0)->id), nullptr);
    view.scrollArea()->ensureWidgetVisible(view.row(page.plan().planned.at(0)->id));
    turn();
    // Every row widget, whichever row it shows.
    const QList<views::MakeRoomItemRow*> rows = view.findChildren<views::MakeRoomItemRow*>();
    for (auto* r : rows) r->installEventFilter(&counter);
    // Taken after the page has settled, so that only reads caused by hovering would raise the
    // number.
    const int reads = page.model->recommendationReads;
    const double y = meter->barRow().center().y();
    for (std::size_t i = 0; i < 3; ++i) {
        // Cleared for every move, so the limits apply to one step and not to the sum of three.
        counter.paints.clear();
        const MakeRoomPlacedSegment s = meter->currentLayout().placed[i];
        send(meter, QEvent::MouseMove, QPointF(s.x + s.width / 2, y));
        turn();
        int rowPaints = 0;
        for (auto* r : rows) rowPaints += counter.paints[r] > 0 ? 1 : 0;
        // Two rows at most: the one that loses the highlight and the one that gains it. Repainting
        // all rows would still look right, but would slow down with the length of the plan.
        EXPECT_LE(rowPaints, 2);
        EXPECT_LE(counter.paints[meter], 2);
    }
    EXPECT_EQ(page.model->recommendationReads, reads) << "hover derives no plan";
}

TEST(MakeRoomView, ALongPlanHasWidgetsOnlyForRowsInReachAndKeepsTabOrderAndFocus) {
    Page page;
    // 2000 items of a quarter GB hold about 500 GB. A goal of 400 needs at least 1600 of them, far
    // more than may have widgets at once.
    page.scan(2000, GB / 4);
    page.draft().applyTarget(400);
    MakeRoomView& view = page.make();
    QApplication::setActiveWindow(&view);
    // The list is copied, since it is used for comparison long after scrolling and focus changes.
    // It holds pointers, so the candidates themselves are not copied.
    const std::vector<const ScanCandidate*> planned = page.plan().planned;
    ASSERT_GE(planned.size(), 1600u);
    // `rowCount` includes rows without a widget, whereas `row` gives null for an item that is out
    // of reach. Code that calls `row` has to expect that.
    EXPECT_GE(view.rowCount(), planned.size());
    EXPECT_LT(view.findChildren<views::MakeRoomItemRow*>().size(), 120);
    EXPECT_EQ(view.row(planned.back()->id), nullptr);

    // Scrolled to the end, the last row is a widget showing its item and the first is gone.
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    turn();
    views::MakeRoomItemRow* last = view.row(planned.back()->id);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isVisible());
    // Checks the content as well as the lookup: a widget that is found for an item but still shows
    // another one would pass the visibility check.
    EXPECT_EQ(last->presentation().id, planned.back()->id);
    EXPECT_EQ(view.row(planned.front()->id), nullptr);
    EXPECT_LT(view.findChildren<views::MakeRoomItemRow*>().size(), 120);

    // Back at the top, Tab walks the rows in plan order, scrolling as it goes.
    bar->setValue(0);
    turn();
    views::MakeRoomItemRow* row = view.row(planned.at(0)->id);
    ASSERT_NE(row, nullptr);
    row->setFocus(Qt::TabFocusReason);
    for (std::size_t i = 1; i <= 40; ++i) {
        // Sent to whatever has focus, not to a row picked by the test, so a focus that strays is
        // noticed at the next step. The rows to come may not have widgets yet, and the page must
        // provide them before Tab reaches them.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        turn();
        auto* focused = qobject_cast<views::MakeRoomItemRow*>(QApplication::focusWidget());
        ASSERT_NE(focused, nullptr) << "after " << i << " tabs";
        EXPECT_EQ(focused->id(), planned.at(i)->id) << "after " << i << " tabs";
    }

    // Space on a focused row asks to take it out of the plan; once out, the
    // focus follows it to its new panel.
    const ScanCandidate& toggled = *planned.at(40);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(page.model->calls.back(), "toggle " + toggled.displayName);
    // The recording model only logs the toggle, so the test takes the item out of the plan itself.
    // The row then moves to another section, and focus has to be restored by item, since the old
    // position now shows its neighbour.
    page.draft().omitCandidate(toggled);
    turn();
    auto* focused = qobject_cast<views::MakeRoomItemRow*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->id(), toggled.id);
    EXPECT_FALSE(focused->presentation().isPlanned);
}

TEST(MakeRoomView, EveryStageRendersItsPanels) {
    Page page;
    // Each stage below is reached the same way: change the model's fields, tell the view, let it
    // catch up, then check. The stages build on one another, so their order cannot be shuffled
    // freely.
    page.model->scan.status = ScanStatus::neverScanned;
    page.model->needsRefresh = true;
    MakeRoomView& view = page.make();
    EXPECT_TRUE(view.findRoomButton()->isVisible());
    EXPECT_TRUE(view.howItWorks()->isVisible());
    EXPECT_FALSE(view.summaryBar()->isVisible());
    page.shoot("make-room-never-searched");

    page.model->scanning = true;
    page.model->progress = ScanProgressState{};
    page.model->tell(MakeRoomModelChange::scanning);
    turn();
    ASSERT_TRUE(view.searchCard()->isVisible());
    // The goal is locked while a search runs.
    EXPECT_FALSE(view.picker()->isEnabled());
    page.shoot("make-room-searching");
    QTest::mouseClick(view.searchCard()->stopButton(), Qt::LeftButton);
    EXPECT_EQ(page.model->calls.back(), "stopScan");

    page.model->scanning = false;
    page.model->scan.status = ScanStatus::ready;
    page.model->needsRefresh = false;
    // With `aggressive` set and an empty result, the panel blames the current settings instead of
    // offering a search that would find no more.
    page.model->aggressive = true;
    page.model->tell(MakeRoomModelChange::scanning);
    turn();
    ASSERT_NE(view.stagePanel(), nullptr);
    EXPECT_EQ(view.stagePanel()->panel().title, "No room found with your current settings");
    page.shoot("make-room-nothing-found");

    page.scan(3, 2 * GB);
    // The candidates are there but out of date: the panel about the last search takes precedence
    // over planning from them.
    page.model->needsRefresh = true;
    page.model->tell(MakeRoomModelChange::snapshot);
    turn();
    ASSERT_NE(view.stagePanel(), nullptr);
    EXPECT_TRUE(view.stagePanel()->panel().title.starts_with("Your last search was "));
    page.shoot("make-room-needs-refresh");

    page.model->needsRefresh = false;
    page.model->tell(MakeRoomModelChange::other);
    turn();
    // With a plan ready no stage panel is left, so callers of `stagePanel` must allow for null.
    EXPECT_EQ(view.stagePanel(), nullptr);
    EXPECT_TRUE(view.meter()->isVisible());
    EXPECT_TRUE(view.searchAgainButton() != nullptr) << "goal covered";
    ASSERT_NE(view.coveredLine(), nullptr);
    page.shoot("make-room-goal-covered");

    // The scan is still ready and its items still exist, but a missing disk comes first: the page
    // asks to reconnect and hides the summary bar.
    page.model->volume.isConnected = false;
    page.model->tell(MakeRoomModelChange::other);
    turn();
    ASSERT_NE(view.reconnectState(), nullptr);
    EXPECT_TRUE(view.reconnectState()->isVisible());
    EXPECT_FALSE(view.summaryBar()->isVisible());
    page.shoot("make-room-disconnected");
}

TEST(MakeRoomView, HostileNamesStayOnePlainLineAndANarrowPageKeepsItsParts) {
    Page page;
    // The first three items are Review first, so the two renamed below, at 3 and 4, are Safe.
    page.scan(2000, GB / 4, 3);
    page.model->scan.candidates[3].displayName = std::string(1000, 'n');
    // Holds a line break, markup and U+202E, which reverses the direction of the text after it and
    // could make a name read as something else.
    page.model->scan.candidates[4].displayName = "two\nlines <b>bold</b> \u202Eevil";
    page.draft().applyTarget(100);
    page.model->runway.paceBytesPerDay = 2 * GB;
    MakeRoomView& view = page.make(720, 700);
    views::MakeRoomItemRow* hostile = view.row(page.model->scan.candidates[4].id);
    ASSERT_NE(hostile, nullptr);
    const std::string name = hostile->presentation().name;
    EXPECT_EQ(name.find('\n'), std::string::npos);
    EXPECT_EQ(name.find("\u202E"), std::string::npos);
    // The tags are kept as they are: they belong to the file's name, and taking them out would
    // show a name that does not exist. The break and the direction mark are removed.
    EXPECT_NE(name.find("<b>bold</b>"), std::string::npos) << "markup stays literal text";
    EXPECT_GE(view.meter()->currentLayout().trackWidth, 0);
    page.shoot("make-room-narrow");
    // Narrower than at the start, so the meter's layout runs again with less room; its track must
    // shrink without going below zero.
    view.resize(300, 600);
    turn();
    EXPECT_GE(view.meter()->currentLayout().trackWidth, 0);
}

TEST(MakeRoomView, DarkPlanReady) {
    Page page;
    // Set before the view is made, so every widget is built under the dark appearance and no
    // change of theme takes part.
    page.design.setAppearance(AppearancePreference::dark);
    page.scan(6, 3 * GB, 2);
    page.draft().applyTarget(20);
    MakeRoomView& view = page.make();
    ASSERT_TRUE(view.meter()->isVisible());
    page.shoot("make-room-plan-ready-dark");
}

// The page over the real model and a home with something of every kind.
TEST(MakeRoomView, EndToEndFindsRoomReviewsThePlanAndShowsTheRoomMade) {
    DesignScope design;
    FixtureModel f;
    f.home.layOutEverything();
    // One large regenerable cache, so a goal of 1 GB can be met.
    f.home.folder("Library/Caches/com.example.big", 1'100'000'000, 120);
    // The home is filled before the model is made, so the model starts with all the files in
    // place.
    f.make();
    f.settle();
    f.model().navigation().setSection(AppSection::makeRoom);
    std::shared_ptr<Clock> clock(std::shared_ptr<void>(), &f.home.clock());
    // Declared after the fixture, and so destroyed before it; the view works with the fixture's
    // model, executor and clock.
    MakeRoomView view(f.modelPointer(), f.executor, clock);
    view.resize(1100, 900);
    view.show();
    QApplication::setActiveWindow(&view);
    // Work finished by the model can queue events for the widgets, and handling those can start
    // more work for the model, so the two take turns a few times.
    auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            f.settle();
            turn();
        }
    };
    settle();
    QTest::mouseClick(view.picker()->otherButton(), Qt::LeftButton);
    settle();
    // Replaces the digits already in the field; otherwise the 1 could be added to them and give
    // another goal.
    view.picker()->field()->selectAll();
    QTest::keyClicks(view.picker()->field(), "1");
    QTest::keyClick(view.picker()->field(), Qt::Key_Return);
    settle();
    ASSERT_EQ(f.model().review().makeRoomDraft().targetGigabytes().value(), 1);

    ASSERT_TRUE(view.findRoomButton()->isVisible());
    QTest::mouseClick(view.findRoomButton(), Qt::LeftButton);
    // The search takes real time, so the condition is polled and settles the fixture on each try.
    // It asks for both the end of the scan and a finished plan, since the plan may follow a little
    // later.
    ASSERT_TRUE(waitUntil([&] {
        f.settle();
        return !f.model().activity().isScanning().value() && view.workspace().refresh().stage == MakeRoomStage::planReady;
    }, 60000));
    settle();
    const MakeRoomPresentation& p = view.workspace().refresh();
    ASSERT_TRUE(p.plan);
    EXPECT_GE(p.plan->plannedBytes, p.plan->targetBytes);
    // The ids are copied before the review starts, because the plan shown by the page changes once
    // the items are gone.
    std::set<Uuid> planned;
    for (const ScanCandidate* c : p.plan->planned) planned.insert(c->id);

    ASSERT_TRUE(view.reviewButton()->isEnabled());
    QTest::mouseClick(view.reviewButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(f.model().review().activePlan().value());
    // A copy, since the active plan belongs to the model and may be cleared by the cleanup that
    // follows.
    const CleanupPlan plan = *f.model().review().activePlan().value();
    EXPECT_EQ(plan.origin, CleanupOrigin::makeRoom);
    std::set<Uuid> reviewed;
    for (const auto& item : plan.items) reviewed.insert(item.candidateID);
    // Compared as sets, so the order may differ, but nothing may be added or lost between the page
    // and the review.
    EXPECT_EQ(reviewed, planned);

    f.home.clock().advance(60);
    f.model().cleanup().executeActivePlan(false);
    ASSERT_TRUE(waitUntil([&] {
        f.settle();
        return f.model().activity().cleanupActivity().value() == CleanupActivity::idle;
    }, 60000));
    settle();
    ASSERT_FALSE(f.model().receipts().selectedVolumeHistory().empty());
    // Also a copy: its `movedBytes` is compared with the panel's message further down, after the
    // Trash has been emptied.
    const CleanupRecord receipt = f.model().receipts().selectedVolumeHistory().front();
    EXPECT_EQ(receipt.origin, CleanupOrigin::makeRoom);
    // The moved items leave the results, so the results still hold and the
    // page plans from what is left rather than asking for a new search.
    EXPECT_NE(view.workspace().refresh().stage, MakeRoomStage::needsRefresh);
    for (const ScanCandidate& c : f.model().scan().snapshot().value().candidates) EXPECT_FALSE(planned.contains(c.id)) << c.path;

    // Emptying the Trash changes the disk behind the results: now the page
    // says what this cleanup made.
    f.model().review().closeCleanupSheet();
    f.model().trash().emptyTrash();
    ASSERT_TRUE(waitUntil([&] {
        f.settle();
        return f.model().activity().cleanupActivity().value() == CleanupActivity::idle;
    }, 60000));
    settle();
    ASSERT_EQ(view.workspace().refresh().stage, MakeRoomStage::needsRefresh);
    ASSERT_NE(view.stagePanel(), nullptr);
    EXPECT_EQ(view.stagePanel()->panel().title, "You made room");
    const std::string& message = view.stagePanel()->panel().message;
    // `rfind` with position 0 tests only whether the message starts with this text. The amount
    // comes from the receipt, so the page must report what was moved and not what was planned.
    EXPECT_EQ(message.rfind(SharedFormatters::shared().bytes(receipt.movedBytes) + " went to Trash", 0), 0u) << message;
}

// Page labels remember the heights they measured; every change that moves
// the wrapped text must still give the height a fresh label measures.
TEST(MakeRoomView, ARememberedLabelHeightFollowsWhatShapesTheText) {
    DesignScope design;
    const QString longText = QStringLiteral("Several words that wrap onto more lines when the width is narrow");
    MakeRoomLabel label(longText, TXType::secondary, TXColor::secondary);
    // The reference value: a new label with the same text, font and margins, which has nothing
    // remembered yet. Whatever else comes to influence the height must be copied here as well.
    auto fresh = [&](int width) {
        DesignLabel other(label.text(), TXType::secondary, TXColor::secondary);
        other.setFont(label.font());
        other.setContentsMargins(label.contentsMargins());
        return other.heightForWidth(width);
    };
    const int wide = label.heightForWidth(600);
    const int narrow = label.heightForWidth(120);
    EXPECT_GT(narrow, wide);
    // Asks again for both widths after each has been measured. A label that kept one height
    // without its width would give 600 the answer for 120.
    EXPECT_EQ(label.heightForWidth(600), wide);
    EXPECT_EQ(label.heightForWidth(120), narrow);

    label.setText(QStringLiteral("Short"));
    // First the value must equal a fresh measurement, then it must differ from the old one; the
    // second check shows that the change really affects the height and the first was not met by
    // chance.
    EXPECT_EQ(label.heightForWidth(120), fresh(120));
    EXPECT_LT(label.heightForWidth(120), narrow);
    label.setText(longText);
    QFont bigger = label.font();
    // `QFontInfo` reports the size really in use. `QFont::pixelSize` gives −1 when the size was
    // set in points, and doubling that would be useless.
    bigger.setPixelSize(QFontInfo(bigger).pixelSize() * 2);
    label.setFont(bigger);
    EXPECT_EQ(label.heightForWidth(120), fresh(120));
    EXPECT_GT(label.heightForWidth(120), narrow);
    // 20 points above and below change the height although neither text nor font moves, so margins
    // have to reset what is remembered too.
    label.setContentsMargins(0, 20, 0, 20);
    EXPECT_EQ(label.heightForWidth(120), fresh(120));

    // Size hints follow the text back and forth, and the wrapping.
    auto freshHints = [&](bool wrap) {
        DesignLabel other(label.text(), TXType::secondary, TXColor::secondary);
        if (!wrap) other.setLines(DesignLabel::Lines::single);
        other.setFont(label.font());
        other.setContentsMargins(label.contentsMargins());
        return std::pair(other.sizeHint(), other.minimumSizeHint());
    };
    // Alternates two texts, so a hint kept from the time before last would be caught as well as
    // one kept from the last text.
    for (const QString& text : {QStringLiteral("Short"), longText, QStringLiteral("Short"), longText}) {
        label.setText(text);
        EXPECT_EQ(std::pair(label.sizeHint(), label.minimumSizeHint()), freshHints(true)) << text.toStdString();
    }
    // Without wrapping the same text has one long line, so hints remembered from the wrapped state
    // no longer apply.
    label.setLines(DesignLabel::Lines::single);
    EXPECT_EQ(std::pair(label.sizeHint(), label.minimumSizeHint()), freshHints(false));
}

TEST(MakeRoomView, ToggledBackAndForthThePagePanelsFollowThePlanInPlace) {
    Page page;
    page.scan(4, 2 * GB);
    page.draft().applyTarget(50);  // more than the scan holds: every item is planned
    MakeRoomView& view = page.make();
    ASSERT_EQ(view.sections().size(), 1u);
    // This pointer is held through all the toggles below: the panel must be updated in place.
    // Replacing the widget would leave the pointer dangling, and would cost the page a flicker and
    // the focus.
    views::MakeRoomStatusPanel* next = view.nextStepPanel();
    ASSERT_NE(next, nullptr);
    // Copied by value as the text for a plan that holds every item; the widget's own panel changes
    // with each toggle.
    const MakeRoomStatusPanel everything = next->panel();
    const ScanCandidate item = *page.plan().planned.front();
    // As the model toggles it: in and out of the draft, then a change told.
    auto toggle = [&](bool out) {
        if (out)
            page.draft().omitCandidate(item);
        else
            page.draft().includeSafeCandidate(item);
        page.model->tell(MakeRoomModelChange::other);
        turn();
    };
    // Compares the panel's data with what its labels really show, found by object name. Data that
    // was replaced without updating the labels would pass the first check alone.
    auto shows = [&](const MakeRoomStatusPanel& panel) {
        EXPECT_EQ(next->panel(), panel);
        EXPECT_EQ(next->findChild<QLabel*>(QStringLiteral("statusTitle"))->text(), QString::fromStdString(panel.title));
        EXPECT_EQ(next->findChild<QLabel*>(QStringLiteral("statusMessage"))->text(),
                  QString::fromStdString(panel.message));
        EXPECT_EQ(next->button() != nullptr, panel.showsButton());
        // `isVisibleTo` asks whether the button would show inside its panel, whatever the state of
        // the windows around it.
        if (next->button()) { EXPECT_TRUE(next->button()->isVisibleTo(next)); }
    };

    // The second round starts from a page that has already been changed and changed back, which
    // catches leftovers the first round cannot show.
    for (int round = 0; round < 2; ++round) {
        toggle(true);
        // Taking an item out adds a second section for removed items; putting it back removes that
        // section again.
        ASSERT_EQ(view.sections().size(), 2u);
        EXPECT_EQ(view.nextStepPanel(), next);
        ASSERT_TRUE(view.presentation().goalCard->progress->nextStep);
        EXPECT_NE(next->panel(), everything);
        shows(*view.presentation().goalCard->progress->nextStep);
        ASSERT_NE(view.row(item.id), nullptr);
        EXPECT_TRUE(view.sections()[1]->isVisible());
        // The row must sit inside the new section, not merely exist: a row left under its old
        // parent would still be found by id.
        EXPECT_TRUE(view.sections()[1]->isAncestorOf(view.row(item.id)));

        toggle(false);
        ASSERT_EQ(view.sections().size(), 1u);
        EXPECT_EQ(view.nextStepPanel(), next);
        shows(everything);
        ASSERT_NE(view.row(item.id), nullptr);
        EXPECT_TRUE(view.sections()[0]->isAncestorOf(view.row(item.id)));
        // Four again after each full round, so toggling neither loses a row nor leaves a double
        // behind.
        EXPECT_EQ(view.rowCount(), 4u);
    }
}

}  // namespace
}  // namespace dravik::test
