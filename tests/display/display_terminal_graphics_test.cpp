// The terminal display's choice of pictures: forced by MOXEL_GRAPHICS, told
// by the variables of terminals that announce themselves (not through tmux
// or screen), else asked of the terminal, whose device attributes answer is
// found and read for attribute 4 (sixels).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "display/terminal_graphics.h"

namespace {

std::map<std::string, std::string> variables;

const char* lookup(const char* name) {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
}

TEST(TerminalGraphics, EnvironmentForcesTellsOrLeavesItToTheTerminal) {
    using g = terminal_graphics;
    const struct {
        std::map<std::string, std::string> variables;
        bool forced, known;
        terminal_graphics graphics;
    } cases[] = {
        {{{"TERM", "xterm-256color"}}, false, false, g::symbols},
        {{{"TERM", "xterm-kitty"}}, false, true, g::kitty},
        {{{"TERM", "xterm-256color"}, {"KITTY_WINDOW_ID", "3"}}, false, true, g::kitty},
        {{{"TERM_PROGRAM", "WezTerm"}}, false, true, g::kitty},
        {{{"TERM_PROGRAM", "iTerm.app"}}, false, true, g::iterm2},
        // tmux passes on the variables of its terminal, not its pictures.
        {{{"TERM", "tmux-256color"}, {"KITTY_WINDOW_ID", "3"}}, false, false, g::symbols},
        {{{"TERM", "screen"}, {"TERM_PROGRAM", "iTerm.app"}}, false, false, g::symbols},
        {{{"TERM", "xterm-kitty"}, {"TMUX", "/tmp/tmux-0/default,1,0"}}, false, false, g::symbols},
        {{{"MOXEL_GRAPHICS", "sixel"}, {"TERM", "xterm-kitty"}}, true, true, g::sixels},
        {{{"MOXEL_GRAPHICS", "symbols"}, {"TERM", "xterm-kitty"}}, true, true, g::symbols},
        {{{"MOXEL_GRAPHICS", "kitty"}, {"TMUX", "x"}}, true, true, g::kitty},
        {{{"MOXEL_GRAPHICS", "auto"}, {"TERM", "xterm-kitty"}}, false, true, g::kitty},
        {{{"MOXEL_GRAPHICS", "Sixel"}}, false, false, g::symbols},
    };
    for (const auto& c : cases) {
        variables = c.variables;
        std::string trace;
        for (const auto& [name, value] : c.variables) trace += name + "=" + value + " ";
        SCOPED_TRACE(trace);
        const terminal_graphics_hint hint = terminal_graphics_from_environment(lookup);
        EXPECT_EQ(hint.forced, c.forced);
        EXPECT_EQ(hint.known, c.known);
        EXPECT_EQ(hint.graphics, c.graphics);
    }
}

TEST(TerminalGraphics, DeviceAttributesAnswerIsFoundAndRead) {
    const struct {
        const char* text;
        int length;
        bool sixels;
    } cases[] = {
        {"\x1b[?63;1;2;3;4;6;8;9;15;16;22;29c", 32, true},         // xterm as a VT340
        {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28cxyz", 35, false},  // a VT420, keys after it
        {"\x1b[?62;4c", 8, true},
        {"\x1b[?4;1c", 7, false},  // 4 as the class is no attribute
        {"\x1b[?1;2c", 7, false},
        {"\x1b[?62;14c", 9, false},
        {"\x1b[?62;4", -1, false},  // more to come
        {"\x1b[", -1, false},
        {"\x1b[A", 0, false},  // an arrow key
        {"a\x1b[?62;4c", 0, false},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        SCOPED_TRACE(text.substr(1));
        EXPECT_EQ(terminal_attributes_length(text), c.length);
        if (c.length > 0) {
            EXPECT_EQ(terminal_attributes_have_sixels(text.substr(0, static_cast<size_t>(c.length))), c.sixels);
        }
    }
}

}  // namespace
