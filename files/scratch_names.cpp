// The held scratch names: a few fixed slots that a signal handler can read
// (no memory is allocated), and the handler, set while any slot is used.
#include "files/scratch_names.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "base/ending_signals.h"

namespace {

// Outputs begun at once: the GIF, a picture, the converter's few files.
constexpr int SLOTS = 8;

struct held_name {
    volatile sig_atomic_t used;
    char name[PATH_MAX];
};

constinit held_name held[SLOTS] = {};
constinit int held_count = 0;
constinit bool caught[ENDING_SIGNAL_COUNT] = {};  // the handler below was set for it

// The files go, then the signal ends the program: SA_RESETHAND made its
// action the default again, and the signal raised here is delivered as the
// handler returns (a fault happens again and is delivered then).
void on_ending_signal(int signal_number) {
    scratch_remove_held();
    raise(signal_number);
}

bool is_default(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

bool is_ours(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == on_ending_signal;
}

void catch_signals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < ENDING_SIGNAL_COUNT; i++) {
        struct sigaction now {};
        caught[i] = sigaction(ending_signals[i], nullptr, &now) == 0 && is_default(now) &&
                    sigaction(ending_signals[i], &action, nullptr) == 0;
    }
}

// The default again where the handler is still the one set here.
void release_signals() {
    struct sigaction plain {};
    sigemptyset(&plain.sa_mask);
    plain.sa_handler = SIG_DFL;
    for (size_t i = 0; i < ENDING_SIGNAL_COUNT; i++) {
        struct sigaction now {};
        if (caught[i] && sigaction(ending_signals[i], nullptr, &now) == 0 && is_ours(now)) {
            sigaction(ending_signals[i], &plain, nullptr);
        }
        caught[i] = false;
    }
}

}  // namespace

sigset_t scratch_block() {
    sigset_t blocked, before;
    sigemptyset(&blocked);
    for (const int signal_number : ending_signals) sigaddset(&blocked, signal_number);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    return before;
}

void scratch_unblock(const sigset_t& before) { pthread_sigmask(SIG_SETMASK, &before, nullptr); }

int scratch_hold(const char* name) {
    const size_t length = std::strlen(name);
    if (length >= PATH_MAX) return -1;
    for (int slot = 0; slot < SLOTS; slot++) {
        if (held[slot].used != 0) continue;
        std::memcpy(held[slot].name, name, length + 1);
        held[slot].used = 1;
        if (++held_count == 1) catch_signals();
        return slot;
    }
    return -1;
}

void scratch_release(int slot) {
    if (slot < 0 || slot >= SLOTS || held[slot].used == 0) return;
    held[slot].used = 0;
    if (--held_count == 0) release_signals();
}

void scratch_remove_held() {
    const int saved_errno = errno;
    for (held_name& h : held) {
        if (h.used != 0) unlink(h.name);
    }
    errno = saved_errno;
}
