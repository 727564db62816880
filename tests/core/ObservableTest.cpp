#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include "core/Observable.h"

namespace dravik {
namespace {

TEST(Observable, ObserversSeeEveryPublicationUntilTheirObservationEnds) {
    Observable<int> value(1);
    std::vector<std::string> told;
    Observation second;
    Observation first = value.observe([&](int v) {
        told.push_back("first " + std::to_string(v));
        if (v == 3) second.end();  // ends the other one during a notification
    });
    second = value.observe([&](int v) { told.push_back("second " + std::to_string(v)); });

    value.set(2);
    value.set(2);  // an equal value is published too
    value.set(3);
    value.modify([](int& v) { v += 1; });
    first.end();
    value.set(5);
    EXPECT_EQ(value.value(), 5);
    EXPECT_EQ(told, (std::vector<std::string>{"first 2", "second 2", "first 2", "second 2", "first 3", "first 4"}));
}

// Ending an observation after its value is gone touches nothing of it:
// the value released its observers as it went (AddressSanitizer would
// report a touch of freed memory).
TEST(Observable, AnObservationMayOutliveItsValue) {
    auto observerState = std::make_shared<int>(0);
    const std::weak_ptr<int> held = observerState;
    int told = 0;
    Observation kept;
    {
        Observable<std::string> value;
        kept = value.observe([state = std::move(observerState), &told](const std::string&) { ++told; });
        value.set("a");
    }
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(held.expired()) << "the value kept its observer after it ended";
    kept.end();  // nothing left to unsubscribe from
    EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace dravik
