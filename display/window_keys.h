// What the window makes of SDL's keyboard events: key words for the type-ahead
// buffer, or one of the host's own window keys, which the programs never see.
// Pure functions, so that the table can be checked without a window.
#pragma once
#include <SDL_keycode.h>

#include <cstdint>
#include <string>
#include <vector>

enum class window_key_action {
    none,               // not a key here (printable keys arrive as text)
    type,               // type word
    toggle_fullscreen,  // Alt+Enter
    save_picture,       // F12
};

struct window_key_result {
    window_key_action action;
    uint16_t word;  // for type
};

// A key press, or its repeat while held. modifiers are SDL's KMOD_ bits.
window_key_result window_key(SDL_Keycode key, uint16_t modifiers);

// The key words of a text event: one per ASCII character; every other
// character is dropped.
std::vector<uint16_t> window_text_words(const std::string& utf8);
