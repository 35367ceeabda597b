// Terminal bytes to BIOS key words. Ordinary bytes are their own character
// codes (DEL is the Backspace key); escape sequences are looked up among the
// terminal's terminfo strings and then read as the xterm-style CSI and SS3
// forms, whose modifier parameter gives Shift, Alt and Ctrl.
#include "display/terminal_keys.h"

#include <cstring>
#include <unistd.h>

#include "host/bios_keys.h"

// The terminfo header defines a macro for every capability name; it comes
// last so that none of them can meet the headers above.
#include <term.h>

namespace {

constexpr char ESC = '\x1b';
// A sequence that has not ended after this many bytes is dropped whole.
constexpr size_t LONGEST_SEQUENCE = 32;
constexpr unsigned MAX_PARAMETERS = 4;

struct key_capability {
    const char* name;
    bios_key key;
    unsigned modifiers;
};

constexpr key_capability key_capabilities[] = {
    {"kcuu1", bios_key::up, 0},         {"kcud1", bios_key::down, 0},  {"kcub1", bios_key::left, 0},
    {"kcuf1", bios_key::right, 0},      {"kpp", bios_key::page_up, 0}, {"knp", bios_key::page_down, 0},
    {"kich1", bios_key::insert, 0},     {"kdch1", bios_key::del, 0},   {"khome", bios_key::home, 0},
    {"kend", bios_key::end, 0},         {"kf1", bios_key::f1, 0},      {"kf2", bios_key::f2, 0},
    {"kf3", bios_key::f3, 0},           {"kf4", bios_key::f4, 0},      {"kf5", bios_key::f5, 0},
    {"kf6", bios_key::f6, 0},           {"kf7", bios_key::f7, 0},      {"kf8", bios_key::f8, 0},
    {"kf9", bios_key::f9, 0},           {"kf10", bios_key::f10, 0},    {"kf33", bios_key::f9, BIOS_CTRL},
    {"kf34", bios_key::f10, BIOS_CTRL},
};

terminal_decoded key_of(size_t length, uint16_t word) {
    if (word == 0) return {terminal_input::ignored, length, 0};
    return {terminal_input::key, length, word};
}

terminal_decoded ignored(size_t length) { return {terminal_input::ignored, length, 0}; }
terminal_decoded incomplete() { return {terminal_input::incomplete, 0, 0}; }
terminal_decoded escape_alone() { return {terminal_input::key, 1, 0x001B}; }

// A byte that starts no escape sequence.
terminal_decoded plain_byte(unsigned char c) {
    if (c == 0x7F) return key_of(1, 0x0008);  // what most terminals send for Backspace
    if (c == 0x00) return key_of(1, 0x0300);  // Ctrl+@, the BIOS's Ctrl+2
    if (c < 0x80) return key_of(1, c);
    return ignored(1);  // part of a character beyond ASCII
}

// The longest of the terminal's strings that bytes starts with; 0 for none.
size_t longest_match(std::string_view bytes, const std::vector<terminal_key_string>& strings, uint16_t* word) {
    size_t best = 0;
    for (const terminal_key_string& s : strings) {
        if (s.bytes.size() > best && bytes.substr(0, s.bytes.size()) == s.bytes) {
            best = s.bytes.size();
            *word = s.word;
        }
    }
    return best;
}

// True when bytes is the start of one of the terminal's longer strings.
bool could_grow(std::string_view bytes, const std::vector<terminal_key_string>& strings) {
    for (const terminal_key_string& s : strings) {
        if (s.bytes.size() > bytes.size() && std::string_view(s.bytes).substr(0, bytes.size()) == bytes) {
            return true;
        }
    }
    return false;
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
unsigned xterm_modifiers(unsigned parameter) {
    if (parameter < 2) return 0;
    const unsigned bits = parameter - 1;
    unsigned modifiers = 0;
    if ((bits & 1) != 0) modifiers |= BIOS_SHIFT;
    if ((bits & 2) != 0 || (bits & 8) != 0) modifiers |= BIOS_ALT;
    if ((bits & 4) != 0) modifiers |= BIOS_CTRL;
    return modifiers;
}

// The parameters and final byte of a control sequence whose parameters start
// at bytes[start].
struct sequence {
    unsigned parameters[MAX_PARAMETERS];
    unsigned count;     // parameters given
    bool private_form;  // parameters with '<', '=', '>' or '?': reports, not keys
    bool complete;      // the final byte is there
    char final;         // 0 when the sequence is broken off by a byte that cannot be in it
    size_t length;      // bytes up to and including the final
};

sequence parse_sequence(std::string_view bytes, size_t start) {
    sequence s{};
    size_t i = start;
    for (; i < bytes.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= '0' && c <= '9') {
            if (s.count == 0) s.count = 1;
            unsigned& p = s.parameters[s.count - 1];
            if (p < 10000) p = p * 10 + (c - '0');
        } else if (c == ';' || c == ':') {
            if (s.count == 0) s.count = 1;
            if (s.count < MAX_PARAMETERS) s.count++;
        } else if (c >= 0x3C && c <= 0x3F) {
            s.private_form = true;
        } else if (c < 0x20 || c > 0x2F) {
            break;  // not a parameter or intermediate byte
        }
    }
    s.length = i;
    if (i == bytes.size()) return s;
    s.complete = true;
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x40 && c <= 0x7E) {
        s.final = static_cast<char>(c);
        s.length = i + 1;
    }
    return s;
}

// ESC [ n ~: the number of an editing or function key.
bool numbered_key(unsigned number, bios_key* key) {
    switch (number) {
        case 1:
        case 7: *key = bios_key::home; return true;
        case 2: *key = bios_key::insert; return true;
        case 3: *key = bios_key::del; return true;
        case 4:
        case 8: *key = bios_key::end; return true;
        case 5: *key = bios_key::page_up; return true;
        case 6: *key = bios_key::page_down; return true;
        default: break;
    }
    if (number >= 11 && number <= 15) {
        *key = bios_function_key(number - 10);
        return true;
    }
    if (number >= 17 && number <= 21) {
        *key = bios_function_key(number - 11);
        return true;
    }
    return false;
}

// ESC [ A, ESC O A ...: the key a final letter names.
bool lettered_key(char final, bios_key* key) {
    switch (final) {
        case 'A': *key = bios_key::up; return true;
        case 'B': *key = bios_key::down; return true;
        case 'C': *key = bios_key::right; return true;
        case 'D': *key = bios_key::left; return true;
        case 'H': *key = bios_key::home; return true;
        case 'F': *key = bios_key::end; return true;
        case 'P': *key = bios_key::f1; return true;
        case 'Q': *key = bios_key::f2; return true;
        case 'R': *key = bios_key::f3; return true;
        case 'S': *key = bios_key::f4; return true;
        default: return false;
    }
}

// A sequence whose end is not there yet: wait for it, or, when nothing more
// comes, take the Escape key alone and the rest as typed.
terminal_decoded unfinished(const sequence& s, bool more_may_follow) {
    if (s.length >= LONGEST_SEQUENCE) return ignored(s.length);
    return more_may_follow ? incomplete() : escape_alone();
}

// The console's ESC [ [ A ... ESC [ [ E for F1 to F5.
terminal_decoded decode_console_function_key(std::string_view bytes, bool more_may_follow) {
    if (bytes.size() < 4) return more_may_follow ? incomplete() : escape_alone();
    const char c = bytes[3];
    if (c < 'A' || c > 'E') return ignored(4);
    return key_of(4, bios_key_word(bios_function_key(static_cast<unsigned>(c - 'A') + 1), 0));
}

// ESC [ ...: cursor, editing and function keys with an optional modifier.
terminal_decoded decode_csi(std::string_view bytes, bool more_may_follow) {
    if (bytes.size() > 2 && bytes[2] == '[') return decode_console_function_key(bytes, more_may_follow);
    const sequence s = parse_sequence(bytes, 2);
    if (!s.complete) return unfinished(s, more_may_follow);
    if (s.final == 0 || s.private_form) return ignored(s.length);
    if (s.final == 'M' && s.count == 0) {
        // A mouse report: three more bytes follow the M.
        if (bytes.size() < s.length + 3) return more_may_follow ? incomplete() : ignored(bytes.size());
        return ignored(s.length + 3);
    }
    unsigned modifiers = s.count >= 2 ? xterm_modifiers(s.parameters[1]) : 0;
    bios_key key{};
    if (s.final == 'Z') return key_of(s.length, 0x0F00);  // Shift+Tab
    if (std::strchr("~^$@", s.final) != nullptr) {
        // rxvt marks Ctrl with ^, Shift with $ and both with @.
        if (s.final == '^' || s.final == '@') modifiers |= BIOS_CTRL;
        if (s.final == '$' || s.final == '@') modifiers |= BIOS_SHIFT;
        if (s.count == 0 || !numbered_key(s.parameters[0], &key)) return ignored(s.length);
        return key_of(s.length, bios_key_word(key, modifiers));
    }
    if (!lettered_key(s.final, &key)) return ignored(s.length);
    return key_of(s.length, bios_key_word(key, modifiers));
}

// ESC O ...: the cursor keys in application mode, F1 to F4, keypad Enter;
// a modifier may stand before the final letter (ESC O 5 P, ESC O 1 ; 5 P).
terminal_decoded decode_ss3(std::string_view bytes, bool more_may_follow) {
    const sequence s = parse_sequence(bytes, 2);
    if (!s.complete) return unfinished(s, more_may_follow);
    if (s.final == 0 || s.private_form) return ignored(s.length);
    if (s.final == 'M') return key_of(s.length, 0x000D);
    const unsigned modifiers = s.count >= 1 ? xterm_modifiers(s.parameters[s.count - 1]) : 0;
    bios_key key{};
    if (!lettered_key(s.final, &key)) return ignored(s.length);
    return key_of(s.length, bios_key_word(key, modifiers));
}

}  // namespace

std::vector<terminal_key_string> terminal_key_strings(const char* term) {
    int error = 0;
    TERMINAL* previous = cur_term;
    if (setupterm(term, STDOUT_FILENO, &error) != 0) return {};  // 0: OK
    std::vector<terminal_key_string> strings;
    for (const key_capability& capability : key_capabilities) {
        const char* value = tigetstr(capability.name);
        if (value == nullptr || value == reinterpret_cast<char*>(-1)) continue;
        if (value[0] != ESC || value[1] == '\0') continue;
        strings.push_back({value, bios_key_word(capability.key, capability.modifiers)});
    }
    del_curterm(cur_term);
    set_curterm(previous);
    return strings;
}

terminal_decoded terminal_decode(std::string_view bytes, bool more_may_follow,
                                 const std::vector<terminal_key_string>& strings) {
    if (bytes.empty()) return incomplete();
    if (bytes[0] != ESC) return plain_byte(static_cast<unsigned char>(bytes[0]));
    if (bytes.size() == 1) return more_may_follow ? incomplete() : escape_alone();
    if (more_may_follow && could_grow(bytes, strings)) return incomplete();
    uint16_t word = 0;
    if (const size_t length = longest_match(bytes, strings, &word)) return key_of(length, word);
    switch (bytes[1]) {
        case '[': return decode_csi(bytes, more_may_follow);
        case 'O': return decode_ss3(bytes, more_may_follow);
        case ESC: return escape_alone();
        default: return ignored(2);  // Alt with a key: nothing the programs read
    }
}
