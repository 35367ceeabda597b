// The pointer's two ways into a program: key words typed at once, or motion
// gathered for the program to take, with one wake-up word in the key buffer.
#include "host/pointer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "display/pointer_keys.h"
#include "host/keyboard.h"

namespace {

// A single drag further than this (in pixels, either way) counts as this far;
// its key words fill the key buffer long before.
constexpr int MOST_DRAG_STEP = 1 << 16;

struct pointer_state {
    bool smooth = false;
    host_pointer_motion gathered = {};
    // Key words: how far the pointer is from where the next step is
    // measured, always less than a step each way.
    int residue_x = 0, residue_y = 0;
};

constinit pointer_state pointer{};

// a + b kept within +-HOST_POINTER_MOST.
int gather(int a, int b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int>(std::clamp<int64_t>(sum, -HOST_POINTER_MOST, HOST_POINTER_MOST));
}

void type_words(const std::vector<uint16_t>& words) {
    for (const uint16_t word : words) kbd_type(word);
}

// One wake-up word is enough however much gathers before the program takes
// it; when the buffer is full the program wakes anyway.
void wake_program() {
    if (!kbd_waiting(HOST_POINTER_WORD)) kbd_type(HOST_POINTER_WORD);
}

// The steps of pointer_keys from the last step's point to the pointer moved
// by dx, dy.
void type_drag_words(int dx, int dy, bool shift) {
    pointer_drag steps{true, 0, 0};
    const int x = pointer.residue_x + std::clamp(dx, -MOST_DRAG_STEP, MOST_DRAG_STEP);
    const int y = pointer.residue_y + std::clamp(dy, -MOST_DRAG_STEP, MOST_DRAG_STEP);
    type_words(pointer_move(&steps, x, y, shift));
    pointer.residue_x = x - steps.x;
    pointer.residue_y = y - steps.y;
}

}  // namespace

void host_pointer_set_smooth(bool on) {
    if (on == pointer.smooth) return;
    pointer = pointer_state{};
    pointer.smooth = on;
}

bool host_pointer_smooth() { return pointer.smooth; }

void host_pointer_press() {
    pointer.residue_x = 0;
    pointer.residue_y = 0;
}

void host_pointer_drag(int dx, int dy, bool shift) {
    if (!pointer.smooth) {
        type_drag_words(dx, dy, shift);
        return;
    }
    if (dx == 0 && dy == 0) return;
    host_pointer_motion& m = pointer.gathered;
    if (shift) {
        m.shift_dx = gather(m.shift_dx, dx);
        m.shift_dy = gather(m.shift_dy, dy);
    } else {
        m.dx = gather(m.dx, dx);
        m.dy = gather(m.dy, dy);
    }
    wake_program();
}

void host_pointer_wheel(int notches) {
    if (!pointer.smooth) {
        type_words(pointer_wheel(notches));
        return;
    }
    if (notches == 0) return;
    pointer.gathered.notches = gather(pointer.gathered.notches, notches);
    wake_program();
}

host_pointer_motion host_pointer_take() {
    const host_pointer_motion taken = pointer.gathered;
    pointer.gathered = {};
    return taken;
}

void host_pointer_reset() { pointer = pointer_state{}; }
