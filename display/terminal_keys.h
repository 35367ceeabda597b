// What the terminal display makes of the bytes a terminal sends: key words
// for the type-ahead buffer. The decoder is a pure function on byte strings;
// the terminal's own key strings come from its terminfo entry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One key string of a terminal's description and the key word it types.
struct terminal_key_string {
    std::string bytes;
    uint16_t word;
};

// The cursor, editing and function key strings that terminfo lists for the
// terminal type term (null: $TERM), those that start with Escape. Empty when
// the type is unknown.
std::vector<terminal_key_string> terminal_key_strings(const char* term);

enum class terminal_input {
    key,         // length bytes typed word
    ignored,     // length bytes that type nothing (Alt combinations, mouse reports, UTF-8)
    incomplete,  // the start of a longer string: wait for more bytes
};

struct terminal_decoded {
    terminal_input kind;
    size_t length;
    uint16_t word;
};

// The first key in bytes. While more_may_follow, a string that could still
// grow into a longer one (Escape alone, "ESC [ 1") is incomplete; once no
// more bytes come it is decoded as far as it goes, a lone Escape as the
// Escape key. The terminal's own strings are tried first, then the forms
// xterm-like terminals send (ESC [ A, ESC O A, ESC [ 2 ~, ESC [ 20 ; 5 ~).
terminal_decoded terminal_decode(std::string_view bytes, bool more_may_follow,
                                 const std::vector<terminal_key_string>& strings);
