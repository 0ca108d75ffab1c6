// The synchronous hand-off to the window's thread.
#include "platform/ui_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/comm/comm_fakes.h"

namespace {

// ranOn is a plain field, so tests read it once the work is over: after a join, or on the thread
// that ran the call.
struct Counter {
    std::atomic<int> runs{0};
    std::thread::id ranOn;
};

void Bump(void* context) {
    auto* counter = static_cast<Counter*>(context);
    // Written before runs goes up, so whoever sees the new count also finds the thread that made
    // it.
    counter->ranOn = std::this_thread::get_id();
    ++counter->runs;
}

bool IsTrue(void* context) { return static_cast<std::atomic<bool>*>(context)->load(); }

int s_wakes = 0;  // touched under the queue's posting only, from one caller at a time
void CountWake(void*) { ++s_wakes; }

TEST(UiCallQueue, OnTheWindowThreadACallRunsAtOnce) {
    UiCallQueue queue;
    Counter counter;
    EXPECT_TRUE(queue.Call(&Bump, &counter));
    EXPECT_EQ(counter.runs, 1);
    queue.Close();
    // After Close even the window's own thread is refused, and the function is not run: the count
    // stays at 1.
    EXPECT_FALSE(queue.Call(&Bump, &counter));
    EXPECT_EQ(counter.runs, 1);
}

TEST(UiCallQueue, ACallFromAnotherThreadRunsOnTheWindowThreadAndWaitsForIt) {
    UiCallQueue queue;
    // The counter is shared by the whole program, so it starts from zero here.
    s_wakes = 0;
    queue.SetWakeHandler(&CountWake, nullptr);
    Counter counter;
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        EXPECT_TRUE(queue.Call(&Bump, &counter));
        returned = true;
    });
    // The caller stays blocked in Call until this thread drains the queue, so joining it first
    // would deadlock. Drain is repeated because it returns 0 as long as the caller has not posted
    // yet.
    ASSERT_TRUE(WaitUntil([&] { return queue.Drain() == 1; }));
    caller.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(counter.runs, 1);
    EXPECT_EQ(counter.ranOn, std::this_thread::get_id());
    EXPECT_EQ(s_wakes, 1);
}

TEST(UiCallQueue, WaitServingRunsCallsUntilTheConditionHolds) {
    UiCallQueue queue;
    Counter counter;
    std::atomic<bool> finished{false};
    std::thread reader([&] {
        for (int i = 0; i < 50; ++i) queue.Call(&Bump, &counter);
        finished = true;
        // Setting the flag alone wakes nobody. Notify makes a waiting WaitServing look at its
        // condition again, and it must come after the flag is set.
        queue.Notify();
    });
    // No Drain anywhere: only WaitServing serves the fifty calls.
    bool done = false;
    // One round may run out of time before the reader is done, so false only means try again. The
    // limit of 100 rounds keeps a broken queue from blocking the test for ever.
    for (int i = 0; i < 100 && !done; ++i) done = queue.WaitServing(&IsTrue, &finished, 100);
    reader.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(counter.runs, 50);
    EXPECT_EQ(counter.ranOn, std::this_thread::get_id());
}

TEST(UiCallQueue, WaitServingGivesUpAfterItsTimeWithTheConditionFalse) {
    UiCallQueue queue;
    std::atomic<bool> never{false};
    EXPECT_FALSE(queue.WaitServing(&IsTrue, &never, 5));
}

TEST(UiCallQueue, CloseReleasesPendingCallersUnrun) {
    UiCallQueue queue;
    std::atomic<int> queued{0};
    queue.SetWakeHandler([](void* q) { ++*static_cast<std::atomic<int>*>(q); }, &queued);
    Counter counter;
    std::vector<std::thread> callers;
    std::atomic<int> refused{0};
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            if (!queue.Call(&Bump, &counter)) ++refused;
        });
    }
    // At least one call is pending (the wake came); the others are pending or refused.
    ASSERT_TRUE(WaitUntil([&] { return queued.load() > 0; }));
    // A call pending now is released with false, and one that arrives later is refused with false.
    // All four count as refused, whichever side of Close they fall on.
    queue.Close();
    for (auto& t : callers) t.join();
    EXPECT_EQ(refused, 4);
    EXPECT_EQ(counter.runs, 0);
    // Nothing is left queued, so no late Drain can run a call whose caller has already gone on.
    EXPECT_EQ(queue.Drain(), 0);
}

TEST(UiCallQueue, DestroyingTheQueueWaitsForTheCallerItReleased) {
    auto queue = std::make_unique<UiCallQueue>();
    // The thread uses this plain pointer because reset below changes the unique_ptr itself, and
    // reading that from another thread at the same time would be a race.
    UiCallQueue* const q = queue.get();
    std::atomic<int> queued{0};
    q->SetWakeHandler([](void* n) { ++*static_cast<std::atomic<int>*>(n); }, &queued);
    Counter counter;
    std::atomic<int> result{-1};
    std::thread caller([&] { result = q->Call(&Bump, &counter) ? 1 : 0; });
    ASSERT_TRUE(WaitUntil([&] { return queued.load() == 1; }));  // the caller is inside Call
    // The caller is still inside a method of the queue. The destructor has to release it and wait
    // until it has left, or Call would go on using members already destroyed.
    queue.reset();
    caller.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(counter.runs, 0);
}

}  // namespace
