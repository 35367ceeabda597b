// The pool of worker threads. Each worker waits for the next job by
// watching one signal word, a generation counter with the job's number of
// parts in its low bits: it spins for a short while after a job,
// since the next part of a frame usually follows within microseconds, then
// sleeps on the counter (a futex) until the caller wakes it. A worker takes
// its part through a gate that the caller closes once its own part is done:
// a worker that comes later leaves the job alone, and the caller waits only
// for the parts that went through. The threads are started at
// the first job that needs them (or handed over by the code that made them)
// and kept until the program lets them go (workers_leave), as one about to
// end does: threads that end by themselves alongside the program's last
// steps cost it less than threads the end of the process has to stop.
#include "host/workers.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

struct worker_pool {
    // Raised by PARTS_STEP for every job handed out; the low bits hold its
    // parts, so that a worker without a part of it never reads the job.
    std::atomic<uint32_t> signal{0};
    // The job's number (low 24 bits of signal / PARTS_STEP) above GATE_SHIFT,
    // GATE_CLOSED once the caller's part is done, and below it the number of
    // parts taken by workers.
    std::atomic<uint32_t> gate{0};
    std::atomic<uint32_t> finished{0};  // parts taken by workers and done
    std::atomic<uint32_t> sleepers{0};  // workers asleep on signal, or about to be
    // The current job, written before signal is raised and kept until every
    // part taken is done.
    void (*job)(void*, uint32_t) = nullptr;
    void* context = nullptr;
    // Workers running: they take parts 1..started. Only the thread that
    // runs jobs starts workers, but a thread handed over (workers_enlist)
    // joins from its own thread.
    std::atomic<uint32_t> started{0};
    // Raised when the workers are let go: one of an earlier era leaves at
    // its next look at the signal, never taking a part.
    std::atomic<uint32_t> era{0};
    bool leave_after_job = false;  // workers_last_job was called
};

constexpr uint32_t PARTS_STEP = 32;
static_assert(WORKERS_MAX_PARTS < PARTS_STEP);
constexpr uint32_t GATE_SHIFT = 8;
constexpr uint32_t GATE_CLOSED = 1u << 7;
constexpr uint32_t GATE_TAKEN = GATE_CLOSED - 1;

inline uint32_t gate_of(uint32_t signal) { return ((signal / PARTS_STEP) & 0xFFFFFF) << GATE_SHIFT; }

worker_pool pool;

// Takes a part of the job of this signal, unless the gate has closed
// (or already opened for a later job).
bool take_part(uint32_t signal) {
    uint32_t gate = pool.gate.load(std::memory_order_acquire);
    for (;;) {
        if ((gate & ~GATE_TAKEN) != gate_of(signal)) return false;
        if (pool.gate.compare_exchange_weak(gate, gate + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    }
}

// How long a worker keeps spinning after a job before it sleeps.
constexpr auto SPIN_TIME = std::chrono::microseconds(200);

// Waits until the signal differs from seen and returns the new value.
uint32_t await_job(uint32_t seen) {
    const auto until = std::chrono::steady_clock::now() + SPIN_TIME;
    for (uint32_t round = 0;; ++round) {
        const uint32_t now = pool.signal.load(std::memory_order_acquire);
        if (now != seen) return now;
        workers_relax();
        if ((round & 63) == 63 && std::chrono::steady_clock::now() > until) break;
    }
    for (;;) {
        // Announced before the last look, so that a caller raising the
        // signal after it sees a sleeper and wakes it.
        pool.sleepers.fetch_add(1, std::memory_order_seq_cst);
        uint32_t now = pool.signal.load(std::memory_order_seq_cst);
        if (now == seen) {
            pool.signal.wait(seen, std::memory_order_seq_cst);
            now = pool.signal.load(std::memory_order_acquire);
        }
        pool.sleepers.fetch_sub(1, std::memory_order_relaxed);
        if (now != seen) return now;
    }
}

// seen is the signal when the worker was made: any later value is a job.
// Returns when the workers are let go.
void worker_main(uint32_t part, uint32_t seen, uint32_t era) {
    for (;;) {
        seen = await_job(seen);
        if (pool.era.load(std::memory_order_acquire) != era) return;
        if (part < seen % PARTS_STEP && take_part(seen)) {
            pool.job(pool.context, part);
            pool.finished.fetch_add(1, std::memory_order_release);
        }
    }
}

// A child made by fork has only the thread that forked: it starts a pool
// of its own when it needs one.
void forget_workers_in_child() { new (&pool) worker_pool(); }

}  // namespace

uint32_t workers_default_parts() {
    const char* forced = std::getenv("MOXEL_THREADS");
    if (forced != nullptr && *forced != '\0') {
        char* end = nullptr;
        const long n = std::strtol(forced, &end, 10);
        if (*end == '\0' && n >= 1 && n <= static_cast<long>(WORKERS_MAX_PARTS)) return static_cast<uint32_t>(n);
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    long n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    if (n <= 0) n = static_cast<long>(std::thread::hardware_concurrency());
    if (n < 1) n = 1;
    return n > 4 ? 4u : static_cast<uint32_t>(n);
}

uint32_t workers_start(uint32_t parts) {
    if (parts > WORKERS_MAX_PARTS) parts = WORKERS_MAX_PARTS;
    workers_place place;
    while (workers_enlist(parts, &place)) {
        try {
            std::thread(worker_main, place.part, place.seen, place.era).detach();
        } catch (...) {
            pool.started.fetch_sub(1, std::memory_order_acq_rel);
            break;
        }
    }
    const uint32_t running = workers_running();
    return running < parts ? running : parts;
}

uint32_t workers_running() { return pool.started.load(std::memory_order_acquire) + 1; }

bool workers_enlist(uint32_t parts, workers_place* place) {
    static std::atomic<bool> fork_handled{false};
    if (!fork_handled.exchange(true, std::memory_order_acq_rel))
        pthread_atfork(nullptr, nullptr, forget_workers_in_child);
    if (parts > WORKERS_MAX_PARTS) parts = WORKERS_MAX_PARTS;
    uint32_t started = pool.started.load(std::memory_order_acquire);
    while (started + 1 < parts) {
        if (pool.started.compare_exchange_weak(started, started + 1, std::memory_order_acq_rel)) {
            *place = {started + 1, pool.era.load(std::memory_order_acquire),
                      pool.signal.load(std::memory_order_acquire)};
            return true;
        }
    }
    return false;
}

void workers_serve(const workers_place& place) { worker_main(place.part, place.seen, place.era); }

void workers_leave() {
    pool.leave_after_job = false;
    if (pool.started.load(std::memory_order_acquire) == 0) return;
    pool.era.fetch_add(1, std::memory_order_acq_rel);
    pool.started.store(0, std::memory_order_release);
    // A signal with no parts: every worker looks, and leaves.
    pool.signal.store((pool.signal.load(std::memory_order_relaxed) / PARTS_STEP + 1) * PARTS_STEP,
                      std::memory_order_seq_cst);
    if (pool.sleepers.load(std::memory_order_seq_cst) != 0) pool.signal.notify_all();
}

void workers_last_job() { pool.leave_after_job = true; }

void workers_run(uint32_t parts, void (*job)(void* context, uint32_t part), void* context) {
    if (parts <= 1) {
        job(context, 0);
        return;
    }
    pool.job = job;
    pool.context = context;
    const uint32_t signal = (pool.signal.load(std::memory_order_relaxed) / PARTS_STEP + 1) * PARTS_STEP + parts;
    pool.finished.store(0, std::memory_order_relaxed);
    pool.gate.store(gate_of(signal), std::memory_order_relaxed);
    pool.signal.store(signal, std::memory_order_seq_cst);
    if (pool.sleepers.load(std::memory_order_seq_cst) != 0) pool.signal.notify_all();
    job(context, 0);
    const uint32_t taken = pool.gate.fetch_or(GATE_CLOSED, std::memory_order_acq_rel) & GATE_TAKEN;
    workers_wait([&] { return pool.finished.load(std::memory_order_acquire) == taken; });
    if (pool.leave_after_job) workers_leave();
}
