/*
 * Works out the kind of picture from two sources, keeping no state between calls. The environment
 * is read first, and a forced kind there wins over everything else. For a terminal's own answer,
 * one function finds where it ends in the bytes received, and another searches the complete answer
 * for the sixel attribute.
 */
#include "display/terminal_graphics.h"

#include <cstring>

namespace {

bool equal(const char* value, const char* text) { return value != nullptr && std::strcmp(value, text) == 0; }

bool starts_with(const char* value, const char* prefix) {
    return value != nullptr && std::strncmp(value, prefix, std::strlen(prefix)) == 0;
}

bool forced_kind(const char* value, terminal_graphics* graphics) {
    const struct {
        const char* name;
        terminal_graphics graphics;
    } kinds[] = {{"symbols", terminal_graphics::symbols},
                 {"sixel", terminal_graphics::sixels},
                 {"sixels", terminal_graphics::sixels},
                 {"kitty", terminal_graphics::kitty},
                 {"iterm2", terminal_graphics::iterm2}};
    for (const auto& kind : kinds) {
        if (equal(value, kind.name)) {
            *graphics = kind.graphics;
            return true;
        }
    }
    return false;
}

}  // namespace

terminal_graphics_hint terminal_graphics_from_environment(terminal_env env) {
    terminal_graphics_hint hint;
    // Tested before the multiplexer check, so a forced kind also holds inside tmux and screen.
    if (forced_kind(env("MOXEL_GRAPHICS"), &hint.graphics)) {
        hint.forced = hint.known = true;
        return hint;
    }
    const char* term = env("TERM");
    const char* program = env("TERM_PROGRAM");
    const bool multiplexed = (env("TMUX") != nullptr && *env("TMUX") != '\0') || starts_with(term, "screen") ||
                             starts_with(term, "tmux") || equal(program, "tmux");
    if (multiplexed) return hint;
    const char* kitty_window = env("KITTY_WINDOW_ID");
    if ((kitty_window != nullptr && *kitty_window != '\0') || equal(term, "xterm-kitty") || equal(program, "WezTerm") ||
        equal(program, "ghostty") || equal(term, "xterm-ghostty")) {
        hint.known = true;
        hint.graphics = terminal_graphics::kitty;
    } else if (equal(program, "iTerm.app")) {
        hint.known = true;
        hint.graphics = terminal_graphics::iterm2;
    }
    return hint;
}

// Can be called again as bytes arrive: empty text or a bare ESC gives -1, a wrong byte gives 0,
// and ESC [ ? 63 ; 4 c gives 8 even when more bytes follow.
int terminal_attributes_length(const std::string& text) {
    const char* prefix = "\x1b[?";
    for (size_t i = 0; i < 3; i++) {
        if (i == text.size()) return -1;
        if (text[i] != prefix[i]) return 0;
    }
    for (size_t i = 3; i < text.size(); i++) {
        const char c = text[i];
        if (c == 'c') return static_cast<int>(i + 1);
        if ((c < '0' || c > '9') && c != ';') return 0;
        // Without this limit an endless run of digits would count as incomplete for ever.
        if (i > 64) return 0;  // far longer than any answer
    }
    return -1;
}

bool terminal_attributes_have_sixels(const std::string& answer) {
    // The attributes after the first number, which is the terminal's class.
    size_t at = answer.find(';');
    // at is the semicolon before the attribute under test, end the separator after it. In ESC [ ?
    // 63 ; 1 ; 4 c, positions 5 and 7 enclose 1, then 7 and 9 enclose 4.
    while (at != std::string::npos) {
        const size_t end = answer.find_first_of(";c", at + 1);
        if (end == std::string::npos) return false;
        // The whole field is compared, so 14 or 42 does not pass for 4.
        if (answer.compare(at + 1, end - at - 1, "4") == 0) return true;
        at = answer[end] == ';' ? end : std::string::npos;
    }
    return false;
}
