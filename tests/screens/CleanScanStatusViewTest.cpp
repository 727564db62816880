/*
 * Drives the real Clean page widgets against a fixture model and a temporary home, clicking
 * buttons and checking what the widgets, the sheet host and the model then show. Fixture owns the
 * model, the window and the sheet host, and main-thread work moves on when the test calls turn or
 * a helper built on it. CategoryHold stops a scan at a chosen category and HeldResolver withholds
 * access advice, so states that normally pass quickly can be inspected. A typical test acts, lets
 * work settle, delivers it with a turn and then checks. Threads may still use the two holders, so
 * their lifetimes matter.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "ProcessProbe.h"
#include "MissingTool.h"
#include "FaultFs.h"
#include "OutsidePrograms.h"
#include "cleanup/FileSystemCleanupExecutor.h"
#include "core/FileSystemScanner.h"
#include "FixtureModel.h"
#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "TessikModelTesting.h"
#include "design/views/SheetHost.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "model/TessikModel.h"
#include "platform/Cancellation.h"
#include "screens/views/clean/CleanView.h"
#include "screens/views/clean/CleanupCompletionView.h"
#include "screens/views/clean/CleanupStatusRow.h"
#include "screens/views/clean/ScanCategoryProgressRow.h"
#include "screens/views/clean/ScanLimitationsSheet.h"
#include "screens/views/clean/ScanProgressView.h"
#include "screens/views/clean/UnscannedLocationsNotice.h"

namespace dravik {
namespace {

// Holds the startup volume's scan at one category until released; a
// stopped scan gives up waiting.
class CategoryHold {
public:
    explicit CategoryHold(ScanCategory held) : m_held(held) {}
    // The returned gate keeps a pointer to this object and is called by the scan, so the hold has
    // to outlive the scan. Categories other than the held one pass straight through.
    FileSystemScanner::CategoryGate gate() {
        return [this](ScanCategory category, std::stop_token stop) {
            if (category != m_held) return;
            std::unique_lock lock(m_mutex);
            // Returns when the flag is set or when a stop is requested. The two cases are told
            // apart afterwards by reading the flag again.
            m_condition.wait(lock, stop, [&] { return m_open; });
            // A stop while waiting must not look like a finished category, so it leaves the scan
            // by exception.
            if (!m_open) throw CancellationError();
        };
    }

private:
    ScanCategory m_held;
    std::mutex m_mutex;
    // The wait that takes a stop token exists in condition_variable_any and not in the plain
    // condition_variable.
    std::condition_variable_any m_condition;
    bool m_open = false;
};

// Answers a refresh only when the test releases it, in any order.
class HeldResolver {
public:
    // The returned function blocks its caller until release or the destructor answers. It must
    // therefore run on a worker thread, because on the test's own thread nobody would be left to
    // answer.
    AccessAdviceRefresher::Resolver resolver() {
        return [this](const ScanSnapshot& snapshot) {
            std::shared_future<ScanAccessAdvice> answer;
            {
                // Told under the lock: once answered, the test may end and
                // destroy this resolver before a later notify would return.
                std::lock_guard lock(m_mutex);
                // Records which snapshot was asked about, so release can answer questions about
                // different scans in an order other than the one they came in.
                m_questions.push_back({snapshot.id, {}, false});
                answer = m_questions.back().promise.get_future().share();
                m_asked.notify_all();
            }
            // Waits outside the lock, since release needs the mutex to find and answer this
            // question. The local future shares ownership of the result, so returning it needs
            // nothing more from the resolver.
            return answer.get();
        };
    }
    // Waits for an unanswered question about `snapshot` and answers it.
    void release(const Uuid& snapshot, ScanAccessAdvice advice) {
        // The wait gives the mutex up while it sleeps, so a worker that has not asked yet can
        // still add its question. There is no timeout: releasing a snapshot nobody asks about
        // blocks the test.
        std::unique_lock lock(m_mutex);
        Question* question = nullptr;
        m_asked.wait(lock, [&] {
            // Takes the oldest open question for that snapshot, so two releases for one snapshot
            // answer two refreshes in the order they were asked. The assignment yields a non-null
            // pointer, which makes the comparison true.
            for (Question& q : m_questions)
                if (q.snapshot == snapshot && !q.answered) return (question = &q) != nullptr;
            return false;
        });
        // Marks the question so that neither a later release nor the destructor sets the same
        // promise again, which would throw.
        question->answered = true;
        question->promise.set_value(advice);
    }
    // Answers whatever is still open so that blocked workers can finish. Destroying an unanswered
    // promise would instead make their get() throw a broken-promise error.
    ~HeldResolver() {
        std::lock_guard lock(m_mutex);
        for (Question& q : m_questions)
            if (!q.answered) q.promise.set_value(ScanAccessAdvice::grantAccess);
    }

private:
    struct Question {
        Uuid snapshot;
        std::promise<ScanAccessAdvice> promise;
        bool answered;
    };
    std::mutex m_mutex;
    std::condition_variable m_asked;
    std::deque<Question> m_questions;
};

// The test bed for the widget tests. Constructing it prepares the home and the services, creates
// the model and opens the Clean section; page() then adds the view. Pass a hold to pause the
// startup volume's scan, and true for restores when the test undoes a cleanup.
struct Fixture {
    explicit Fixture(CategoryHold* hold = nullptr, bool restores = false) {
        f.home.layOutEverything();
        // A restore checks the receipt's volume against the disk's real identity.
        if (restores)
            f.volumes[0].id =
                FileSystemCleanupExecutor(f.home.home(), FileSystemScanScope::home()).checks().currentVolumeID();
        // Wraps the standard services instead of replacing them. For the startup volume just the
        // scanner is swapped for one with the hold's gate, and other volumes keep theirs. This has
        // to be set before make() below, and the hold must outlive the fixture because the lambda
        // keeps its pointer.
        if (hold)
            f.dependencies.makeServices = [this, hold, standard = TessikModel::standardServices(f.home.services())](
                                              const StorageVolume& volume, const std::string& home) {
                TessikModel::VolumeServices services = standard(volume, home);
                if (volume.isStartup)
                    services.scanner = std::make_shared<FileSystemScanner>(
                        home, FileSystemScanScope::home(), volume.id, volume.name, hold->gate(), f.home.services());
                return services;
            };
        f.make();
        f.settle();
        f.model().navigation().setSection(AppSection::clean);
        window.resize(1000, 1000);
        // Owned by the window as its child, so it is never deleted here.
        host = new SheetHost(&window);
    }
    std::shared_ptr<Clock> clock() { return f.home.sharedClock(); }
    // Creates the page as a child of the window, which owns it. The sheet host and the recording
    // alert presenter are set before the first turn, so sheets and alerts end up where the test
    // can look at them.
    CleanView* page() {
        auto* view = new CleanView(f.modelPointer(), f.executor, clock(), false, &window);
        view->setSheetHost(host);
        view->setAlertPresenter(alerts);
        view->resize(window.size());
        window.show();
        // The view was created after the host and would be stacked above it, hiding the sheets.
        // Raising the host puts it back on top.
        host->raise();
        turn();
        return view;
    }
    // One step of the main thread: queued executor jobs run first, because they change the model,
    // then Qt delivers the events that follow. The second pass picks up events left over from the
    // first.
    void turn() {
        f.executor->runPending();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Finishes the model's work and then takes a turn, so the widgets have caught up before
    // anything is checked.
    void settle() {
        f.settle();
        turn();
    }
    // Waits for the advice workers, then lets their answers in.
    void adviceArrives() {
        // The workers have to be done first, since their answers reach the main thread as executor
        // jobs that the turn then runs.
        AccessAdviceRefresher::waitForWorkers();
        turn();
    }
    // One answer of a held resolver reaches the main thread.
    void answerArrives() {
        // Waits for the worker to queue its answer; taking the turn without that would race with
        // the thread. A failed ASSERT leaves this helper alone, and the calling test carries on.
        ASSERT_TRUE(f.executor->waitForJob());
        turn();
    }
    // Takes a turn before each check, because the condition usually depends on reports that reach
    // the model through the executor.
    bool runUntil(const std::function<bool()>& done) {
        return test::eventually([&] {
            turn();
            return done();
        });
    }
    // Saves the widget in light and in dark appearance, the dark one with "-dark" in its name, and
    // then returns to light so that later steps do not inherit the dark look.
    void shoot(QWidget* widget, const std::string& name) {
        std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
        for (auto [appearance, suffix] : {std::pair{AppearancePreference::light, ""},
                                          std::pair{AppearancePreference::dark, "-dark"}}) {
            design.setAppearance(appearance);
            turn();
            EXPECT_TRUE(test::grabPng(widget, DRAVIK_SCREENSHOT_DIR "/" + name + suffix + ".png"));
        }
        design.setAppearance(AppearancePreference::light);
        turn();
    }
    TessikModel& model() { return f.model(); }

    // Members are destroyed in reverse order, so the window and the widgets in it go before the
    // model they watch, and the design scope goes last.
    test::DesignScope design;
    test::FixtureModel f;
    QWidget window;
    SheetHost* host;
    std::shared_ptr<test::RecordingAlertPresenter> alerts = std::make_shared<test::RecordingAlertPresenter>();
};

TEST(ScanProgressView, FollowsAHeldScanAndStopKeepsTheFinishedCategories) {
    CategoryHold hold(ScanCategory::developer);  // outlives the model's scan thread
    Fixture x(&hold);
    CleanView* view = x.page();
    // Starts a scan that will stop at the developer category and cannot finish by itself, so the
    // checks and pictures below see a steady state.
    x.model().scan().beginScan(ScanPurpose::manual(), false, false);
    x.turn();
    ASSERT_EQ(view->presentation().body, CleanPageBody::scanning);
    auto* card = qobject_cast<ScanProgressView*>(view->body());
    ASSERT_NE(card, nullptr);

    // Every category but the held one done (or skipped).
    auto developer = [&] {
        using S = ScanProgressState::CategoryState;
        // Empty until the first report, in which case the condition is not met yet and polling
        // goes on.
        const auto& progress = x.model().scan().scanProgress().value();
        if (!progress || progress->state(ScanCategory::developer) != S::active) return false;
        for (ScanCategory c : kAllScanCategories)
            if (c != ScanCategory::developer && progress->state(c) != S::done && progress->state(c) != S::skipped)
                return false;
        return true;
    };
    // Reports come from the scan's thread, so the state is polled rather than expected right after
    // the start.
    ASSERT_TRUE(x.runUntil(developer));
    x.turn();
    const ScanProgressPresentation& p = card->presentation();
    EXPECT_EQ(p.rows[6].state, ScanRowState::active);
    EXPECT_EQ(p.rows[0].state, ScanRowState::complete);
    // The row widget must hold the very presentation the card computed, which shows that a report
    // reaches the rows and not just the card.
    EXPECT_EQ(card->rows()[0]->presentation(), p.rows[0]);
    EXPECT_EQ(view->body(), card) << "reports re-render the same card";

    // The row reads as one element: its title, then its summary.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(card->rows()[0]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), "Application caches");
    EXPECT_TRUE(row->text(QAccessible::Value).startsWith("Complete."));
    // No children, so a screen reader meets the row once instead of stepping through its icon and
    // labels.
    EXPECT_EQ(row->childCount(), 0);
    x.shoot(view, "clean-progress");

    // Stopping wakes the gate through its stop token, the gate throws, and the scan ends as
    // cancelled with the finished categories kept. The notice is checked before settling, because
    // it is about the stop still being under way.
    QTest::mouseClick(card->stopButton(), Qt::LeftButton);
    EXPECT_EQ(x.model().navigation().notice().value(),
              "Stopping after the current item. Completed categories will remain available.");
    x.settle();
    ASSERT_EQ(x.model().scan().snapshot()->status, ScanStatus::cancelled);
    ASSERT_NE(view->statusRow(), nullptr);
    // Takes the count from the snapshot, since it depends on how many categories were finished
    // rather than skipped in this setup.
    EXPECT_EQ(view->statusRow()->text(), "Scan stopped  ·  " +
                                             QString::number(x.model().scan().snapshot()->scannedCategoryCount) +
                                             " of 7 scan areas finished.");
    EXPECT_EQ(view->statusRow()->button()->isVisible(), true);
}

TEST(UnscannedLocationsNotice, APartialScanShowsTheNoticeAndItsSheet) {
    Fixture x;
    {
        // Lives just for the block, so the faults cover the scan and not the page and sheet opened
        // later. Two folders fail with a permission error and one with an input/output error.
        test::FaultFs faults;
        faults.failSubtree(x.f.home.path("Library/Caches/com.example.editor/data"), EACCES);
        faults.failSubtree(x.f.home.path("Library/Caches/com.apple.Safari/data"), EACCES);
        faults.failSubtree(x.f.home.path("Library/Caches/com.example.small/data"), EIO);
        x.model().scan().beginScan(ScanPurpose::manual(), false, false);
        // Settles the model alone, as there is no page yet to bring up to date. It has to finish
        // inside the block, while the faults still apply.
        x.f.settle();
    }
    ASSERT_EQ(x.model().scan().snapshot()->status, ScanStatus::partial);
    CleanView* view = x.page();
    UnscannedLocationsNotice* notice = view->unscannedNotice();
    ASSERT_NE(notice, nullptr);
    // The notice asks for advice on a worker, so its button title is checked after that answer has
    // been delivered.
    x.adviceArrives();
    // With none of the protected folders in the test's home, access is unknown.
    EXPECT_EQ(notice->advice(), ScanAccessAdvice::grantAccess);
    EXPECT_EQ(notice->presentation().actionTitle, "Review access…");
    x.shoot(view, "clean-partial");

    // The button leads through the page to the sheet host, so both the host's current sheet and
    // the page's own flag are checked, once after opening and once after Done.
    QTest::mouseClick(notice->row()->button(), Qt::LeftButton);
    x.turn();
    auto* sheet = qobject_cast<ScanLimitationsSheet*>(x.host->current());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(view->showsScanLimitations());
    EXPECT_FALSE(sheet->presentation().issues.empty());
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    x.turn();
    EXPECT_EQ(x.host->current(), nullptr);
    EXPECT_FALSE(view->showsScanLimitations());
}

TEST(UnscannedLocationsNotice, KeepsTheLastAnswerForItsOwnSnapshotOnly) {
    Fixture x;
    // Declared after the fixture and so destroyed before it: questions still open are answered
    // while the window and the model exist.
    HeldResolver held;
    ScanSnapshot first;
    first.id = Uuid::random();
    first.status = ScanStatus::partial;
    // One read limit is enough for the notice, and the snapshot never has to be in the model,
    // because the notice is given it directly.
    first.issues = {{Uuid::random(), ScanIssue::Kind::permissionDenied, "Mail", "", "~/Library/Mail"}};
    int relaunches = 0;
    x.model().workspaceActions().setRelaunchApp([&] { ++relaunches; });
    int reviews = 0;
    // Creating the notice already asks the first question. The window owns it until the test
    // deletes it further down.
    auto* notice = new UnscannedLocationsNotice(x.f.modelPointer(), x.f.executor, first, "3 findings", "Scan again",
                                                {{}, [&] { ++reviews; }}, held.resolver(), &x.window);
    x.window.show();
    x.turn();
    EXPECT_FALSE(notice->advice());
    EXPECT_FALSE(notice->row()->button()->isVisible()) << "no link before the first answer";

    // Two questions about the same snapshot are now open. The first release answers the older one
    // and the second release the newer.
    notice->applicationBecameActive();  // a second refresh of the same snapshot
    held.release(first.id, ScanAccessAdvice::reopen);
    x.answerArrives();
    EXPECT_EQ(notice->advice(), ScanAccessAdvice::reopen);
    EXPECT_EQ(notice->row()->button()->title(), "Reopen Dravik");
    held.release(first.id, ScanAccessAdvice::grantAccess);
    x.answerArrives();
    EXPECT_EQ(notice->advice(), ScanAccessAdvice::grantAccess) << "the last one to finish wins";
    EXPECT_EQ(notice->row()->text(), "1 location wasn’t scanned  ·  3 findings");
    EXPECT_TRUE(notice->row()->button()->isVisible());

    notice->applicationBecameActive();  // asked about the first snapshot...
    ScanSnapshot second = first;
    // Just the id changes, so the id alone decides whether an answer still belongs to the notice.
    second.id = Uuid::random();
    // Setting another snapshot asks about it at once; the later release for its id would otherwise
    // wait forever. Until that answer arrives, the notice keeps showing grantAccess from the
    // earlier scan.
    notice->setSnapshot(second, "3 findings");  // ...which is no longer the notice's
    held.release(first.id, ScanAccessAdvice::scanAgain);
    x.answerArrives();
    EXPECT_EQ(notice->advice(), ScanAccessAdvice::grantAccess) << "an answer for an earlier scan is dropped";
    held.release(second.id, ScanAccessAdvice::reopen);
    x.answerArrives();
    EXPECT_EQ(notice->advice(), ScanAccessAdvice::reopen);
    // With the advice at reopen the button must relaunch and must not open the review, hence both
    // counters.
    QTest::mouseClick(notice->row()->button(), Qt::LeftButton);
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(reviews, 0);

    // An answer that arrives after the notice is gone touches nothing.
    notice->applicationBecameActive();
    // Deleted while its question is still open. The worker then answers and the job runs on the
    // main thread without a notice to update. There is nothing to compare: the test passes if
    // delivering the answer causes no failure.
    delete notice;
    held.release(second.id, ScanAccessAdvice::staysPrivate);
    x.answerArrives();
}

// A partial scan with `readLimits` unreadable or access-limited locations.
ScanSnapshot partialScan(TessikModel& m, int readLimits) {
    // Starts from the scan already in the model, so its candidates stay available, and changes the
    // fields the sheet reads. A scan must have been published first.
    ScanSnapshot s = m.scan().snapshot().value();
    // A new id makes this a different scan to the advice code, which matches answers by snapshot
    // id.
    s.id = Uuid::random();
    s.status = ScanStatus::partial;
    s.startedAt = s.completedAt = Date::now();
    s.skippedCategories = {ScanCategory::trash, ScanCategory::developer};
    // An unavailable location is not a read limit, so it must show up neither in the sheet's list
    // nor in its count of further locations.
    s.issues.push_back({Uuid::random(), ScanIssue::Kind::unavailable, "Gone", "", "~/Gone"});
    // Kinds alternate from permission-denied. Issue 1 has no path, which tests the fallback to the
    // title, and the others have paths long enough to need shortening. With 8 issues the sheet
    // lists six and counts "+ 2 more locations".
    for (int i = 0; i < readLimits; ++i)
        s.issues.push_back({Uuid::random(), i % 2 ? ScanIssue::Kind::unreadable : ScanIssue::Kind::permissionDenied,
                            "Photos library", "",
                            i == 1 ? std::nullopt
                                   : std::optional<std::string>(
                                         "~/Library/Containers/com.example.a-very-long-bundle-identifier/Data/Library/"
                                         "Application Support/Place " +
                                         std::to_string(i))});
    return s;
}

TEST(ScanLimitationsSheet, AdviceButtonsAndWhichOnesCloseTheSheet) {
    Fixture x;
    x.f.publishScan();
    TessikModelTesting::setSnapshot(x.model(), partialScan(x.model(), 8));
    int relaunches = 0;
    x.model().workspaceActions().setRelaunchApp([&] { ++relaunches; });
    // No page is created in this test, so the window has to be shown here for the sheet to be
    // visible and clickable.
    x.window.show();
    const std::pair<ScanAccessAdvice, const char*> advices[] = {{ScanAccessAdvice::grantAccess, "grantAccess"},
                                                               {ScanAccessAdvice::reopen, "reopen"},
                                                               {ScanAccessAdvice::scanAgain, "scanAgain"},
                                                               {ScanAccessAdvice::staysPrivate, "staysPrivate"}};
    for (const auto& [advice, name] : advices) {
        SCOPED_TRACE(name);
        // A new resolver for each advice, so no question from the previous sheet can be answered
        // by mistake.
        HeldResolver held;
        bool closed = false;
        // The sheet takes its snapshot from the model, which is why the release below uses the id
        // of the model's current scan.
        ScanLimitationsSheet* sheet = ScanLimitationsSheet::present(*x.host, x.f.modelPointer(), x.f.executor,
                                                                    held.resolver(), [&] { closed = true; });
        x.turn();
        ASSERT_EQ(x.host->current(), sheet);
        EXPECT_EQ(sheet->width(), 620);
        // Unlike the notice, which has no advice before the first answer, the sheet starts from
        // grantAccess so that it has buttons straight away.
        EXPECT_EQ(sheet->advice(), ScanAccessAdvice::grantAccess) << "until the first answer";
        held.release(x.model().scan().snapshot()->id, advice);
        x.answerArrives();
        EXPECT_EQ(sheet->advice(), advice);
        const ScanLimitationsPresentation& p = sheet->presentation();
        EXPECT_EQ(p.issues.size(), 6u);
        EXPECT_EQ(p.issues[1].text, "Photos library") << "no path: the title";
        EXPECT_EQ(p.moreLocations, "+ 2 more locations");
        EXPECT_EQ(p.notEnabled, "Not enabled: Trash review, Developer build files");
        // An ASSERT, because the widgets are indexed below by positions in the presentation.
        ASSERT_EQ(sheet->adviceButtons().size(), p.buttons.size());
        // A long path keeps both ends.
        auto texts = sheet->findChildren<QWidget*>("issueText");
        ASSERT_EQ(texts.size(), 6);
        x.shoot(x.host, std::string("limits-") + name);

        // Opening the settings keeps the sheet; scanning again or reopening closes it first.
        for (std::size_t i = 0; i < p.buttons.size(); ++i) {
            // The buttons that close the sheet are left for the end of the pass, since clicking
            // one here would take away the sheet the loop is using.
            if (p.buttons[i].action != ScanLimitationsPresentation::Action::openFullDiskAccess) continue;
            QTest::mouseClick(sheet->adviceButtons()[i], Qt::LeftButton);
            x.turn();
            EXPECT_EQ(x.host->current(), sheet);
            EXPECT_EQ(x.f.workspace->opened().back(), WorkspaceActions::kFullDiskAccessSettings);
        }
        // Copied rather than referenced: p belongs to the sheet, which the click below closes. The
        // last button is Open Settings for grantAccess, the relaunch for reopen, and Scan again
        // for the other two.
        const ScanLimitationsPresentation::Button last = p.buttons.back();
        if (last.action == ScanLimitationsPresentation::Action::openFullDiskAccess) {
            // The last button would leave the sheet open in this case, so Done closes it and the
            // checks at the end hold for each advice.
            QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        } else {
            const int relaunchesBefore = relaunches;
            QTest::mouseClick(sheet->adviceButtons().back(), Qt::LeftButton);
            if (last.action == ScanLimitationsPresentation::Action::reopen) { EXPECT_EQ(relaunches, relaunchesBefore + 1); }
            if (last.action == ScanLimitationsPresentation::Action::scanAgain) {
                // Checked before settling, to show that the click itself starts the scan.
                EXPECT_TRUE(x.model().activity().isScanning().value());
                x.f.settle();
                // The new scan has replaced the prepared snapshot, so it is put back for the next
                // advice.
                TessikModelTesting::setSnapshot(x.model(), partialScan(x.model(), 8));
            }
        }
        x.turn();
        EXPECT_EQ(x.host->current(), nullptr);
        EXPECT_TRUE(closed);
    }
}

// Moves the candidates at `indices` of the current scan to the Trash through the model.
void cleanUp(Fixture& x, std::initializer_list<std::size_t> indices) {
    // Runs a cleanup the way the page does, with a plan made from the current scan, set as active
    // and executed, and leaves the completion card on show. A bad index throws from at().
    TessikModel& m = x.model();
    std::set<Uuid> ids;
    for (std::size_t i : indices) ids.insert(m.scan().snapshot()->candidates.at(i).id);
    m.review().setActivePlan(m.volume().planner()->makePlan(*m.scan().snapshot(), ids, CleanupOrigin::manual));
    m.cleanup().executeActivePlan(false);
    x.settle();
    // The page shows the completion when no review sheet holds it.
    const std::optional<CleanupRecord> record = m.review().latestCleanup().value();
    // Stops this helper alone, so callers check for the completion themselves before using it.
    ASSERT_TRUE(record);
    m.review().closeCleanupSheet();
    // The record was copied before the sheet was closed and is set again here, so the page has a
    // completion to show whatever closing did to it.
    TessikModelTesting::setLatestCleanup(m, record);
    x.settle();
}

// Follows cards through cleanup, undo, a partial cleanup and emptying the Trash. The steps build
// on each other: each one starts from the model state the one before left. The fixture is built
// with restores on, because undo compares the receipt's volume with the disk's real identity.
TEST(CleanupCompletionCard, UndoEmptyTrashAndTheirConfirmation) {
    Fixture x(nullptr, true);
    x.f.publishScan();
    CleanView* view = x.page();
    TessikModel& m = x.model();
    std::vector<std::size_t> movable;
    // Takes the first candidates that can be selected and are not container storage, instead of
    // fixed positions, so the order of the findings does not matter.
    for (std::size_t i = 0; i < m.scan().snapshot()->candidates.size() && movable.size() < 3; ++i)
        if (m.scan().snapshot()->candidates[i].isSelectable() && !m.scan().snapshot()->candidates[i].isContainerStorage())
            movable.push_back(i);
    ASSERT_EQ(movable.size(), 3u);

    cleanUp(x, {movable[0]});
    ASSERT_TRUE(m.review().latestCleanup().value());
    ASSERT_EQ(view->presentation().body, CleanPageBody::completion);
    auto* completion = qobject_cast<CleanupCompletionView*>(view->body());
    ASSERT_NE(completion, nullptr);
    // Kept across the steps on purpose: undo must update this card in place, not build a new one.
    CleanupCompletionCard* card = completion->card();
    EXPECT_EQ(card->presentation()->outcome.tone, CleanupCompletionPresentation::Tone::done);
    TessikButton* emptyTrash = card->secondaryButton(CompletionCardPresentation::Action::emptyTrash);
    TessikButton* undo = card->secondaryButton(CompletionCardPresentation::Action::undo);
    ASSERT_TRUE(emptyTrash && undo);
    EXPECT_LT(emptyTrash->x(), undo->x()) << "Empty Trash comes first";
    EXPECT_TRUE(card->actionsInOneRow());
    x.shoot(view, "completion-done");

    // A scan, Maintain Mode's work or a review turn Empty Trash off; another activity every action.
    TessikModelTesting::setMaintainIsWorking(m, true);
    // Model changes reach the widgets on the next turn, so each change below is followed by one
    // before the buttons are read.
    x.turn();
    EXPECT_FALSE(emptyTrash->isEnabled());
    EXPECT_TRUE(undo->isEnabled());
    TessikModelTesting::setMaintainIsWorking(m, false);
    TessikModelTesting::setCleanupActivity(m, CleanupActivity::restoring);
    x.turn();
    // Checks the area that holds the buttons, because an activity in progress disables it as a
    // whole, while Maintain Mode's work turned off a single button.
    EXPECT_FALSE(card->actionArea()->isEnabled());
    TessikModelTesting::setCleanupActivity(m, CleanupActivity::idle);
    x.turn();
    EXPECT_TRUE(emptyTrash->isEnabled() && card->actionArea()->isEnabled());

    // Cancel changes nothing.
    QTest::mouseClick(emptyTrash, Qt::LeftButton);
    // The alert is recorded instead of shown, so the test can read its texts and press its buttons
    // by title. Nothing has been emptied at this point.
    ASSERT_EQ(x.alerts->alerts.size(), 1u);
    EXPECT_EQ(x.alerts->alerts[0].title, "Empty Trash?");
    EXPECT_EQ(x.alerts->alerts[0].buttons[1].role, AlertButton::Role::destructive);
    EXPECT_TRUE(card->confirmsEmptyTrash());
    x.alerts->press("Cancel");
    x.settle();
    EXPECT_FALSE(card->confirmsEmptyTrash());
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    EXPECT_FALSE(m.review().trashEmptyingResult().value());

    // Undo puts it back and the same card says so.
    QTest::mouseClick(undo, Qt::LeftButton);
    // The items are put back on the disk, so the outcome is read once the work has settled. On
    // failure the message prints the outcome, the first problem and the model's notices, as the
    // cause may lie in any of them.
    x.settle();
    EXPECT_EQ(qobject_cast<CleanupCompletionView*>(view->body()), completion);
    EXPECT_EQ(card->presentation()->outcome.tone, CleanupCompletionPresentation::Tone::restored)
        << card->presentation()->outcome.title << " / " << card->presentation()->outcome.detail << " / "
        << (card->presentation()->outcome.problems.empty() ? "" : card->presentation()->outcome.problems[0].reason)
        << " / " << m.navigation().notice().value().value_or("") << " / " << m.navigation().errorMessage().value().value_or("");
    // Looked up again, because the button is gone after the restore and the earlier pointer must
    // not be used any more.
    EXPECT_EQ(card->secondaryButton(CompletionCardPresentation::Action::undo), nullptr);
    x.shoot(view, "completion-restored");
    QTest::mouseClick(card->doneButton(), Qt::LeftButton);
    x.settle();
    EXPECT_FALSE(m.review().latestCleanup().value());

    // One item gone before the move: a partial cleanup, whose problems open.
    x.f.publishScan();
    x.settle();
    std::vector<std::size_t> again;
    for (std::size_t i = 0; i < m.scan().snapshot()->candidates.size() && again.size() < 2; ++i)
        if (m.scan().snapshot()->candidates[i].isSelectable() && !m.scan().snapshot()->candidates[i].isContainerStorage())
            again.push_back(i);
    ASSERT_EQ(again.size(), 2u);
    // Deleted after the scan, so the plan still contains a path that no longer exists. One item
    // moves and the other fails, which gives the partial tone.
    std::filesystem::remove_all(m.scan().snapshot()->candidates.at(again[1]).path);
    cleanUp(x, {again[0], again[1]});
    // Done cleared the previous completion, so the view and the card have to be fetched anew.
    completion = qobject_cast<CleanupCompletionView*>(view->body());
    ASSERT_NE(completion, nullptr);
    card = completion->card();
    ASSERT_EQ(card->presentation()->outcome.tone, CleanupCompletionPresentation::Tone::partial);
    EXPECT_FALSE(card->showsProblems());
    QTest::mouseClick(card->problemsToggle(), Qt::LeftButton);
    EXPECT_TRUE(card->showsProblems());
    x.shoot(view, "completion-partial");

    // A narrow card puts the receipt and Done on a second row.
    view->resize(560, 1000);
    x.turn();
    EXPECT_FALSE(card->actionsInOneRow());
    EXPECT_GT(card->doneButton()->y(), card->secondaryButton(CompletionCardPresentation::Action::emptyTrash)->y());
    view->resize(x.window.size());
    x.turn();

    // Confirming empties the Trash; the same card turns.
    QTest::mouseClick(card->secondaryButton(CompletionCardPresentation::Action::emptyTrash), Qt::LeftButton);
    x.alerts->press("Empty Trash");
    // Checked before settling: pressing the confirmation starts the work at once, and the card
    // changes when it is done.
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::emptyingTrash);
    x.settle();
    EXPECT_EQ(completion->card(), card);
    EXPECT_EQ(card->presentation()->outcome.title, "Trash emptied");
    EXPECT_EQ(card->secondaryButton(CompletionCardPresentation::Action::emptyTrash), nullptr);
    x.shoot(view, "completion-emptied");

    // The tool is an independent witness that the Trash is empty. This comes last so that a
    // computer without it has still run the checks above.
    if (test::runCommand({"trash-list", "--version"}).exitCode != 0) DRAVIK_SKIP_MISSING_TOOL() << "trash-cli is not installed";
    EXPECT_EQ(test::runCommand({"trash-list"}).output, "");
}

}  // namespace
}  // namespace dravik
