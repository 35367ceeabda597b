// The loader's helper threads: one state for all of them, a signal they
// watch (asleep, or spinning once a call is near), and a count of the
// helpers inside the call, which the caller waits to fall to 0. A crew
// serves one call: its helpers leave after it, so that a program that
// loads once ends with no threads but its own.
#include "model/crew.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "host/cpus.h"
#include "host/workers.h"

namespace {

constexpr int MAX_HELPERS = 7;
// How long a helper spins after crew_ready before it sleeps. Otherwise it
// sleeps at once: a spinning helper takes processor time the caller's own
// thread could use (processors of a virtual machine share their cores),
// and a thread that slept is let run at once when woken on a busy
// processor. Only the wake-up of crew_ready, a little before a call, pays
// for the sleeping helpers' wake-up (a good part of a millisecond where
// their processors are idle).
constexpr auto SPIN_TIME = std::chrono::milliseconds(4);

struct crew_state {
    long owner;                    // the process the helpers belong to
    int helpers;                   // how many the current crew has (0: none)
    std::atomic<uint32_t> crew;    // which crew is current: helpers of another one leave
    std::atomic<int> wanted;       // how many the first one is to make
    std::atomic<uint32_t> signal;  // bumped by every alert, call and dismissal
    std::atomic<bool> spin;        // the last signal came from crew_ready
    std::atomic<bool> called;      // the current crew's call has come
    std::atomic<int> inside;       // helpers inside the call
    std::atomic<bool> closed;      // the call takes no more helpers
    std::atomic<int> allowed;      // helpers the call takes (by number)
    void (*work)(void*);
    void* context;
    std::atomic<unsigned> hand_over;  // the frame pool's parts the helpers join after a call
    std::atomic<void (*)(void*)> idle;
    std::atomic<void*> idle_context;
};
crew_state crew = {};

void* helper_main(void* who);

// A helper's number and crew, carried in the thread's argument.
constexpr unsigned NUMBER_BITS = 8;
bool start_helper(int number, uint32_t id) {
    const uintptr_t who = (uintptr_t{id} << NUMBER_BITS) | static_cast<uintptr_t>(number);
    return host_start_thread(helper_main, reinterpret_cast<void*>(who));
}

// Helper 0, made by the caller, makes the others, so that the caller pays
// for one thread only.
void make_more(uint32_t id) {
    const int wanted = crew.wanted.load(std::memory_order_acquire);
    for (int k = 1; k < wanted && crew.crew.load(std::memory_order_acquire) == id; ++k) {
        if (!start_helper(k, id)) break;
    }
}

// Waits until the signal moves on from seen: asleep, or spinning for a
// while and then asleep.
uint32_t wait_signal(uint32_t seen, bool spin) {
    const auto until = std::chrono::steady_clock::now() + SPIN_TIME;
    for (int round = 0; spin; ++round) {
        const uint32_t now = crew.signal.load(std::memory_order_acquire);
        if (now != seen) return now;
        if ((round & 63) == 63 && std::chrono::steady_clock::now() > until) break;
        std::this_thread::yield();
    }
    crew.signal.wait(seen, std::memory_order_acquire);
    return crew.signal.load(std::memory_order_acquire);
}

// A helper serves one call of its crew and leaves; it leaves as well once
// its crew is dismissed or replaced.
void* helper_main(void* who) {
    const auto bits = reinterpret_cast<uintptr_t>(who);
    const int number = static_cast<int>(bits & ((1u << NUMBER_BITS) - 1));
    const auto id = static_cast<uint32_t>(bits >> NUMBER_BITS);
    // Running on another processor than its maker's, it may go anywhere.
    host_free_thread();
    if (number == 0) make_more(id);
    void (*const idle)(void*) = crew.idle.load(std::memory_order_acquire);
    if (idle != nullptr && crew.crew.load(std::memory_order_acquire) == id)
        idle(crew.idle_context.load(std::memory_order_acquire));
    uint32_t seen = 0;
    for (;;) {
        if (crew.crew.load(std::memory_order_acquire) != id) return nullptr;
        if (crew.called.load(std::memory_order_acquire)) break;
        seen = wait_signal(seen, crew.spin.load(std::memory_order_acquire));
    }
    if (number >= crew.allowed.load(std::memory_order_acquire)) return nullptr;
    // Against the caller's closing: either it sees this helper inside, or
    // this helper sees the call closed.
    crew.inside.fetch_add(1, std::memory_order_seq_cst);
    workers_place place;
    bool stays = false;
    if (!crew.closed.load(std::memory_order_seq_cst)) {
        crew.work(crew.context);
        // Enlisted before the caller can go on, so that it finds the pool
        // as large as it will be.
        stays = workers_enlist(crew.hand_over.load(std::memory_order_acquire), &place);
    }
    crew.inside.fetch_sub(1, std::memory_order_seq_cst);
    if (stays) workers_serve(place);
    return nullptr;
}

void wake(bool spin) {
    crew.spin.store(spin, std::memory_order_release);
    crew.signal.fetch_add(1, std::memory_order_acq_rel);
    crew.signal.notify_all();
}

}  // namespace

int crew_alert(int helpers) {
    if (helpers > MAX_HELPERS) helpers = MAX_HELPERS;
    const long me = host_process_id();
    if (crew.owner != me) {
        // A forked child has none of its parent's threads.
        crew.owner = me;
        crew.helpers = 0;
    }
    if (helpers > crew.helpers) {
        // A new crew; the helpers of any before it leave.
        crew.helpers = 0;
        const uint32_t id = crew.crew.fetch_add(1, std::memory_order_acq_rel) + 1;
        crew.called.store(false, std::memory_order_release);
        crew.wanted.store(helpers, std::memory_order_release);
        if (start_helper(0, id)) crew.helpers = helpers;
    }
    wake(false);
    return crew.helpers < helpers ? crew.helpers : helpers;
}

void crew_ready() {
    if (crew.helpers > 0 && crew.owner == host_process_id()) wake(true);
}

void crew_dismiss() {
    if (crew.helpers == 0 || crew.owner != host_process_id()) return;
    crew.helpers = 0;
    crew.crew.fetch_add(1, std::memory_order_acq_rel);
    wake(false);
}

void crew_run(void (*work)(void*), void* context, int helpers) {
    if (crew.owner != host_process_id()) crew.helpers = 0;
    if (helpers > crew.helpers) helpers = crew.helpers;
    if (helpers > 0) {
        // The last call is over (inside is 0 and closed), so no helper
        // reads these while they change.
        crew.work = work;
        crew.context = context;
        crew.allowed.store(helpers, std::memory_order_release);
        crew.closed.store(false, std::memory_order_release);
        crew.called.store(true, std::memory_order_release);
        wake(false);
    }
    work(context);
    // The crew is spent: its helpers leave after this call.
    crew.helpers = 0;
    if (helpers == 0) return;
    crew.closed.store(true, std::memory_order_seq_cst);
    while (crew.inside.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

void crew_hand_over(unsigned parts) { crew.hand_over.store(parts, std::memory_order_release); }

void crew_idle(void (*idle)(void*), void* context) {
    crew.idle_context.store(context, std::memory_order_release);
    crew.idle.store(idle, std::memory_order_release);
}
