// Scan codes of the extended keys as BIOS function 1 reports them: the
// combinations that only the enhanced functions know are not reported at all.
#include "host/bios_keys.h"

namespace {

struct scan_codes {
    uint8_t plain, shift, ctrl, alt;  // 0: no key
};

// In the order of bios_key. Shift leaves the cursor keys as they are.
constexpr scan_codes scan_table[] = {
    {0x48, 0x48, 0x00, 0x00},  // Up
    {0x50, 0x50, 0x00, 0x00},  // Down
    {0x4B, 0x4B, 0x73, 0x00},  // Left
    {0x4D, 0x4D, 0x74, 0x00},  // Right
    {0x49, 0x49, 0x84, 0x00},  // PgUp
    {0x51, 0x51, 0x76, 0x00},  // PgDn
    {0x47, 0x47, 0x77, 0x00},  // Home
    {0x4F, 0x4F, 0x75, 0x00},  // End
    {0x52, 0x52, 0x00, 0x00},  // Insert
    {0x53, 0x53, 0x00, 0x00},  // Delete
    {0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E},
    {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},  // F9: Ctrl+F9 is 6600h
    {0x44, 0x5D, 0x67, 0x71},                            // F10: Ctrl+F10 is 6700h
};

}  // namespace

uint16_t bios_key_word(bios_key key, unsigned modifiers) {
    const scan_codes& codes = scan_table[static_cast<unsigned>(key)];
    uint8_t scan = codes.plain;
    if ((modifiers & BIOS_ALT) != 0) {
        scan = codes.alt;
    } else if ((modifiers & BIOS_CTRL) != 0) {
        scan = codes.ctrl;
    } else if ((modifiers & BIOS_SHIFT) != 0) {
        scan = codes.shift;
    }
    return static_cast<uint16_t>(scan << 8);
}

bios_key bios_function_key(unsigned number) {
    return static_cast<bios_key>(static_cast<unsigned>(bios_key::f1) + number - 1);
}
