// The terminal's key decoder: bytes as terminals send them to BIOS key
// words, a lone Escape, strings that are still coming, and the key strings of
// real terminfo entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/terminal_keys.h"

namespace {

const std::vector<terminal_key_string> no_strings;

struct decode_case {
    std::string bytes;
    uint16_t word;
    size_t length;
};

std::string shown(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b == 0x1B)
            text += "ESC ";
        else if (b < 0x20 || b >= 0x7F)
            text += "\\x" + std::to_string(b) + " ";
        else
            text += std::string(1, c) + " ";
    }
    return text;
}

void expect_key(const decode_case& c, const std::vector<terminal_key_string>& strings = no_strings) {
    const terminal_decoded d = terminal_decode(c.bytes, true, strings);
    EXPECT_EQ(d.kind, terminal_input::key) << shown(c.bytes);
    EXPECT_EQ(d.word, c.word) << shown(c.bytes) << ": got " << std::hex << d.word;
    EXPECT_EQ(d.length, c.length) << shown(c.bytes);
}

TEST(PlatformTerminalKeys, OrdinaryBytesAreTheirCharacterCodes) {
    const decode_case cases[] = {
        {"w", 0x0077, 1},    {"W", 0x0057, 1},    {" ", 0x0020, 1},    {"~", 0x007E, 1},  {"\r", 0x000D, 1},
        {"\t", 0x0009, 1},   {"\x08", 0x0008, 1}, {"\x7F", 0x0008, 1},  // the Backspace key of most terminals
        {"\x01", 0x0001, 1}, {"\x1A", 0x001A, 1}, {"\n", 0x000A, 1},   {"wp", 0x0077, 1},
    };
    for (const decode_case& c : cases) expect_key(c);
}

TEST(PlatformTerminalKeys, XtermFormsGiveScanCodes) {
    const decode_case cases[] = {
        {"\x1b[A", 0x4800, 3},     {"\x1b[B", 0x5000, 3},   {"\x1b[C", 0x4D00, 3},     {"\x1b[D", 0x4B00, 3},
        {"\x1bOA", 0x4800, 3},     {"\x1bOD", 0x4B00, 3},   {"\x1b[H", 0x4700, 3},     {"\x1b[F", 0x4F00, 3},
        {"\x1bOH", 0x4700, 3},     {"\x1b[1~", 0x4700, 4},  {"\x1b[2~", 0x5200, 4},    {"\x1b[3~", 0x5300, 4},
        {"\x1b[4~", 0x4F00, 4},    {"\x1b[5~", 0x4900, 4},  {"\x1b[6~", 0x5100, 4},    {"\x1bOP", 0x3B00, 3},
        {"\x1bOS", 0x3E00, 3},     {"\x1b[11~", 0x3B00, 5}, {"\x1b[15~", 0x3F00, 5},   {"\x1b[17~", 0x4000, 5},
        {"\x1b[20~", 0x4300, 5},   {"\x1b[21~", 0x4400, 5}, {"\x1b[20;5~", 0x6600, 7},  // Ctrl+F9
        {"\x1b[21;5~", 0x6700, 7},                                                      // Ctrl+F10
        {"\x1b[1;5P", 0x5E00, 6},                                                       // Ctrl+F1
        {"\x1b[15;2~", 0x5800, 7},                                                      // Shift+F5
        {"\x1bO5S", 0x6100, 4},                                                         // Ctrl+F4, older xterm
        {"\x1b[1;2A", 0x4800, 6},                                                       // Shift+Up is Up
        {"\x1b[1;5D", 0x7300, 6},                                                       // Ctrl+Left
        {"\x1b[[A", 0x3B00, 4},                                                         // the Linux console's F1 ...
        {"\x1b[[E", 0x3F00, 4},                                                         // ... and F5
        {"\x1b[Z", 0x0F00, 3},                                                          // Shift+Tab
        {"\x1bOM", 0x000D, 3},                                                          // keypad Enter
        {"\x1b[20^", 0x6600, 5},                                                        // rxvt's Ctrl+F9
        {"\x1b[Aw", 0x4800, 3},
    };
    for (const decode_case& c : cases) expect_key(c);
}

TEST(PlatformTerminalKeys, LoneEscapeWaitsThenIsEscape) {
    for (const std::string bytes : {"\x1b", "\x1b[", "\x1b[2", "\x1b[20;", "\x1bO", "\x1b[["}) {
        EXPECT_EQ(terminal_decode(bytes, true, no_strings).kind, terminal_input::incomplete) << shown(bytes);
        const terminal_decoded alone = terminal_decode(bytes, false, no_strings);
        EXPECT_EQ(alone.kind, terminal_input::key) << shown(bytes);
        EXPECT_EQ(alone.word, 0x001B) << shown(bytes);
        EXPECT_EQ(alone.length, 1u) << shown(bytes);
    }
    // Escape typed twice, or Escape before an arrow key.
    expect_key({"\x1b\x1b", 0x001B, 1});
    expect_key({"\x1b\x1b[A", 0x001B, 1});
}

TEST(PlatformTerminalKeys, BytesThatTypeNothingAreSkippedWhole) {
    const decode_case cases[] = {
        {"\x1bw", 0, 2},           // Alt+w
        {"\x1b[1;5A", 0, 6},       // Ctrl+Up: no key for BIOS function 1
        {"\x1b[23~", 0, 5},        // F11
        {"\x1b[I", 0, 3},          // focus report
        {"\x1b[?1;2c", 0, 7},      // terminal attributes report
        {"\x1b[<0;10;5M", 0, 10},  // mouse report, SGR form
        {"\x1b[M !!", 0, 6},       // mouse report, old form
        {"\xC3\xA9", 0, 1},        // a character beyond ASCII, byte by byte
        {"\x1b[99~", 0, 5},
    };
    for (const decode_case& c : cases) {
        const terminal_decoded d = terminal_decode(c.bytes, true, no_strings);
        EXPECT_EQ(d.kind, terminal_input::ignored) << shown(c.bytes);
        EXPECT_EQ(d.length, c.length) << shown(c.bytes);
    }
}

TEST(PlatformTerminalKeys, TheTerminalsOwnStringsComeFirstLongestFirst) {
    const std::vector<terminal_key_string> strings = {{"\x1bOw", 0x4800}, {"\x1bOwx", 0x5000}, {"\x1b[A", 0x3B00}};
    expect_key({"\x1bOwx", 0x5000, 4}, strings);
    expect_key({"\x1b[A", 0x3B00, 3}, strings);
    expect_key({"\x1b[B", 0x5000, 3}, strings);
    // "ESC O w" could still become "ESC O w x".
    EXPECT_EQ(terminal_decode("\x1bOw", true, strings).kind, terminal_input::incomplete);
    expect_key({"\x1bOwy", 0x4800, 3}, strings);
    const terminal_decoded last = terminal_decode("\x1bOw", false, strings);
    EXPECT_EQ(last.word, 0x4800);
    EXPECT_EQ(last.length, 3u);
}

uint16_t word_for(const std::vector<terminal_key_string>& strings, const std::string& bytes) {
    for (const terminal_key_string& s : strings) {
        if (s.bytes == bytes) return s.word;
    }
    return 0;
}

TEST(PlatformTerminalKeys, KeyStringsComeFromTerminfo) {
    // xterm's entry has the application-mode cursor keys and its Ctrl+F9 and
    // Ctrl+F10 as kf33 and kf34; the Linux console has its own F1.
    const std::vector<terminal_key_string> xterm = terminal_key_strings("xterm");
    ASSERT_FALSE(xterm.empty()) << "no terminfo entry for xterm";
    EXPECT_EQ(word_for(xterm, "\x1bOA"), 0x4800);
    EXPECT_EQ(word_for(xterm, "\x1bOP"), 0x3B00);
    EXPECT_EQ(word_for(xterm, "\x1b[21~"), 0x4400);
    EXPECT_EQ(word_for(xterm, "\x1b[20;5~"), 0x6600);
    EXPECT_EQ(word_for(xterm, "\x1b[21;5~"), 0x6700);
    EXPECT_EQ(word_for(xterm, "\x1b[3~"), 0x5300);
    for (const terminal_key_string& s : xterm) expect_key({s.bytes, s.word, s.bytes.size()}, xterm);

    const std::vector<terminal_key_string> linux_console = terminal_key_strings("linux");
    ASSERT_FALSE(linux_console.empty()) << "no terminfo entry for linux";
    EXPECT_EQ(word_for(linux_console, "\x1b[[A"), 0x3B00);
    EXPECT_EQ(word_for(linux_console, "\x1b[A"), 0x4800);

    EXPECT_TRUE(terminal_key_strings("no-such-terminal-type").empty());
}

}  // namespace
