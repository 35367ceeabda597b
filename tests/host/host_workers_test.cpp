// The pool of worker threads: every part of every job runs at most once,
// part 0 always, and all parts run at the same time when part 0 waits for
// them; a part that comes after part 0 is done is left out; jobs follow one
// another with and
// without pauses that put the threads to sleep, a child made by fork gets a
// pool of its own, threads made elsewhere serve as workers until the pool
// lets them go, and the number of parts comes from MOXEL_THREADS or the
// CPUs the process may run on.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/workers.h"

namespace {

struct counting_job {
    std::atomic<uint32_t> arrived{0};
    uint32_t parts = 0;
    uint32_t runs[WORKERS_MAX_PARTS] = {};
};

// Each part counts itself; part 0 waits (up to 10 s) for all the others to
// arrive, so that on any machine they all run, and at the same time.
void count_part(void* context, uint32_t part) {
    auto& job = *static_cast<counting_job*>(context);
    ++job.runs[part];
    job.arrived.fetch_add(1);
    if (part != 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (job.arrived.load() < job.parts && std::chrono::steady_clock::now() < until) workers_relax();
}

void run_counted(uint32_t parts) {
    counting_job job;
    job.parts = parts;
    workers_run(parts, count_part, &job);
    for (uint32_t k = 0; k < WORKERS_MAX_PARTS; ++k) ASSERT_EQ(job.runs[k], k < parts ? 1u : 0u) << parts << " parts";
}

// Part 0 returns at once: the others may or may not run, each at most once,
// and none after workers_run has returned.
void quick_part(void* context, uint32_t part) {
    auto& job = *static_cast<counting_job*>(context);
    ++job.runs[part];
}

TEST(Workers, PartsThatComeLateAreLeftOut) {
    ASSERT_EQ(workers_start(8), 8u);
    for (int round = 0; round < 2000; ++round) {
        counting_job job;
        workers_run(8, quick_part, &job);
        const counting_job seen = {
            {},
            0,
            {job.runs[0], job.runs[1], job.runs[2], job.runs[3], job.runs[4], job.runs[5], job.runs[6], job.runs[7]}};
        ASSERT_EQ(job.runs[0], 1u);
        for (uint32_t k = 1; k < 8; ++k) ASSERT_LE(job.runs[k], 1u);
        // Nothing runs later: a late part would write into this job.
        if (round % 500 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (uint32_t k = 0; k < 8; ++k) ASSERT_EQ(job.runs[k], seen.runs[k]);
        }
    }
}

TEST(Workers, EveryPartRunsOnceBesideTheOthers) {
    ASSERT_EQ(workers_start(8), 8u);
    for (int round = 0; round < 3000; ++round) run_counted(1 + round % 8);
    // Jobs after the threads have gone to sleep.
    for (int round = 0; round < 5; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        run_counted(8 - round);
    }
}

TEST(Workers, AChildOfForkHasItsOwnPool) {
    ASSERT_EQ(workers_start(4), 4u);
    run_counted(4);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The parent's threads are gone here; a job must still finish.
        counting_job job;
        job.parts = workers_start(4);
        workers_run(job.parts, count_part, &job);
        _exit(job.parts == 4 && job.runs[3] == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    run_counted(4);
}

// Threads of their own enlisting while the pool has room; each that got a
// place serves until the workers are let go.
struct handed_over {
    std::vector<std::thread> threads;
    std::atomic<int> placed{0}, refused{0};
    void hand(int count, uint32_t parts) {
        for (int k = 0; k < count; ++k) {
            threads.emplace_back([this, parts] {
                workers_place place;
                if (!workers_enlist(parts, &place)) {
                    refused.fetch_add(1);
                    return;
                }
                placed.fetch_add(1);
                workers_serve(place);
            });
        }
        while (placed.load() + refused.load() < count) std::this_thread::yield();
    }
    // Returns once every thread has ended.
    void join() {
        for (std::thread& t : threads) t.join();
        threads.clear();
    }
};

TEST(Workers, ThreadsHandedOverServeUntilLetGo) {
    workers_leave();
    ASSERT_EQ(workers_running(), 1u);
    handed_over four;
    four.hand(4, 4);
    EXPECT_EQ(four.placed.load(), 3);
    EXPECT_EQ(four.refused.load(), 1);
    ASSERT_EQ(workers_running(), 4u);
    for (int round = 0; round < 300; ++round) run_counted(1 + round % 4);
    workers_leave();
    EXPECT_EQ(workers_running(), 1u);
    four.join();
    // Let go after the next job, which they still take part in.
    handed_over two;
    two.hand(2, 3);
    ASSERT_EQ(workers_running(), 3u);
    workers_last_job();
    run_counted(3);
    two.join();
    EXPECT_EQ(workers_running(), 1u);
    // A pool made afterwards works as before, its jobs untouched by the
    // workers let go.
    ASSERT_EQ(workers_start(4), 4u);
    for (int round = 0; round < 300; ++round) run_counted(1 + round % 4);
}

TEST(Workers, PartsFromTheEnvironmentOrTheCpus) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
    const uint32_t available = static_cast<uint32_t>(CPU_COUNT(&cpus));
    const uint32_t by_cpus = available < 4 ? available : 4;
    const struct {
        const char* value;  // null: unset
        uint32_t parts;
    } cases[] = {
        {nullptr, by_cpus}, {"1", 1},        {"3", 3},        {"16", 16},    {"0", by_cpus},
        {"17", by_cpus},    {"-2", by_cpus}, {"4x", by_cpus}, {"", by_cpus},
    };
    for (const auto& c : cases) {
        if (c.value == nullptr) {
            unsetenv("MOXEL_THREADS");
        } else {
            setenv("MOXEL_THREADS", c.value, 1);
        }
        EXPECT_EQ(workers_default_parts(), c.parts) << (c.value ? c.value : "(unset)");
    }
    unsetenv("MOXEL_THREADS");
}

}  // namespace
