/*
 * Drives BackgroundSteps through a main executor that the tests pump by hand, so a test decides
 * what happens between a step's start and its continuation. Work runs on other threads and posts
 * to the executor; the test waits for that post with waitForJob, then plays the main thread by
 * calling runPending. Continuations therefore run on the test's own thread and can write to plain
 * locals. Resetting the optional steps object stands for the owner going away, while the executor,
 * group and queue live on to finish what was begun.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "ManualMainExecutor.h"
#include "platform/BackgroundSteps.h"

namespace dravik {
namespace {

// The order of the members matters: steps is built from main and group, so both must be declared
// before it, and it is destroyed before them.
struct Owner {
    std::shared_ptr<test::ManualMainExecutor> main = std::make_shared<test::ManualMainExecutor>();
    TaskGroup group;
    // Two steps below zero: the first advance gives the largest value and the second wraps to 0,
    // so a test can reach the wrap at once.
    Generation generation{std::numeric_limits<std::uint64_t>::max() - 1};
    // Optional so that a test can end the owner with reset() while work it started is still under
    // way.
    std::optional<BackgroundSteps> steps{std::in_place, main, group};
    SerialExecutor queue;
};

// Each row starts one kind of step, lets something happen between its start
// and its hand-back (the owner goes, the generation moves on, nothing), and
// says whether the continuation ran.
struct Row {
    const char* what;
    // The starts come in pairs, one that checks only that the owner lives and one that also takes
    // the generation current at the start.
    enum class Start {
        pool,
        poolUnderGeneration,
        queue,
        queueUnderGeneration,
        handBack,
        handBackUnderGeneration,
        answer,
        answerUnderGeneration
    };
    Start start;
    enum class Meanwhile { nothing, ownerGone, generationMoved, generationWrapped };
    Meanwhile meanwhile;
    bool continues;
};

TEST(BackgroundSteps, ContinueOnlyWhileTheOwnerLivesAndTheirGenerationIsCurrent) {
    using S = Row::Start;
    using M = Row::Meanwhile;
    // Moving the generation stops only the steps that were given one, which is why the plain pool
    // and answer rows still continue after it moved. Losing the owner stops both sorts.
    const Row rows[] = {
        {"pool, nothing happened", S::pool, M::nothing, true},
        {"pool, owner gone", S::pool, M::ownerGone, false},
        {"pool, generation moved (not checked)", S::pool, M::generationMoved, true},
        {"pool under a generation, nothing happened", S::poolUnderGeneration, M::nothing, true},
        {"pool under a generation, it moved", S::poolUnderGeneration, M::generationMoved, false},
        {"pool under a generation, it wrapped past zero", S::poolUnderGeneration, M::generationWrapped, false},
        {"pool under a generation, owner gone", S::poolUnderGeneration, M::ownerGone, false},
        {"queue, nothing happened", S::queue, M::nothing, true},
        {"queue, owner gone", S::queue, M::ownerGone, false},
        {"queue under a generation, it moved", S::queueUnderGeneration, M::generationMoved, false},
        {"hand-back, nothing happened", S::handBack, M::nothing, true},
        {"hand-back, owner gone", S::handBack, M::ownerGone, false},
        {"hand-back under a generation, it moved", S::handBackUnderGeneration, M::generationMoved, false},
        {"hand-back under a generation, nothing happened", S::handBackUnderGeneration, M::nothing, true},
        {"answer on the main thread, nothing happened", S::answer, M::nothing, true},
        {"answer on the main thread, owner gone", S::answer, M::ownerGone, false},
        {"answer on the main thread, generation moved (not checked)", S::answer, M::generationMoved, true},
        {"answer under a generation, nothing happened", S::answerUnderGeneration, M::nothing, true},
        {"answer under a generation, it moved", S::answerUnderGeneration, M::generationMoved, false},
        {"answer under a generation, owner gone", S::answerUnderGeneration, M::ownerGone, false},
    };
    for (const Row& row : rows) {
        // Fresh for each row, since a row may destroy steps or advance the generation.
        Owner o;
        std::optional<int> got;
        auto then = [&got](int value) { got = value; };
        // Holds the work back until the row's event has happened. Without it a fast worker could
        // finish before the owner goes, and the row would test another order. The future is shared
        // because work is copied into several lambdas, and a plain std::future can't be copied.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        auto work = [released] {
            released.wait();
            return 7;
        };
        switch (row.start) {
        case S::pool: o.steps->run(work, then); break;
        case S::poolUnderGeneration: o.steps->run(o.generation, work, then); break;
        case S::queue: o.steps->runOn(o.queue, work, then); break;
        case S::queueUnderGeneration: o.steps->runOn(o.generation, o.queue, work, then); break;
        case S::handBack:
        case S::handBackUnderGeneration: {
            // toMain and its generation form may return different types, so both are wrapped in
            // std::function to fit one conditional expression. The hand-back is made here, while
            // the owner lives, and called later on the worker.
            auto back = row.start == S::handBack ? std::function<void(int)>(o.steps->toMain(then))
                                                 : std::function<void(int)>(o.steps->toMain(o.generation, then));
            // The stop token is ignored, so the work still ends and calls back even if the owner
            // has gone by then.
            o.steps->launch([back, work](std::stop_token) mutable { back(work()); });
            break;
        }
        case S::answer:
        case S::answerUnderGeneration: {
            // A neighbour that answers on the main thread, as a service does.
            auto answer = row.start == S::answer ? std::function<void(int)>(o.steps->answer(then))
                                                 : std::function<void(int)>(o.steps->answer(o.generation, then));
            // Launched on the group and not through steps, because the neighbour's work is not the
            // owner's. The capture value = work() is evaluated on the worker while the job is
            // being built; only the call of answer happens on the main thread.
            o.group.launch([main = o.main, answer, work](std::stop_token) {
                main->post([answer, value = work()] { answer(value); });
            });
            break;
        }
        }
        switch (row.meanwhile) {
        case M::nothing: break;
        case M::ownerGone: o.steps.reset(); break;
        case M::generationMoved: o.generation.advance(); break;
        // The step began at the maximum less one and now meets 0. The current value is smaller
        // than the one it started with, so the check must ask whether the two differ, not whether
        // the generation has grown.
        case M::generationWrapped:
            o.generation.advance();
            o.generation.advance();
            EXPECT_EQ(o.generation.value(), 0u) << row.what;
            break;
        }
        release.set_value();
        // A job is expected in every row, also in those that must not continue: whether the
        // continuation runs is settled on the main thread when the job runs, not on the worker
        // when it posts.
        ASSERT_TRUE(o.main->waitForJob()) << row.what;
        o.main->runPending();
        // Once the group is idle a second pump runs anything posted late, so an unwanted
        // continuation would show before got is checked.
        o.group.waitUntilIdle();
        o.main->runPending();
        EXPECT_EQ(got.has_value(), row.continues) << row.what;
        if (row.continues) { EXPECT_EQ(got, 7) << row.what; }
    }
}

// A step that also needs a neighbour held weakly: it runs with the neighbour
// while both live, and closes what it must once either is gone.
TEST(BackgroundSteps, AStepWithANeighbourRunsOnlyWhileBothLive) {
    enum class Gone { nothing, owner, neighbour };
    struct NeighbourRow {
        const char* what;
        bool handedBack;  // toMain from a worker, else an answer on the main thread
        Gone gone;
    };
    const NeighbourRow rows[] = {
        {"answer, both live", false, Gone::nothing},
        {"answer, owner gone", false, Gone::owner},
        {"answer, neighbour gone", false, Gone::neighbour},
        {"hand-back, both live", true, Gone::nothing},
        {"hand-back, owner gone", true, Gone::owner},
        {"hand-back, neighbour gone", true, Gone::neighbour},
    };
    for (const NeighbourRow& row : rows) {
        Owner o;
        auto neighbour = std::make_shared<std::string>("model");
        std::vector<std::string> calls;
        // The step receives the neighbour as a plain reference, so the callee needs no lock or
        // null check of its own.
        auto then = [&calls](std::string& n, int value) { calls.push_back(n + " " + std::to_string(value)); };
        auto ifGone = [&calls] { calls.push_back("closed"); };
        // Only a weak pointer is handed over, so neighbour stays the one strong owner and its
        // reset below really ends the string.
        std::function<void(int)> step =
            row.handedBack ? std::function<void(int)>(o.steps->toMain(std::weak_ptr<std::string>(neighbour), then, ifGone))
                           : std::function<void(int)>(o.steps->answer(std::weak_ptr<std::string>(neighbour), then, ifGone));
        if (row.gone == Gone::owner) o.steps.reset();
        if (row.gone == Gone::neighbour) neighbour.reset();
        if (row.handedBack) {
            // The worker's call only posts. Waiting for the group first makes sure that the job is
            // queued before the pump.
            o.group.launch([step](std::stop_token) { step(7); });
            o.group.waitUntilIdle();
            o.main->runPending();
        } else {
            // An answer is called on the main thread already, here the test's, so its effect is
            // there on return and nothing needs pumping.
            step(7);
        }
        // The whole list is compared, so the step must make one call, not both and not two:
        // "model" and 7 give "model 7", and either loss gives a single "closed".
        const std::vector<std::string> expected{row.gone == Gone::nothing ? "model 7" : "closed"};
        EXPECT_EQ(calls, expected) << row.what;
    }
}

// Both calls of back are made while the owner lives, but the second job runs after the reset. It
// must take the other callback, which shows that the choice falls when the job runs: 1 ends in
// "then", 2 in "gone".
TEST(BackgroundSteps, AStepThatMustCloseSomethingDoesSoOnceItsOwnerIsGone) {
    Owner o;
    std::vector<std::string> calls;
    auto back = o.steps->toMain([&](int) { calls.push_back("then"); }, [&] { calls.push_back("gone"); });
    back(1);
    o.main->runPending();
    back(2);
    o.steps.reset();
    o.main->runPending();
    EXPECT_EQ(calls, (std::vector<std::string>{"then", "gone"}));
}

TEST(BackgroundSteps, WorkAsksTheMainThreadOnlyWhileTheOwnerLives) {
    Owner o;
    // The outer level is empty until ask has first returned; the inner one holds the step's value,
    // or nothing when the step was not run.
    std::optional<std::optional<int>> asked;
    const BackgroundSteps::Asker ask = o.steps->asker();
    // ask blocks its thread until the main thread has dealt with the question, so it needs a
    // thread of its own, and the pump must come before the join or both would wait for ever.
    std::thread worker([&] { asked = ask([] { return 3; }); });
    ASSERT_TRUE(o.main->waitForJob());
    o.main->runPending();
    worker.join();
    EXPECT_EQ(asked, std::optional<std::optional<int>>(3));

    std::thread late([&] { asked = ask([] { return 4; }); });
    ASSERT_TRUE(o.main->waitForJob());
    // The question is already queued here, so it is the waiting job that finds the owner gone and
    // must still release the worker.
    o.steps.reset();
    o.main->runPending();
    late.join();
    ASSERT_TRUE(asked.has_value());
    EXPECT_FALSE(asked->has_value()) << "the owner went before the step ran";
}

// Drops every job it is given unrun, as the application's executor does once it goes.
class DroppingExecutor final : public MainExecutor {
public:
    // The job is taken by value and dies with the call, so an asker has to learn from its
    // destruction that no answer will come.
    void post(std::function<void()>) override {}
};

TEST(BackgroundSteps, AskingWorkStopsWaitingOnlyBeforeTheStepBeganAndHearsTheStepsFailure) {
    Owner o;
    // The owner stays alive to the end of this test, so an empty answer below comes from the stop
    // or the dropped job, not from a lost owner.
    const BackgroundSteps::Asker ask = o.steps->asker();
    bool ran = false;
    auto marks = [&] {
        ran = true;
        return 1;
    };

    // Stopped while the question waits: none, and the step never runs.
    std::stop_source stopped;
    std::optional<std::optional<int>> asked;
    std::thread waiting([&] { asked = ask(stopped.get_token(), marks); });
    // Makes sure that the question is queued before the stop is requested; otherwise the stop
    // could come before ask had begun.
    ASSERT_TRUE(o.main->waitForJob());
    stopped.request_stop();
    waiting.join();
    // Runs whatever the abandoned question left behind, to show that marks is skipped even then.
    o.main->runPending();
    ASSERT_TRUE(asked.has_value());
    EXPECT_FALSE(asked->has_value());
    EXPECT_FALSE(ran);

    // Stopped once the step is under way: its value all the same.
    std::stop_source during;
    // The stop is requested from inside the step, so the step has certainly begun when it arrives.
    auto stopsDuring = [&] {
        during.request_stop();
        return 2;
    };
    std::thread begun([&] { asked = ask(during.get_token(), stopsDuring); });
    ASSERT_TRUE(o.main->waitForJob());
    o.main->runPending();
    begun.join();
    EXPECT_EQ(asked, std::optional<std::optional<int>>(2));

    // A step that fails: the asker hears it.
    std::optional<std::string> failure;
    // The exception is thrown on the main thread but must surface from ask on this one. It is
    // caught here because an exception that leaves a std::thread's function ends the program.
    std::thread failing([&] {
        try {
            ask([]() -> int { throw std::runtime_error("no answer"); });
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
    });
    ASSERT_TRUE(o.main->waitForJob());
    o.main->runPending();
    failing.join();
    EXPECT_EQ(failure, "no answer");

    // The main thread dropped the job: none, at once.
    BackgroundSteps dropping(std::make_shared<DroppingExecutor>(), o.group);
    // Asked from the test's own thread with nobody to pump: if ask waited for the lost job, the
    // test would hang here.
    EXPECT_EQ(dropping.asker()(marks), std::nullopt);
    EXPECT_FALSE(ran);
}

TEST(BackgroundSteps, QueuedStepsKeepTheirQueuesOrderAndWorkSeesTheOwnerGo) {
    Owner o;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) o.steps->runOn(o.queue, [i] { return i; }, [&](int i) { order.push_back(i); });
    // The queue runs its jobs one after another, so when this empty one is done the five before it
    // have run, and one pump is enough.
    o.queue.submit([] {}).get();
    o.main->runPending();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));

    // The lifetime is a value of its own and can still be asked after steps has been destroyed, as
    // work on another thread would need.
    const BackgroundSteps::Lifetime lifetime = o.steps->lifetime();
    EXPECT_FALSE(lifetime.ended());
    o.steps.reset();
    EXPECT_TRUE(lifetime.ended());
}

}  // namespace
}  // namespace dravik
