// One small interface per display. The host calls these, and only these, in
// this order: open once at start-up; then, each time the program waits for a
// key, present (display memory has a new picture) and wait_input; close once
// at exit. A display also repaints itself from the last picture when it needs
// to (expose, resize) while it is inside wait_input.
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

extern const host_display display_none;
