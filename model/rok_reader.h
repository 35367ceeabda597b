// The line source of a pass over a ROK file held whole in memory, and the
// steps the passes take through its lines: to the next line, over lines,
// and to the next line read as an integer or a coordinate.
//
// A file that ends with a carriage return and holds no 0 byte (every file a
// tool writes) is read in place: each line is a view of the file's bytes,
// cut at 131 like the line buffer. The line buffer then always holds exactly
// the last line delivered, since no read ever stops part-way through a line.
// Any other file goes through read_line byte for byte, into rok_line, whose
// leftovers from earlier lines show through where a read ends part-way.
//
// The steps are inline: the passes' loops are made of them.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/rok.h"
#include "base/wrap.h"

struct host_file;

// Where a pass's lines come from and the current line.
struct rok_reader {
    const char* next;  // in-place reading: the first byte not read yet
    const char* end;
    host_file* file;   // byte-for-byte reading: the block as a file; else null
    const char* text;  // the current line and its length (at most 131)
    uint32_t size;
    const char* block;      // in-place reading: the 64-byte block of next
    uint64_t returns;       // its carriage returns from next on, one bit each
    const char* last_text;  // in-place reading: the file's last line
    uint32_t last_size;
    uint32_t number;  // lines delivered so far
    bool ended;       // a read found the end of the file
};

// A reader at the start of the size bytes at data, in place where it can
// be; reader_close releases what byte-for-byte reading holds.
rok_reader reader_open(const uint8_t* data, size_t size);
void reader_close(rok_reader& r);

// In-place reading: moves r.block on to the next 64-byte block that holds
// a carriage return, with its marks in r.returns; the file must hold one
// more.
[[gnu::noinline]] void next_block(rok_reader& r);

// ---- eight bytes at a time -------------------------------------------------

// Eight bytes at a time where eight are left: the high bit of each byte of
// the result is set exactly where the byte is a carriage return (0x0D
// becomes 0 under the exclusive or; adding 0x7F to the low seven bits sets
// the high bit of every byte that is not 0, with no carry between bytes).
static_assert(std::endian::native == std::endian::little, "the first byte in memory is the lowest");
constexpr uint64_t ROK_BYTE_ONES = 0x0101010101010101u;
constexpr uint64_t ROK_BYTE_LOWS = 0x7F7F7F7F7F7F7F7Fu;
constexpr uint64_t ROK_BYTE_HIGHS = ~ROK_BYTE_LOWS;

inline uint64_t rok_word_at(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// The high bit of each byte of the word that equals c.
inline uint64_t rok_bytes_equal(uint64_t word, uint8_t c) {
    const uint64_t x = word ^ (ROK_BYTE_ONES * c);
    return ~(((x & ROK_BYTE_LOWS) + ROK_BYTE_LOWS) | x) & ROK_BYTE_HIGHS;
}

// The high bit of each byte that is not an ASCII digit: the digits become 0
// to 9 under the exclusive or, and adding 0x76 to the low seven bits sets
// the high bit of every byte of 10 or more.
inline uint64_t rok_non_digits(uint64_t word) {
    const uint64_t x = word ^ (ROK_BYTE_ONES * '0');
    return (((x & ROK_BYTE_LOWS) + ROK_BYTE_ONES * (0x80 - 10)) | x) & ROK_BYTE_HIGHS;
}

// The high bits of the first n bytes (n at most 7).
inline uint64_t rok_first_bytes(int n) { return ROK_BYTE_HIGHS & ((uint64_t{1} << (8 * n)) - 1); }

// The value of the first n bytes of the word, ASCII digits whose bytes are
// marked in digits (high bits; any other byte among the n counts as 0), read
// as a decimal of n places, the first byte the most significant. n is at
// most 7: the bytes are moved to the top of the word, the places before
// them 0, and pairs, quads and the two halves are combined by
// multiplications.
inline uint32_t rok_decimal_of(uint64_t word, uint64_t digits, int n) {
    uint64_t v = word & (ROK_BYTE_ONES * 0x0F) & ((digits >> 7) * 0xFF);
    v = (v << (56 - 8 * n)) << 8;
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFu) * (100 + (uint64_t{1000000} << 32))) +
         (((v >> 16) & 0x000000FF000000FFu) * (1 + (uint64_t{10000} << 32)))) >>
        32;
    return static_cast<uint32_t>(v);
}

// ---- lines in place ----------------------------------------------------------

// In-place reading: the carriage return that ends the line at r.next,
// which must be short of the end (the file ends with one), taken off the
// block's marks. The marks are the carriage returns of the 64-byte block
// at r.block from r.next on; stepping from line to line clears one bit, so
// that where a line ends does not wait on reading the line before.
inline const char* take_line_end(rok_reader& r) {
    if (r.returns == 0) next_block(r);
    const char* const cr = r.block + __builtin_ctzll(r.returns);
    r.returns &= r.returns - 1;
    return cr;
}

// In-place reading: steps over n lines without looking at them. The
// current line is left as it was unless the file runs out, when it becomes
// the file's last line (the last one delivered).
inline void pass_over_lines(rok_reader& r, int n) {
    int left = n;
    const char* next = r.next;  // after the last carriage return stepped over
    // The block and its marks in registers while the lines are counted off.
    const char* block = r.block;
    uint64_t returns = r.returns;
    for (; left > 0; --left) {
        // With no mark left in the file's last block, the file has run out;
        // otherwise its last carriage return lies in a later block.
        if (returns == 0) {
            if (r.end - block <= 64) break;
            next_block(r);
            block = r.block;
            returns = r.returns;
        }
        next = block + __builtin_ctzll(returns) + 1;
        returns &= returns - 1;
    }
    r.returns = returns;
    r.next = next;
    r.number += static_cast<uint32_t>(n - left);
    if (r.next == r.end) {
        r.text = r.last_text;
        r.size = r.last_size;
    }
}

// In place: makes the line at r.next the current one (cut at 131 bytes
// like the line buffer) and steps past its carriage return. Returns the
// line's whole length; the file holds one more line at least.
[[gnu::always_inline]] inline size_t take_line_in_place(rok_reader& r) {
    const char* const start = r.next;
    const char* const cr = take_line_end(r);
    const size_t n = static_cast<size_t>(cr - start);
    r.text = start;
    r.size = n < ROK_LINE_SIZE - 1 ? static_cast<uint32_t>(n) : uint32_t{ROK_LINE_SIZE - 1};
    r.next = cr + 1;
    return n;
}

// ---- the steps of a pass -----------------------------------------------------

// Makes the next line the current one: 1, or 0 when the file has ended.
inline int next_line(rok_reader& r) {
    if (r.file == nullptr) {
        if (r.next == r.end) {
            r.ended = true;
            return 0;
        }
        take_line_in_place(r);
    } else {
        const int got = read_line(rok_line, r.file);
        r.size = static_cast<uint32_t>(std::strlen(rok_line));
        if (got == 0) {
            r.ended = true;
            return 0;
        }
    }
    ++r.number;
    return 1;
}

// Steps over n lines; the n-th is the current one.
inline void skip_lines(rok_reader& r, int n) {
    if (r.file == nullptr && n > 1) {
        pass_over_lines(r, n - 1);
        next_line(r);
        return;
    }
    for (int k = 0; k < n; ++k) next_line(r);
}

// Steps over n - 1 lines; the n-th is read next.
inline void skip_before(rok_reader& r, int n) {
    if (r.file == nullptr && n > 2) {
        pass_over_lines(r, n - 1);
        return;
    }
    for (int k = 1; k < n; ++k) next_line(r);
}

inline char rok_upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The keyword test on the current line; every keyword has 5 letters.
inline bool line_is(const rok_reader& r, const char* keyword) {
    if (r.size != 5) return false;
    for (int k = 0; k < 5; ++k) {
        if (rok_upper_ascii(r.text[k]) != rok_upper_ascii(keyword[k])) return false;
    }
    return true;
}

inline int16_t line_int(const rok_reader& r) { return rok_int(r.text, r.size); }

// A line cut at 131 bytes goes on in the file.
inline int32_t line_coord(const rok_reader& r) {
    return r.size < ROK_LINE_SIZE - 1 ? rok_coord_ended(r.text, r.size) : rok_coord(r.text, r.size);
}

// The next line, made the current one, read as an integer line. In place,
// the number is read straight from the file. A number running past the 131
// bytes the line keeps is read again from the kept bytes.
[[gnu::always_inline]] inline int16_t next_int(rok_reader& r) {
    if (r.file != nullptr || r.next == r.end) {
        next_line(r);
        return line_int(r);
    }
    const char* const start = r.next;
    const size_t n = take_line_in_place(r);
    ++r.number;
    if (n < 8 && r.end - start >= 8) {
        // The usual integer line, blanks and then digits, with its carriage
        // return among the eight bytes: read as one word.
        const uint64_t word = rok_word_at(start);
        const uint64_t inside = rok_first_bytes(static_cast<int>(n));
        const uint64_t digits = ~rok_non_digits(word) & inside;
        const uint64_t blanks = rok_bytes_equal(word, ' ') & inside;
        // Every byte a blank or a digit, and no blank after a digit.
        if ((digits | blanks) == inside && ((digits << 8) & blanks) == 0)
            return static_cast<int16_t>(static_cast<uint16_t>(rok_decimal_of(word, digits, static_cast<int>(n))));
    }
    const char* p = start;
    while (*p == ' ' || (*p >= '\t' && *p <= '\f')) ++p;  // a carriage return ends the line
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint32_t value = 0;
    for (; static_cast<unsigned char>(*p - '0') <= 9; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
    if (p - start > ROK_LINE_SIZE - 1) return line_int(r);
    return static_cast<int16_t>(static_cast<uint16_t>(negative ? 0u - value : value));
}

// The next line read as a record number, made an index (one less).
inline int16_t next_index(rok_reader& r) { return sub16(next_int(r), 1); }

// The next line, made the current one, read as a coordinate. In place, a
// plain decimal (a minus or not, digits, and a point with more digits or
// none, 15 digits at most, nothing else on the line) is converted here from
// its digits; every other line is read as rok_coord reads it.
[[gnu::always_inline]] inline int32_t next_coord(rok_reader& r) {
    if (r.file != nullptr || r.next == r.end) {
        next_line(r);
        return line_coord(r);
    }
    const char* const start = r.next;
    const size_t n = take_line_in_place(r);
    const char* const cr = start + n;
    ++r.number;
    const bool negative = *start == '-';
    const char* p = start + (negative ? 1 : 0);
    uint64_t digits = 0;
    const char* const whole = p;
    for (; static_cast<unsigned char>(*p - '0') <= 9; ++p) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    int places = static_cast<int>(p - whole);
    int fraction = 0;
    if (*p == '.') {
        const char* const first = ++p;
        for (; static_cast<unsigned char>(*p - '0') <= 9; ++p) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
        fraction = static_cast<int>(p - first);
        places += fraction;
    }
    if (p == cr && places > 0 && places <= 15) return rok_scaled_coord(rok_decimal_value(digits, -fraction, negative));
    return line_coord(r);
}
