// Confining the contained child before it touches untrusted data, in three
// layers, each of which holds where the kernel has it:
//   - descriptors: only standard error and the pipe to the parent stay
//     open; standard input and output become /dev/null;
//   - Landlock (Linux 5.13 and later): the child may read one file and the
//     folder that holds it, with its subfolders, and nothing else; it may
//     write, make or remove no file anywhere, and, where the kernel scopes
//     them (6.12), signal no process and reach no socket outside itself;
//   - no new privileges and a seccomp filter (Linux 3.5, x86-64 and
//     ARM64): no program may be run, no process made, no socket opened, no
//     file opened for writing and no other process signalled, traced or
//     read; such calls fail with EPERM. A call of another architecture's
//     numbering ends the child.
// Memory and already open descriptors are untouched: the child still
// writes its pipe and takes memory under its rlimits.
#pragma once
#include <string>

// Closes every descriptor but 0, 1, 2 and keep_fd, which moves to 3;
// standard input and output are pointed at /dev/null. Returns the
// descriptor keep_fd now has.
int confine_descriptors(int keep_fd);

// No new privileges, then Landlock with readable (a file; empty: no file at
// all) and its folder, then the seccomp filter. What the kernel lacks is
// left out; the rest still holds.
void confine_process(const std::string& readable);

// The Landlock version of the running kernel, 0 when it has none (or has it
// turned off).
int confine_landlock_abi();
