// The Compress page over the real compression model, offscreen: a
// temporary home under the emulated store for every state Linux cannot
// reach, and the system store for the one it shows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "../CompressPageTesting.h"
#include "../CompressionModelTesting.h"
#include "FakeWorkspace.h"
#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "compression/CompressionLeftovers.h"
#include "compression/views/CompressCards.h"
#include "compression/views/CompressView.h"
#include "compression/views/CompressionItemRow.h"
#include "compression/views/CompressionReviewSheet.h"
#include "compression/views/CompressViewParts.h"
#include "core/json/JsonCoding.h"
#include "design/views/SheetHost.h"

namespace dravik {
namespace {

using Call = test::EmulatedDecmpfsStore::Call;
using Phase = CompressionPhase;
using K = CompressionLocationKind;

std::string shot(const std::string& name) { return std::string(DRAVIK_SCREENSHOT_DIR) + "/" + name + ".png"; }

// A card's id is the position of its type in the CompressPageCard variant plus a detail number.
// The position is read from a default-constructed alternative, so Card must be listed exactly once
// in the variant and be default constructible. The detail tells cards of one type apart: a kind
// card passes its CompressionLocationKind cast to int, while the cards looked up by type alone
// keep 0.
template <class Card>
CompressCardID idOf(int detail = 0) {
    return {CompressPageCard(std::in_place_type<Card>).index(), detail};
}

// Holds the walk of one folder until released, so a test sees an estimate
// in the middle of measuring.
class FolderGate {
public:
    // Holds one folder at a time and wakes nobody: a second call replaces the first folder, but a
    // thread already waiting on that one sleeps on until release(). Call it before the listing it
    // should catch begins.
    void hold(std::string folder) {
        std::lock_guard lock(m_mutex);
        m_folder = std::move(folder);
    }
    // Clears the folder under the lock, so a thread between testing the condition and falling
    // asleep cannot miss the change. It notifies after unlocking, so that a woken thread can take
    // the mutex at once. Calling it with nothing held is harmless, which TearDown relies on.
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_folder.clear();
        }
        m_released.notify_all();
    }
    // Answers the store's hook: a listing of the held folder waits. Only
    // the worker that lists it waits; no work inside it exists before.
    bool wait(const std::string& path) {
        // Runs on the thread that lists. The path must equal the held folder exactly, so listings
        // of its parents and subfolders pass. The answer is false in every case: the gate delays a
        // listing but never picks it out to fail.
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [&] { return m_folder.empty() || path != m_folder; });
        return false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    // Guarded by m_mutex; empty means that nothing is held.
    std::string m_folder;
};

class CompressViewTest : public test::CompressionModelBench {
protected:
    // The gate opens first, because a test that ends early on a failed ASSERT can leave a worker
    // waiting in it. The window goes next, taking the page and the sheet host with it, while the
    // bench they work on still stands.
    void TearDown() override {
        gate.release();
        window.reset();
        CompressionModelBench::TearDown();
    }

    // A node version, editor extensions, an old project's dependencies and
    // an app, all untouched for 40 days.
    void fillHome() {
        // These make up four folders to compress, the number behind "3 of 4", "Compress 4
        // folders?" and the four compressed rows in the tests. Another folder here changes all of
        // those texts.
        tree.writeFile("home/.nvm/versions/node/20.11.0/lib/node.js", test::sampleText(4000000, 1));
        tree.writeFile("home/.vscode/extensions/lint-1.0/main.js", test::sampleText(3000000, 3));
        tree.writeFile("home/code/shop/package.json", "{}");
        tree.writeFile("home/code/shop/node_modules/left-pad/index.js", test::sampleText(3000000, 4));
        tree.writeFile("Applications/Sketchbook.app/Contents/Resources/app.js", test::sampleText(3500000, 5));
        // Ageing comes last, since writing a file sets its times to now. The offset is in seconds:
        // -40 × 86400 is -3,456,000. Applications lies outside the home folder and has to be aged
        // separately.
        test::ageTree(home, -40 * 86400.0);
        test::ageTree(tree.path("Applications"), -40 * 86400.0);
    }

    // The gate's hook on the store's folder listings.
    void gateTheStore() {
        store.failWhere(Call::list, [this](const std::string& path, std::string_view) { return gate.wait(path); }, 0);
    }

    // Builds a fresh window around the model. A model the test already made is kept, so a test can
    // store defaults, call make() and check the model before any page exists; with `system` a new
    // model on the running system's store takes its place.
    CompressView& show(bool system = false) {
        if (system) {
            auto d = dependencies();
            d.environment = {};  // the running system's store and codec
            model = CompressionModel::create(std::move(d));
            tasks = model->tasks();
        } else if (!model) {
            make();
        }
        host->date = clock->now();  // the central model's clock is the compression model's
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window owns both the page and the sheet host as their parent. The raw pointers
        // therefore last until the window is reset or show() is called again.
        page = new CompressView(model, host, {alerts, workspace, nullptr}, window.get());
        layout->addWidget(page);
        sheets = new SheetHost(window.get());
        window->resize(1100, 1000);
        window->show();
        turn();
        return *page;
    }

    // The page's turns alone: the model's queued steps wait.
    void pump() {
        // Handling one event can post another, so a single pass may leave the page half updated.
        // The executor is left alone here, which lets a test look at the state right after a
        // click, before the model moves on.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // The model's queued steps, then the page's turn.
    void turn() {
        // The two sides take turns because each can queue work for the other: a model step changes
        // what the page shows, and a page event can ask the model for more.
        for (int i = 0; i < 3; ++i) {
            executor->runPending();
            QApplication::processEvents();
        }
    }
    // The closing turn() lets the page catch up with the state that ended the wait, so its
    // presentation can be compared straight away.
    void runModelUntil(const std::function<bool()>& done) {
        runUntil(done);
        turn();
    }

    // A missing button is recorded as a failure and returned as null, since ASSERT cannot be used
    // in a function that returns a value. Tests that expect no button ask page->button() directly
    // instead.
    QAbstractButton* button(const QString& title) {
        QAbstractButton* b = page->button(title);
        EXPECT_NE(b, nullptr) << title.toStdString();
        return b;
    }
    // Ends with pump() and not turn(), so the model's queued steps are still waiting when it
    // returns. The checks of "Finding apps and tools…" right after a click depend on that.
    void click(const QString& title) {
        if (QAbstractButton* b = button(title)) b->click();
        pump();
    }

    int finishedItems() const {
        const auto& e = model->estimate().value();
        if (!e) return 0;
        return static_cast<int>(std::count_if(e->items.begin(), e->items.end(), [](const auto& i) { return i.finished; }));
    }

    test::DesignScope design;
    FolderGate gate;
    std::shared_ptr<test::RecordingPageHost> host = std::make_shared<test::RecordingPageHost>();
    std::shared_ptr<test::FakeWorkspace> workspace = std::make_shared<test::FakeWorkspace>();
    std::shared_ptr<test::RecordingAlertPresenter> alerts = std::make_shared<test::RecordingAlertPresenter>();
    std::unique_ptr<QWidget> window;
    CompressView* page = nullptr;
    SheetHost* sheets = nullptr;
};

// One pass through the whole life of the page, where each stage starts from what the stage before
// left: the estimate feeds the review, the review the run, and the run the list of compressed
// folders that is uncompressed at the end. The stages cannot be reordered or run alone.
TEST_F(CompressViewTest, EstimatesCompressesAndUncompressesOnTheRealModel) {
    fillHome();
    gateTheStore();
    host->home = home;
    show();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("compress-introduction"),
                                      {"Compress", "See what you could save", "Estimate savings", "What gets checked",
                                       "Project dependencies", "Not estimated yet"}));

    // Estimating, one folder held back: the summary counts as it goes.
    gate.hold(home + "/code/shop/node_modules");
    click("Estimate savings");
    EXPECT_EQ(page->presentation().status.text, "Finding apps and tools…");
    ASSERT_NE(page->button("Stop"), nullptr);
    ASSERT_NE(page->card(idOf<CompressSummaryCard>()), nullptr);
    // The fourth folder cannot finish while its listing is held, so the count stays at 3 and the
    // screenshot below shows a steady state. Without the gate the estimate could end before the
    // page was looked at.
    runModelUntil([&] { return model->phase().value() == Phase::measuring && finishedItems() == 3; });
    EXPECT_EQ(page->presentation().status.text, "Estimating… 3 of 4");
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("compress-measuring"),
                                      {"Estimating… 3 of 4", "Stop", "found so far", "Waiting…", "…",
                                       "Estimate progress"}));
    gate.release();
    runModelUntil([&] { return model->phase().value() == Phase::idle; });

    EXPECT_EQ(page->presentation().status.text, "Estimated just now");
    // Copied, because the same text is looked for again after the appearance changes. Just its
    // beginning is fixed here; the amount depends on how well the sample files compress.
    const std::string about = page->presentation().card<CompressSummaryCard>()->headline;
    EXPECT_TRUE(about.starts_with("About ")) << about;
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("compress-estimated"),
                                      {"Estimated just now", "Estimate again", QString::fromStdString(about),
                                       "could be saved without deleting anything", "Compress all…",
                                       "Apps you installed", "Language toolchains"}));
    design.setAppearance(AppearancePreference::dark);
    QApplication::processEvents();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("compress-estimated-dark"),
                                      {"Estimated just now", QString::fromStdString(about)}));
    design.setAppearance(AppearancePreference::light);

    // A row's reveal shows its folder.
    const auto rows = compressItemRows(page->card(idOf<CompressKindCard>(static_cast<int>(K::editorExtensions))));
    ASSERT_EQ(rows.size(), 1u);
    rows[0]->revealButton()->click();
    // The folder revealed is the extensions folder as a whole, not lint-1.0 inside it: the kind
    // has one row however many extensions lie there.
    EXPECT_EQ(workspace->revealed(), (std::vector<std::vector<std::string>>{{home + "/.vscode/extensions"}}));

    // Compress all… opens the sheet; it is confirmed and runs.
    click("Compress all…");
    CompressionReviewSheet* sheet = page->reviewSheet();
    ASSERT_NE(sheet, nullptr);
    // The page's own pointer and the window's sheet host must agree on the sheet; after the
    // confirmation below both must be empty.
    EXPECT_EQ(sheets->current(), sheet);
    EXPECT_EQ(sheet->presentation().title, "Compress 4 folders?");
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("compress-review"),
                                      {"Compress 4 folders?", "could be saved.", "Uncompress anytime from this page.",
                                       "Compress 4 folders", "Cancel"}));
    // With pump() alone the run has begun but none of its queued steps has been handled, which is
    // why the screenshot can expect "0 of 4".
    sheet->confirmButton()->click();
    pump();
    EXPECT_EQ(model->phase().value(), Phase::compressing);
    EXPECT_EQ(page->reviewSheet(), nullptr);
    EXPECT_EQ(sheets->current(), nullptr);
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("compress-compressing"),
                                      {"Compressing… 0 of 4", "Compressing 4 folders", "saved so far",
                                       "Compression progress", "Stopping leaves every file complete."}));

    // Another disk chosen mid-run: the run goes on, its progress shows on return.
    host->startup = false;
    // The field is set first and touch() follows, so the page redraws from the new value. Only
    // pump() is used until the disk is switched back, so the model's queued steps cannot end the
    // run in between and the phase is still compressing.
    host->touch();
    pump();
    EXPECT_EQ(test::cardNames(page->presentation()), std::vector<std::string>{"startupOnly"});
    EXPECT_EQ(page->presentation().status.kind, CompressHeaderStatus::Kind::none);
    host->startup = true;
    host->touch();
    pump();
    EXPECT_EQ(model->phase().value(), Phase::compressing);
    EXPECT_NE(page->card(idOf<CompressRunProgressCard>()), nullptr);

    runModelUntil([&] { return model->phase().value() == Phase::idle; });
    const auto* result = page->presentation().card<CompressResultCard>();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->success) << result->title;
    // The title starts with an amount that varies with the codec, so only its end is compared.
    EXPECT_TRUE(result->title.ends_with("by compressing 4 folders")) << result->title;
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("compress-result"),
                                      {QString::fromStdString(result->title), "Done", "snapshots"}));
    QWidget* compressedCard = page->card(idOf<CompressedFoldersCard>());
    ASSERT_NE(compressedCard, nullptr);
    ASSERT_EQ(compressedFolderRows(compressedCard).size(), 4u);
    page->scrollArea()->ensureWidgetVisible(compressedCard);
    EXPECT_TRUE(test::screenshotShows(compressedCard, shot("compress-compressed"),
                                      {"Compressed by Dravik", "Uncompress…", "~/.nvm/versions/node/20.11.0"}));

    // Done takes the result away.
    click("Done");
    EXPECT_EQ(page->card(idOf<CompressResultCard>()), nullptr);
    EXPECT_FALSE(model->latestResult().value());

    // Uncompress… asks first, then runs.
    const auto* row = compressedFolderRows(compressedCard).front();
    // Copied before the run, because the row for this folder is gone afterwards and the path is
    // still needed to check that the model forgot it. The card pointer was taken before Done was
    // clicked, so this also needs the page to keep that card's widget when the result card leaves.
    const std::string target = row->presentation().path;
    row->uncompressButton()->click();
    pump();
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_TRUE(alerts->alerts.back().title.startsWith("Uncompress "));
    alerts->press("Uncompress");
    pump();
    EXPECT_EQ(model->phase().value(), Phase::uncompressing);
    // While one folder is being uncompressed no row may offer another run, so every button is off
    // and not just that of the chosen folder.
    for (auto* r : compressedFolderRows(page->card(idOf<CompressedFoldersCard>())))
        EXPECT_FALSE(r->uncompressButton()->isEnabled());
    runModelUntil([&] { return model->phase().value() == Phase::idle; });
    EXPECT_TRUE(page->presentation().card<CompressResultCard>()->title.starts_with("Uncompressed "));
    EXPECT_FALSE(model->compressedFolders().value().contains(target));
    // Four folders were compressed and one was taken back, which leaves three.
    EXPECT_EQ(compressedFolderRows(page->card(idOf<CompressedFoldersCard>())).size(), 3u);
    EXPECT_TRUE(alerts->alerts.empty());
}

TEST_F(CompressViewTest, AStoppedEstimateKeepsWhatItCheckedAndSaysWhatItDidNot) {
    fillHome();
    gateTheStore();
    host->home = home;
    show();
    gate.hold(home + "/code/shop/node_modules");
    click("Estimate savings");
    runModelUntil([&] { return model->phase().value() == Phase::measuring && finishedItems() == 3; });
    // Stopped while the fourth folder is still held, so it cannot have been measured. The button
    // must still be there after the first click, or the second click() records a failure.
    click("Stop");
    click("Stop");  // twice: the same stop
    // Releasing has to come after the stop: the other way round the folder could finish and count
    // as checked. It cannot be left out either, as the worker would stay in the gate.
    gate.release();
    runModelUntil([&] { return model->phase().value() == Phase::idle; });

    EXPECT_EQ(page->presentation().status.text, "Stopped just now");
    const auto* dependencies = page->presentation().card<CompressKindCard>(K::projectDependencies);
    ASSERT_NE(dependencies, nullptr);
    // The held folder is the only one of its kind, so the kind has no total to show. The three
    // others finished, which leaves the "1 folder" named in the card below.
    EXPECT_EQ(dependencies->total, "…");
    EXPECT_EQ(page->presentation().card<CompressNotCountedCard>()->lines.front(),
              "1 folder wasn’t checked before you stopped.");
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("compress-stopped"),
                                      {"Stopped just now", "could be saved in the folders checked before you stopped",
                                       "Not checked"}));
    page->scrollArea()->ensureWidgetVisible(page->card(idOf<CompressNotCountedCard>()));
    EXPECT_TRUE(test::screenshotShows(page->card(idOf<CompressNotCountedCard>()), shot("compress-not-counted"),
                                      {"Not counted", "1 folder wasn’t checked before you stopped."}));

    // Estimate again collapses the cards and runs to its end.
    click("Estimate again");
    // The store's hook is still installed, but release() cleared the folder, so this estimate
    // passes through the gate without waiting and can reach its end.
    runModelUntil([&] { return model->phase().value() == Phase::idle; });
    EXPECT_EQ(page->presentation().status.text, "Estimated just now");
}

// The sheet and the model's review must come and go together, whichever side starts: the model
// dropping the review, the Cancel button or the Escape key. The second half checks that an
// answered alert clears only the error it displayed.
TEST_F(CompressViewTest, ReviewSheetClosesWithItsReviewAndErrorsShowOneAtATime) {
    fillHome();
    host->home = home;
    show();
    click("Estimate savings");
    runModelUntil([&] { return model->phase().value() == Phase::idle; });

    click("Compress all…");
    ASSERT_NE(page->reviewSheet(), nullptr);
    // The model drops the review: the sheet goes.
    model->closeReview();
    pump();
    EXPECT_EQ(page->reviewSheet(), nullptr);
    EXPECT_EQ(sheets->current(), nullptr);

    // Cancel closes the review through the model.
    click("Compress all…");
    ASSERT_NE(page->reviewSheet(), nullptr);
    page->reviewSheet()->cancelButton()->click();
    pump();
    EXPECT_FALSE(model->review().value());
    EXPECT_EQ(sheets->current(), nullptr);

    // Escape dismisses the sheet and the review with it.
    click("Compress all…");
    ASSERT_NE(page->reviewSheet(), nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the heading, a widget inside the sheet, and not to the sheet itself: a key press the
    // heading ignores goes up to its parents, so this covers Escape with the focus anywhere such
    // as there. sendEvent delivers before it returns, so the event can live on the stack.
    QApplication::sendEvent(page->reviewSheet()->heading(), &escape);
    pump();
    EXPECT_FALSE(model->review().value());

    // An error while the sheet shows: the alert shows it; an error that
    // replaces it waits until the first alert is answered.
    click("Compress all…");
    ASSERT_NE(page->reviewSheet(), nullptr);
    // Paths of running programs, one inside each app folder that the test asks to uncompress. That
    // is enough for the model to refuse both; Other.app is never written to the tree.
    running = {tree.path("Applications/Sketchbook.app/Contents/MacOS/Sketchbook"), tree.path("Applications/Other.app/x")};
    auto app = test::compressedRecord("Sketchbook", 10, 5, "applications", tree.path("Applications/Sketchbook.app"));
    // Asked of the model directly, past the page and its confirmation, since the review sheet is
    // open. The refusal must leave that sheet in place.
    model->uncompress(uncompressFolder(app), {});
    turn();
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts.back().title, "Dravik couldn’t do that");
    EXPECT_EQ(alerts->alerts.back().message, "Quit Sketchbook first, then uncompress it.");
    EXPECT_NE(page->reviewSheet(), nullptr);
    app.name = "Other";
    app.path = tree.path("Applications/Other.app");
    model->uncompress(uncompressFolder(app), {});
    turn();
    // The model already holds the error about Other, yet there is still one alert, the one about
    // Sketchbook.
    ASSERT_EQ(alerts->alerts.size(), 1u);
    alerts->press("OK");  // the text it showed is gone: the newer error stays and shows next
    turn();
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts.back().message, "Quit Other first, then uncompress it.");
    EXPECT_EQ(model->error().value(), "Quit Other first, then uncompress it.");
    // This time the text shown equals the model's error, so answering clears it and no further
    // alert follows.
    alerts->press("OK");
    turn();
    EXPECT_FALSE(model->error().value());
    EXPECT_TRUE(alerts->alerts.empty());
}

TEST_F(CompressViewTest, OtherDisksShowOnlyTheStartupDiskState) {
    // Set before show(), so the very first drawing is already that of another disk.
    host->startup = false;
    show();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("compress-startup-only"),
                                      {"Compression covers the startup disk", "Use startup disk"}));
    EXPECT_EQ(page->button("Estimate savings"), nullptr);
    click("Use startup disk");
    EXPECT_EQ(host->startupSelections, 1);
    // The click alone brings the introduction back; the test does not call touch() for it.
    EXPECT_NE(page->card(idOf<CompressIntroductionCard>()), nullptr);

    host->startup = false;
    host->canChange = false;
    host->touch();
    turn();
    EXPECT_EQ(page->button("Use startup disk"), nullptr);
}

TEST_F(CompressViewTest, KeptCopiesAreShownRevealedAndDismissed) {
    // A run cut off earlier left second versions beside two files.
    std::vector<std::string> kept;
    for (const auto& [folder, name] : {std::pair{"home/one", "a.txt"}, {"home/two", "b.txt"}}) {
        tree.writeFile(std::string(folder) + "/" + name, test::sampleText(5000, 1));
        const std::string copy = tree.writeFile(
            std::string(folder) + "/" + CompressionLeftovers::workingName("00000000000000aa", name),
            test::sampleText(5000, 2));
        test::ageBy(copy, -3600);
        kept.push_back(tree.path(std::string(folder) + "/" + name + std::string(CompressionLeftovers::kKeptSuffix)));
    }
    // Stored before make(), so that the new model finds the interrupted run. settle() then lets it
    // deal with the leftovers before the page exists.
    defaults->set(std::string(CompressionDefaultsKey::inProgress),
                  DefaultsValue(std::vector<std::string>{home + "/one", home + "/two"}));
    make();
    settle();
    ASSERT_EQ(model->keptCopies().value(), kept);
    show();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("compress-kept"),
                                      {"Kept 2 files Dravik couldn’t match", "Show in Files", "Done"}));
    click("Show in Files");
    // Both copies go out in a single request, one inner list of two paths, and not as two
    // requests.
    EXPECT_EQ(workspace->revealed(), std::vector<std::vector<std::string>>{kept});
    click("Done");
    EXPECT_TRUE(model->keptCopies().value().empty());
    EXPECT_EQ(page->card(idOf<CompressKeptCopiesCard>()), nullptr);
    // Done takes away the notice, not the copy: the file stays on disk for the user to sort out.
    EXPECT_TRUE(pathExistsNoFollow(kept[0]));
}

TEST_F(CompressViewTest, OnTheSystemStoreThePageSaysCompressionIsNotAvailable) {
    // What earlier versions stored: a compressed folder and an interrupted run's kept copy.
    tree.writeFile("home/one/a.txt", test::sampleText(5000, 1));
    test::ageBy(tree.writeFile("home/one/" + CompressionLeftovers::workingName("00000000000000aa", "a.txt"),
                               test::sampleText(5000, 2)),
                -3600);
    defaults->set(std::string(CompressionDefaultsKey::inProgress), DefaultsValue(std::vector<std::string>{home + "/one"}));
    CompressionCompressedFolders stored;
    // Only the record is stored; the folder itself is not created. 9,000,000 less 3,000,000 bytes
    // gives the "6 MB saved" expected below.
    stored[home + "/.nvm/versions/node/20.11.0"] =
        test::compressedRecord("Node · 20.11.0", 9'000'000, 3'000'000, "toolchains", home + "/.nvm/versions/node/20.11.0");
    put(CompressionDefaultsKey::compressedFolders, json::encodeStandard(stored));
    host->home = home;
    show(true);
    settle();
    turn();
    ASSERT_FALSE(model->available());
    // The order counts as well as the set. Earlier results remain listed, but without a way to
    // estimate or uncompress.
    EXPECT_EQ(test::cardNames(page->presentation()), (std::vector<std::string>{"kept", "unavailable", "compressed"}));
    EXPECT_EQ(page->presentation().status.kind, CompressHeaderStatus::Kind::none);
    EXPECT_EQ(page->button("Estimate savings"), nullptr);
    EXPECT_FALSE(page->button("Uncompress…")->isEnabled());
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("compress-unavailable"),
                                      {"Compression needs a Btrfs volume.", "Nothing on your disk was changed.",
                                       "Kept a file Dravik couldn’t match", "Compressed by Dravik", "6 MB saved"}));
    design.setAppearance(AppearancePreference::dark);
    QApplication::processEvents();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("compress-unavailable-dark"),
                                      {"Compression needs a Btrfs volume."}));

    // Switching disks changes nothing; nothing starts.
    host->startup = false;
    host->touch();
    turn();
    // The same cards as before, without "startupOnly": that compression is unavailable outranks
    // the choice of disk.
    EXPECT_EQ(test::cardNames(page->presentation()), (std::vector<std::string>{"kept", "unavailable", "compressed"}));
    // Actions are handed to the page directly, as no enabled button leads to them. They must be
    // refused there too: no run, no estimate and no question to confirm.
    page->act({CompressPageActionKind::estimate, {}, {}});
    page->act({CompressPageActionKind::askUncompress, {}, home + "/.nvm/versions/node/20.11.0"});
    turn();
    EXPECT_EQ(model->phase().value(), Phase::idle);
    EXPECT_FALSE(model->estimate().value());
    EXPECT_TRUE(alerts->alerts.empty());
}

TEST_F(CompressViewTest, EachShowLetsTheModelCheckTheAccessOfASavedEstimate) {
    // An estimate from an earlier launch, with the access unknown then.
    CompressionEstimate saved;
    saved.startedAt = Date::now() - 100;
    saved.finishedAt = Date::now() - 50;
    saved.items = {test::finishedItem(
        test::folderAt(tree.makeDir("home/.nvm/versions/node/20.11.0"), "Node · 20.11.0", K::toolchains), 2'000'000)};
    put(CompressionDefaultsKey::estimate, json::encodeStandard(saved));
    access = std::nullopt;
    make();
    // Making the model may check the access already, so the counts below are relative to this one.
    const int before = accessChecks;
    show();
    EXPECT_EQ(accessChecks, before + 1);
    pump();
    EXPECT_EQ(accessChecks, before + 1);  // redrawing is not showing

    // Shown again: checked again; once the answer is known, not any more.
    access = true;
    window->hide();
    window->show();
    turn();
    // The second show still had to ask, as the answer was unknown until then; the third, below,
    // finds it known and leaves the count at two.
    EXPECT_EQ(accessChecks, before + 2);
    EXPECT_EQ(model->fullDiskAccess().value(), true);
    window->hide();
    window->show();
    turn();
    EXPECT_EQ(accessChecks, before + 2);
}

TEST(CompressViewRows, ALongNameOfInvalidTextIsCutInTheMiddleWithTheWholePathAsTooltip) {
    test::DesignScope design;
    // The byte 0xFF never occurs in valid UTF-8, so it has to be replaced before the name can be
    // shown. The name is 5 + 1 + 120 + 4 = 130 bytes long, too long for a row 420 pixels wide.
    const std::string name = "node-\xff" + std::string(120, 'x') + "-end";
    CompressionEstimateItem item;
    item.folder = {"/home/ada/.nvm/versions/" + name, name, K::toolchains};
    item.measuredBytes = 6'000'000;
    item.compressibleBytes = 5'000'000;
    item.savedBytes = 2'000'000;
    item.finished = true;
    CompressionItemRow row(presentItemRow(item, nullptr, false, true, "/home/ada"), [](const CompressPageAction&) {});
    row.resize(420, row.sizeHint().height());
    row.show();
    QApplication::processEvents();

    // The UTF-8 form of U+FFFD, the character that stands in for bytes that cannot be decoded.
    const QString replaced = QString::fromUtf8("node-\xEF\xBF\xBD");
    auto* label = row.findChild<MiddleElidedLabel*>(QStringLiteral("compressRowName"));
    auto* path = row.findChild<MiddleElidedLabel*>(QStringLiteral("compressRowPath"));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(label->text().startsWith(replaced)) << label->text().toStdString();
    // text() holds the whole name and shownText() what is left after cutting. Both ends must
    // survive around the ellipsis, U+2026, because the end is often what tells two versions apart.
    const QString shown = label->shownText();
    EXPECT_TRUE(shown.startsWith("node-")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("-end")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(path->shownText().startsWith("~/.nvm")) << path->shownText().toStdString();
    EXPECT_TRUE(path->shownText().endsWith("-end")) << path->shownText().toStdString();
    // The tooltip spells out the home folder, while the path label shortens it to "~".
    const std::string whole = "/home/ada/.nvm/versions/node-\xEF\xBF\xBD" + std::string(120, 'x') + "-end";
    EXPECT_NE(path->toolTip().toStdString().find(whole), std::string::npos) << path->toolTip().toStdString();
    EXPECT_EQ(label->toolTip(), path->toolTip());
    // The buttons keep their place inside the row.
    for (QAbstractButton* b : {row.compressButton(), row.revealButton()}) {
        EXPECT_TRUE(b->isVisible());
        // The button's right edge, translated into the row's coordinates, must not pass the row's
        // width: a long name has to give way to the buttons and not push them out.
        EXPECT_LE(b->mapTo(&row, QPoint(b->width(), 0)).x(), row.width());
    }
}

}  // namespace
}  // namespace dravik
