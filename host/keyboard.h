// The keyboard type-ahead buffer: BIOS key words, scan code in the high byte,
// character code in the low byte. Keys are typed into it by the host (the key
// script, a window, a terminal) and read by the programs through the three
// services a PC offers.
#pragma once
#include <cstdint>
#include <string>

// BIOS function 1: is a key waiting? Stores its word without removing it.
bool kbd_check(uint16_t* word);

// Console read without echo: the character code of the next key; an extended
// key (character code 0) delivers 0 first and its scan code on the next read.
// Blocks (through host_wait_key) when nothing is waiting.
uint8_t kbd_read_char();

// Drops every key that is waiting (also a half-read extended key).
void kbd_flush();

// Host side: append a key word to the buffer. Returns false when it is full
// (KBD_BUFFER_SIZE words are waiting).
constexpr unsigned KBD_BUFFER_SIZE = 32;
bool kbd_type(uint16_t word);
// True when a console read would have to wait: no word in the buffer and no
// scan code left over from a half-read extended key.
bool kbd_empty();
// True when word is among the words waiting in the buffer.
bool kbd_waiting(uint16_t word);
void kbd_reset();

// Key names as --keys takes them ("Up", "F10", "Ctrl+F9", "a", "0x4800").
// Returns false for an unknown name.
bool kbd_parse_key_name(const char* name, uint16_t* word);

// One entry of --keys: a key, or the pointer acted out when the entry is
// typed, as if the mouse did it then ("Drag:DX:DY", "ShiftDrag:DX:DY": a
// drag of DX, DY pixels of the 640 x 480 picture, without or with Shift;
// "Wheel:N": N notches, > 0 away from the user). The names match in any case.
enum class kbd_entry_kind : uint8_t { key, drag, shift_drag, wheel };
struct kbd_script_entry {
    kbd_entry_kind kind = kbd_entry_kind::key;
    uint16_t word = 0;   // key: its word
    int dx = 0, dy = 0;  // drags: the pixels; wheel: the notches in dx
};
constexpr int KBD_MOST_DRAG = 10000;  // pixels, either way
constexpr int KBD_MOST_NOTCHES = 64;  // notches, either way

// A key name or a pointer entry. False for an unknown name or a pointer entry
// whose numbers are missing, not whole or out of bounds.
bool kbd_parse_script_entry(const char* name, kbd_script_entry* entry);
// When name starts as a pointer entry does ("Drag:", "ShiftDrag:",
// "Wheel:"), what such an entry takes, for a message
// ("Drag:DX:DY, whole numbers from -10000 to 10000"); else empty.
std::string kbd_pointer_entry_form(const char* name);
