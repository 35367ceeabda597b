// The host layer: our stand-in for DOS, the BIOS keyboard and display memory.
// A program's entry calls host_init first; it takes the host's own options
// (every argument starting with "--") out of argc/argv, sets up the display
// and the keyboard, and ends the process itself for --help, --version and
// bad host options. Every way out of a program goes through host_exit.
#pragma once
#include <cstdint>

struct host_program_info {
    const char* name;        // "moxelfx" or "dithdemo"
    const char* usage_text;  // the program's own part of --help: its options and keys
};

// Parses and strips host options. Returns normally when the program should run.
void host_init(int* argc, char*** argv, const host_program_info* info);

// Ends the program with a status: writes the --output picture, shuts the
// display down and flushes standard output, then exits.
[[noreturn]] void host_exit(int status);

// The program is about to wait for a key: the host records the frame
// (--record), presents display memory, and returns once at least one key is
// waiting in the keyboard buffer. It blocks without using the CPU. When no key
// can come any more (script used up headless, window closed) it ends the
// program with status 0.
void host_wait_key();

// The model file name the viewer shows, for window titles. May be null.
void host_set_title_file(const char* name);
