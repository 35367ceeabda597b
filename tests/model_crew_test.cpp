// The loader's helper crew made, replaced and dismissed in quick turns, as
// a run of many small loads does: helpers of a crew already replaced are
// still starting while the next one is made. On two processors (the tight
// case: every helper is put off its maker's one) nothing may fail, and
// every call's work is done whole.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>

#include "model/crew.h"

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
