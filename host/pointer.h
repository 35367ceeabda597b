// The pointer: what the displays make of drags and the wheel, and the key
// script's pointer entries. A program takes it one of two ways. As key words
// (the original view, and what every program gets unless it asks otherwise):
// a drag types an arrow key for each 32 pixels, with Shift PgUp or PgDn, and
// each wheel notch Insert or Delete, as display/pointer_keys.h describes. Or
// smooth (the mesh view): the motion gathers here, pixel for pixel, until the
// program takes it, and one key word (HOST_POINTER_WORD) wakes a program that
// waits for a key.
#pragma once
#include <cstdint>

// The program takes the pointer as motion (the mesh view) instead of key words.
// Changing the mode drops whatever had gathered.
void host_pointer_set_smooth(bool on);
bool host_pointer_smooth();

// A button went down: the key words of the drag that follows count their
// steps from here. (Smooth motion needs no starting point.)
void host_pointer_press();

// Displays and the key script: a drag of dx, dy pixels of the 640 x 480 shown picture
// (shift: with Shift held), wheel notches (> 0 away from the user: zoom in).
void host_pointer_drag(int dx, int dy, bool shift);
void host_pointer_wheel(int notches);

// The program: what has gathered since it last asked (zero when nothing).
// Each sum stays within +-HOST_POINTER_MOST.
struct host_pointer_motion {
    int dx, dy;
    int shift_dx, shift_dy;
    int notches;
};
host_pointer_motion host_pointer_take();
constexpr int HOST_POINTER_MOST = 1 << 24;

// The key word typed so that a waiting program wakes for pointer motion.
constexpr uint16_t HOST_POINTER_WORD = 0xFE00;

// Back to key words with nothing gathered (host_reset_for_tests).
void host_pointer_reset();
