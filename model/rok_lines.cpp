// The line level of ROK files: the line reader, the keyword test and the
// conversions of integer, real and colour lines.
#include <cmath>
#include <cstdlib>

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

int16_t rok_int(const char* line) {
    while (is_c_space(*line)) ++line;
    const bool negative = *line == '-';
    if (*line == '-' || *line == '+') ++line;
    // Only the low 16 bits are kept, so the digits may wrap freely.
    uint32_t value = 0;
    for (; *line >= '0' && *line <= '9'; ++line) value = value * 10u + static_cast<uint32_t>(*line - '0');
    return negative ? low16(neg32(static_cast<int32_t>(value))) : low16(static_cast<int32_t>(value));
}

int32_t rok_coord(const char* line) {
    // Scaling by 512 is exact in double; the product is truncated toward zero,
    // and held to the int32 range where it does not fit.
    const double scaled = std::strtod(line, nullptr) * 512.0;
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
