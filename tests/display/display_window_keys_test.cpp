// The window's keyboard table: SDL keys with their modifiers to the BIOS key
// words a PC keyboard gives, the host's own window keys, and text events.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/window_keys.h"

namespace {

// Runs fixed tables of SDL key codes and modifier masks through window_key and compares the action
// and 16-bit word that come back. Rows that must type something go through expect_types, which
// wants the type action and an exact word; rows for silent keys and for the host's own keys check
// the action alone. Text takes a second path, window_text_words, which turns a string into a list
// of words. The two paths must complement each other: a plain w gives none as a key and 0x0077 as
// text, so a character typed by both would arrive twice.
struct key_case {
    const char* what;
    SDL_Keycode key;
    // A mask of SDL's KMOD_ bits, 0 for none. Left and right keys have separate bits, and KMOD_NUM
    // is a lock that is on, not a key held down.
    uint16_t modifiers;
    // Keys without a character have their scan code in the high byte and zero below it, as 0x4800
    // for Up; the others have only a character code in the low byte, as 0x000D for Enter.
    uint16_t word;
};

// Both checks let the test go on after a failure, so one bad row does not hide the rows behind it.
void expect_types(const key_case& c) {
    const window_key_result r = window_key(c.key, c.modifiers);
    EXPECT_EQ(r.action, window_key_action::type) << c.what;
    EXPECT_EQ(r.word, c.word) << c.what << ": got " << std::hex << r.word;
}

TEST(PlatformWindowKeys, ExtendedKeysGiveTheirScanCodes) {
    // Ctrl moves the function keys to another run of scan codes: F9 goes from 0x43 to 0x66 and F10
    // from 0x44 to 0x67, both 0x23 higher. NumLock must not count as a modifier for the separate
    // arrow keys.
    const key_case cases[] = {
        {"Up", SDLK_UP, 0, 0x4800},
        {"Down", SDLK_DOWN, 0, 0x5000},
        {"Left", SDLK_LEFT, 0, 0x4B00},
        {"Right", SDLK_RIGHT, 0, 0x4D00},
        {"PgUp", SDLK_PAGEUP, 0, 0x4900},
        {"PgDn", SDLK_PAGEDOWN, 0, 0x5100},
        {"Insert", SDLK_INSERT, 0, 0x5200},
        {"Delete", SDLK_DELETE, 0, 0x5300},
        {"Home", SDLK_HOME, 0, 0x4700},
        {"End", SDLK_END, 0, 0x4F00},
        {"F1", SDLK_F1, 0, 0x3B00},
        {"F5", SDLK_F5, 0, 0x3F00},
        {"F9", SDLK_F9, 0, 0x4300},
        {"F10", SDLK_F10, 0, 0x4400},
        {"Ctrl+F9", SDLK_F9, KMOD_LCTRL, 0x6600},
        {"right Ctrl+F10", SDLK_F10, KMOD_RCTRL, 0x6700},
        {"Shift+F1", SDLK_F1, KMOD_LSHIFT, 0x5400},
        {"Alt+F10", SDLK_F10, KMOD_LALT, 0x7100},
        {"Shift+Up is Up", SDLK_UP, KMOD_RSHIFT, 0x4800},
        {"Ctrl+Left", SDLK_LEFT, KMOD_LCTRL, 0x7300},
        {"Ctrl+PgUp", SDLK_PAGEUP, KMOD_LCTRL, 0x8400},
        {"Up with NumLock", SDLK_UP, KMOD_NUM, 0x4800},
    };
    for (const key_case& c : cases) expect_types(c);
}

TEST(PlatformWindowKeys, KeypadWithoutNumLockIsTheCursorBlock) {
    const key_case cases[] = {
        {"KP8", SDLK_KP_8, 0, 0x4800},          {"KP2", SDLK_KP_2, 0, 0x5000},
        {"KP4", SDLK_KP_4, 0, 0x4B00},          {"KP6", SDLK_KP_6, 0, 0x4D00},
        {"KP9", SDLK_KP_9, 0, 0x4900},          {"KP3", SDLK_KP_3, 0, 0x5100},
        {"KP7", SDLK_KP_7, 0, 0x4700},          {"KP1", SDLK_KP_1, 0, 0x4F00},
        {"KP0", SDLK_KP_0, 0, 0x5200},          {"KP .", SDLK_KP_PERIOD, 0, 0x5300},
        {"KP Enter", SDLK_KP_ENTER, 0, 0x000D}, {"KP Enter with NumLock", SDLK_KP_ENTER, KMOD_NUM, 0x000D},
    };
    for (const key_case& c : cases) expect_types(c);
    // With NumLock on the digits come as text.
    EXPECT_EQ(window_key(SDLK_KP_8, KMOD_NUM).action, window_key_action::none);
    EXPECT_EQ(window_key(SDLK_KP_PERIOD, KMOD_NUM).action, window_key_action::none);
}

TEST(PlatformWindowKeys, EditingKeysAndCtrlLettersGiveCharacterCodes) {
    const key_case cases[] = {
        {"Esc", SDLK_ESCAPE, 0, 0x001B},
        {"Enter", SDLK_RETURN, 0, 0x000D},
        {"Tab", SDLK_TAB, 0, 0x0009},
        {"Backspace", SDLK_BACKSPACE, 0, 0x0008},
        {"Ctrl+H", SDLK_h, KMOD_LCTRL, 0x0008},
        {"Ctrl+M", SDLK_m, KMOD_LCTRL, 0x000D},
        {"Ctrl+I", SDLK_i, KMOD_RCTRL, 0x0009},
        {"Ctrl+A", SDLK_a, KMOD_LCTRL, 0x0001},
        {"Ctrl+Z", SDLK_z, KMOD_LCTRL, 0x001A},
        {"Ctrl+Shift+W", SDLK_w, KMOD_LCTRL | KMOD_LSHIFT, 0x0017},
        {"Ctrl+[", SDLK_LEFTBRACKET, KMOD_LCTRL, 0x001B},
        {"Ctrl+Enter", SDLK_RETURN, KMOD_LCTRL, 0x000A},
        {"Ctrl+Backspace", SDLK_BACKSPACE, KMOD_LCTRL, 0x007F},
        {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, 0x0F00},
        {"Shift+Enter", SDLK_RETURN, KMOD_RSHIFT, 0x000D},
    };
    for (const key_case& c : cases) expect_types(c);
}

TEST(PlatformWindowKeys, KeysThatTypeNothingFromTheKeyEvent) {
    struct quiet_case {
        const char* what;
        SDL_Keycode key;
        uint16_t modifiers;
    };
    // Ctrl+A alone types 0x0001, but holding Alt as well cancels that rule.
    const quiet_case cases[] = {
        {"w (its text event types it)", SDLK_w, 0},
        {"Shift+w (the text event types W)", SDLK_w, KMOD_LSHIFT},
        {"space", SDLK_SPACE, 0},
        {"digit", SDLK_1, 0},
        {"Ctrl+Up: no key for BIOS function 1", SDLK_UP, KMOD_LCTRL},
        {"Alt+Home", SDLK_HOME, KMOD_LALT},
        {"F11", SDLK_F11, 0},
        {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT},
        {"Ctrl+Alt+A", SDLK_a, KMOD_LCTRL | KMOD_LALT},
    };
    for (const quiet_case& c : cases) {
        EXPECT_EQ(window_key(c.key, c.modifiers).action, window_key_action::none) << c.what;
    }
}

TEST(PlatformWindowKeys, HostKeysNeverReachThePrograms) {
    // Enter on its own types 0x000D, so Alt has to be considered before the character is given
    // out.
    EXPECT_EQ(window_key(SDLK_RETURN, KMOD_LALT).action, window_key_action::toggle_fullscreen);
    EXPECT_EQ(window_key(SDLK_RETURN, KMOD_RALT).action, window_key_action::toggle_fullscreen);
    EXPECT_EQ(window_key(SDLK_KP_ENTER, KMOD_LALT).action, window_key_action::toggle_fullscreen);
    EXPECT_EQ(window_key(SDLK_F12, 0).action, window_key_action::save_picture);
    EXPECT_EQ(window_key(SDLK_F12, KMOD_LCTRL).action, window_key_action::save_picture);
}

TEST(PlatformWindowKeys, TextEventsTypeTheirAsciiCharacters) {
    EXPECT_EQ(window_text_words("w"), std::vector<uint16_t>{0x0077});
    EXPECT_EQ(window_text_words("W"), std::vector<uint16_t>{0x0057});
    EXPECT_EQ(window_text_words(" "), std::vector<uint16_t>{0x0020});
    EXPECT_EQ(window_text_words("~"), std::vector<uint16_t>{0x007E});
    // Characters beyond ASCII are dropped whole, whatever their length.
    EXPECT_EQ(window_text_words("\xC3\xA9"), std::vector<uint16_t>{});
    // The literal is in two pieces because a hex escape takes in every hex digit after it, and the
    // 1 would become part of \xA1. The three bytes between a and 1 are one UTF-8 character; the 1
    // must survive its removal.
    EXPECT_EQ(window_text_words("a\xE3\x83\xA1"
                                "1"),
              (std::vector<uint16_t>{0x0061, 0x0031}));
}

}  // namespace
