// A few helper threads for sharing out the load pass of a big file: a crew
// is made when the check pass begins, sleeps until crew_ready has it spin
// for the call, serves that one call and leaves.
#pragma once

// A call may come: a crew of up to `helpers` threads is made now (or the
// one made before and not called yet kept), while the caller goes on.
// Returns how many there are (fewer when the system refuses threads).
int crew_alert(int helpers);

// No call is coming after all: the crew leaves.
void crew_dismiss();

// The job is near: the helpers wake and spin until it comes (for a few
// milliseconds at most).
void crew_ready();

// Runs work(context) on the calling thread and on each of the first
// `helpers` helper threads of the crew that comes in time, and returns once
// every call has returned; the crew then leaves. work must be safe to call from any number of threads at
// once, and return when nothing is left to do; a helper that comes after
// the calling thread's own call returned does not call it.
void crew_run(void (*work)(void*), void* context, int helpers);
