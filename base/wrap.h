// Wrapping integer arithmetic. The programs compute in 16- and 32-bit two's
// complement and rely on wrap-around; signed overflow is not allowed in C++,
// so every operation that may wrap goes through unsigned types here.
// Conversions from unsigned to signed keep the low bits (defined in C++20),
// and >> of a negative value is an arithmetic shift.
#pragma once
#include <cstdint>

inline int32_t add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t sub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t mul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t neg32(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

inline int16_t add16(int32_t a, int32_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)));
}
inline int16_t sub16(int32_t a, int32_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
}
inline int16_t mul16(int32_t a, int32_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)));
}
inline int16_t low16(int32_t a) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a))); }

// Truncating 32-bit division as the 8086 idiv gives it, with the one
// overflowing case (INT32_MIN / -1) wrapping instead of trapping.
inline int32_t div32(int32_t a, int32_t b) { return (b == -1) ? neg32(a) : a / b; }
inline int32_t mod32(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }
