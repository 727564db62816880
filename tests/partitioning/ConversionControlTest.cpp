// The partitioning model's conversion control over a scripted engine: the
// check, the started job and its record, progress and notifications, the
// end of a run, the watcher, the guards of resume, undo and dismiss, the
// quit confirmation and the record restored at start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "PartitioningModelFixture.h"

namespace dravik {
namespace {

using test::disk;
using test::partition;
using Model = PartitioningModel;
using Step = ConversionStep;

// The two sections that the tests convert. Their UUIDs follow from their ids, such as
// UUID-disk4s3, and saved jobs refer to them by that. A check is accepted only for a segment equal
// to the one listed, so tests pass these values unchanged.
const DiskSegment kExFAT = partition("disk4s2", PartitionFormat::exfat, "Photos");
const DiskSegment kAPFS = partition("disk4s3", PartitionFormat::apfs, "Mac Stuff");

DiskLayout externalDisk() { return disk("disk4", {kExFAT, kAPFS}); }

// A missing file gives an empty string, so comparing the text before and after also covers the
// case where there is no record at all.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The first star reads the published value, which is itself optional; the second takes the phase
// out of it. With no conversion the left side is false and the variant isn't touched.
bool isRunning(const Model& m) {
    return *m.conversionPhase() && std::holds_alternative<Model::PhaseRunning>(**m.conversionPhase());
}

struct ConversionFixture : test::PartitioningFixture {
    // Starts closed, so a scripted run that reaches it waits on its own thread until the test
    // opens it.
    test::Gate runGate{false};

    // The model must exist before the refresh, and the disk must be listed before a check, which
    // ignores segments it doesn't find.
    ConversionFixture() {
        make();
        refresh({externalDisk()});
    }

    // Brings the model to the state from which a conversion can start. The default result has no
    // problems and asks for rounds; a test passes its own to change that.
    void checkReady(const DiskSegment& segment = kExFAT, NewPartitionFormat format = NewPartitionFormat::apfs,
                    ConversionCheck result = {.totalBytes = 40, .shrinkTo = 50, .inRounds = true}) {
        engine->checkScript = [result](const auto&, const auto&) { return result; };
        model->checkConversion(segment, format);
        settle();
    }

    // A run that reports each step's start, saves after each, and waits at
    // the gate before `waitBefore`.
    void scriptSteps(std::optional<Step> waitBefore = std::nullopt, std::optional<std::string> failAt = {}) {
        // The step and the text are captured by value because the script runs long after this
        // function has returned.
        engine->runScript = [this, waitBefore, failAt](ConversionJob job, const auto& cancellation, const auto& save,
                                                       const auto& progress) {
            while (const auto step = job.nextStep()) {
                // With no step given, the empty optional equals no real step, so the run doesn't
                // wait.
                if (step == waitBefore) runGate.pass();
                // The report comes before the failure and the stop are looked at, and the step is
                // marked finished after them. A run stopped in copy has therefore reported copy,
                // while its job still says makeRoom.
                progress(ConversionProgress{*step, 0.5, "working"});
                if (failAt && *step == Step::verify) throw GrowError(*failAt);
                cancellation->throwIfCancelled();
                job.finished = *step;
                save(job);
            }
            return job;
        };
    }

    // Runs the main thread until the progress of `step` is published, one
    // job at a time: the run may go on to its end meanwhile, and what it
    // posted after that progress must wait.
    void runUntilStep(Step step) {
        const auto atStep = [&] {
            return isRunning(*model) && std::get<Model::PhaseRunning>(**model->conversionPhase()).progress.step == step;
        };
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(test::eventually([&] {
            // The phase is looked at before each job is run, so the loop ends with the wanted step
            // still showing. Running everything that is pending could carry the phase past it.
            while (!atStep() && main->runOne()) {
            }
            return atStep();
        }));
    }
};

// Each case drives a fresh model to the end of its work, then compares the published verdict and
// the number of times the engine was asked. No value means that nothing is shown, as before a
// check.
TEST(ConversionControl, ChecksPublishTheirVerdictOrNothing) {
    struct Case {
        std::string name;
        std::function<void(ConversionFixture&)> act;
        std::optional<Model::CheckState> expected;
        int engineChecks;
    };
    const std::vector<Case> cases{
        {"ready", [](auto& f) { f.checkReady(); },
         Model::CheckReady{{.totalBytes = 40, .shrinkTo = 50, .inRounds = true}, kExFAT, NewPartitionFormat::apfs}, 1},
        {"a segment no longer listed does nothing",
         [](auto& f) {
             DiskSegment changed = kExFAT;
             // One changed field makes this segment differ from the listed one, so the request is
             // dropped before the engine is asked.
             changed.used = 123;
             f.model->checkConversion(changed, NewPartitionFormat::apfs);
             f.settle();
         },
         std::nullopt, 0},
        {"the engine's failure",
         [](auto& f) {
             f.engine->checkScript = [](const auto&, const auto&) -> ConversionCheck { throw GrowError("No room"); };
             f.model->checkConversion(kExFAT, NewPartitionFormat::apfs);
             f.settle();
         },
         Model::CheckFailed{"No room"}, 1},
        {"another error keeps its text",
         [](auto& f) {
             f.engine->checkScript = [](const auto&, const auto&) -> ConversionCheck {
                 throw std::runtime_error("bad read");
             };
             f.model->checkConversion(kExFAT, NewPartitionFormat::apfs);
             f.settle();
         },
         Model::CheckFailed{"bad read"}, 1},
        {"a stop inside the check clears it",
         [](auto& f) {
             // A cancelled error is told apart from other failures: it leaves no verdict instead
             // of showing its text.
             f.engine->checkScript = [](const auto&, const auto&) -> ConversionCheck { throw GrowError::cancelled(); };
             f.model->checkConversion(kExFAT, NewPartitionFormat::apfs);
             f.settle();
         },
         std::nullopt, 1},
        {"the limits' failure ends the check",
         [](auto& f) {
             // A copy from a Mac format to exFAT is used because that pair asks for the limits
             // first. The failure ends the check there, so the engine is asked 0 times.
             f.actions->limits = "Couldn’t read the limits";
             f.model->checkConversion(kAPFS, NewPartitionFormat::exfat);
             f.settle();
         },
         Model::CheckFailed{"Couldn’t read the limits"}, 0},
        {"a failing drive is refused without the engine",
         [](auto& f) {
             f.engine->checkGate.close();
             f.model->checkConversion(kExFAT, NewPartitionFormat::apfs);
             // The first check must be inside the engine before the drive is reported as failing.
             // The second is then refused without a call, which keeps the count at 1, and the
             // first one's late result must not replace the refusal.
             ASSERT_TRUE(f.engine->checkGate.waitForWaiting(1));
             DiskLayout failing = externalDisk();
             failing.health.status = DriveHealth::Status::failing;
             f.refresh({failing});
             f.model->checkConversion(kExFAT, NewPartitionFormat::apfs);
             f.engine->checkGate.open();
             f.settle();
         },
         Model::CheckFailed{"Archive Drive reports it’s failing. Copy your files off it before resizing or converting it."},
         1},
        {"cancelCheck drops a late result",
         [](auto& f) {
             f.engine->checkGate.close();
             f.model->checkConversion(kExFAT, NewPartitionFormat::apfs);
             // Waits until the engine holds the check, so that the cancel meets a result still on
             // its way. The call has been made and counts as 1, but its answer is dropped.
             ASSERT_TRUE(f.engine->checkGate.waitForWaiting(1));
             f.model->cancelCheck();
             f.engine->checkGate.open();
             f.settle();
         },
         std::nullopt, 1},
        {"a second check replaces the first",
         [](auto& f) {
             f.engine->checkGate.close();
             // The result tells which check it came from: 1 if its flag was stopped, 2 if not. The
             // expected 2 with the HFS target shows that the first check was stopped and the
             // second was left alone.
             f.engine->checkScript = [](const auto&, const auto& cancellation) {
                 return ConversionCheck{.totalBytes = cancellation->isCancelled() ? 1 : 2};
             };
             f.model->checkConversion(kExFAT, NewPartitionFormat::apfs);
             f.model->checkConversion(kExFAT, NewPartitionFormat::hfs);
             // Both checks must be waiting before the gate opens, or the first could finish before
             // it is replaced.
             ASSERT_TRUE(f.engine->checkGate.waitForWaiting(2));
             f.engine->checkGate.open();
             f.settle();
         },
         Model::CheckReady{{.totalBytes = 2}, kExFAT, NewPartitionFormat::hfs}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionFixture f;
        c.act(f);
        EXPECT_EQ(*f.model->check(), c.expected);
        EXPECT_EQ(f.engine->checks(), c.engineChecks);
        EXPECT_EQ(f.watch.onMain, 0);
    }
}

TEST(ConversionControl, LimitsGoOnlyToACopyFromAMacFormatToExFAT) {
    ConversionFixture f;
    // Written inside the engine's check and read after settle(), when no check is running.
    std::vector<std::optional<SizeLimits>> seen;
    f.engine->checkScript = [&](const auto& limits, const auto&) {
        seen.push_back(limits);
        return ConversionCheck{};
    };
    f.model->checkConversion(kAPFS, NewPartitionFormat::exfat);
    f.settle();
    f.model->checkConversion(kExFAT, NewPartitionFormat::apfs);
    f.settle();
    // The first check gets the scripted limits and the second gets none. The count of 1 below
    // shows that for the second they aren't even asked for.
    EXPECT_EQ(seen, (std::vector<std::optional<SizeLimits>>{SizeLimits{1, 2}, std::nullopt}));
    EXPECT_EQ(f.actions->limitCalls(), 1);
}

TEST(ConversionControl, StartingNeedsACleanReadyCheckAndNoJob) {
    // Without a UUID, a saved job would have nothing to find its source by.
    DiskSegment noUUID = kExFAT;
    noUUID.partitionUUID.reset();
    struct Case {
        std::string name;
        std::function<void(ConversionFixture&)> prepare;
    };
    const std::vector<Case> cases{
        {"no check", [](auto&) {}},
        {"problems", [](auto& f) { f.checkReady(kExFAT, NewPartitionFormat::apfs, {.problems = {"Too full"}}); }},
        {"no partition UUID",
         [noUUID](auto& f) {
             // The changed segment has to be listed first, or the check would be ignored and this
             // case would test the same as the one without a check.
             f.refresh({disk("disk4", {noUUID})});
             f.checkReady(noUUID);
         }},
        {"a job exists",
         [](auto& f) {
             ConversionJob saved;
             saved.sourceUUID = "UUID-other";
             // The record is saved before the model is built again, because the model takes up a
             // saved job when it is made.
             f.store->save(saved);
             f.model = nullptr;
             f.make();
             f.refresh({externalDisk()});
             f.checkReady();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionFixture f;
        c.prepare(f);
        const auto check = *f.model->check();
        const auto job = *f.model->job();
        // Read as text, so that a start that is refused can neither rewrite the record nor delete
        // it unnoticed.
        const std::string record = fileText(f.store->url());
        f.model->startConversion("New");
        f.settle();
        EXPECT_EQ(*f.model->check(), check);
        EXPECT_EQ(*f.model->job(), job);
        EXPECT_EQ(fileText(f.store->url()), record);
        EXPECT_TRUE(f.engine->runs().empty());
    }
}

// Runs once with a store and once without, since a conversion has to work even where its progress
// can't be recorded.
TEST(ConversionControl, AStartedJobIsSavedFirstThenRunsToTheEnd) {
    for (const bool withStore : {true, false}) {
        SCOPED_TRACE(withStore ? "with a store" : "without a store");
        ConversionFixture f;
        if (!withStore) {
            f.store.reset();
            f.model = nullptr;
            f.make();
            f.refresh({externalDisk()});
        }
        f.checkReady(kAPFS, NewPartitionFormat::exfat, {.totalBytes = 40, .shrinkTo = 50, .inRounds = false});
        // Held before the very first step, so the state right after the start can be read before
        // the run changes it.
        f.scriptSteps(Step::makeRoom);
        f.model->startConversion("  Trips  ");

        const ConversionJob started = **f.model->job();
        EXPECT_EQ(started.sourceUUID, "UUID-disk4s3");
        EXPECT_EQ(started.sourceFormat, PartitionFormat::apfs);
        EXPECT_EQ(started.originalName, "Mac Stuff");
        // The spaces around the typed name are removed.
        EXPECT_EQ(started.newName, "Trips");
        EXPECT_EQ(started.totalBytes, 40);
        EXPECT_EQ(started.shrinkTo, 50);
        EXPECT_EQ(started.targetFormat, NewPartitionFormat::exfat);
        EXPECT_EQ(started.startedAt, f.clock->now());
        // An optional used in a condition tells whether it holds a value. The check said inRounds
        // = false, and this requires the job to hold no value there, not a stored false.
        EXPECT_FALSE(started.finished || started.targetUUID || started.lostDetails || started.inRounds ||
                     started.deletedOriginals || started.removingOld);
        EXPECT_EQ(started.lostTags, 0);
        EXPECT_FALSE(*f.model->check());
        // The phase is set by the start itself, before the engine reports anything, so there is no
        // fraction and no text yet.
        EXPECT_EQ(*f.model->conversionPhase(), Model::ConversionPhase(Model::PhaseRunning{{Step::makeRoom, {}, {}}}));
        EXPECT_EQ(*f.model->stepStartedAt(), f.clock->now());
        EXPECT_TRUE(f.model->isBusy());
        // The run is still at the gate, so the record on disk can only come from the start. A
        // crash during the first step would find it there.
        if (withStore) { EXPECT_EQ(f.store->load(), started); }

        f.runGate.open();
        f.settle();
        ConversionJob finished = started;
        // The end of the run may change nothing else in the job: every other field is compared
        // with its value at the start.
        finished.finished = Step::finish;
        EXPECT_EQ(*f.model->job(), finished);
        EXPECT_EQ(*f.model->conversionPhase(), Model::ConversionPhase(Model::PhaseFinished{}));
        EXPECT_FALSE(*f.model->stepStartedAt());
        EXPECT_FALSE(f.model->runCancellation());
        // With a store, the record must be gone. Without one, the folder it would have used must
        // not have been created.
        EXPECT_FALSE(std::filesystem::exists(f.store ? f.store->url() : f.tree.path("support/Partitioning")));
        // The notice in the app uses the old name and the notification below the new one, so both
        // names are needed at the end.
        EXPECT_EQ(f.notices, std::vector<std::string>{"Mac Stuff is now exFAT"});
        const auto calls = f.notifier->calls();
        EXPECT_EQ(calls.front(), "permission");
        EXPECT_EQ(calls.back(), "post done|Trips is now exFAT|Every file was copied and checked.");
        EXPECT_EQ(f.activities, std::vector<std::string>{"Converting Mac Stuff to exFAT"});
        // One activity was begun and one released, so a finished run no longer holds it.
        EXPECT_EQ(f.activitiesReleased, 1);
        EXPECT_EQ(f.watch.onMain, 0);
    }
}

TEST(ConversionControl, InRoundsIsTrueOrNoneAndABlankNameIsNone) {
    ConversionFixture f;
    f.checkReady(kExFAT, NewPartitionFormat::apfs, {.inRounds = true});
    f.scriptSteps(Step::makeRoom);
    // A name of nothing but spaces is treated as no new name, and the closing notification falls
    // back to the original, Photos.
    f.model->startConversion("   ");
    EXPECT_EQ((*f.model->job())->inRounds, true);
    EXPECT_FALSE((*f.model->job())->newName);
    f.runGate.open();
    f.settle();
    EXPECT_EQ(f.notifier->calls().back(), "post done|Photos is now APFS|Every file was copied and checked.");
}

TEST(ConversionControl, SavingFailuresStopBeforeOrDuringTheRun) {
    {
        SCOPED_TRACE("at start");
        ConversionFixture f;
        // A file stands where the store needs a folder, so the first save can't succeed.
        f.tree.writeFile("blocked", "a file where the folder should be");
        f.store = ConversionStore(f.tree.path("blocked/conversion.json"));
        f.model = nullptr;
        f.make();
        f.refresh({externalDisk()});
        f.checkReady();
        f.scriptSteps();
        f.model->startConversion(std::nullopt);
        f.settle();
        // A conversion that can't be recorded must not begin: no job and no phase remain, and the
        // engine is not called.
        EXPECT_FALSE(*f.model->job());
        EXPECT_FALSE(*f.model->conversionPhase());
        ASSERT_TRUE(*f.model->error());
        // Only the start is compared, because the system's own error text follows it.
        EXPECT_TRUE((*f.model->error())->starts_with("Dravik couldn’t save the conversion, so it didn’t start. "))
            << **f.model->error();
        EXPECT_TRUE(f.engine->runs().empty());
    }
    {
        SCOPED_TRACE("during the run");
        ConversionFixture f;
        f.checkReady();
        const std::string folder = f.tree.path("support/Partitioning");
        // The first save works and the second can't, so the record and the job in memory part ways
        // in the middle of the run.
        f.engine->runScript = [&](ConversionJob job, const auto&, const auto& save, const auto&) {
            job.finished = Step::makeRoom;
            save(job);
            // The folder gives way to a file: the next save cannot be written.
            std::filesystem::remove_all(folder);
            f.tree.writeFile("support/Partitioning", "");
            job.finished = Step::copy;
            save(job);
            return job;
        };
        f.model->startConversion(std::nullopt);
        f.settle();
        const auto phase = *f.model->conversionPhase();
        ASSERT_TRUE(phase && std::holds_alternative<Model::PhasePaused>(*phase));
        const auto reason = std::get<Model::PhasePaused>(*phase).reason;
        ASSERT_TRUE(reason);
        EXPECT_TRUE(reason->starts_with("Dravik couldn’t save its progress, so it stopped. ")) << *reason;
        // The job in memory stays the newest one, with copy finished, although the last save that
        // succeeded said makeRoom.
        EXPECT_EQ((*f.model->job())->finished, Step::copy);  // the job handed to the failed save
        EXPECT_EQ(f.notifier->calls().back(), "post paused|Converting Photos paused|" + *reason);
    }
}

// The test clock moves only when told to, so a step's start time shows exactly when its first
// report was published.
TEST(ConversionControl, ProgressTimesStepsAndAsksForThePasswordOnlyInGrow) {
    ConversionFixture f;
    f.checkReady();
    f.scriptSteps(Step::grow);
    f.model->startConversion(std::nullopt);
    const Date start = f.clock->now();
    f.runUntilStep(Step::removeOld);
    EXPECT_EQ(*f.model->stepStartedAt(), start);  // the clock has not moved

    // The step of the run's last report before the gate is removeOld.
    f.clock->advance(30);
    f.runGate.open();
    f.runUntilStep(Step::grow);
    EXPECT_EQ(*f.model->stepStartedAt(), f.clock->now());
    f.settle();

    std::vector<std::string> calls = f.notifier->calls();
    // The closing notification is tested elsewhere and is taken out here, which leaves the
    // permission request and the password messages.
    std::erase_if(calls, [](const std::string& c) { return c.starts_with("post done"); });
    const std::string password =
        "post password|Enter your password to finish|The system is waiting for your password to finish converting Photos.";
    // The four steps before grow each withdraw the password message, grow posts it, finish
    // withdraws it again, and so does the end of the run. A message left up would ask for a
    // password nobody is waiting for.
    EXPECT_EQ(calls, (std::vector<std::string>{"permission", "cancel password", "cancel password", "cancel password",
                                               "cancel password", password, "cancel password", "cancel password"}));
}

TEST(ConversionControl, StaleProgressChangesNothing) {
    ConversionFixture f;
    f.checkReady();
    ConversionEngine::Progress kept;
    f.engine->runScript = [&](ConversionJob job, const auto&, const auto&, const auto& progress) {
        // Keeps the run's progress callback beyond the run, to call it when the model should no
        // longer listen.
        kept = progress;
        f.runGate.pass();
        job.finished = Step::finish;
        return job;
    };
    f.model->startConversion(std::nullopt);
    f.runGate.open();
    f.settle();
    const auto phase = *f.model->conversionPhase();
    kept(ConversionProgress{Step::grow, 0.1, {}});  // after the run returned
    f.main->runPending();
    EXPECT_EQ(*f.model->conversionPhase(), phase);

    // From an older run while a newer one is in flight.
    f.model->dismissConversion();
    f.checkReady();
    f.runGate.close();
    // Copied before the second run starts, because that run stores its own callback in kept.
    ConversionEngine::Progress older = kept;
    f.model->startConversion(std::nullopt);
    // The second run is now in flight, so the phase is running and a report could be shown. Being
    // in a running phase is thus not enough: the report must come from the current run.
    ASSERT_TRUE(f.runGate.waitForWaiting(1));
    older(ConversionProgress{Step::verify, 0.1, {}});
    f.main->runPending();
    // The report of verify was ignored, and the phase is still the one set by the start.
    EXPECT_EQ(*f.model->conversionPhase(), Model::ConversionPhase(Model::PhaseRunning{{Step::makeRoom, {}, {}}}));
    f.runGate.open();
    f.settle();
}

TEST(ConversionControl, AStoppedOrFailedRunPausesAndKeepsItsRecord) {
    struct Case {
        std::string name;
        bool stop;
        std::optional<std::string> reason;
    };
    // Both runs wait in front of copy. The stopped one ends there, while the failing one completes
    // copy and throws in verify.
    for (const Case& c : {Case{"stopped", true, std::nullopt}, Case{"failed", false, "The copy failed"}}) {
        SCOPED_TRACE(c.name);
        ConversionFixture f;
        f.checkReady();
        f.scriptSteps(Step::copy, c.stop ? std::nullopt : c.reason);
        f.model->startConversion(std::nullopt);
        // The stop is given while the run is known to be waiting, so it takes effect in copy and
        // not in an earlier step.
        ASSERT_TRUE(f.runGate.waitForWaiting(1));
        if (c.stop) f.model->runCancellation()->cancel();
        f.runGate.open();
        f.settle();

        EXPECT_EQ(*f.model->conversionPhase(), Model::ConversionPhase(Model::PhasePaused{c.reason}));
        ASSERT_TRUE(*f.model->job());
        // The step that was under way doesn't count as finished: stopped in copy leaves makeRoom,
        // failed in verify leaves copy.
        const Step expected = c.stop ? Step::makeRoom : Step::copy;
        EXPECT_EQ((*f.model->job())->finished, expected);
        EXPECT_EQ(f.store->load(), *f.model->job());
        EXPECT_FALSE(f.model->isBusy());
        EXPECT_TRUE(f.notices.empty());
        const auto calls = f.notifier->calls();
        // Someone who stops the conversion knows that it stopped, so no notification of a pause is
        // posted. A failure does post one.
        if (c.stop)
            EXPECT_EQ(calls.back(), "cancel password");
        else
            EXPECT_EQ(calls.back(), "post paused|Converting Photos paused|The copy failed");

        // Resumed, it carries on after its last finished step.
        f.scriptSteps();
        f.model->resumeConversion();
        EXPECT_TRUE(isRunning(*f.model));
        f.settle();
        // The engine gets the job with its last finished step, so makeRoom leads on to copy, and
        // copy to verify.
        EXPECT_EQ(f.engine->runs().back().nextStep(), c.stop ? Step::copy : Step::verify);
        EXPECT_EQ(*f.model->conversionPhase(), Model::ConversionPhase(Model::PhaseFinished{}));
        EXPECT_FALSE(f.store->load());
    }
}

// The fourteenth and fifteenth seconds are tested apart to pin the interval from both sides.
TEST(ConversionControl, TheWatcherRereadsPowerAndDisksEveryFifteenSecondsWhileRunning) {
    ConversionFixture f;
    f.checkReady();
    f.scriptSteps(Step::copy);
    f.model->startConversion(std::nullopt);
    const int readsBefore = f.reader->calls();
    f.power = PowerStatus{true, 30};
    // The watcher must be asleep before the clock moves, or the time would pass before its wait
    // has begun.
    f.clock->waitForSleepers(1);
    f.clock->advance(14);
    f.main->runPending();
    EXPECT_EQ(*f.model->power(), (PowerStatus{false, std::nullopt}));

    f.clock->advance(1);
    ASSERT_TRUE(f.main->waitForJob());
    f.main->runPending();
    // The held run counts as one piece of pending work. Waiting until no more than one is left
    // lets the watcher's reading finish without waiting for the run, which can't end yet.
    ASSERT_TRUE(f.main->runUntilIdle([&] { return f.model->pendingWork() > 1; }));  // the run stays in flight
    EXPECT_EQ(*f.model->power(), (PowerStatus{true, 30}));
    EXPECT_EQ(f.reader->calls(), readsBefore + 1);

    f.runGate.open();
    f.settle();
    f.clock->advance(15);  // over: no pass reads anything
    f.main->runPending();
    f.settle();
    // One reading came from the watcher and one from the refresh at the end. A third would mean
    // that the watcher outlived its run.
    EXPECT_EQ(f.reader->calls(), readsBefore + 2);  // only the refresh at the end of the run
}

TEST(ConversionControl, PowerProblemBelowHalfOnBatteryOnly) {
    const std::string warning49 = "Plug in your computer first. It’s at 49%, and converting takes hours.";
    struct Case {
        PowerStatus power;
        std::optional<std::string> problem;
    };
    // The limit itself passes: 49% warns and 50% doesn't. On mains power the charge doesn't
    // matter, and a battery whose charge is unknown gives no warning.
    for (const Case& c : {Case{{true, 49}, warning49}, Case{{true, 50}, std::nullopt},
                          Case{{false, 10}, std::nullopt}, Case{{true, std::nullopt}, std::nullopt}}) {
        test::PartitioningFixture f;
        f.power = c.power;
        f.make();
        EXPECT_EQ(f.model->powerProblem(), c.problem);
    }
}

TEST(ConversionControl, ResumeUndoAndDismissApplyOnlyInTheirStates) {
    ConversionFixture f;
    ConversionJob saved;
    saved.sourceUUID = "UUID-disk4s2";
    saved.originalName = "Photos";
    // Verify is the last step after which the old section is still there, so this job can be both
    // resumed and undone.
    saved.finished = Step::verify;
    f.store->save(saved);
    f.model = nullptr;
    f.make();
    // A job found at start is shown as paused without a reason, and it doesn't run until someone
    // resumes it.
    ASSERT_EQ(*f.model->conversionPhase(), Model::ConversionPhase(Model::PhasePaused{}));

    f.model->dismissConversion();  // paused: nothing
    EXPECT_TRUE(*f.model->job());

    // Busy with an action: neither resume nor undo.
    f.refresh({externalDisk()});
    // Holds the rename open, so that both requests below arrive while the model is busy. They are
    // dropped and not kept for later: after settle() neither has run.
    f.actions->gate.close();
    f.model->perform(PartitionAction::Rename{kExFAT, "Other"});
    f.model->resumeConversion();
    f.model->undoConversion();
    f.actions->gate.open();
    f.settle();
    EXPECT_TRUE(f.engine->runs().empty());
    EXPECT_EQ(f.engine->undos(), 0);

    // Not undoable any more.
    for (auto change : std::vector<std::function<void(ConversionJob&)>>{
             [](ConversionJob& j) { j.finished = Step::removeOld; },
             [](ConversionJob& j) { j.deletedOriginals = true; }, [](ConversionJob& j) { j.removingOld = true; }}) {
        // Every change is made to its own copy, so the cases don't add up.
        ConversionJob late = saved;
        change(late);
        f.store->save(late);
        f.model = nullptr;
        f.make();
        f.model->undoConversion();
        f.settle();
        EXPECT_EQ(f.engine->undos(), 0);
        EXPECT_FALSE(*f.model->working());
    }

    // An undo that fails keeps the job; one that succeeds clears it and its record.
    f.store->save(saved);
    f.model = nullptr;
    f.make();
    f.engine->undoScript = [](const ConversionJob&) { throw GrowError("The old section is gone"); };
    f.model->undoConversion();
    // Read before settle(): the text appears as soon as the undo is asked for, and a quit has to
    // wait from that moment too.
    EXPECT_EQ(*f.model->working(), "Putting Photos back…");
    EXPECT_TRUE(f.model->quitMustWait());
    f.settle();
    EXPECT_EQ(*f.model->error(), "The old section is gone");
    // After a failed undo the job and its record are both intact, so it can be tried again, as
    // happens next.
    EXPECT_EQ(**f.model->job(), saved);
    EXPECT_EQ(f.store->load(), saved);

    f.engine->undoScript = [](const ConversionJob&) {};
    f.model->undoConversion();
    f.settle();
    EXPECT_FALSE(*f.model->job());
    EXPECT_FALSE(*f.model->conversionPhase());
    // The record must go along with the job, or the next start would offer a conversion that no
    // longer exists.
    EXPECT_FALSE(f.store->load());
    EXPECT_EQ(f.notices.back(), "Photos is back as it was");
    EXPECT_EQ(f.watch.onMain, 0);
}

TEST(ConversionControl, DismissClearsOnlyAFinishedConversion) {
    ConversionFixture f;
    f.checkReady();
    f.scriptSteps(Step::copy);
    f.model->startConversion(std::nullopt);
    // This is ignored because the run is in flight. The same call after settle() clears the job,
    // so the phase alone makes the difference.
    f.model->dismissConversion();  // running: nothing
    EXPECT_TRUE(isRunning(*f.model));
    f.runGate.open();
    f.settle();
    f.model->dismissConversion();
    EXPECT_FALSE(*f.model->job());
    EXPECT_FALSE(*f.model->conversionPhase());
}

TEST(ConversionControl, QuitWaitsForDiskChangesAndAsksDuringARun) {
    const std::string stopInfo = "Every file is still in the old section. Carry on next time you open Dravik.";
    const PartitioningAlerts::Alert explainJob{"Dravik is changing Photos’s partitions",
                                               "Quit once this step is done, in a minute or two.", {"OK"}};
    const PartitioningAlerts::Alert stopAlert{"Stop converting Photos?", stopInfo, {"Stop and Quit", "Keep Converting"}};

    struct Case {
        std::string name;
        bool diskChanging;        // the run waits inside a disk-changing step
        // Counts from the left: 0 is "Stop and Quit", 1 is "Keep Converting". No value means that
        // the alert has nothing to choose and the answer comes at once.
        std::optional<std::size_t> press;  // the button pressed on the stop alert
        bool answer;
        std::vector<PartitioningAlerts::Alert> alerts;
        bool stopped;
    };
    const std::vector<Case> cases{
        {"copying, keep converting", false, 1, false, {stopAlert}, false},
        {"copying, stop and quit", false, 0, true, {stopAlert}, true},
        {"changing the disk", true, std::nullopt, false, {explainJob}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionFixture f;
        f.checkReady();
        test::Gate inside{false};
        f.engine->runScript = [&](ConversionJob job, const auto& cancellation, const auto&, const auto& progress) {
            progress(ConversionProgress{Step::copy, {}, {}});
            if (c.diskChanging) {
                // The guard lives until the block ends, so the mark stays set for as long as the
                // run waits at the gate.
                auto change = cancellation->beginDiskChange();
                inside.pass();
            } else {
                inside.pass();
            }
            cancellation->throwIfCancelled();
            job.finished = Step::finish;
            return job;
        };
        f.model->startConversion(std::nullopt);
        // The run must be at the gate before the quit is asked for, because by then the mark is
        // set in the disk-changing case.
        ASSERT_TRUE(inside.waitForWaiting(1));
        // Brings the published phase up to copy, so the alert is chosen by the step the run is
        // really in.
        f.runUntilStep(Step::copy);
        EXPECT_EQ(f.model->quitMustWait(), c.diskChanging);

        std::optional<bool> answer;
        f.model->confirmQuit([&](bool yes) { answer = yes; });
        if (c.press) {
            // While copying, the answer depends on the button, so the callback must not have been
            // called yet.
            EXPECT_FALSE(answer);  // waits for the person
            f.alerts->press(*c.press);
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(f.alerts->shown, c.alerts);
        // Read before the run is let go, since the model gives up this flag when the run ends.
        // Only "Stop and Quit" sets it; a quit refused during a disk change leaves the run alone.
        EXPECT_EQ(f.model->runCancellation()->isCancelled(), c.stopped);
        inside.open();
        // The script refers to the gate and the case by reference, so the run has to be over
        // before this round of the loop ends.
        f.settle();
    }
}

TEST(ConversionControl, QuitGoesOnWithoutARunAndWaitsForAnAction) {
    ConversionFixture f;
    std::optional<bool> answer;
    f.model->confirmQuit([&](bool yes) { answer = yes; });
    // With nothing running, the answer is yes at once and no alert is shown. The paused job below
    // gives the same result, as its record lets it carry on later.
    EXPECT_EQ(answer, true);

    ConversionJob saved;
    saved.sourceUUID = "UUID-disk4s2";
    saved.originalName = "Photos";
    f.store->save(saved);
    f.model = nullptr;
    f.make();  // paused
    answer.reset();
    f.model->confirmQuit([&](bool yes) { answer = yes; });
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(f.alerts->shown.empty());

    // An action runs: the general explanation, even with a job.
    f.refresh({externalDisk()});
    f.actions->gate.close();
    // The job is still paused here, so it is the rename that holds up the quit. The alert
    // therefore speaks of a disk in general and doesn't name Photos.
    f.model->perform(PartitionAction::Rename{kExFAT, "Other"});
    answer.reset();
    f.model->confirmQuit([&](bool yes) { answer = yes; });
    EXPECT_EQ(answer, false);
    EXPECT_EQ(f.alerts->shown,
              (std::vector<PartitioningAlerts::Alert>{{"Dravik is changing a disk", "Quit once it’s done.", {"OK"}}}));
    f.actions->gate.open();
    f.settle();
}

// A record that can't be used is ignored in silence and left in place: the model neither reports
// it, deletes it nor writes over it.
TEST(ConversionControl, ARecordThatDoesNotLoadGivesNoJobAndStaysAsItWas) {
    // The truncated, linked and oversized cases are built from this valid text, so each differs
    // from a good record in just one way.
    const std::string valid = encodeConversionRecord(ConversionJob{.sourceUUID = "UUID-disk4s2"});
    struct Case {
        std::string name;
        std::function<void(test::TempTree&, const std::string&)> make;
    };
    const std::vector<Case> cases{
        {"missing", [](auto&, const auto&) {}},
        {"truncated", [&](auto& t, const auto&) { t.writeFile("support/Partitioning/conversion.json", valid.substr(0, 20)); }},
        {"mistyped", [](auto& t, const auto&) {
             t.writeFile("support/Partitioning/conversion.json", R"({"sourceUUID": 7})");
         }},
        {"a folder", [](auto& t, const auto&) { t.makeDir("support/Partitioning/conversion.json"); }},
        {"a symbolic link", [&](auto& t, const auto&) {
             // The file behind the link is valid, so it is the link itself that must be refused.
             t.writeFile("elsewhere.json", valid);
             t.makeDir("support/Partitioning");
             t.symlink(t.path("elsewhere.json"), "support/Partitioning/conversion.json");
         }},
        {"10 MB", [&](auto& t, const auto&) {
             // Trailing spaces are allowed in JSON, so the text would still parse. Its size is
             // what keeps it from loading.
             t.writeFile("support/Partitioning/conversion.json", valid + std::string(10 * 1024 * 1024, ' '));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain fixture hasn't built a model yet, which leaves time to put the file in place
        // before make() reads it.
        test::PartitioningFixture f;
        const std::string url = f.store->url();
        c.make(f.tree, url);
        struct stat before {};
        // Unlike stat, lstat doesn't follow a link, so the link itself is compared and not the
        // file behind it.
        const bool existed = ::lstat(url.c_str(), &before) == 0;
        f.make();
        EXPECT_FALSE(*f.model->job());
        EXPECT_FALSE(*f.model->conversionPhase());
        EXPECT_FALSE(*f.model->error());
        EXPECT_TRUE(f.alerts->shown.empty());
        EXPECT_TRUE(f.notifier->calls().empty());
        struct stat after {};
        // In the missing case this means that no record may be created either.
        EXPECT_EQ(::lstat(url.c_str(), &after) == 0, existed);
        if (existed) {
            // A new inode would show that the file had been replaced, even by one of the same
            // size.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_size, before.st_size);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
    }
}

TEST(ConversionControl, AReleasedModelLetsItsRunFinishWithoutTouchingIt) {
    ConversionFixture f;
    f.checkReady();
    f.scriptSteps(Step::copy);
    f.model->startConversion(std::nullopt);
    std::weak_ptr<Model> weak = f.model;
    // The fixture lets go of its model while the run waits at the gate. The weak pointer can watch
    // the model without keeping it alive.
    f.model = nullptr;
    EXPECT_FALSE(weak.expired());  // the run keeps it
    f.runGate.open();
    // The model must go away once the run is over. If something still held it, the wait would fail
    // here.
    ASSERT_TRUE(f.main->runUntilIdle([&] { return !weak.expired(); }));
    EXPECT_FALSE(f.store->load());  // the run finished and deleted its record
}

}  // namespace
}  // namespace dravik
