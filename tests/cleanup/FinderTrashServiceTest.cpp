#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cleanup/FinderTrashService.h"

namespace dravik {
namespace {

// Answers with whatever reply the test set; counts calls and overlap.
class ScriptedEmptier final : public TrashEmptier {
public:
    TrashEmptierReply reply;
    std::atomic<int> calls{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};

    TrashEmptierReply emptyTrash(std::stop_token) override {
        ++calls;
        int now = ++running;
        int seen = mostAtOnce.load();
        while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --running;
        return reply;
    }
};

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
    "Finder did not confirm whether Trash is empty. Check Trash in Finder before trying again.";
const std::string kUnconfirmed =
    "Finder could not confirm that Trash was emptied. Open Trash in Finder to check for remaining items.";

TEST(FinderTrashService, EveryRawOutcomeMapsToItsResult) {
    using Result = TrashEmptyingResult;
    TrashEmptierReply notPrepared;
    notPrepared.kind = TrashEmptierReply::Kind::notPrepared;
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
         Result::failed("Finder did not finish responding. It may still be emptying Trash. Check Finder before "
                        "trying again.")},
        {failed(-1743, "Not authorized to send Apple events to Finder."),
         Result::failed("Dravik needs permission to ask Finder to empty Trash. Allow Finder control for Dravik in "
                        "System Settings → Privacy & Security → Automation, then try again.")},
        {failed(-10000, "  The operation couldn’t be completed.\n"),
         Result::failed("Finder could not confirm that Trash was emptied. The operation couldn’t be completed.")},
        {failed(std::nullopt, "The Trash folder /x could not be read: Permission denied."),
         Result::failed("Finder could not confirm that Trash was emptied. The Trash folder /x could not be read: "
                        "Permission denied.")},
        {failed(5, " \n "), Result::failed(kUnconfirmed)},
        {failed(std::nullopt, std::nullopt), Result::failed(kUnconfirmed)},
        {notPrepared, Result::failed("Dravik could not prepare the Finder request. Open Trash in Finder and try there.")},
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
    EXPECT_EQ(emptier.calls, 0);
}

TEST(FinderTrashService, RequestsRunOneAtATime) {
    ScriptedEmptier emptier;
    emptier.reply = answered("0");
    FinderTrashService service(emptier);
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] { EXPECT_EQ(service.emptyTrash(), TrashEmptyingResult::emptied()); });
    for (auto& t : callers) t.join();
    EXPECT_EQ(emptier.calls, 4);
    EXPECT_EQ(emptier.mostAtOnce, 1);
}

}  // namespace
}  // namespace dravik
