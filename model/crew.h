// A few helper threads for sharing out the load pass of a big file: a crew
// is made when the check pass begins, sleeps until crew_ready has it spin
// for the call, serves that one call and leaves (or stays on in the frame's
// pool, see crew_hand_over).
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

// Work for the helpers of the next crew while they wait for the call: each
// calls idle(context) once it is running (helper 0 after making the
// others), and waits for the call when it returns. Null for none. Set
// before crew_alert.
void crew_idle(void (*idle)(void*), void* context);

// Runs work(context) on the calling thread and on each of the first
// `helpers` helper threads of the crew that comes in time, and returns once
// every call has returned; the crew then leaves. work must be safe to call from any number of threads at
// once, and return when nothing is left to do; a helper that comes after
// the calling thread's own call returned does not call it.
void crew_run(void (*work)(void*), void* context, int helpers);

// From now on the helpers of a call stay on as workers of the frame's pool
// of `parts` parts (platform/workers.h) where it has room, instead of
// leaving: a program that draws after loading has its threads running and
// warm at once. 0 (the start) has them leave.
void crew_hand_over(unsigned parts);
