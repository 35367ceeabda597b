// The keyboard type-ahead buffer and the three services the programs read it
// through (check, console read, flush), plus the key names of --keys.
#include "host/keyboard.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "host/host.h"

namespace {

// A ring of key words. An extended key leaves the ring on its first console
// read; its scan code waits in pending_scan for the second read, the way the
// console driver keeps it.
struct type_ahead {
    uint16_t words[KBD_BUFFER_SIZE];
    unsigned head;  // index of the oldest word
    unsigned count;
    bool scan_pending;
    uint8_t pending_scan;
};

type_ahead keyboard = {};

uint16_t take_word() {
    const uint16_t word = keyboard.words[keyboard.head];
    keyboard.head = (keyboard.head + 1) % KBD_BUFFER_SIZE;
    keyboard.count--;
    return word;
}

struct key_name {
    const char* name;
    uint16_t word;
};

const key_name named_keys[] = {
    {"Esc", 0x001B},     {"Enter", 0x000D},    {"Tab", 0x0009},   {"Backspace", 0x0008}, {"Space", 0x0020},
    {"Insert", 0x5200},  {"Delete", 0x5300},   {"Home", 0x4700},  {"End", 0x4F00},       {"Up", 0x4800},
    {"Down", 0x5000},    {"Left", 0x4B00},     {"Right", 0x4D00}, {"PgUp", 0x4900},      {"PgDn", 0x5100},
    {"F1", 0x3B00},      {"F2", 0x3C00},       {"F3", 0x3D00},    {"F4", 0x3E00},        {"F5", 0x3F00},
    {"F6", 0x4000},      {"F7", 0x4100},       {"F8", 0x4200},    {"F9", 0x4300},        {"F10", 0x4400},
    {"Ctrl+F9", 0x6600}, {"Ctrl+F10", 0x6700},
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "0x" and one to four hexadecimal digits: a raw key word.
bool parse_raw_word(const char* name, uint16_t* word) {
    if (name[0] != '0' || (name[1] != 'x' && name[1] != 'X')) return false;
    const size_t digits = std::strlen(name + 2);
    if (digits < 1 || digits > 4) return false;
    unsigned value = 0;
    for (size_t i = 0; i < digits; i++) {
        const int d = hex_digit(name[2 + i]);
        if (d < 0) return false;
        value = value * 16 + static_cast<unsigned>(d);
    }
    *word = static_cast<uint16_t>(value);
    return true;
}

struct pointer_entry_name {
    const char* prefix;
    kbd_entry_kind kind;
    int numbers;       // after the prefix, separated by ':'
    int most;          // bound of each, either way
    const char* form;  // what the entry takes, in words
};

const pointer_entry_name pointer_entries[] = {
    {"Drag:", kbd_entry_kind::drag, 2, KBD_MOST_DRAG, "Drag:DX:DY, whole numbers from -"},
    {"ShiftDrag:", kbd_entry_kind::shift_drag, 2, KBD_MOST_DRAG, "ShiftDrag:DX:DY, whole numbers from -"},
    {"Wheel:", kbd_entry_kind::wheel, 1, KBD_MOST_NOTCHES, "Wheel:N, a whole number from -"},
};

const pointer_entry_name* pointer_entry_of(const char* name) {
    for (const pointer_entry_name& entry : pointer_entries) {
        if (strncasecmp(name, entry.prefix, std::strlen(entry.prefix)) == 0) return &entry;
    }
    return nullptr;
}

// A signed whole number from -most to most at *text, up to the next ':' or
// the end; *text moves past it.
bool parse_bounded(const char** text, int most, int* value) {
    const char* at = *text;
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+') at++;
    long magnitude = 0;
    const char* digits = at;
    for (; *at >= '0' && *at <= '9'; at++) {
        magnitude = magnitude * 10 + (*at - '0');
        if (magnitude > most) return false;
    }
    if (at == digits || (*at != '\0' && *at != ':')) return false;
    *value = static_cast<int>(negative ? -magnitude : magnitude);
    *text = at;
    return true;
}

// "PREFIX:A" or "PREFIX:A:B", each number within the entry's bound.
bool parse_pointer_entry(const char* name, const pointer_entry_name& kind, kbd_script_entry* entry) {
    const char* at = name + std::strlen(kind.prefix);
    int numbers[2] = {0, 0};
    for (int i = 0; i < kind.numbers; i++) {
        if (i > 0 && *at++ != ':') return false;
        if (!parse_bounded(&at, kind.most, &numbers[i])) return false;
    }
    if (*at != '\0') return false;
    *entry = {kind.kind, 0, numbers[0], numbers[1]};
    return true;
}

}  // namespace

bool kbd_check(uint16_t* word) {
    if (keyboard.count == 0) return false;
    *word = keyboard.words[keyboard.head];
    return true;
}

uint8_t kbd_read_char() {
    if (keyboard.scan_pending) {
        keyboard.scan_pending = false;
        return keyboard.pending_scan;
    }
    while (keyboard.count == 0) host_wait_key();
    const uint16_t word = take_word();
    const uint8_t character = static_cast<uint8_t>(word & 0xFFu);
    if (character == 0) {
        keyboard.scan_pending = true;
        keyboard.pending_scan = static_cast<uint8_t>(word >> 8);
    }
    return character;
}

void kbd_flush() {
    keyboard.head = 0;
    keyboard.count = 0;
    keyboard.scan_pending = false;
}

bool kbd_type(uint16_t word) {
    if (keyboard.count == KBD_BUFFER_SIZE) return false;
    keyboard.words[(keyboard.head + keyboard.count) % KBD_BUFFER_SIZE] = word;
    keyboard.count++;
    return true;
}

bool kbd_empty() { return keyboard.count == 0 && !keyboard.scan_pending; }

bool kbd_waiting(uint16_t word) {
    for (unsigned i = 0; i < keyboard.count; i++) {
        if (keyboard.words[(keyboard.head + i) % KBD_BUFFER_SIZE] == word) return true;
    }
    return false;
}

void kbd_reset() { keyboard = type_ahead{}; }

// Names of several letters match in any case; a single character is itself,
// so "W" and "w" are different keys. Comma and space have no one-character
// name: the comma separates names in --keys, space is "Space".
bool kbd_parse_key_name(const char* name, uint16_t* word) {
    const size_t length = std::strlen(name);
    if (length == 1) {
        const unsigned char c = static_cast<unsigned char>(name[0]);
        if (c <= 0x20 || c >= 0x7F || c == ',') return false;
        *word = c;
        return true;
    }
    for (const key_name& key : named_keys) {
        if (strcasecmp(name, key.name) == 0) {
            *word = key.word;
            return true;
        }
    }
    return parse_raw_word(name, word);
}

bool kbd_parse_script_entry(const char* name, kbd_script_entry* entry) {
    if (const pointer_entry_name* kind = pointer_entry_of(name)) return parse_pointer_entry(name, *kind, entry);
    uint16_t word = 0;
    if (!kbd_parse_key_name(name, &word)) return false;
    *entry = {kbd_entry_kind::key, word, 0, 0};
    return true;
}

std::string kbd_pointer_entry_form(const char* name) {
    const pointer_entry_name* kind = pointer_entry_of(name);
    if (kind == nullptr) return "";
    return kind->form + std::to_string(kind->most) + " to " + std::to_string(kind->most);
}
