// The loader's helper threads: one state for all of them, a call counter
// they watch (asleep, or spinning once a call is near), and a count of the
// helpers inside the current call, which the caller waits to fall to 0.
#include "model/crew.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>

#include "platform/cpus.h"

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
    long owner;                             // the process the helpers belong to
    int helpers;                            // how many were made
    std::atomic<int> wanted;                // how many the first one is to make
    std::atomic<uint32_t> signal;           // bumped by every alert and call
    std::atomic<bool> spin;                 // the last signal came from crew_ready
    std::atomic<uint32_t> calls;            // bumped by every call
    std::atomic<int> inside;                // helpers inside the current call
    std::atomic<bool> closed;               // the current call takes no more helpers
    std::atomic<int> allowed;               // helpers the current call takes (by number)
    std::atomic<bool> placed[MAX_HELPERS];  // moved off its maker's processor
    void (*work)(void*);
    void* context;
};
crew_state crew = {};

void helper_main(int number);

bool start_helper(int number) {
    try {
        crew.placed[number].store(false, std::memory_order_relaxed);
        std::thread helper(helper_main, number);
        host_place_thread(static_cast<unsigned long>(helper.native_handle()));
        crew.placed[number].store(true, std::memory_order_release);
        helper.detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Helper 0, made by the caller, makes the others, so that the caller pays
// for one thread only.
void make_more() {
    const int wanted = crew.wanted.load(std::memory_order_acquire);
    for (int k = 1; k < wanted; ++k) {
        if (!start_helper(k)) break;
    }
}

// Once on the processor it was moved to, a helper may go anywhere again.
void settle(int number) {
    while (!crew.placed[number].load(std::memory_order_acquire)) std::this_thread::yield();
    host_free_thread();
}

// Waits until the signal moves on from seen: asleep, or spinning for a while and then
// asleep.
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

void helper_main(int number) {
    settle(number);
    if (number == 0) make_more();
    uint32_t seen_calls = 0;
    uint32_t seen = 0;
    for (;;) {
        seen = wait_signal(seen, crew.spin.load(std::memory_order_acquire));
        const uint32_t calls = crew.calls.load(std::memory_order_acquire);
        if (calls == seen_calls) continue;  // an alert, no call
        seen_calls = calls;
        if (number >= crew.allowed.load(std::memory_order_acquire)) continue;
        // Against the caller's closing: either it sees this helper inside,
        // or this helper sees the call closed.
        crew.inside.fetch_add(1, std::memory_order_seq_cst);
        if (!crew.closed.load(std::memory_order_seq_cst)) crew.work(crew.context);
        crew.inside.fetch_sub(1, std::memory_order_seq_cst);
    }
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
        crew.inside.store(0);
        crew.closed.store(true);
    }
    if (helpers > crew.helpers) {
        if (crew.helpers == 0) {
            crew.wanted.store(helpers, std::memory_order_release);
            if (start_helper(0)) crew.helpers = helpers;
        } else {
            for (int k = crew.helpers; k < helpers && start_helper(k); ++k) crew.helpers = k + 1;
        }
    }
    wake(false);
    return crew.helpers < helpers ? crew.helpers : helpers;
}

void crew_ready() {
    if (crew.helpers > 0 && crew.owner == host_process_id()) wake(true);
}

void crew_run(void (*work)(void*), void* context, int helpers) {
    if (helpers > crew.helpers) helpers = crew.helpers;
    if (helpers > 0) {
        // The last call is over (inside is 0 and closed), so no helper reads
        // these while they change.
        crew.work = work;
        crew.context = context;
        crew.allowed.store(helpers, std::memory_order_release);
        crew.closed.store(false, std::memory_order_release);
        crew.calls.fetch_add(1, std::memory_order_acq_rel);
        wake(false);
    }
    work(context);
    if (helpers == 0) return;
    crew.closed.store(true, std::memory_order_seq_cst);
    while (crew.inside.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}
