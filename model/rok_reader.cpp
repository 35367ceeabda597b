// The line source's setting up and its finding of carriage returns in
// place, 64 bytes at a time; the steps themselves are inline in
// rok_reader.h.
#include "model/rok_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

#include "files/model_file.h"

char rok_line[ROK_LINE_SIZE];

namespace {

// Used where the processor has no 16-byte compares.
[[maybe_unused]] uint64_t returns_in(const char* p) { return rok_bytes_equal(rok_word_at(p), '\r'); }

// The carriage returns among the 64 bytes at p, one bit each (bit k for
// p[k]): four 16-byte compares where the processor has them, else eight
// words whose marked high bits a multiplication gathers into one byte.
inline uint64_t returns_in_block(const char* p) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    uint64_t found = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        found |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))} << (16 * k);
    }
    return found;
#else
    uint64_t found = 0;
    for (int k = 0; k < 8; ++k) found |= (((returns_in(p + 8 * k) >> 7) * 0x0102040810204080u) >> 56) << (8 * k);
    return found;
#endif
}

// The carriage returns of the block at p, which may be the file's last and
// shorter one.
uint64_t block_returns(const rok_reader& r, const char* p) {
    if (r.end - p >= 64) return returns_in_block(p);
    uint64_t found = 0;
    for (int k = 0; p + k < r.end; ++k) found |= uint64_t{p[k] == '\r'} << k;
    return found;
}

}  // namespace

void next_block(rok_reader& r) {
    do {
        r.block += 64;
        r.returns = block_returns(r, r.block);
    } while (r.returns == 0);
}

rok_reader reader_open(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const bool in_place = size > 0 && bytes[size - 1] == '\r' && std::memchr(bytes, 0, size) == nullptr;
    rok_reader r = {};
    if (!in_place) {
        r.file = file_open_memory(data, size);
        r.text = rok_line;
        r.size = static_cast<uint32_t>(std::strlen(rok_line));
        return r;
    }
    r.next = bytes;
    r.end = bytes + size;
    r.text = "";
    const char* last = bytes + size - 1;
    const char* start = last;
    while (start != bytes && start[-1] != '\r') --start;
    const size_t n = static_cast<size_t>(last - start);
    r.last_text = start;
    r.last_size = n < ROK_LINE_SIZE - 1 ? static_cast<uint32_t>(n) : uint32_t{ROK_LINE_SIZE - 1};
    r.block = bytes;
    r.returns = block_returns(r, bytes);
    return r;
}

void reader_close(rok_reader& r) {
    file_close(r.file);
    r.file = nullptr;
}
