// What the browser's key presses type: a keydown event's KeyboardEvent.key
// and .code with its modifier keys, to the BIOS key words a PC keyboard
// gives, the same words the window types for the same keys. A pure function,
// so that the table can be checked without a browser.
#pragma once
#include <cstdint>

// Modifier bits of a keydown event.
constexpr unsigned BROWSER_SHIFT = 1;
constexpr unsigned BROWSER_CTRL = 2;
constexpr unsigned BROWSER_ALT = 4;
constexpr unsigned BROWSER_META = 8;

struct browser_key_result {
    uint16_t word;  // the key word to type, 0 for none
    bool claim;     // the page's own action for the key is to be prevented
};

// key and code are the event's strings in UTF-8 ("ArrowUp", "a", "KeyA").
// Exactly the keys that type a word are claimed: F1 to F10 in every
// combination, the cursor block, Enter, Tab, Space and the characters; a key
// pressed with Meta (the Command or Windows key) is left to the browser.
browser_key_result browser_key(const char* key, const char* code, unsigned modifiers);
