// A small pool of worker threads for work that splits into parts that run
// at the same time, such as the strips of a frame. The caller takes part 0
// itself; parts 1.. run on threads started when first needed and kept,
// waiting, for the next job. The browser build has no threads.
#pragma once
#include <cstdint>
#include <thread>

// The most parts one job may have.
constexpr uint32_t WORKERS_MAX_PARTS = 16;

// How many parts a frame should be drawn in: MOXEL_THREADS when it is set
// to a number 1..WORKERS_MAX_PARTS, otherwise the CPUs this process may run
// on, at most 4; 1 where there are no threads.
uint32_t workers_default_parts();

// Starts threads until jobs of `parts` parts can run (at most
// WORKERS_MAX_PARTS) and returns how many parts can: fewer when a thread
// cannot be started, 1 without threads.
uint32_t workers_start(uint32_t parts);

// How many parts can run now without starting a thread: 1 + the threads
// already running.
uint32_t workers_running();

// A thread made for other work can stay on as a worker instead of ending:
// workers_enlist gives it the next part while the pool has fewer than
// parts - 1 workers (false when it has enough), and the thread then calls
// workers_serve with its place, which returns once the workers are let go
// (workers_leave). Any job handed out after workers_enlist is one for the
// new worker. Enlisting must not overlap workers_leave: a thread enlists
// while the thread that runs the jobs waits for it.
struct workers_place {
    uint32_t part, era, seen;
};
bool workers_enlist(uint32_t parts, workers_place* place);
void workers_serve(const workers_place& place);

// The workers leave (their threads end) and the pool is empty; a later
// workers_start makes new ones. workers_last_job has them leave as soon as
// the next job is done: a program about to end calls it before its last
// job, so that the threads end while it finishes.
void workers_leave();
void workers_last_job();

// Runs job(context, 0) on the calling thread and job(context, k) for k = 1
// .. parts - 1 on the pool's threads, at the same time, each at most once:
// a part that no thread has taken up by the time part 0 returns is left
// out (a thread of a busy machine may wake late), so part 0 must be able
// to finish whatever the others leave, and must never wait for one of them
// to start. Returns when part 0 and every part that started have returned.
// parts is at most what workers_start returned. A job must not start
// another. Only one thread may run jobs.
void workers_run(uint32_t parts, void (*job)(void* context, uint32_t part), void* context);

// One round of a wait for another thread: a hint to the processor.
inline void workers_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits until done() holds, spinning and, after a while, giving the
// processor up now and then: on a machine with fewer processors than
// threads, the thread waited for may need this one's.
template <typename Done>
void workers_wait(Done done) {
    for (uint32_t round = 0; !done(); ++round) {
        workers_relax();
        if (round > 100000) std::this_thread::yield();
    }
}
