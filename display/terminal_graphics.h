// Which pictures the terminal display draws: pixel graphics where the
// terminal says it has them, else block symbols. Pure functions, so that the
// choice can be checked without a terminal.
//
// MOXEL_GRAPHICS=symbols, sixel, kitty or iterm2 forces a kind (auto, or
// anything else, leaves the choice to the host). Otherwise the kitty
// protocol is chosen where the terminal announces itself as one that has it
// (KITTY_WINDOW_ID, TERM=xterm-kitty, TERM_PROGRAM=WezTerm or ghostty), the
// iTerm2 protocol for TERM_PROGRAM=iTerm.app, but neither inside tmux or
// screen, which pass on the variables of the terminal they run in but not
// its pictures; sixels where the terminal's answer to the primary device
// attributes query (ESC [ c) lists attribute 4, which also holds inside a
// tmux that draws sixels itself.
#pragma once
#include <string>

enum class terminal_graphics { symbols, sixels, kitty, iterm2 };

// getenv-like: the value of a variable, or null.
using terminal_env = const char* (*)(const char* name);

// What the variables settle: forced is set when MOXEL_GRAPHICS names a
// kind; known is set when the environment tells the kind without asking the
// terminal. Neither set: ask for the device attributes.
struct terminal_graphics_hint {
    bool forced = false;
    bool known = false;
    terminal_graphics graphics = terminal_graphics::symbols;
};
terminal_graphics_hint terminal_graphics_from_environment(terminal_env env);

// The length of a complete answer to ESC [ c at the start of text ("ESC [ ?
// 63 ; 1 ; 4 c"), 0 when text does not start with one, -1 when it starts
// with the beginning of one that is not complete yet.
int terminal_attributes_length(const std::string& text);

// Whether a complete answer lists sixel graphics (attribute 4).
bool terminal_attributes_have_sixels(const std::string& answer);
