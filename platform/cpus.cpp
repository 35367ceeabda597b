// The processors of the affinity mask, and pages made resident ahead of
// their first write (Linux's MADV_POPULATE_WRITE; elsewhere nothing).
#include "platform/cpus.h"

#include <cstdint>
#if !defined(__EMSCRIPTEN__)
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

int host_cpu_count() {
#if defined(__EMSCRIPTEN__)
    return 1;
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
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
