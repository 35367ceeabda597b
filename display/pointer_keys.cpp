/*
 * Turns mouse movement and wheel turns into key words. A press sets the point that moves are
 * measured from, each move while held spends whole steps of distance and advances that point, and
 * a release stops further words until the next press.
 */
#include "display/pointer_keys.h"

#include <algorithm>
#include <cstdlib>

#include "host/bios_keys.h"

namespace {

// The words of the whole steps from *from towards to, moving *from along.
void steps(int* from, int to, uint16_t less, uint16_t more, std::vector<uint16_t>* words) {
    // A remainder shorter than one step is kept for the next move: going from 0 to 70 gives two
    // words and leaves *from at 64.
    while (std::abs(to - *from) >= POINTER_STEP) {
        const bool forward = to > *from;
        words->push_back(forward ? more : less);
        *from += forward ? POINTER_STEP : -POINTER_STEP;
    }
}

uint16_t word(bios_key key) { return bios_key_word(key, 0); }

}  // namespace

void pointer_press(pointer_drag* drag, int x, int y) { *drag = {true, x, y}; }

void pointer_release(pointer_drag* drag) { drag->held = false; }

std::vector<uint16_t> pointer_move(pointer_drag* drag, int x, int y, bool shift) {
    std::vector<uint16_t> words;
    if (!drag->held) return words;
    if (shift) {
        steps(&drag->x, x, word(bios_key::page_up), word(bios_key::page_down), &words);
        steps(&drag->y, y, word(bios_key::page_up), word(bios_key::page_down), &words);
    } else {
        steps(&drag->x, x, word(bios_key::left), word(bios_key::right), &words);
        steps(&drag->y, y, word(bios_key::up), word(bios_key::down), &words);
    }
    return words;
}

std::vector<uint16_t> pointer_wheel(int notches) {
    // Clamping before std::abs also keeps INT_MIN away from it; 0 notches give an empty list.
    notches = std::clamp(notches, -64, 64);  // more than the key buffer holds is lost anyway
    const uint16_t key = word(notches > 0 ? bios_key::insert : bios_key::del);
    return std::vector<uint16_t>(static_cast<size_t>(std::abs(notches)), key);
}
