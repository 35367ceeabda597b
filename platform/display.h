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
    // Returns false (after a message on standard error) when this display
    // cannot run here.
    bool (*open)(const char* program, const char* title_file);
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
// Built only when the build defines MOXEL_DISPLAY_WINDOW or
// MOXEL_DISPLAY_TERMINAL; host.cpp lists every display by its --display name.
extern const host_display display_window;
extern const host_display display_terminal;
