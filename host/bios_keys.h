// The key words a PC keyboard gives through BIOS function 1 for the keys
// without a character code of their own: the cursor block and F1 to F10,
// alone and with Shift, Ctrl or Alt. The window and the terminal both type
// their extended keys through this one table.
#pragma once
#include <cstdint>

enum class bios_key : uint8_t {
    up,
    down,
    left,
    right,
    page_up,
    page_down,
    home,
    end,
    insert,
    del,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
};

// Modifier bits; with several held, Alt counts before Ctrl before Shift.
constexpr unsigned BIOS_SHIFT = 1;
constexpr unsigned BIOS_CTRL = 2;
constexpr unsigned BIOS_ALT = 4;

// The key word (scan code in the high byte, 0 in the low byte), or 0 for a
// combination the BIOS does not report (Ctrl+Up, Alt+Home, ...).
uint16_t bios_key_word(bios_key key, unsigned modifiers);

// F1 ... F10 by number (1 to 10).
bios_key bios_function_key(unsigned number);
