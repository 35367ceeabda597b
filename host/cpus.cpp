// The processors of the affinity mask, and pages made resident ahead of
// their first write (Linux's MADV_POPULATE_WRITE; elsewhere nothing) or
// mapped zero-filled.
#include "host/cpus.h"

#include <cstdint>
#include <cstdlib>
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

bool host_start_thread(void* (*start)(void*), void* argument) {
#if defined(__EMSCRIPTEN__)
    (void)start;
    (void)argument;
    return false;
#else
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // Off the caller's processor, where it would wait behind the caller.
    // Set before it starts: a detached thread may be gone by the time
    // pthread_create returns, and its handle with it.
    cpu_set_t others = process_cpus();
    const int here = sched_getcpu();
    if (here >= 0 && CPU_ISSET(here, &others) && CPU_COUNT(&others) > 1) {
        CPU_CLR(here, &others);
        pthread_attr_setaffinity_np(&attributes, sizeof others, &others);
    }
    // The new thread starts with every signal blocked: they go to the
    // program's own threads.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    pthread_t thread;
    const bool made = pthread_create(&thread, &attributes, start, argument) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
    return made;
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

void* host_map_zeroed(size_t size) {
#if defined(__EMSCRIPTEN__)
    return std::calloc(size, 1);
#else
    void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return start == MAP_FAILED ? nullptr : start;
#endif
}

void host_unmap(void* start, size_t size) {
#if defined(__EMSCRIPTEN__)
    (void)size;
    std::free(start);
#else
    munmap(start, size);
#endif
}

long host_process_id() {
#if defined(__EMSCRIPTEN__)
    return 1;
#else
    return static_cast<long>(getpid());
#endif
}
