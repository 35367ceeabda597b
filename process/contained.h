// Running untrusted work in a child process: the child gets a ceiling on
// its address space and on its CPU time, is confined (process/confine.h:
// only its pipe and standard error open, reading only one file and its
// folder, no programs, processes or network), does the work and sends its
// result back through a pipe, with notes on the way. A crash, an abort, a
// memory exhaustion or a time-out in the child becomes a message for the
// caller; the caller itself never sees the signal. The child ends when the
// caller does, however the caller ends.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

// The memory limit is on the child's resident memory, which the parent
// watches fifty times a second and ends the child at; its address space is
// held to three times as much (readers reserve more than they touch, as a
// growing array does), which stops a single vast allocation at once.
struct contained_limits {
    size_t memory_bytes;    // resident memory of the child's own work
    unsigned cpu_seconds;   // CPU time of the child
    unsigned wall_seconds;  // time until the child is killed
    // Called about four times a second while the child runs, with the
    // seconds since it started (for progress lines); may be empty.
    std::function<void(double seconds)> waiting;
    // Run first in the child, before the limits; may be empty. A fuzzer's
    // harness drops its own crash reporting there, since a crash in the
    // child is an expected end, not a finding.
    std::function<void()> in_child;
    // Called for each note the child sends with contained_note, as it
    // arrives; may be empty.
    std::function<void(const std::string& note)> noted;
    // The one file the child may read, with the folder that holds it and its
    // subfolders; empty: no file at all.
    std::string readable;
};

// The work runs in the child. It returns true with its result in out, or
// false with a message in out. contained_run returns true with the result in
// result, or false with a message in error: the work's own message, or,
// with child_failed set, what ended the child ("crashed (Segmentation
// fault)", "ran out of memory", "took too long").
using contained_work = std::function<bool(std::string* out)>;
bool contained_run(const contained_limits& limits, const contained_work& work, std::string* result, std::string* error,
                   bool* child_failed);

// In the child: sends a note to the parent, ahead of the result.
void contained_note(const std::string& note);

// True in the child of contained_run, while its work runs.
bool contained_in_child();

// True when standard error is a terminal (for progress lines).
bool contained_stderr_is_terminal();

// Seconds since some fixed moment, for progress timing.
double contained_clock_seconds();
