// Compress and uncompress runs of the compression model over real folders
// under the emulated store, and their receipts.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>

#include "ChildProcess.h"
#include "CompressionModelTesting.h"
#include "platform/Processes.h"
#include "platform/Workspace.h"

namespace dravik {
namespace {

using K = CompressionLocationKind;
using Call = test::EmulatedDecmpfsStore::Call;
using test::finishedItem;
using test::folderAt;

// Drives the compression model through whole runs on real files in a temporary tree. A test fills
// and ages folders, builds the model, confirms a review or asks for an uncompress, then pumps the
// manual main thread until the phase is idle. After that it compares the receipt, the stored
// defaults and the file bytes with what was there before. The list of running programs is read
// each time the model asks, so tests change it in the middle of a run; a replaced defaults suite
// must be in place before the model is made.
class CompressionModelRun : public test::CompressionModelBench {
protected:
    // A folder of the tree with a few old text files.
    CompressionFolder filled(const std::string& relative, const std::string& name, K kind, int files = 2,
                             std::size_t size = 200000) {
        // The index is the text's second argument, so a test can rebuild the expected bytes of
        // file i without having kept them.
        for (int i = 0; i < files; ++i)
            tree.writeFile(relative + "/f" + std::to_string(i) + ".txt", test::sampleText(size, i));
        // Ageing has to follow the writes, because writing a file sets its modification time to
        // now.
        test::ageTree(tree.path(relative), -3600);
        return folderAt(tree.path(relative), name, kind);
    }

    // Confirms a review of `folders` at once.
    void compress(const std::vector<CompressionFolder>& folders) {
        // The estimate is made up, not measured: each folder claims 2,000,000 bytes saved out of
        // 4,000,000, which lets a review open without a measuring pass first.
        std::vector<CompressionEstimateItem> items;
        for (const auto& f : folders) items.push_back(finishedItem(f, 2'000'000));
        // The model has to be holding a review before compress() is called, and it is that held
        // review which is confirmed, since one with another id is ignored.
        model->reviewCompression(items);
        ASSERT_TRUE(model->review().value());
        model->compress(*model->review().value(), {});
    }

    // Needs a finished run, as the latest result is read without a check. The paths keep the
    // receipt's own order, which the batch tests compare exactly.
    std::vector<std::string> receiptPaths() const {
        std::vector<std::string> out;
        for (const auto& f : model->latestResult().value()->folders) out.push_back(f.path);
        return out;
    }

    // Every regular file below `root` with its bytes.
    static std::map<std::string, std::string> filesBelow(const std::string& root) {
        // The bytes are read from the disk and not through the store, so both callers take this
        // snapshot while the files are still plain. The whole map is built before it is returned,
        // so a caller may delete or rewrite the files while looping over it.
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_regular_file() && !e.is_symlink()) out[e.path().string()] = test::readReal(e.path().string());
        return out;
    }
};

// The byte comparison is repeated after the compress and after the uncompress, so a loss in either
// direction shows up at the step that caused it.
TEST_F(CompressionModelRun, EstimatesReviewsCompressesAndUncompressesATemporaryHome) {
    // Every call the model's work makes to the store, by thread.
    const auto mainThread = std::this_thread::get_id();
    // The counters are atomic because the store's hooks run on worker threads as well as on the
    // main one.
    std::atomic<int> onMain{0}, offMain{0};
    std::atomic<bool> watching{false};  // the test's own looks are not counted
    // Hooks every call value from 0 up to setFolderTimes. The hook returns false, so it counts the
    // call without making it fail. A call added after setFolderTimes in the enum would go
    // uncounted unless this bound moves.
    for (int call = 0; call <= static_cast<int>(test::EmulatedDecmpfsStore::Call::setFolderTimes); ++call) {
        store.failWhere(
            static_cast<test::EmulatedDecmpfsStore::Call>(call),
            [&](const std::string&, std::string_view) {
                if (watching) ++(std::this_thread::get_id() == mainThread ? onMain : offMain);
                return false;
            },
            0);
    }
    // Each folder to be offered holds about the same amount of text: 900,000 + 600,000 for the
    // toolchain, 1,500,000 for the extension and 1,600,000 for the modules. The two small json
    // files give the project its shape and add almost nothing.
    const std::map<std::string, std::string> layout = {
        {"home/.nvm/versions/node/20.11.0/lib/node.js", test::sampleText(900000, 1)},
        {"home/.nvm/versions/node/20.11.0/bin/npm.js", test::sampleText(600000, 2)},
        {"home/.vscode/extensions/lint-1.0/main.js", test::sampleText(1500000, 3)},
        {"home/code/shop/package.json", "{}"},
        {"home/code/shop/node_modules/left-pad/index.js", test::sampleText(1600000, 4)},
        {"home/code/shop/node_modules/.package-lock.json", "{}"},
    };
    for (const auto& [path, data] : layout) tree.writeFile(path, data);
    // The whole home becomes 40 days old, 3,456,000 seconds, before the snapshot and before the
    // model first looks at it.
    test::ageTree(home, -40 * 86400.0);
    const auto before = filesBelow(home);

    watching = true;
    auto& m = make();
    m.start({});
    runUntilIdle();
    watching = false;
    std::vector<std::string> offered;
    // Cutting off the home prefix leaves the leading slash, so the expected paths start with one.
    for (const auto& item : m.compressible()) offered.push_back(item.folder.path.substr(home.size()));
    EXPECT_EQ(offered, (std::vector<std::string>{"/.nvm/versions/node/20.11.0", "/.vscode/extensions",
                                                 "/code/shop/node_modules"}));
    const std::int64_t estimated = m.completedSavings().value().value_or(0);
    // Three folders are offered, so their total has to exceed three times the least amount worth
    // offering.
    EXPECT_GT(estimated, 3 * CompressionModel::kLeastOffered);

    // Allocated sizes have to be taken before the run, since afterwards the old value can no
    // longer be read from the files.
    std::map<std::string, std::int64_t> allocatedBefore;
    for (const auto& [path, data] : before) allocatedBefore[path] = store.statNoFollow(path, nullptr)->allocatedSize;
    watching = true;
    m.reviewCompression(m.compressible());
    ASSERT_TRUE(m.review().value());
    m.compress(*m.review().value(), {});
    // The review is gone and the phase has changed before any main thread job runs, so a second
    // confirmation finds nothing to confirm.
    EXPECT_FALSE(m.review().value());
    EXPECT_EQ(m.phase().value(), CompressionPhase::compressing);
    runUntilIdle();
    watching = false;

    ASSERT_TRUE(m.latestResult().value());
    const CompressionReceipt receipt = *m.latestResult().value();
    EXPECT_FALSE(receipt.stopped);
    ASSERT_EQ(receipt.folders.size(), 3u);
    std::int64_t freed = 0;
    // Adds up the drop in allocated size over every file of the home, the project's package.json
    // outside the offered folders included. The receipt must match this sum to the byte, so it
    // reports what the disk gained and not the estimate.
    for (const auto& [path, data] : before) {
        EXPECT_EQ(test::readThrough(store, path), data) << path;
        freed += allocatedBefore[path] - store.statNoFollow(path, nullptr)->allocatedSize;
    }
    EXPECT_EQ(receipt.savedBytes(), freed);
    EXPECT_GT(freed, 0);
    EXPECT_TRUE(test::compressedThrough(store, home + "/.vscode/extensions/lint-1.0/main.js"));
    EXPECT_EQ(m.compressedFolders().value().size(), 3u);
    EXPECT_TRUE(m.compressible().empty());
    EXPECT_EQ(m.receipts().value(), std::vector{receipt});
    EXPECT_EQ(json::decodeStandard<std::vector<CompressionReceipt>>(
                  stored(CompressionDefaultsKey::receipts).value_or("")),
              std::vector{receipt});
    EXPECT_FALSE(defaults->value(std::string(CompressionDefaultsKey::inProgress)));
    // Measured again: what is compressed now saves next to nothing.
    EXPECT_LT(m.completedSavings().value().value_or(estimated), estimated / 10);
    // The total shown and the stored estimate both have to follow the new measurement; an old
    // estimate left in either would offer the same savings again.
    EXPECT_EQ(m.completedSavings().value(), m.estimate().value()->savedBytes());
    EXPECT_EQ(json::decodeStandard<CompressionEstimate>(stored(CompressionDefaultsKey::estimate).value_or("")),
              *m.estimate().value());

    // Uncompressing the toolchain leaves plain files with the same bytes.
    const auto node = m.estimate().value()->items[0].folder;
    watching = true;
    m.uncompress(node, {});
    // The phase changes within the call itself, before the executor has run anything.
    EXPECT_EQ(m.phase().value(), CompressionPhase::uncompressing);
    runUntilIdle();
    watching = false;
    EXPECT_EQ(m.latestResult().value()->action, CompressionAction::uncompress);
    for (const auto& [path, data] : before) {
        EXPECT_EQ(test::readThrough(store, path), data) << path;
        // Bytes are compared for all files, but only those below the toolchain must be plain, as
        // the other two folders were not part of this run.
        if (path.starts_with(node.path)) {
            EXPECT_FALSE(test::compressedThrough(store, path)) << path;
        }
    }
    EXPECT_FALSE(m.compressedFolders().value().contains(node.path));
    // One receipt for the compress and one for the uncompress: undoing a run adds to the history
    // and does not erase it.
    EXPECT_EQ(m.receipts().value().size(), 2u);

    // Proves that the hooks fired at all. Without it, a count of zero on the main thread would
    // also pass if nothing had been watched.
    EXPECT_GT(offMain.load(), 0);
    EXPECT_EQ(onMain.load(), 0);
}

// Five folders of mixed kinds are confirmed while no program runs, then D opens before its batch
// is reached. The others must finish in the confirmed order, and D must be named in the receipt
// and left untouched.
TEST_F(CompressionModelRun, RunsBatchByBatchAndSkipsAnAppStartedAfterConfirmation) {
    const auto a = filled("Applications/A.app", "A", K::applications);
    const auto b = filled("opt/homebrew/Cellar/b", "B", K::homebrew);
    const auto c = filled("home/Library/Android/sdk/c", "C", K::sdks);
    const auto d = filled("Applications/D.app", "D", K::applications);
    const auto e = filled("home/code/e/node_modules", "E", K::projectDependencies);
    auto& m = make();
    compress({a, b, c, d, e});
    const auto review = CompressionReview{Uuid::random(), {}, {}, std::nullopt};
    // A call during a run is dropped: the generation stays at 1 and the five running folders stay
    // as they were.
    m.compress(review, {});  // not idle
    EXPECT_EQ(m.generation(), 1);
    EXPECT_EQ(m.running().value().size(), 5u);

    // The path is that of a program inside the bundle, so the model has to match it to the folder
    // that contains it. It is set after the confirmation, so only a later check can notice it.
    running = {d.path + "/Contents/MacOS/D"};
    // Exactly one job runs here, which stops the test between the noting of the folders and the
    // end of the run. D is still in the noted list because the note covers everything confirmed.
    ASSERT_TRUE(executor->runOne());  // the run's first step: it notes the folders before any change
    EXPECT_EQ(defaults->stringArray(std::string(CompressionDefaultsKey::inProgress)),
              (std::vector<std::string>{a.path, b.path, c.path, d.path, e.path}));
    runUntilIdle();

    EXPECT_EQ(receiptPaths(), (std::vector<std::string>{a.path, b.path, c.path, e.path}));
    EXPECT_EQ(m.latestResult().value()->openApps, std::vector<std::string>{"D"});
    std::vector<std::string> runningAtEnd;
    for (const auto& item : m.running().value()) runningAtEnd.push_back(item.folder.path);
    EXPECT_EQ(runningAtEnd, receiptPaths());
    for (const auto& f : m.latestResult().value()->folders) {
        EXPECT_TRUE(f.finished) << f.path;
        // Two is the number of files that filled() writes by default.
        EXPECT_EQ(f.changedFiles, 2) << f.path;
    }
    EXPECT_FALSE(test::compressedThrough(store, d.path + "/f0.txt"));
    EXPECT_FALSE(defaults->value(std::string(CompressionDefaultsKey::inProgress)));

    // Progress after the end changes nothing.
    const auto ended = m.running().value();
    // The late item carries the current generation, so it cannot be turned away as belonging to an
    // older run. It has to be refused because the run is over.
    auto late = ended[0];
    late.changedFiles = 99;
    m.recordRun(late, m.generation());
    EXPECT_EQ(m.running().value(), ended);
}

TEST_F(CompressionModelRun, AStopStillHandsTheLaterBatchesToTheWriter) {
    const auto a = filled("Applications/A.app", "A", K::applications);
    const auto b = filled("opt/homebrew/Cellar/b", "B", K::homebrew);
    const auto d = filled("Applications/D.app", "D", K::applications);
    auto& m = make();
    compress({a, b, d});
    running = {d.path};  // opens after confirmation, but the stop comes first
    ASSERT_TRUE(executor->runOne());  // the first batch goes to the writer
    m.stop();
    runUntilIdle();

    const auto& receipt = *m.latestResult().value();
    EXPECT_TRUE(receipt.stopped);
    // D counts as running by now, yet it is not reported: after a stop, the later folders appear
    // as unfinished entries and not as skipped apps.
    EXPECT_TRUE(receipt.openApps.empty());
    ASSERT_EQ(receiptPaths(), (std::vector<std::string>{a.path, b.path, d.path}));
    // Starts at 1 because the first batch was already with the writer when the stop came, and how
    // far it got depends on timing.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(receipt.folders[i].changedFiles, 0);
        EXPECT_FALSE(receipt.folders[i].finished);
    }
    EXPECT_FALSE(test::compressedThrough(store, b.path + "/f0.txt"));
    EXPECT_EQ(m.phase().value(), CompressionPhase::idle);
}

TEST_F(CompressionModelRun, AReviewOfOnlyOpenAppsRunsNothingAndNamesThem) {
    const auto a = filled("Applications/A.app", "A", K::applications);
    running = {a.path + "/Contents/MacOS/A"};
    // The recorder has to replace the suite before make(), which hands the pointer to the model. A
    // later swap would record nothing.
    auto recorder = std::make_shared<test::KeyRecordingDefaults>(defaults, std::string(CompressionDefaultsKey::inProgress));
    defaults = recorder;
    auto& m = make();
    m.reviewCompression({finishedItem(a, 2'000'000)});
    auto shown = *m.review().value();
    // The copy differs from the shown review in its id alone, so the id decides whether a
    // confirmation counts. The refused call leaves the review open for the real one.
    auto stale = shown;
    stale.id = Uuid::random();
    m.compress(stale, {});
    EXPECT_EQ(m.review().value(), shown);
    EXPECT_EQ(m.phase().value(), CompressionPhase::idle);

    m.compress(shown, {});
    runUntilIdle();
    // Even a run with no folder left writes its note, here an empty list, and then removes it.
    // These two changes are all that may happen to the key.
    EXPECT_EQ(recorder->changes, (std::vector<std::optional<DefaultsValue>>{
                                     DefaultsValue(std::vector<std::string>{}), std::nullopt}));
    const auto& receipt = *m.latestResult().value();
    EXPECT_TRUE(receipt.folders.empty());
    EXPECT_EQ(receipt.openApps, std::vector<std::string>{"A"});
    EXPECT_FALSE(receipt.stopped);
    EXPECT_FALSE(receipt.outOfSpace);
    EXPECT_FALSE(defaults->value(std::string(CompressionDefaultsKey::inProgress)));
    EXPECT_FALSE(m.estimate().value());
}

TEST_F(CompressionModelRun, UncompressingARunningAppIsRefusedUntilItQuits) {
    const auto tool = filled("Applications/Tool.app", "Tool", K::applications);
    const std::string program = tree.makeDir("Applications/Tool.app/Contents/MacOS") + "/Tool";
    // A real program is copied into the bundle, so that the process started from it has a path
    // below the app's folder.
    std::filesystem::copy_file("/bin/sleep", program);
    ::chmod(program.c_str(), 0755);
    // Takes the paths from the system's real processes in place of the scripted list.
    openAppPaths = [] { return CompressionModel::runningAppPaths(Workspace::system()); };
    auto& m = make();
    for (const auto& [path, data] : filesBelow(tool.path)) {
        if (path.ends_with(".txt")) {
            // The plain file is removed and written anew in compressed form from the bytes read
            // earlier, then aged again because the write made it new. The program does not end in
            // .txt and stays plain.
            ASSERT_EQ(::unlink(path.c_str()), 0);
            ASSERT_EQ(store.writeCompressed(path, data), 0);
            test::ageBy(path, -3600);
        }
    }

    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ProcessLaunch launch;
    launch.executable = program;
    // Ten minutes of sleep keep the program alive past the refusal; terminate() ends it early.
    launch.arguments = {"600"};
    ChildProcess child = ProcessRunner::system().start(launch, devNull);
    ::close(devNull);
    m.uncompress(tool, {});
    // The refusal is complete when the call returns, with no job pumped, no phase change and no
    // receipt.
    EXPECT_EQ(m.error().value(), "Quit Tool first, then uncompress it.");
    EXPECT_EQ(m.phase().value(), CompressionPhase::idle);
    EXPECT_FALSE(m.latestResult().value());
    child.terminate();

    m.uncompress(tool, {});
    EXPECT_FALSE(m.error().value());
    runUntilIdle();
    // Only the two text files were compressed, so the plain program in the same bundle is not
    // counted.
    EXPECT_EQ(m.latestResult().value()->folders.at(0).changedFiles, 2);
    EXPECT_FALSE(test::compressedThrough(store, tool.path + "/f0.txt"));
}

TEST_F(CompressionModelRun, AnUncompressWithoutRoomKeepsTheFolderCompressed) {
    const auto b = filled("opt/homebrew/Cellar/b", "B", K::homebrew, 3, 400000);
    auto& m = make();
    compress({b});
    runUntilIdle();
    ASSERT_TRUE(m.isCompressed(b));

    // The disk fills up as the plain bytes are written back.
    store.failWhere(Call::write, [](const std::string&, std::string_view) { return true; }, ENOSPC);
    m.uncompress(b, {});
    runUntilIdle();
    // Running out of space is reported in the receipt, while the folder stays listed as compressed
    // and each file still reads back in full.
    EXPECT_TRUE(m.latestResult().value()->outOfSpace);
    EXPECT_TRUE(m.isCompressed(b));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test::readThrough(store, b.path + "/f" + std::to_string(i) + ".txt"), test::sampleText(400000, i));
}

TEST_F(CompressionModelRun, ReceiptsKeepThirtyAndTheCompressedFoldersFollowThem) {
    auto& m = make();
    const auto receiptOf = [](CompressionAction action, std::vector<CompressionReceipt::Folder> folders,
                              bool outOfSpace = false) {
        CompressionReceipt r;
        r.id = Uuid::random();
        r.date = Date::sinceReferenceDate(790000000);
        r.action = action;
        r.folders = std::move(folders);
        r.outOfSpace = outOfSpace;
        return r;
    };
    // The size after is a quarter of the size before, so 100 gives 25 and the later 40 gives 10.
    const auto folder = [](const std::string& path, std::int64_t changed, bool finished, std::int64_t bytes = 100) {
        return CompressionReceipt::Folder{.name = path.substr(1), .path = path, .kind = "homebrew",
                                          .changedFiles = changed, .bytesBefore = bytes, .bytesAfter = bytes / 4,
                                          .failureCount = 0, .firstFailure = std::nullopt,
                                          .needsAppManagement = false, .finished = finished};
    };
    using A = CompressionAction;
    m.remember(receiptOf(A::compress, {folder("/a", 2, true), folder("/b", 1, false), folder("/idle", 0, true)}));
    m.remember(receiptOf(A::compress, {folder("/a", 3, false, 40)}));
    // Two receipts for one path are added up: 2 + 3 = 5 files, 100 + 40 = 140 bytes before and 25
    // + 10 = 35 after. The second was unfinished, so the merged entry is too. A folder with no
    // changed file gets no entry.
    const auto merged = m.compressedFolders().value().at("/a");
    EXPECT_EQ(merged.changedFiles, 5);
    EXPECT_EQ(merged.bytesBefore, 140);
    EXPECT_EQ(merged.bytesAfter, 35);
    EXPECT_FALSE(merged.finished);
    EXPECT_FALSE(m.compressedFolders().value().contains("/idle"));

    struct Case {
        const char* name;
        CompressionReceipt receipt;
        bool keeps;
    };
    m.remember(receiptOf(A::compress, {folder("/c", 1, true), folder("/d", 1, true)}));
    // The cases share one model and run in order. /c appears twice, so the third case depends on
    // the second having kept it. Only an uncompress that finished, had room and changed something
    // drops its folder.
    const std::vector<Case> cases = {
        {"stopped before finishing", receiptOf(A::uncompress, {folder("/b", 1, false)}), true},
        {"out of space", receiptOf(A::uncompress, {folder("/c", 1, true)}, true), true},
        {"nothing changed", receiptOf(A::uncompress, {folder("/c", 0, true)}), true},
        {"finished", receiptOf(A::uncompress, {folder("/d", 1, true)}), false},
    };
    for (const auto& c : cases) {
        m.remember(c.receipt);
        EXPECT_EQ(m.compressedFolders().value().contains(c.receipt.folders[0].path), c.keeps) << c.name;
    }

    std::vector<CompressionReceipt> newest;
    // Seven receipts came before, so these 31 bring the total to 38. The list runs newest first
    // and keeps 30, so the first one made in this loop falls off as well.
    for (int i = 0; i < 31; ++i) {
        auto r = receiptOf(A::compress, {});
        m.remember(r);
        newest.insert(newest.begin(), r);
    }
    newest.resize(30);
    EXPECT_EQ(m.receipts().value(), newest);
    EXPECT_EQ(json::decodeStandard<std::vector<CompressionReceipt>>(stored(CompressionDefaultsKey::receipts).value_or("")),
              newest);
    EXPECT_EQ(json::decodeStandard<CompressionCompressedFolders>(
                  stored(CompressionDefaultsKey::compressedFolders).value_or("")),
              m.compressedFolders().value());
}

TEST_F(CompressionModelRun, ARunCutOffByItsProcessEndingIsCleanedUpAtTheNextStart) {
    std::map<std::string, std::string> files;
    for (int i = 0; i < 12; ++i) {
        const std::string data = test::sampleText(300000, i);
        files[tree.writeFile("opt/homebrew/Cellar/b/f" + std::to_string(i) + ".txt", data)] = data;
    }
    test::ageTree(tree.path("opt/homebrew/Cellar/b"), -3600);
    const auto b = folderAt(tree.path("opt/homebrew/Cellar/b"), "B", K::homebrew);

    // The run happens in a child process, so its sudden end leaves the parent alive to look at
    // what reached the disk: the files and the stored defaults.
    const int exit = test::runInChild([&] {
        make();
        compress({b});
        store.stopAfter(20);  // ends the process inside the first file's rewrite
        for (;;) {
            // The child pumps by itself and answers with an exit code: 0 if the run ended uncut, 1
            // if it stalled. The test accepts neither, only the code of the forced stop.
            executor->runPending();
            if (model->phase().value() == CompressionPhase::idle) return 0;
            if (!executor->waitForJob()) return 1;
        }
    });
    ASSERT_EQ(exit, test::EmulatedDecmpfsStore::kStoppedExitCode);
    EXPECT_EQ(defaults->stringArray(std::string(CompressionDefaultsKey::inProgress)),
              std::vector<std::string>{b.path});
    // There must be leftovers now, or finding none after the next start would prove nothing.
    ASSERT_GT(test::workingCopiesIn(b.path), 0);

    clock->setNow(Date::now() + 1);  // the next start is later than anything the cut-off run wrote
    // Making the model is enough to begin the cleanup; start() is not called. settle() then waits
    // for the background tasks as well as the queued jobs.
    make();
    settle();
    EXPECT_EQ(test::workingCopiesIn(b.path), 0);
    EXPECT_FALSE(defaults->value(std::string(CompressionDefaultsKey::inProgress)));
    for (const auto& [path, data] : files) EXPECT_EQ(test::readThrough(store, path), data) << path;
}

}  // namespace
}  // namespace dravik
