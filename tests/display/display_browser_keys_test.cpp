// The browser's keyboard table: keydown events (key, code, modifiers) to the
// BIOS key words a PC keyboard gives, which keys the page gives up, and the
// agreement with the window's table for the keys both know.
#include <gtest/gtest.h>

#include <cstdint>

#include "display/browser_keys.h"
#include "display/window_keys.h"

namespace {

// One row of the typing tables: a keydown as the page reports it and the BIOS key word it must
// become. The word carries a scan code in its high byte or a character in its low byte, so 0x4800
// is scan code 0x48 with no character and 0x0077 is plain "w". The field what only labels
// failures.
struct key_case {
    const char* what;
    const char* key;
    const char* code;
    unsigned modifiers;
    uint16_t word;
};

// Checks both halves of the result: a key that types a word must also be claimed from the browser.
// The checks are EXPECTs, so one bad row does not stop the rows after it.
void expect_types(const key_case& c) {
    const browser_key_result r = browser_key(c.key, c.code, c.modifiers);
    EXPECT_EQ(r.word, c.word) << c.what << ": got " << std::hex << r.word;
    EXPECT_TRUE(r.claim) << c.what;
}

constexpr unsigned SHIFT = BROWSER_SHIFT;
constexpr unsigned CTRL = BROWSER_CTRL;
constexpr unsigned ALT = BROWSER_ALT;

// Modifiers move a function key into another run of scan codes: F1 alone is 0x3B, with Shift 0x54,
// with Alt 0x68, and Ctrl+F9 is 0x66. The two keypad rows pair an arrow or Delete key name with a
// Numpad code, so here the name has to decide, not the place.
TEST(PlatformBrowserKeys, ExtendedKeysGiveTheirScanCodes) {
    const key_case cases[] = {
        {"Up", "ArrowUp", "ArrowUp", 0, 0x4800},
        {"Down", "ArrowDown", "ArrowDown", 0, 0x5000},
        {"Left", "ArrowLeft", "ArrowLeft", 0, 0x4B00},
        {"Right", "ArrowRight", "ArrowRight", 0, 0x4D00},
        {"PgUp", "PageUp", "PageUp", 0, 0x4900},
        {"PgDn", "PageDown", "PageDown", 0, 0x5100},
        {"Insert", "Insert", "Insert", 0, 0x5200},
        {"Delete", "Delete", "Delete", 0, 0x5300},
        {"Home", "Home", "Home", 0, 0x4700},
        {"End", "End", "End", 0, 0x4F00},
        {"F1", "F1", "F1", 0, 0x3B00},
        {"F5", "F5", "F5", 0, 0x3F00},
        {"F10", "F10", "F10", 0, 0x4400},
        {"Ctrl+F9", "F9", "F9", CTRL, 0x6600},
        {"Ctrl+F10", "F10", "F10", CTRL, 0x6700},
        {"Shift+F1", "F1", "F1", SHIFT, 0x5400},
        {"Alt+F10", "F10", "F10", ALT, 0x7100},
        {"Ctrl+Alt+F1: Alt counts first", "F1", "F1", CTRL | ALT, 0x6800},
        {"Shift+Up is Up", "ArrowUp", "ArrowUp", SHIFT, 0x4800},
        {"Ctrl+Left", "ArrowLeft", "ArrowLeft", CTRL, 0x7300},
        {"Ctrl+PgUp", "PageUp", "PageUp", CTRL, 0x8400},
        {"keypad 8, NumLock off", "ArrowUp", "Numpad8", 0, 0x4800},
        {"keypad ., NumLock off", "Delete", "NumpadDecimal", 0, 0x5300},
    };
    for (const key_case& c : cases) expect_types(c);
}

// Ctrl with a letter gives the letter's low five bits: "W" is 0x57, which leaves 0x17. The KeyY
// row expects the typed letter to win over the key's place; the Cyrillic row falls back to the
// place because its key text is no ASCII letter. Shift+Tab and Ctrl+2 have no character in their
// words, just scan codes 0x0F and 0x03.
TEST(PlatformBrowserKeys, CharactersEditingKeysAndCtrlCombinations) {
    const key_case cases[] = {
        {"w", "w", "KeyW", 0, 0x0077},
        {"W", "W", "KeyW", SHIFT, 0x0057},
        {"space", " ", "Space", 0, 0x0020},
        {"~", "~", "Backquote", SHIFT, 0x007E},
        {"keypad 8, NumLock on", "8", "Numpad8", 0, 0x0038},
        {"Esc", "Escape", "Escape", 0, 0x001B},
        {"Enter", "Enter", "Enter", 0, 0x000D},
        {"keypad Enter", "Enter", "NumpadEnter", 0, 0x000D},
        {"Tab", "Tab", "Tab", 0, 0x0009},
        {"Backspace", "Backspace", "Backspace", 0, 0x0008},
        {"Ctrl+Enter", "Enter", "Enter", CTRL, 0x000A},
        {"Ctrl+Backspace", "Backspace", "Backspace", CTRL, 0x007F},
        {"Shift+Tab", "Tab", "Tab", SHIFT, 0x0F00},
        {"Ctrl+A", "a", "KeyA", CTRL, 0x0001},
        {"Ctrl+Shift+W", "W", "KeyW", CTRL | SHIFT, 0x0017},
        {"Ctrl+Z on a layout where it sits on KeyY", "z", "KeyY", CTRL, 0x001A},
        {"Ctrl with a Cyrillic letter goes by its place", "\xD1\x84", "KeyA", CTRL, 0x0001},
        {"Ctrl+[", "[", "BracketLeft", CTRL, 0x001B},
        {"Ctrl+6", "6", "Digit6", CTRL, 0x001E},
        {"Ctrl+Shift+6", "^", "Digit6", CTRL | SHIFT, 0x001E},
        {"Ctrl+2", "2", "Digit2", CTRL, 0x0300},
        {"AltGr as Ctrl+Alt types its character", "@", "KeyQ", CTRL | ALT, 0x0040},
    };
    for (const key_case& c : cases) expect_types(c);
}

TEST(PlatformBrowserKeys, KeysThatTypeNothing) {
    // There is no word column because each row here expects word 0.
    struct quiet_case {
        const char* what;
        const char* key;
        const char* code;
        unsigned modifiers;
    };
    // Ctrl+Alt+A is quiet although Ctrl+Alt with "@" types in the table above, so Ctrl+Alt alone
    // does not settle the outcome. Likewise F5 is claimed by itself but left to the browser with
    // Meta.
    const quiet_case cases[] = {
        {"Ctrl+Up: no key for BIOS function 1", "ArrowUp", "ArrowUp", CTRL},
        {"Alt+Home", "Home", "Home", ALT},
        {"Alt+w", "w", "KeyW", ALT},
        {"Ctrl+Alt+A", "a", "KeyA", CTRL | ALT},
        {"Alt+Tab", "Tab", "Tab", ALT},
        {"Ctrl+1", "1", "Digit1", CTRL},
        {"a character beyond ASCII", "\xC3\xA9", "Digit2", 0},
        {"Meta+w", "w", "KeyW", BROWSER_META},
        {"Meta+F5", "F5", "F5", BROWSER_META},
        {"F11", "F11", "F11", 0},
        {"F12", "F12", "F12", 0},
        {"Shift alone", "Shift", "ShiftLeft", SHIFT},
        {"a dead key", "Dead", "BracketLeft", 0},
        {"Unidentified", "Unidentified", "", 0},
    };
    for (const quiet_case& c : cases) {
        const browser_key_result r = browser_key(c.key, c.code, c.modifiers);
        EXPECT_EQ(r.word, 0) << c.what << ": got " << std::hex << r.word;
        EXPECT_FALSE(r.claim) << c.what;  // the browser keeps it
    }
}

// The keys both tables know give the same words in the browser as in the
// window, with every combination of Shift, Ctrl and Alt.
TEST(PlatformBrowserKeys, AgreesWithTheWindowOnTheExtendedAndEditingKeys) {
    // The one name is passed as both key and code, so this table suits just keys whose two names
    // are equal. A letter, "a" on "KeyA", would not fit.
    struct pair {
        const char* key;
        SDL_Keycode sdl;
    };
    const pair keys[] = {
        {"ArrowUp", SDLK_UP},     {"ArrowDown", SDLK_DOWN},
        {"ArrowLeft", SDLK_LEFT}, {"ArrowRight", SDLK_RIGHT},
        {"PageUp", SDLK_PAGEUP},  {"PageDown", SDLK_PAGEDOWN},
        {"Home", SDLK_HOME},      {"End", SDLK_END},
        {"Insert", SDLK_INSERT},  {"Delete", SDLK_DELETE},
        {"F1", SDLK_F1},          {"F2", SDLK_F2},
        {"F3", SDLK_F3},          {"F4", SDLK_F4},
        {"F5", SDLK_F5},          {"F6", SDLK_F6},
        {"F7", SDLK_F7},          {"F8", SDLK_F8},
        {"F9", SDLK_F9},          {"F10", SDLK_F10},
        {"Tab", SDLK_TAB},        {"Backspace", SDLK_BACKSPACE},
        {"Escape", SDLK_ESCAPE},  {"Enter", SDLK_RETURN},
    };
    for (const pair& k : keys) {
        // Counting 0 to 7 reaches every combination only while the three modifier flags are the
        // three lowest bits; Meta is left out.
        for (unsigned mods = 0; mods < 8; mods++) {
            uint16_t sdl_mods = 0;
            if ((mods & SHIFT) != 0) sdl_mods |= KMOD_LSHIFT;
            if ((mods & CTRL) != 0) sdl_mods |= KMOD_LCTRL;
            if ((mods & ALT) != 0) sdl_mods |= KMOD_LALT;
            const window_key_result w = window_key(k.sdl, sdl_mods);
            if (w.action == window_key_action::toggle_fullscreen) continue;  // Alt+Enter
            // An action other than typing counts as word 0, the browser table's value for a key
            // that types nothing. Claims are not compared here.
            const uint16_t window_word = w.action == window_key_action::type ? w.word : 0;
            EXPECT_EQ(browser_key(k.key, k.key, mods).word, window_word) << k.key << " with modifiers " << mods;
        }
    }
}

}  // namespace
