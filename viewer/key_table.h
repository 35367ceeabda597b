// A key table's entries: what a key is matched on and what it does. The
// interactive loop's table and the mesh view's are made of them.
#pragma once
#include <cstdint>

enum key_match { MATCH_CHAR, MATCH_SCAN };

struct key_entry {
    key_match match;  // character entries test the low byte, scan entries the high byte
    uint8_t code;
    void (*action)();
    bool redraw;
};

inline bool entry_matches(const key_entry& entry, uint16_t key) {
    if (entry.match == MATCH_CHAR) {
        return (key & 0x00FFu) == entry.code;
    }
    return (key & 0xFF00u) == (static_cast<unsigned>(entry.code) << 8);
}
