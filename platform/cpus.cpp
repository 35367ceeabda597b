// The processors of the affinity mask, and pages made resident ahead of
// their first write (Linux's MADV_POPULATE_WRITE; elsewhere nothing).
#include "platform/cpus.h"

#include <cstdint>
#if !defined(__EMSCRIPTEN__)
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if !defined(__EMSCRIPTEN__)
// The process's affinity mask as it was at the first call.
static const cpu_set_t& process_cpus() {
    static cpu_set_t set;
    static bool known = false;
    if (!known) {
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) CPU_ZERO(&set);
        known = true;
    }
    return set;
}
#endif

int host_cpu_count() {
#if defined(__EMSCRIPTEN__)
    return 1;
#else
    const int n = CPU_COUNT(&process_cpus());
    return n > 0 ? n : 1;
#endif
}

void host_place_thread(unsigned long handle) {
#if defined(__EMSCRIPTEN__)
    (void)handle;
#else
    cpu_set_t others = process_cpus();
    const int here = sched_getcpu();
    if (here < 0 || !CPU_ISSET(here, &others) || CPU_COUNT(&others) < 2) return;
    CPU_CLR(here, &others);
    pthread_setaffinity_np(static_cast<pthread_t>(handle), sizeof others, &others);
#endif
}

void host_free_thread() {
#if !defined(__EMSCRIPTEN__)
    const cpu_set_t& all = process_cpus();
    if (CPU_COUNT(&all) > 0) sched_setaffinity(0, sizeof all, &all);
#endif
}

void host_prefault(void* start, size_t size) {
#if defined(__EMSCRIPTEN__) || !defined(MADV_POPULATE_WRITE)
    (void)start;
    (void)size;
#else
    const long page_size = sysconf(_SC_PAGESIZE);
    if (page_size <= 0 || start == nullptr) return;
    const uintptr_t page = static_cast<uintptr_t>(page_size);
    const uintptr_t from = (reinterpret_cast<uintptr_t>(start) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + size) & ~(page - 1);
    // An older kernel refuses the advice (EINVAL); the pages then come on
    // first write as usual.
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

long host_process_id() {
#if defined(__EMSCRIPTEN__)
    return 1;
#else
    return static_cast<long>(getpid());
#endif
}

#if !defined(__EMSCRIPTEN__)
static sigset_t signals_before;
#endif

void host_block_signals() {
#if !defined(__EMSCRIPTEN__)
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &signals_before);
#endif
}

void host_unblock_signals() {
#if !defined(__EMSCRIPTEN__)
    pthread_sigmask(SIG_SETMASK, &signals_before, nullptr);
#endif
}
