// The processors a run may use, and memory made ready before it is used.
#pragma once
#include <cstddef>

// How many processors the process may run on (its affinity mask), at least
// 1; 1 where there are no threads (the browser).
int host_cpu_count();

// Makes the pages wholly inside [start, start + size) resident and writable
// without changing their bytes, so that later writes take no page fault.
// Only a hint: it may do nothing.
void host_prefault(void* start, size_t size);
