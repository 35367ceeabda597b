// The mouse as key words, as if typed, so that the programs see nothing but
// keys: what the host's pointer (host/pointer.h) types for the window's and
// the page's drags and wheel unless the program takes the pointer smoothly.
// Dragging with a button held types Left or Right for each step across and
// Up or Down for each step up or down (with Shift held, PgUp for a step left
// or up, PgDn right or down); each notch of the wheel away from the user
// types Insert, towards the user Delete. Pure functions, so that they can be
// checked without a window.
#pragma once
#include <cstdint>
#include <vector>

// Pixels of the 640 x 480 shown picture per key word of a drag.
constexpr int POINTER_STEP = 32;

struct pointer_drag {
    bool held = false;  // a button is down
    int x = 0, y = 0;   // where the next step is measured from
};

void pointer_press(pointer_drag* drag, int x, int y);
void pointer_release(pointer_drag* drag);

// The pointer is at x, y (picture pixels): the key words of every whole step
// since the last one, across first; nothing while no button is held.
std::vector<uint16_t> pointer_move(pointer_drag* drag, int x, int y, bool shift);

// notches > 0: the wheel turned away from the user (zoom in).
std::vector<uint16_t> pointer_wheel(int notches);
