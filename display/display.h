// One small interface per display. The host calls these, and only these, in
// this order: open once, at the first key wait (so the window title can name
// the model file); then, each time the program waits for a key, present
// (display memory has a new picture) and, when no key is waiting and no
// scripted key is left, wait_input; close once at exit. A display also
// repaints itself from the last picture when it needs to (expose, resize)
// while it is inside wait_input.
#pragma once
#include <cstdint>

struct host_display {
    const char* name;
    // Returns false when this display cannot run here, after a message on
    // standard error unless quiet (the host is only trying it out).
    bool (*open)(const char* program, const char* title_file, bool quiet);
    // The 640 x 240 visible picture: 240 rows of 256 bytes of display memory.
    void (*present)(const uint8_t* vram);
    // Blocks until at least one key has been typed into the keyboard buffer
    // (returns true) or no key can ever come (returns false: the host then
    // ends the program with status 0).
    bool (*wait_input)();
    void (*close)();
};

// Headless: presents nothing and never has input; a run ends when its key
// script is used up.
extern const host_display display_none;
// A window (SDL), with the host's window keys and file drops.
// The picture drawn in the terminal, keys read from it in raw mode.
// In the host these two are stand-ins that load the display's module
// (module.h) at their first open; a module that cannot be loaded is a
// display that cannot run here. Inside each module the same name is the
// display itself.
extern const host_display display_window;
extern const host_display display_terminal;
// The page's canvas, in the browser build only (instead of the window and
// the terminal), with keys from the canvas's keydown events.
extern const host_display display_browser;

// What the host offers its displays.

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
