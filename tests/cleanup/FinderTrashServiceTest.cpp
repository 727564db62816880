/*
 * Checks how FinderTrashService turns an emptier's raw reply into a TrashEmptyingResult, and when
 * it calls the emptier at all. The service runs over a scripted emptier, so no real Trash is
 * touched: a test sets the reply, calls the service and compares the result. The two-thread test
 * also uses the emptier's mutex and condition variable to keep the first request inside while the
 * second arrives. There the hold has to be set before the first thread starts and released before
 * the joins, or they would never return.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

#include "ThreadState.h"
#include "cleanup/FinderTrashService.h"

namespace dravik {
namespace {

// Answers with whatever reply the test set; counts calls and overlap, and
// while the test holds requests, keeps each one waiting inside.
class ScriptedEmptier final : public TrashEmptier {
public:
    // Read without the mutex, so a test sets it before a request starts and leaves it alone while
    // one runs.
    TrashEmptierReply reply;
    std::atomic<int> calls{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};

    void holdRequests() {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    // Blocks until `count` requests have come in.
    void waitForCalls(int count) {
        // Requests raise `calls` under this same mutex, so one that came in before this wait is
        // seen and no wake-up is lost.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return calls >= count; });
    }
    void releaseRequests() {
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_changed.notify_all();
    }

    // The stop token is ignored: a held request leaves only through releaseRequests().
    TrashEmptierReply emptyTrash(std::stop_token) override {
        int now = ++running;
        int seen = mostAtOnce.load();
        // Raises the peak without a lock. A failed exchange reloads `seen`, so with now = 2 and
        // seen = 1 it stores 2, and with now = 1 and seen = 2 it does nothing.
        while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
        }
        {
            std::unique_lock lock(m_mutex);
            // Counted before the wait below, so waitForCalls(1) returns while the request is still
            // held inside.
            ++calls;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_holding; });
        }
        --running;
        return reply;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
};

// No text at all (nullopt) and an empty text are different replies; the table tries both.
TrashEmptierReply answered(std::optional<std::string> text) {
    TrashEmptierReply r;
    r.kind = TrashEmptierReply::Kind::answered;
    r.answer = std::move(text);
    return r;
}

TrashEmptierReply failed(std::optional<std::int64_t> number, std::optional<std::string> message) {
    TrashEmptierReply r;
    r.kind = TrashEmptierReply::Kind::failed;
    r.errorNumber = number;
    r.errorMessage = std::move(message);
    return r;
}

const std::string kUnreadableCount =
    "Dravik could not tell whether Trash is empty. Check the Trash in Files before trying again.";
const std::string kUnconfirmed =
    "Dravik could not confirm that Trash was emptied. Open the Trash in Files to check for remaining items.";

TEST(FinderTrashService, EveryRawOutcomeMapsToItsResult) {
    using Result = TrashEmptyingResult;
    TrashEmptierReply notPrepared;
    notPrepared.kind = TrashEmptierReply::Kind::notPrepared;
    // An answer counts only if the whole text, outer whitespace aside, is one non-negative number
    // within signed 64 bits: " 3\n" is 3, so items remain, while "3 items" is not read as 3. For a
    // failure whose number has no wording of its own, the trimmed message is appended; a blank or
    // absent one gives kUnconfirmed.
    const std::vector<std::pair<TrashEmptierReply, Result>> table = {
        {answered("0"), Result::emptied()},
        {answered(" 3\n"), Result::remainingItems()},
        {answered("+0"), Result::emptied()},
        {answered("-0"), Result::emptied()},
        {answered("9223372036854775807"), Result::remainingItems()},
        {answered("-1"), Result::failed(kUnreadableCount)},
        {answered("abc"), Result::failed(kUnreadableCount)},
        {answered("3 items"), Result::failed(kUnreadableCount)},
        {answered("+"), Result::failed(kUnreadableCount)},
        {answered("++1"), Result::failed(kUnreadableCount)},
        {answered("0x10"), Result::failed(kUnreadableCount)},
        {answered("12345678901234567890"), Result::failed(kUnreadableCount)},  // beyond 64 bits
        {answered("-9223372036854775808"), Result::failed(kUnreadableCount)},
        {answered("\u00A0 \t\n"), Result::failed(kUnreadableCount)},
        {answered(""), Result::failed(kUnreadableCount)},
        {answered(std::nullopt), Result::failed(kUnreadableCount)},
        {failed(-128, "User canceled."), Result::cancelled()},
        {failed(-1712, std::nullopt),
         Result::failed("Emptying the Trash did not finish in time. It may still be going on. Check the Trash in "
                        "Files before trying again.")},
        {failed(-1743, "Not authorized to send Apple events to Finder."),
         Result::failed("Dravik is not allowed to empty the Trash. Check the Trash folder's permissions in Files, then "
                        "try again.")},
        {failed(-10000, "  The operation couldn’t be completed.\n"),
         Result::failed("Dravik could not confirm that Trash was emptied. The operation couldn’t be completed.")},
        {failed(std::nullopt, "The Trash folder /x could not be read: Permission denied."),
         Result::failed("Dravik could not confirm that Trash was emptied. The Trash folder /x could not be read: "
                        "Permission denied.")},
        {failed(5, " \n "), Result::failed(kUnconfirmed)},
        {failed(std::nullopt, std::nullopt), Result::failed(kUnconfirmed)},
        {notPrepared, Result::failed("Dravik could not start emptying the Trash. Open the Trash in Files and try there.")},
    };
    ScriptedEmptier emptier;
    FinderTrashService service(emptier);
    for (const auto& [reply, expected] : table) {
        emptier.reply = reply;
        EXPECT_EQ(service.emptyTrash(), expected) << reply.answer.value_or("<none>") << " "
                                                  << reply.errorNumber.value_or(0);
    }
}

TEST(FinderTrashService, ARequestStoppedBeforeItStartsTouchesNothing) {
    ScriptedEmptier emptier;
    emptier.reply = answered("0");
    FinderTrashService service(emptier);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(service.emptyTrash(stop.get_token()), TrashEmptyingResult::cancelled());
    // The result alone would not show that the token is looked at before the emptier is called.
    EXPECT_EQ(emptier.calls, 0);
}

TEST(FinderTrashService, ASecondRequestWaitsForTheFirst) {
    ScriptedEmptier emptier;
    emptier.reply = answered("0");
    emptier.holdRequests();
    FinderTrashService service(emptier);
    std::thread first([&] { EXPECT_EQ(service.emptyTrash(), TrashEmptyingResult::emptied()); });
    // Without this wait the second thread could get in first.
    emptier.waitForCalls(1);

    pid_t secondThread = 0;
    std::latch secondStarted(1);
    std::thread second([&] {
        secondThread = test::currentThreadID();
        secondStarted.count_down();
        EXPECT_EQ(service.emptyTrash(), TrashEmptyingResult::emptied());
    });
    // The latch also orders the write of secondThread before the read below.
    secondStarted.wait();
    // The second caller goes to sleep: on the service's lock, or beside the
    // first inside the emptier were requests not kept apart.
    EXPECT_TRUE(test::waitUntilAsleep(secondThread));
    // Being asleep proves nothing by itself; a second request waiting inside the emptier would
    // have made this 2.
    EXPECT_EQ(emptier.calls, 1);

    emptier.releaseRequests();
    first.join();
    second.join();
    EXPECT_EQ(emptier.calls, 2);
    EXPECT_EQ(emptier.mostAtOnce, 1);
}

}  // namespace
}  // namespace dravik
