// The keyboard type-ahead buffer: BIOS key words, scan code in the high byte,
// character code in the low byte. Keys are typed into it by the host (the key
// script, a window, a terminal) and read by the programs through the three
// services a PC offers.
#pragma once
#include <cstdint>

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
void kbd_reset();

// Key names as --keys takes them ("Up", "F10", "Ctrl+F9", "a", "0x4800").
// Returns false for an unknown name.
bool kbd_parse_key_name(const char* name, uint16_t* word);
