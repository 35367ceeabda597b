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

// size bytes of fresh zero-filled memory, page-aligned, whose pages take
// memory only once written or made resident; null when there is none.
// host_unmap gives it back (with the same size).
void* host_map_zeroed(size_t size);
void host_unmap(void* start, size_t size);

// The process's own id (a forked child has another).
long host_process_id();

// Starts start(argument) on a new detached thread with every signal
// blocked, on the processors of the affinity mask other than the caller's,
// where the system picks one: a thread made on its maker's processor would
// wait there behind it until the system moves it. Once running, the
// thread calls host_free_thread to be allowed the whole mask again. False
// when the system refuses the thread (and always in the browser).
bool host_start_thread(void* (*start)(void*), void* argument);
void host_free_thread();
