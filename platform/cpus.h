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

// The process's own id (a forked child has another).
long host_process_id();

// Starting helper threads elsewhere. A thread just made runs on its
// maker's processor at first, queued behind it, until the system moves it.
// host_place_thread(handle) moves the thread (a std::thread's native
// handle) to the other processors of the affinity mask, where the system
// picks one; the thread, once it runs there, calls host_free_thread to be
// allowed the whole mask again.
void host_place_thread(unsigned long handle);
void host_free_thread();

// Around making a helper thread: every signal blocked on the calling
// thread, so that the helper (and any thread it makes) starts with them
// all blocked and signals keep going to the program's own threads; then
// the calling thread's signals as they were. Calls come in pairs, on one
// thread at a time.
void host_block_signals();
void host_unblock_signals();
