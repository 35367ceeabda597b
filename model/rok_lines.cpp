// The line level of ROK files: the line reader, the keyword test and the
// conversions of integer, real and colour lines.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/rok.h"
#include "platform/files.h"
#include "raster/wrap.h"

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

static char upper_ascii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool keyword_is(const char* line, const char* keyword) {
    for (; *line != '\0' && *keyword != '\0'; ++line, ++keyword) {
        if (upper_ascii(*line) != upper_ascii(*keyword)) return false;
    }
    return *line == '\0' && *keyword == '\0';
}

static bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int16_t rok_int(const char* line, size_t size) {
    size_t i = 0;
    while (i < size && is_c_space(line[i])) ++i;
    const bool negative = i < size && line[i] == '-';
    if (i < size && (line[i] == '-' || line[i] == '+')) ++i;
    // Only the low 16 bits are kept, so the digits may wrap freely.
    uint32_t value = 0;
    for (; i < size && line[i] >= '0' && line[i] <= '9'; ++i) value = value * 10u + static_cast<uint32_t>(line[i] - '0');
    return negative ? low16(neg32(static_cast<int32_t>(value))) : low16(static_cast<int32_t>(value));
}

// strtod of the first size bytes of text, 0-terminated for it.
static double strtod_of(const char* text, size_t size) {
    if (size == SIZE_MAX) return std::strtod(text, nullptr);
    char copy[ROK_LINE_SIZE];
    if (size < sizeof copy) {
        std::memcpy(copy, text, size);
        copy[size] = '\0';
        return std::strtod(copy, nullptr);
    }
    return std::strtod(std::string(text, size).c_str(), nullptr);
}

// The powers of ten a double holds exactly.
static const double exact_tens[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal d1 d2 ... dn x 10^e with n <= 15 and |e| <= 22: the digits and
// the power are both exact doubles, so the one multiplication or division
// rounds the true value correctly, as strtod does (double arithmetic
// rounding to nearest, as on every target this builds for). Anything else,
// hexadecimal, infinities, NaNs and text with no digits goes to strtod.
double rok_strtod(const char* text, size_t size) {
    // A 0 byte ends the text as well as size does.
    auto at = [&](size_t k) -> char { return k < size ? text[k] : '\0'; };
    size_t i = 0;
    while (is_c_space(at(i))) ++i;
    const bool negative = at(i) == '-';
    if (at(i) == '-' || at(i) == '+') ++i;
    if (at(i) == '0' && (at(i + 1) | 0x20) == 'x') return strtod_of(text, size);
    uint64_t digits = 0;
    int significant = 0;
    int exponent = 0;
    bool any = false;
    for (; is_digit(at(i)); ++i) {
        any = true;
        if (digits == 0 && at(i) == '0') continue;
        if (++significant > 15) return strtod_of(text, size);
        digits = digits * 10 + static_cast<uint64_t>(at(i) - '0');
    }
    if (at(i) == '.') {
        for (++i; is_digit(at(i)); ++i) {
            any = true;
            --exponent;
            if (digits == 0 && at(i) == '0') continue;
            if (++significant > 15) return strtod_of(text, size);
            digits = digits * 10 + static_cast<uint64_t>(at(i) - '0');
        }
    }
    if (!any) return strtod_of(text, size);
    // An exponent counts only with at least one digit; it saturates far
    // beyond the range of the direct conversion.
    if ((at(i) | 0x20) == 'e') {
        size_t k = i + 1;
        const bool down = at(k) == '-';
        if (at(k) == '-' || at(k) == '+') ++k;
        int e = 0;
        for (; is_digit(at(k)); ++k) e = e < 100000 ? e * 10 + (at(k) - '0') : e;
        exponent += down ? -e : e;
    }
    if (digits == 0) return negative ? -0.0 : 0.0;
    if (exponent < -22 || exponent > 22) return strtod_of(text, size);
    const double mantissa = static_cast<double>(digits);
    const double value = exponent < 0 ? mantissa / exact_tens[-exponent] : mantissa * exact_tens[exponent];
    return negative ? -value : value;
}

int32_t rok_coord(const char* line, size_t size) {
    // Scaling by 512 is exact in double; the product is truncated toward zero,
    // and held to the int32 range where it does not fit.
    const double scaled = rok_strtod(line, size) * 512.0;
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483648.0) return INT32_MAX;
    if (scaled <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

int16_t palette_darkness_of(int16_t c0, int16_t c1, int16_t c2) {
    const int32_t s = int32_t{static_cast<uint16_t>(c0)} + static_cast<uint16_t>(c1) + static_cast<uint16_t>(c2);
    const int32_t q = s * 30 / 3 / 255;
    return low16(30 - q);
}
