// A few helper threads the loader keeps for sharing out the load pass of a
// big file. They are made when first wanted and stay for the rest of the
// process (a forked child makes its own); between calls they sleep, and
// crew_ready has them spin until the next call comes.
#pragma once

// A job may come: up to `helpers` threads are made now, while the caller
// goes on. Returns how many there are (fewer when the system refuses
// threads).
int crew_alert(int helpers);

// The job is near: the helpers wake and spin until it comes (for a few
// milliseconds at most).
void crew_ready();

// Runs work(context) on the calling thread and on each of the first
// `helpers` helper threads that comes in time, and returns once every call
// has returned. work must be safe to call from any number of threads at
// once, and return when nothing is left to do; a helper that comes after
// the calling thread's own call returned does not call it.
void crew_run(void (*work)(void*), void* context, int helpers);
