// The keyboard buffer as the programs see it: key names, BIOS check, console
// reads of ordinary and extended keys, and the flush.
#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "host/keyboard.h"

namespace {

struct named_key {
    const char* name;
    uint16_t word;
};

TEST(PlatformKeyboard, KeyNamesGiveBiosKeyWords) {
    const named_key cases[] = {
        {"Esc", 0x001B},
        {"Enter", 0x000D},
        {"Tab", 0x0009},
        {"Backspace", 0x0008},
        {"Space", 0x0020},
        {"Insert", 0x5200},
        {"Delete", 0x5300},
        {"Home", 0x4700},
        {"End", 0x4F00},
        {"Up", 0x4800},
        {"Down", 0x5000},
        {"Left", 0x4B00},
        {"Right", 0x4D00},
        {"PgUp", 0x4900},
        {"PgDn", 0x5100},
        {"F1", 0x3B00},
        {"F2", 0x3C00},
        {"F9", 0x4300},
        {"F10", 0x4400},
        {"Ctrl+F9", 0x6600},
        {"Ctrl+F10", 0x6700},
        // Names of several letters in any case.
        {"esc", 0x001B},
        {"ENTER", 0x000D},
        {"pgdn", 0x5100},
        {"f10", 0x4400},
        {"CTRL+f9", 0x6600},
        // One character is that character, case and all.
        {"w", 0x0077},
        {"W", 0x0057},
        {"p", 0x0070},
        {"0", 0x0030},
        {"!", 0x0021},
        {"~", 0x007E},
        {"F", 0x0046},
        // Raw key words.
        {"0x4800", 0x4800},
        {"0X00e0", 0x00E0},
        {"0x1b", 0x001B},
        {"0x48E0", 0x48E0},
    };
    for (const named_key& c : cases) {
        uint16_t word = 0xDEAD;
        EXPECT_TRUE(kbd_parse_key_name(c.name, &word)) << c.name;
        EXPECT_EQ(word, c.word) << c.name;
    }
}

TEST(PlatformKeyboard, UnknownKeyNamesAreRefused) {
    const char* const names[] = {"",   ",",   " ",  "\x7f",    "\xe9", "F11",   "F0",      "Ctrl+F1",
                                 "ab", "Up ", "0x", "0x12345", "0xG0", "Ctrl+", "Shift+F1"};
    for (const char* name : names) {
        uint16_t word = 0xDEAD;
        EXPECT_FALSE(kbd_parse_key_name(name, &word)) << '"' << name << '"';
    }
}

class PlatformKeyboardBuffer : public testing::Test {
protected:
    void SetUp() override { host_reset_for_tests(); }
    void TearDown() override { host_reset_for_tests(); }
};

TEST_F(PlatformKeyboardBuffer, CheckPeeksWithoutTakingTheKey) {
    uint16_t word = 0;
    EXPECT_FALSE(kbd_check(&word));
    ASSERT_TRUE(kbd_type(0x4D00));
    ASSERT_TRUE(kbd_type('x'));
    EXPECT_TRUE(kbd_check(&word));
    EXPECT_EQ(word, 0x4D00);
    EXPECT_TRUE(kbd_check(&word));
    EXPECT_EQ(word, 0x4D00);
}

TEST_F(PlatformKeyboardBuffer, ExtendedKeysReadAsZeroThenScanCode) {
    // Up, a, a key with the E0 prefix, F10: the prefixed key comes as one
    // character, E0, like any ordinary character.
    for (uint16_t word : {0x4800, 0x1E61, 0x48E0, 0x4400}) ASSERT_TRUE(kbd_type(word));
    const uint8_t expected[] = {0x00, 0x48, 0x61, 0xE0, 0x00, 0x44};
    for (uint8_t e : expected) EXPECT_EQ(kbd_read_char(), e);
    EXPECT_TRUE(kbd_empty());
}

TEST_F(PlatformKeyboardBuffer, HalfReadKeyLeavesTheBufferButCountsAsWaiting) {
    ASSERT_TRUE(kbd_type(0x5300));
    EXPECT_EQ(kbd_read_char(), 0);
    uint16_t word = 0;
    EXPECT_FALSE(kbd_check(&word));  // the word has left the BIOS buffer
    EXPECT_FALSE(kbd_empty());       // but a read still has its scan code
    EXPECT_EQ(kbd_read_char(), 0x53);
    EXPECT_TRUE(kbd_empty());
}

TEST_F(PlatformKeyboardBuffer, FlushDropsWaitingKeysAndAHalfReadOne) {
    for (uint16_t word : {0x0061, 0x4800, 0x0062, 0x5000}) ASSERT_TRUE(kbd_type(word));
    EXPECT_EQ(kbd_read_char(), 'a');
    EXPECT_EQ(kbd_read_char(), 0);  // Up, half read
    kbd_flush();
    EXPECT_TRUE(kbd_empty());
    ASSERT_TRUE(kbd_type('c'));
    EXPECT_EQ(kbd_read_char(), 'c');  // not the scan code of Up
    EXPECT_TRUE(kbd_empty());
}

TEST_F(PlatformKeyboardBuffer, FullBufferRefusesKeysAndKeepsOrderAcrossTheWrap) {
    // Move the ring's start so that filling it wraps around the end.
    ASSERT_TRUE(kbd_type('<'));
    EXPECT_EQ(kbd_read_char(), '<');
    for (unsigned i = 0; i < KBD_BUFFER_SIZE; i++) {
        ASSERT_TRUE(kbd_type(static_cast<uint16_t>('A' + i))) << i;
    }
    EXPECT_FALSE(kbd_type('!'));
    for (unsigned i = 0; i < KBD_BUFFER_SIZE; i++) {
        EXPECT_EQ(kbd_read_char(), static_cast<uint8_t>('A' + i)) << i;
    }
    EXPECT_TRUE(kbd_empty());
}

TEST_F(PlatformKeyboardBuffer, ReadingAnEmptyBufferWaitsAndHeadlessEndsTheRun) {
    // No display to type keys and no script: the wait ends the program.
    EXPECT_EXIT(kbd_read_char(), testing::ExitedWithCode(0), "");
}

}  // namespace
