// Browser keys to BIOS key words, as a PC keyboard gives them: scan codes
// for the cursor block and F1 to F10, character codes for Enter, Tab,
// Backspace, Escape, the printable characters and the Ctrl combinations.
// The browser names a key by what it types (KeyboardEvent.key), which knows
// the layout, and by where it sits (KeyboardEvent.code), which Ctrl with a
// key other than a letter goes by.
#include "display/browser_keys.h"

#include <cstring>

#include "host/bios_keys.h"

namespace {

struct extended_key {
    const char* name;
    bios_key bios;
};

// The keypad with NumLock off reports these names too.
constexpr extended_key extended_keys[] = {
    {"ArrowUp", bios_key::up},     {"ArrowDown", bios_key::down},
    {"ArrowLeft", bios_key::left}, {"ArrowRight", bios_key::right},
    {"PageUp", bios_key::page_up}, {"PageDown", bios_key::page_down},
    {"Home", bios_key::home},      {"End", bios_key::end},
    {"Insert", bios_key::insert},  {"Delete", bios_key::del},
    {"F1", bios_key::f1},          {"F2", bios_key::f2},
    {"F3", bios_key::f3},          {"F4", bios_key::f4},
    {"F5", bios_key::f5},          {"F6", bios_key::f6},
    {"F7", bios_key::f7},          {"F8", bios_key::f8},
    {"F9", bios_key::f9},          {"F10", bios_key::f10},
};

struct control_key {
    const char* code;
    uint16_t word;
};

// Ctrl with a key other than a letter, by the key's place on the keyboard.
constexpr control_key control_keys[] = {
    {"BracketLeft", 0x001B}, {"Backslash", 0x001C}, {"BracketRight", 0x001D},
    {"Digit6", 0x001E},      {"Minus", 0x001F},     {"Digit2", 0x0300},
};

unsigned bios_modifiers(unsigned modifiers) {
    unsigned bits = 0;
    if ((modifiers & BROWSER_SHIFT) != 0) bits |= BIOS_SHIFT;
    if ((modifiers & BROWSER_CTRL) != 0) bits |= BIOS_CTRL;
    if ((modifiers & BROWSER_ALT) != 0) bits |= BIOS_ALT;
    return bits;
}

bool find_extended(const char* key, bios_key* bios) {
    for (const extended_key& entry : extended_keys) {
        if (std::strcmp(entry.name, key) == 0) {
            *bios = entry.bios;
            return true;
        }
    }
    return false;
}

// Enter, Tab, Backspace and Escape: their own character codes, changed or
// taken away by the modifiers the way the BIOS does it.
bool editing_key(const char* key, unsigned bits, uint16_t* word) {
    const bool ctrl = (bits & BIOS_CTRL) != 0;
    const bool alt = (bits & BIOS_ALT) != 0;
    if (std::strcmp(key, "Enter") == 0) {
        *word = ctrl ? 0x000A : 0x000D;
    } else if (std::strcmp(key, "Tab") == 0) {
        *word = ctrl || alt ? 0 : (bits & BIOS_SHIFT) != 0 ? 0x0F00 : 0x0009;
    } else if (std::strcmp(key, "Backspace") == 0) {
        *word = alt ? 0 : ctrl ? 0x007F : 0x0008;
    } else if (std::strcmp(key, "Escape") == 0) {
        *word = 0x001B;
    } else {
        return false;
    }
    return true;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The letter a key types, or that its place names ("KeyQ") when the layout
// types no Latin letter there; 0 for neither.
char key_letter(const char* key, const char* code) {
    if (is_letter(key[0]) && key[1] == '\0') return key[0];
    if (std::strncmp(code, "Key", 3) == 0 && is_letter(code[3]) && code[4] == '\0') return code[3];
    return 0;
}

// Ctrl with a letter or one of a few other keys gives a control code.
uint16_t control_code(const char* key, const char* code) {
    const char letter = key_letter(key, code);
    if (letter != 0) return static_cast<uint16_t>((letter | 0x20) - 'a' + 1);
    for (const control_key& entry : control_keys) {
        if (std::strcmp(entry.code, code) == 0) return entry.word;
    }
    return 0;
}

// A key that types one printable ASCII character. Alt with a key types
// nothing on a PC; Ctrl with Alt is how some systems report AltGr, whose
// characters are typed, except letters, which Ctrl+Alt gives none of.
uint16_t character_key(char c, unsigned bits) {
    const bool ctrl = (bits & BIOS_CTRL) != 0;
    const bool alt = (bits & BIOS_ALT) != 0;
    if (alt && (!ctrl || is_letter(c))) return 0;
    return static_cast<unsigned char>(c);
}

browser_key_result typed(uint16_t word) { return {word, word != 0}; }

}  // namespace

browser_key_result browser_key(const char* key, const char* code, unsigned modifiers) {
    if ((modifiers & BROWSER_META) != 0) return {0, false};
    const unsigned bits = bios_modifiers(modifiers);
    const bool ctrl_only = (bits & BIOS_CTRL) != 0 && (bits & BIOS_ALT) == 0;
    bios_key bios{};
    if (find_extended(key, &bios)) return typed(bios_key_word(bios, bits));
    uint16_t word = 0;
    if (editing_key(key, bits, &word)) return typed(word);
    if (ctrl_only) return typed(control_code(key, code));
    const unsigned char first = static_cast<unsigned char>(key[0]);
    if (first >= 0x20 && first < 0x7F && key[1] == '\0') return typed(character_key(key[0], bits));
    return {0, false};
}
