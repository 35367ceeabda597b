// The line level of ROK files: the line reader, the keyword test and the
// conversions of integer, real and colour lines.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/rok.h"
#include "files/model_file.h"
#include "base/wrap.h"

// Reads up to n bytes, going on after short reads, as one read of a disk
// file would deliver them. Returns how many bytes arrived.
static size_t read_block(host_file* file, char* buffer, size_t n) {
    size_t total = 0;
    while (total < n) {
        const size_t got = file_read(file, buffer + total, n - total);
        if (got == 0) break;
        total += got;
    }
    return total;
}

int read_line(char* buffer, host_file* file) {
    int pos = 0;
    for (;;) {
        int byte = file_getc(file);
        if (byte < 0) return 0;
        if (byte == 0) {
            // A 0 byte starts a 128-byte block that belongs to no line; the
            // line buffer serves as scratch space for it.
            if (read_block(file, buffer, 127) == 0) return 0;
            byte = file_getc(file);
            if (byte < 0) return 0;
        }
        if (byte == '\r') {
            buffer[pos] = '\0';
            return 1;
        }
        // A line longer than the buffer keeps its first 131 bytes.
        if (pos < ROK_LINE_SIZE - 1) buffer[pos++] = static_cast<char>(byte);
    }
}

static char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool keyword_is(const char* line, const char* keyword) {
    for (; *line != '\0' && *keyword != '\0'; ++line, ++keyword) {
        if (upper_ascii(*line) != upper_ascii(*keyword)) return false;
    }
    return *line == '\0' && *keyword == '\0';
}

static bool is_c_space(char c) { return rok_is_space(c); }

static bool is_digit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// The direct conversion of the text from p to e; false when it must go to
// strtod. The byte at e must be readable and be a carriage return or a 0:
// white space that the leading blanks stop at, and no part of a number, so
// the parse stops there without counting.
static bool direct_strtod(const char* p, const char* e, double* out) {
    while (p < e && is_c_space(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p == '0' && (p[1] | 0x20) == 'x') return false;
    uint64_t digits = 0;
    int significant = 0;
    const char* const whole = p;
    // Leading zeros are not significant.
    while (*p == '0') ++p;
    for (; is_digit(*p); ++p) {
        digits = digits * 10 + static_cast<uint64_t>(*p - '0');
        ++significant;
    }
    int fraction = 0;
    bool any = p != whole;
    if (*p == '.') {
        const char* const first = ++p;
        if (digits == 0) {
            while (*p == '0') ++p;
        }
        const char* const significant_from = p;
        for (; is_digit(*p); ++p) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
        significant += static_cast<int>(p - significant_from);
        fraction = static_cast<int>(p - first);
        any = any || fraction != 0;
    }
    // More than 15 digits may have wrapped: strtod decides those.
    if (!any || significant > 15) return false;
    int exponent = -fraction;
    // An exponent counts only with at least one digit; it saturates far
    // beyond the range of the direct conversion.
    if ((*p | 0x20) == 'e') {
        const char* q = p + 1;
        const bool down = *q == '-';
        if (*q == '-' || *q == '+') ++q;
        int x = 0;
        for (; is_digit(*q); ++q) x = x < 100000 ? x * 10 + (*q - '0') : x;
        exponent += down ? -x : x;
    }
    if (digits != 0 && (exponent < -22 || exponent > 22)) return false;
    *out = rok_decimal_value(digits, exponent, negative);
    return true;
}

// The text 0-terminated: a copy of its first size bytes.
[[gnu::noinline]] static double copy_strtod(const char* text, size_t size) {
    const std::string copy(text, size);
    double value;
    return direct_strtod(copy.c_str(), copy.c_str() + size, &value) ? value : std::strtod(copy.c_str(), nullptr);
}

// A decimal d1 d2 ... dn x 10^e with n <= 15 and |e| <= 22: the digits and
// the power are both exact doubles, so the one multiplication or division
// rounds the true value correctly, as strtod does (double arithmetic
// rounding to nearest, as on every target this builds for). Anything else,
// hexadecimal, infinities, NaNs and text with no digits goes to strtod.
double rok_strtod(const char* text, size_t size) {
    if (size == SIZE_MAX) {
        double value;
        return direct_strtod(text, text + std::strlen(text), &value) ? value : std::strtod(text, nullptr);
    }
    return copy_strtod(text, size);
}

// As rok_strtod, for text whose next byte is a carriage return or a 0.
static double ended_strtod(const char* text, size_t size) {
    double value;
    if (direct_strtod(text, text + size, &value)) return value;
    return copy_strtod(text, size);
}

int32_t rok_coord(const char* line, size_t size) { return rok_scaled_coord(rok_strtod(line, size)); }

int32_t rok_coord_ended(const char* line, size_t size) { return rok_scaled_coord(ended_strtod(line, size)); }

int16_t palette_darkness_of(int16_t c0, int16_t c1, int16_t c2) {
    const int32_t s = int32_t{static_cast<uint16_t>(c0)} + static_cast<uint16_t>(c1) + static_cast<uint16_t>(c2);
    const int32_t q = s * 30 / 3 / 255;
    return low16(30 - q);
}
