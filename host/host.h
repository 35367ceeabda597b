// The host layer: our stand-in for DOS, the BIOS keyboard and display memory.
// A program's entry calls host_init first; it takes the host's own options
// (every argument starting with "--") out of argc/argv, sets up the display
// and the keyboard, and ends the process itself for --help, --version and
// bad host options. Every way out of a program goes through host_exit.
#pragma once
#include <cstdint>

// A long option ("--name" or "--name=value") that belongs to the program,
// not the host: true when it is one of the program's, with *error set to a
// reason when its value is bad. The host keeps the program's long options
// with its own, so a restart on a dropped or changed file has them too.
using host_own_option = bool (*)(const char* arg, const char** error);

struct host_program_info {
    const char* name;        // "moxelfx" or "dithdemo"
    const char* usage_text;  // the program's own part of --help: its options and keys
    host_own_option own_option = nullptr;
};

// Parses and strips host options. Returns normally when the program should run.
void host_init(int* argc, char*** argv, const host_program_info* info);

// Ends the program with a status: writes the --output picture, shuts the
// display down and flushes standard output, then exits. The picture is not
// written when the program ends with a status other than 0 before its first
// key wait (it refused its input: an old picture stays as it was). A
// picture that cannot be written (--output, --record, F12) turns a status of
// 0 into HOST_STATUS_WRITE_FAILED; any other status stays.
[[noreturn]] void host_exit(int status);

// The host's own status for a picture that could not be written. The
// programs' statuses are 0, 2 and 255; 2 is also the host's for a bad host
// option or a display that cannot run.
constexpr int HOST_STATUS_WRITE_FAILED = 3;

// A reason in words for the end the program is about to make, such as
// "cannot open x.rok: No such file or directory". When the program ends with
// a status other than 0, host_exit prints it on standard error as
// "PROGRAM: REASON", after flushing the program's own messages. The last
// reason set counts; null clears it.
void host_set_exit_reason(const char* reason);

// The program is about to wait for a key: the host records the frame
// (--record), presents display memory, and returns once at least one key is
// waiting in the keyboard buffer (or a half-read extended key still has its
// scan code to give). Each scripted key (--keys) is typed by the first wait
// that finds nothing waiting; so is each pointer entry, acted out through
// host/pointer.h (one that types nothing at all is passed over). It blocks
// without using the CPU. When no key can come any more (script used up
// headless, window closed) it ends the program with status 0.
void host_wait_key();

// The model file name the viewer shows, for window titles. May be null. The
// display opens at the first key wait, so a name set before then is shown.
void host_set_title_file(const char* name);

// A program argument that stands in for another file: a mesh converted to
// a ROK model is read through an open descriptor, while messages, the window
// title and --watch name the mesh file itself.
void host_set_stand_in(const char* argument, const char* file);

// The name to show the user for a program argument, in messages: the name
// given to --open when the argument is the one the host made of it (relative
// to the current folder), else the argument itself.
const char* host_file_label(const char* argument);

// The program's name that starts the host's own messages on standard error
// ("moxelfx: ..."); "host" before host_init.
const char* host_program_name();

// Seam for tests and fuzzers: host_exit does its work (the --output picture,
// closing the display, flushing standard output) and then calls the hook
// instead of exit(); so do host_init's own ends (--help, --version, a bad
// option). A hook normally longjmps back to its harness; if it returns, the
// process exits after all. Null restores plain exit().
using host_exit_hook = void (*)(int status);
void host_set_exit_hook(host_exit_hook hook);

// Back to the state before host_init: no options, no key script, empty
// keyboard, display closed, frame counter at 0, encoding from the locale.
// The exit hook stays. host_init may be called again afterwards.
void host_reset_for_tests();

// ---- what the host offers its displays ------------------------------------

// The colours of pixel values 0..3 as 0xRRGGBB, as chosen by --palette.
const uint32_t* host_display_palette();

// A picture a display was asked to save could not be written (after the
// reason on standard error): the program's status 0 becomes the host's
// HOST_STATUS_WRITE_FAILED at its end.
void host_note_write_failure();

// A file dropped on the window. The program is first run headless on it in a
// child process; when that shows it, the program starts afresh on the file,
// with the same options, and this does not return (a program that cannot be
// started again ends with status 2). A file it refuses leaves this run as it
// is: the child's reason is on standard error, and returned as one line
// without the program's name in front, valid until the next drop. Returns null for a program that shows no file, which
// ignores drops.
const char* host_open_dropped_file(const char* path);

// --scale: the window's first size in multiples of 640 x 480; 0 when not
// given (the window picks what fits the screen).
unsigned host_display_scale();

// --watch, in a program that shows a file: the descriptor that becomes
// readable when something happens in the file's folder, -1 when not
// watching. When it is, host_watch_changed reads what happened (it never
// blocks while nothing has) and tells whether the file itself changed; it
// touches nothing but the watch, so a display may call it from a thread of
// its own. Then host_watch_reload, from the display's own thread, does with
// the file what host_open_dropped_file does with a dropped one (it does not
// return when the file is shown); quiet keeps the child's messages off
// standard error (the display shows the reason itself).
int host_watch_fd();
bool host_watch_changed();
const char* host_watch_reload(bool quiet);

// The display has died under the program (its server is gone): writes the
// --output picture and ends the program with status at once, never calling
// the display again.
[[noreturn]] void host_end_without_display(int status);
