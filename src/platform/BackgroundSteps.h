#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "platform/BackgroundTask.h"
#include "platform/Clock.h"
#include "platform/MainExecutor.h"
#include "platform/SerialExecutor.h"

namespace dravik {

// A counter of an owner's generations: work started under one generation is
// stale once the counter has moved on. Starts at 0, rises by one and wraps.
// Main thread only.
class Generation {
public:
    // The generation of one moment, to ask later whether it is still the
    // current one (for work that goes on when stale, but does less).
    class Mark {
    public:
        bool isCurrent() const { return m_generation->value() == m_value; }
        std::uint64_t value() const { return m_value; }

    private:
        friend class Generation;
        Mark(const Generation& generation, std::uint64_t value) : m_generation(&generation), m_value(value) {}
        const Generation* m_generation;
        std::uint64_t m_value;
    };

    std::uint64_t value() const { return m_value; }
    Mark mark() const { return Mark(*this, m_value); }
    // The mark of a value read earlier.
    Mark markAt(std::uint64_t value) const { return Mark(*this, value); }
    // Moves on to the next generation and returns it.
    std::uint64_t advance() { return ++m_value; }
    // Tests start near the end of the counter to see it wrap.
    explicit Generation(std::uint64_t start = 0) : m_value(start) {}

private:
    std::uint64_t m_value;
};

// The background steps of one owner that lives on the main thread (a model,
// or one part of it): work runs on a thread of the owner's task group (or on
// one of its serial queues), and its continuation runs on the main thread
// only while the owner still lives and, for a step started under a
// generation, only while that generation is still current. A result that
// is stale or whose owner is gone is dropped here, in one place.
//
// Threads and ownership:
// - The owner makes, uses and destroys its steps on the main thread; they
//   are a member of the owner, so they end with it. Every function that
//   starts a step, or makes a hand-back, is called on the main thread,
//   where it also captures the generation it is checked against.
// - Work runs on a thread of the group (the group sees it until its
//   continuation has been posted) or as a job of a serial queue, in the
//   order of that queue. It holds what it captures, never the owner nor the
//   steps: what it hands back goes through toMain() or an asker(), which
//   stay safe after the owner is gone.
// - Continuations run on the main thread through the main executor, never
//   inline. Once the owner is gone, none runs; work already running runs to
//   its end and its result is dropped (or handed to `ifGone`, for a step
//   that must close something whatever happens).
// - A Generation (or a Mark of it) passed in must outlive the steps (it belongs to the owner
//   or to a part of the model built before it): it is read only while the
//   owner lives.
class BackgroundSteps {
public:
    // Whether the owner still lives, for work that stops early without it;
    // safe on any thread.
    class Lifetime {
    public:
        bool ended() const { return m_token.expired(); }

    private:
        friend class BackgroundSteps;
        explicit Lifetime(std::weak_ptr<const void> token) : m_token(std::move(token)) {}
        std::weak_ptr<const void> m_token;
    };

    BackgroundSteps(std::shared_ptr<MainExecutor> main, TaskGroup group)
        : m_main(std::move(main)), m_group(std::move(group)) {}
    BackgroundSteps(const BackgroundSteps&) = delete;
    BackgroundSteps& operator=(const BackgroundSteps&) = delete;

    const std::shared_ptr<MainExecutor>& mainExecutor() const { return m_main; }
    const TaskGroup& group() const { return m_group; }
    Lifetime lifetime() const { return Lifetime(m_alive); }

    // `then` on the main thread later, while the owner lives.
    template <class Then>
    void onMain(Then then) const {
        m_main->post(guarded(std::move(then)));
    }

    // `work` (given the task's stop token when it takes one) on a thread of
    // the group, then `then` with its result on the main thread.
    template <class Work, class Then>
    void run(Work work, Then then) const {
        launchWork(std::move(work), guarded(std::move(then)));
    }
    // The same, dropped when `generation` moved on since the start.
    template <class Work, class Then>
    void run(const Generation& generation, Work work, Then then) const {
        launchWork(std::move(work), guarded(current(generation, std::move(then))));
    }

    // `work` as a job of `queue`, after every job posted there before, then
    // `then` with its result on the main thread.
    template <class Work, class Then>
    void runOn(SerialExecutor& queue, Work work, Then then) const {
        queueWork(queue, std::move(work), guarded(std::move(then)));
    }
    template <class Work, class Then>
    void runOn(const Generation& generation, SerialExecutor& queue, Work work, Then then) const {
        queueWork(queue, std::move(work), guarded(current(generation, std::move(then))));
    }
    // The same, with `ifGone` run on the main thread instead once the owner
    // is gone (for a step that must close something whatever happens).
    template <class Work, class Then, class IfGone>
    void runOn(SerialExecutor& queue, Work work, Then then, IfGone ifGone) const {
        queueWork(queue, std::move(work), guarded(std::move(then), std::move(ifGone)));
    }

    // A function that running work calls (from any thread, any number of
    // times) to hand a value back: each call runs `then` with it on the main
    // thread, while the owner lives, or `ifGone` once it is gone.
    template <class Then>
    auto toMain(Then then) const {
        return poster(guarded(std::move(then)));
    }
    template <class Then, class IfGone>
    auto toMain(Then then, IfGone ifGone) const {
        return poster(guarded(std::move(then), std::move(ifGone)));
    }
    // The same, dropped once `generation` moved on since toMain was called.
    template <class Then>
    auto toMain(const Generation& generation, Then then) const {
        return poster(guarded(current(generation, std::move(then))));
    }

    // A callback for an answer that another part gives on the main thread
    // (a service's reply, a neighbour's `done`): runs `then` there and then,
    // with no hop through the executor, while the owner lives and, under a
    // generation, while that generation is still the one of now. Work that
    // ends on another thread hands back through toMain instead.
    template <class Then>
    auto answer(Then then) const {
        return guarded(std::move(then));
    }
    template <class Then>
    auto answer(const Generation& generation, Then then) const {
        return guarded(current(generation, std::move(then)));
    }

    // The same for a step that also needs a neighbour the owner holds only
    // weakly (the model an engine serves): `then(neighbour, values…)` while
    // the owner and the neighbour both live, else `ifGone()`. answer() runs
    // it there and then; toMain() hands it to the main thread from any thread.
    template <class T, class Then, class IfGone>
    auto answer(std::weak_ptr<T> with, Then then, IfGone ifGone) const {
        return guarded(withNeighbour(std::move(with), std::move(then), ifGone), ifGone);
    }
    template <class T, class Then>
    auto answer(std::weak_ptr<T> with, Then then) const {
        return answer(std::move(with), std::move(then), [] {});
    }
    template <class T, class Then, class IfGone>
    auto toMain(std::weak_ptr<T> with, Then then, IfGone ifGone) const {
        return poster(guarded(withNeighbour(std::move(with), std::move(then), ifGone), ifGone));
    }

    // What running work asks the main thread with: `ask(step)` runs `step`
    // there and waits for its value (never call it on the main thread); none
    // when the owner is gone by then or the main thread dropped the job (the
    // application is going away). `ask(stop, step)` also gives up, with none,
    // once `stop` is requested before the step began: work that is cancelled
    // never waits for a main thread that may be waiting for it. A step that
    // has begun is waited for, so it may refer to the asking thread's stack.
    // A failure the step throws is thrown again to the asker. Copyable, and
    // safe to keep in work that outlives the owner.
    class Asker {
    public:
        template <class Step>
        auto operator()(Step step) const -> std::optional<std::invoke_result_t<Step&>> {
            return (*this)(std::stop_token(), std::move(step));
        }
        template <class Step>
        auto operator()(const std::stop_token& stop, Step step) const -> std::optional<std::invoke_result_t<Step&>> {
            using R = std::invoke_result_t<Step&>;
            auto answer = std::make_shared<Answer<R>>();
            {
                // Answers none when the job is destroyed unrun.
                auto unrun = std::shared_ptr<void>(nullptr, [answer](void*) { answer->finish({}, nullptr); });
                m_main->post([alive = m_alive, answer, unrun, step = std::move(step)]() mutable {
                    if (!answer->begin()) return;
                    std::optional<R> value;
                    std::exception_ptr failure;
                    try {
                        if (!alive.expired()) value.emplace(step());
                    } catch (...) {
                        failure = std::current_exception();  // thrown again on the asking thread
                    }
                    answer->finish(std::move(value), failure);
                });
            }
            return answer->wait(stop);
        }

    private:
        friend class BackgroundSteps;
        // One question's answer, shared by the asking thread and the job.
        template <class R>
        struct Answer {
            std::mutex mutex;
            std::condition_variable_any changed;
            bool begun = false;
            bool done = false;
            bool abandoned = false;
            std::optional<R> value;
            std::exception_ptr failure;

            // On the main thread: whether the step may still run.
            bool begin() {
                std::lock_guard lock(mutex);
                if (abandoned) return false;
                begun = true;
                return true;
            }
            void finish(std::optional<R> result, std::exception_ptr error) {
                {
                    std::lock_guard lock(mutex);
                    if (done) return;
                    done = true;
                    value = std::move(result);
                    failure = error;
                }
                changed.notify_all();
            }
            std::optional<R> wait(const std::stop_token& stop) {
                std::unique_lock lock(mutex);
                if (!changed.wait(lock, stop, [this] { return done; })) {
                    if (!begun) {
                        abandoned = true;
                        return std::nullopt;
                    }
                    changed.wait(lock, [this] { return done; });  // a step already under way
                }
                if (failure) std::rethrow_exception(failure);
                return std::move(value);
            }
        };

        Asker(std::shared_ptr<MainExecutor> main, std::weak_ptr<const void> alive)
            : m_main(std::move(main)), m_alive(std::move(alive)) {}
        std::shared_ptr<MainExecutor> m_main;
        std::weak_ptr<const void> m_alive;
    };
    Asker asker() const { return Asker(m_main, m_alive); }

    // `job` on the main thread every `period` seconds of the continuous
    // clock (the first at once when `firstAtOnce`), while the owner lives and
    // until the slot returned is cancelled. The wait sleeps on `clock`, in
    // the group; the job itself never runs on the group's thread.
    [[nodiscard]] BackgroundTask repeat(std::shared_ptr<Clock> clock, double period, bool firstAtOnce,
                                        std::function<void()> job) const {
        return TaskGroup(m_group).start([main = m_main, alive = std::weak_ptr<const void>(m_alive),
                                         clock = std::move(clock), period, firstAtOnce,
                                         job = std::move(job)](std::stop_token stop) {
            const auto nanoseconds = static_cast<std::uint64_t>(period * 1e9);
            for (bool due = firstAtOnce;; due = true) {
                if (stop.stop_requested() || alive.expired()) return;
                if (due)
                    main->post([alive, job] {
                        if (!alive.expired()) job();
                    });
                clock->sleepUntil(clock->continuousNanoseconds() + nanoseconds, stop);
            }
        });
    }

    // Longer work kept in a slot of the owner (see BackgroundTask); it hands
    // its results back through toMain or an asker.
    [[nodiscard]] BackgroundTask start(std::function<void(std::stop_token)> body) const {
        return TaskGroup(m_group).start(std::move(body));
    }
    void launch(std::function<void(std::stop_token)> body) const { TaskGroup(m_group).launch(std::move(body)); }

private:
    template <class Work>
    static auto perform(Work& work, std::stop_token stop) {
        if constexpr (std::is_invocable_v<Work&, std::stop_token>)
            return work(std::move(stop));
        else
            return work();
    }

    // `then` wrapped to run only while the owner lives; takes what the work gave.
    template <class Then>
    auto guarded(Then then) const {
        return [alive = std::weak_ptr<const void>(m_alive), then = std::move(then)](auto&&... values) mutable {
            if (alive.expired()) return;
            then(std::forward<decltype(values)>(values)...);
        };
    }
    template <class Then, class IfGone>
    auto guarded(Then then, IfGone ifGone) const {
        return [alive = std::weak_ptr<const void>(m_alive), then = std::move(then),
                ifGone = std::move(ifGone)](auto&&... values) mutable {
            if (alive.expired()) return ifGone();
            then(std::forward<decltype(values)>(values)...);
        };
    }
    // `then` wrapped to run only while `generation` is still the one of now.
    template <class Then>
    static auto current(const Generation& generation, Then then) {
        return [started = generation.mark(), then = std::move(then)](auto&&... values) mutable {
            if (!started.isCurrent()) return;
            then(std::forward<decltype(values)>(values)...);
        };
    }

    // `then` given the neighbour while it lives; `ifGone` once it is gone.
    template <class T, class Then, class IfGone>
    static auto withNeighbour(std::weak_ptr<T> with, Then then, IfGone ifGone) {
        return [with = std::move(with), then = std::move(then), ifGone = std::move(ifGone)](auto&&... values) mutable {
            const std::shared_ptr<T> neighbour = with.lock();
            if (!neighbour) return ifGone();
            then(*neighbour, std::forward<decltype(values)>(values)...);
        };
    }

    template <class Continue>
    auto poster(Continue next) const {
        return [main = m_main, next = std::move(next)](auto... values) {
            main->post([next, ... values = std::move(values)]() mutable { next(std::move(values)...); });
        };
    }

    template <class Work, class Continue>
    void launchWork(Work work, Continue next) const {
        TaskGroup(m_group).launch([main = m_main, work = std::move(work), next = std::move(next)](
                                      std::stop_token stop) mutable { handOver(*main, work, next, std::move(stop)); });
    }
    template <class Work, class Continue>
    void queueWork(SerialExecutor& queue, Work work, Continue next) const {
        queue.post([main = m_main, work = std::move(work), next = std::move(next)]() mutable {
            handOver(*main, work, next, std::stop_token{});
        });
    }
    template <class Work, class Continue>
    static void handOver(MainExecutor& main, Work& work, Continue& next, std::stop_token stop) {
        using R = decltype(perform(work, stop));
        if constexpr (std::is_void_v<R>) {
            perform(work, std::move(stop));
            main.post([next = std::move(next)]() mutable { next(); });
        } else {
            R result = perform(work, std::move(stop));
            main.post([next = std::move(next), result = std::move(result)]() mutable { next(std::move(result)); });
        }
    }

    std::shared_ptr<MainExecutor> m_main;
    TaskGroup m_group;
    // Expires with the steps: every continuation tests it first.
    std::shared_ptr<const void> m_alive = std::make_shared<char>();
};

}  // namespace dravik
