// The loader's helper crew: its helpers do the idle work before the call,
// and once handed over stay on as the frame pool's workers after it. Made,
// replaced and dismissed in quick turns, as a run of many small loads does:
// helpers of a crew already replaced are still starting while the next one
// is made. On two processors (the tight case: every helper is put off its
// maker's one) nothing may fail, and every call's work is done whole.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>

#include "model/crew.h"
#include "host/workers.h"

namespace {

struct counted_work {
    std::atomic<unsigned> next{0};
    std::atomic<unsigned> done{0};
    unsigned total = 0;
};

void count_off(void* context) {
    auto* w = static_cast<counted_work*>(context);
    while (w->next.fetch_add(1, std::memory_order_relaxed) < w->total) w->done.fetch_add(1, std::memory_order_relaxed);
}

// The first two processors the process may use; false when it has fewer.
bool keep_to_two_processors() {
    cpu_set_t allowed, two;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    CPU_ZERO(&two);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++kept;
        }
    }
    return CPU_COUNT(&two) == 2 && sched_setaffinity(0, sizeof two, &two) == 0;
}

// Every thread of the call waits inside it (up to 10 s) until all are.
struct meeting {
    std::atomic<int> inside{0};
    int wanted = 0;
};

void meet(void* context) {
    auto* m = static_cast<meeting*>(context);
    m->inside.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m->inside.load() < m->wanted && std::chrono::steady_clock::now() < until) workers_relax();
}

void meet_part(void* context, uint32_t) { meet(context); }

TEST(Crew, IdleWorkBeforeTheCallAndHelpersHandedOverToTheFramePool) {
    workers_leave();
    std::atomic<int> idle_calls{0};
    crew_idle([](void* c) { static_cast<std::atomic<int>*>(c)->fetch_add(1); }, &idle_calls);
    crew_hand_over(4);
    const int made = crew_alert(3);
    if (made < 3) GTEST_SKIP() << "the system gave fewer threads";
    meeting call;
    call.wanted = 4;
    crew_run(meet, &call, 3);
    EXPECT_EQ(call.inside.load(), 4);
    EXPECT_EQ(idle_calls.load(), 3);
    // The three helpers are the pool's workers now: a job of four parts
    // meets them all.
    ASSERT_EQ(workers_running(), 4u);
    meeting job;
    job.wanted = 4;
    workers_run(4, meet_part, &job);
    EXPECT_EQ(job.inside.load(), 4);
    workers_leave();
    EXPECT_EQ(workers_running(), 1u);
    crew_hand_over(0);
    crew_idle(nullptr, nullptr);
}

TEST(Crew, ReplacedDismissedAndCalledInQuickTurnsOnTwoProcessors) {
    if (!keep_to_two_processors()) GTEST_SKIP() << "fewer than two processors";
    for (int round = 0; round < 10000; ++round) {
        const int helpers = 1 + round % 7;
        const int made = crew_alert(helpers);
        ASSERT_GE(made, 0);
        ASSERT_LE(made, helpers);
        // The check pass runs meanwhile, for longer or shorter: the crew's
        // first helper may be making the others when the call comes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(round % 50);
        while (std::chrono::steady_clock::now() < until) {}
        switch (round % 3) {
            case 0: crew_dismiss(); break;
            case 1: crew_ready(); [[fallthrough]];
            default: {
                counted_work w;
                w.total = 64;
                crew_run(count_off, &w, made);
                ASSERT_EQ(w.done.load(), 64u) << "round " << round;
            }
        }
    }
}

}  // namespace
