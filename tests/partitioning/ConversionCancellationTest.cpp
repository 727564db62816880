// The shared stop flag and the disk-changing mark that makes a quit wait.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "exfatgrow/GrowError.h"
#include "partitioning/conversion/ConversionCancellation.h"
#include "partitioning/conversion/ConversionEngine.h"  // the interface the model scripts compiles on its own
#include "partitioning/conversion/FormatConversion.h"

namespace dravik {
namespace {

// The two early checks cover a fresh flag, where neither the stop nor the mark may be set, and the
// address comparison shows that make() gives every caller a flag of its own.
TEST(ConversionCancellation, CancelSetsTheFlagForGoodAndRefusesANewDiskChange) {
    const auto flag = ConversionCancellation::make();
    EXPECT_FALSE(flag->isCancelled());
    EXPECT_FALSE(flag->diskChanging());
    EXPECT_NO_THROW(flag->throwIfCancelled());
    EXPECT_NE(flag, ConversionCancellation::make());  // told apart by address

    // Stopped twice on purpose: a repeated stop must be harmless and leave the flag set.
    flag->cancel();
    flag->cancel();
    EXPECT_TRUE(flag->isCancelled());
    EXPECT_THROW(flag->throwIfCancelled(), GrowError);
    try {
        auto change = flag->beginDiskChange();
        ADD_FAILURE() << "a disk change began after the stop";
    } catch (const GrowError& error) {
        EXPECT_EQ(error, GrowError::cancelled());
    }
    // A refused beginDiskChange() must leave the mark clear, or a quit would wait for a change
    // that never began.
    EXPECT_FALSE(flag->diskChanging());
}

TEST(ConversionCancellation, TheGuardClearsTheMarkWhenItLeavesScopeAlsoOnAThrow) {
    const auto flag = ConversionCancellation::make();
    {
        auto change = flag->beginDiskChange();
        EXPECT_TRUE(flag->diskChanging());
        flag->cancel();  // a stop during a change leaves the mark until the change ends
        EXPECT_TRUE(flag->diskChanging());
    }
    EXPECT_FALSE(flag->diskChanging());

    const auto other = ConversionCancellation::make();
    // Unwinding destroys the guard before EXPECT_THROW catches the error, so the mark has to be
    // clear by the time the next line reads it.
    EXPECT_THROW(
        {
            auto change = other->beginDiskChange();
            ASSERT_TRUE(other->diskChanging());
            throw std::runtime_error("diskutil failed");
        },
        std::runtime_error);
    EXPECT_FALSE(other->diskChanging());
}

TEST(ConversionCancellation, StopsAWorkerThatPollsFromAnotherThread) {
    const auto flag = ConversionCancellation::make();
    // Guards rounds and stoppedWith. The flag is polled and cancelled without it.
    std::mutex mutex;
    std::condition_variable changed;
    int rounds = 0;
    std::optional<std::string> stoppedWith;

    std::thread worker([&] {
        try {
            for (;;) {
                flag->throwIfCancelled();
                // A stop that lands between the poll above and this call is thrown from here
                // instead, and both reach the same catch. The guard is declared before the lock,
                // so a round releases the mutex first and clears the mark after.
                auto change = flag->beginDiskChange();
                std::lock_guard lock(mutex);
                ++rounds;
                changed.notify_all();
            }
        } catch (const GrowError& error) {
            std::lock_guard lock(mutex);
            stoppedWith = error.description();
            changed.notify_all();
        }
    });
    {
        std::unique_lock lock(mutex);
        // A hundred rounds show that the worker is really looping before the stop arrives.
        changed.wait(lock, [&] { return rounds >= 100; });
    }
    (void)flag->diskChanging();  // read by the quit while the worker changes the mark
    flag->cancel();
    // After the join the worker can't write any more, so stoppedWith is read without the lock.
    worker.join();
    EXPECT_EQ(stoppedWith, GrowError::cancelled().description());
    EXPECT_FALSE(flag->diskChanging());
}

TEST(ConversionCancellation, SystemFoldersAreTheVolumesOwn) {
    EXPECT_EQ(FormatConversion::systemFolders(),
              (std::set<std::string>{".Spotlight-V100", ".fseventsd", ".Trashes", ".TemporaryItems",
                                     ".DocumentRevisions-V100"}));
    // Equal addresses mean that one set is returned by reference, not a new one per call.
    EXPECT_EQ(&FormatConversion::systemFolders(), &FormatConversion::systemFolders());
}

}  // namespace
}  // namespace dravik
