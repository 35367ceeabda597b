// SDL keys to BIOS key words, as a PC keyboard gives them: character codes
// for Enter, Tab, Backspace, Escape and the Ctrl combinations, scan codes for
// the cursor block, the keypad with NumLock off and the function keys.
// Printable characters come from text events, which know the layout.
#include "display/window_keys.h"

#include <iterator>

#include "host/bios_keys.h"

namespace {

struct extended_key {
    SDL_Keycode key;
    bios_key bios;
};

constexpr extended_key grey_keys[] = {
    {SDLK_UP, bios_key::up},       {SDLK_DOWN, bios_key::down},      {SDLK_LEFT, bios_key::left},
    {SDLK_RIGHT, bios_key::right}, {SDLK_PAGEUP, bios_key::page_up}, {SDLK_PAGEDOWN, bios_key::page_down},
    {SDLK_HOME, bios_key::home},   {SDLK_END, bios_key::end},        {SDLK_INSERT, bios_key::insert},
    {SDLK_DELETE, bios_key::del},  {SDLK_F1, bios_key::f1},          {SDLK_F2, bios_key::f2},
    {SDLK_F3, bios_key::f3},       {SDLK_F4, bios_key::f4},          {SDLK_F5, bios_key::f5},
    {SDLK_F6, bios_key::f6},       {SDLK_F7, bios_key::f7},          {SDLK_F8, bios_key::f8},
    {SDLK_F9, bios_key::f9},       {SDLK_F10, bios_key::f10},
};

// With NumLock on these keys type their digits, through text events.
constexpr extended_key keypad_keys[] = {
    {SDLK_KP_8, bios_key::up},       {SDLK_KP_2, bios_key::down},    {SDLK_KP_4, bios_key::left},
    {SDLK_KP_6, bios_key::right},    {SDLK_KP_9, bios_key::page_up}, {SDLK_KP_3, bios_key::page_down},
    {SDLK_KP_7, bios_key::home},     {SDLK_KP_1, bios_key::end},     {SDLK_KP_0, bios_key::insert},
    {SDLK_KP_PERIOD, bios_key::del},
};

struct control_key {
    SDL_Keycode key;
    uint16_t word;
};

// Ctrl with a key other than a letter.
constexpr control_key control_keys[] = {
    {SDLK_LEFTBRACKET, 0x001B}, {SDLK_BACKSLASH, 0x001C}, {SDLK_RIGHTBRACKET, 0x001D},
    {SDLK_6, 0x001E},           {SDLK_MINUS, 0x001F},     {SDLK_2, 0x0300},
};

unsigned bios_modifiers(uint16_t modifiers) {
    unsigned bits = 0;
    if ((modifiers & KMOD_SHIFT) != 0) bits |= BIOS_SHIFT;
    if ((modifiers & KMOD_CTRL) != 0) bits |= BIOS_CTRL;
    if ((modifiers & KMOD_ALT) != 0) bits |= BIOS_ALT;
    return bits;
}

window_key_result typed(uint16_t word) {
    if (word == 0) return {window_key_action::none, 0};
    return {window_key_action::type, word};
}

bool find_extended(const extended_key* table, size_t count, SDL_Keycode key, bios_key* bios) {
    for (size_t i = 0; i < count; i++) {
        if (table[i].key == key) {
            *bios = table[i].bios;
            return true;
        }
    }
    return false;
}

// Enter, Tab, Backspace and Escape: their own character codes, changed or
// taken away by the modifiers the way the BIOS does it.
bool editing_key(SDL_Keycode key, unsigned bits, window_key_result* result) {
    const bool ctrl = (bits & BIOS_CTRL) != 0;
    const bool alt = (bits & BIOS_ALT) != 0;
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: *result = typed(ctrl ? 0x000A : 0x000D); return true;
        case SDLK_TAB: *result = typed(ctrl || alt ? 0 : (bits & BIOS_SHIFT) != 0 ? 0x0F00 : 0x0009); return true;
        case SDLK_BACKSPACE: *result = typed(alt ? 0 : ctrl ? 0x007F : 0x0008); return true;
        case SDLK_ESCAPE: *result = typed(0x001B); return true;
        default: return false;
    }
}

// Ctrl with a letter or one of a few other keys gives a control code.
uint16_t control_code(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint16_t>(key - SDLK_a + 1);
    for (const control_key& entry : control_keys) {
        if (entry.key == key) return entry.word;
    }
    return 0;
}

}  // namespace

window_key_result window_key(SDL_Keycode key, uint16_t modifiers) {
    const unsigned bits = bios_modifiers(modifiers);
    const bool alt = (bits & BIOS_ALT) != 0;
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt) {
        return {window_key_action::toggle_fullscreen, 0};
    }
    if (key == SDLK_F12) return {window_key_action::save_picture, 0};
    bios_key bios{};
    if (find_extended(grey_keys, std::size(grey_keys), key, &bios)) {
        return typed(bios_key_word(bios, bits));
    }
    if (find_extended(keypad_keys, std::size(keypad_keys), key, &bios)) {
        if ((modifiers & KMOD_NUM) != 0) return {window_key_action::none, 0};
        return typed(bios_key_word(bios, bits));
    }
    window_key_result result{};
    if (editing_key(key, bits, &result)) return result;
    if ((bits & BIOS_CTRL) != 0 && !alt) return typed(control_code(key));
    return {window_key_action::none, 0};
}

std::vector<uint16_t> window_text_words(const std::string& utf8) {
    std::vector<uint16_t> words;
    for (const char c : utf8) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) words.push_back(byte);
    }
    return words;
}
