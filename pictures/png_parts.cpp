// The picture's rows deflated in parts (png_parts.h), and where the parts
// divide.
#include "pictures/png_parts.h"

#if defined(MOXEL_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/vram.h"

namespace {

// The memory level sets the hash table, which run lengths never read but
// zlib clears (16 KiB here), and the symbols a block holds (4096). The
// window of 8 KiB keeps a part of up to about 15 KiB in zlib's buffer
// without sliding it, which costs more than the run search of a part.
constexpr int PART_MEMORY_LEVEL = 6;
constexpr int PART_WINDOW_BITS = 13;
constexpr size_t PICTURE_PARTED_LIMIT = size_t{4} << 20;  // larger: libpng's own, row by row

// The part's rows, each after its filter byte.
void gather_rows(const picture_rows& picture, size_t row_bytes, deflated_part& part) {
    uint8_t scratch[VRAM_VISIBLE_BYTES];
    uint8_t* at = part.in;
    for (uint32_t y = part.from_row; y < part.to_row; y++, at += row_bytes + 1) {
        at[0] = 0;
        // The row functions of these pictures write a display row; where the
        // part's row has room for one, straight into it.
        const uint8_t* row = picture.row(picture, y, row_bytes >= sizeof scratch ? at + 1 : scratch);
        if (row != at + 1) std::memcpy(at + 1, row, row_bytes);
    }
}

// zlib's memory for a picture's stream: taken in order from a block of its
// own, which is kept for the next picture (the stream's state has the same
// size every time), and given back whole when the stream is made for a new
// picture.
struct part_memory {
    uint8_t* block;
    size_t used;
};
constexpr size_t PART_MEMORY_SIZE = 96 * 1024;
part_memory stream_memory = {nullptr, 0};

voidpf take_part_memory(voidpf opaque, uInt items, uInt size) {
    auto* memory = static_cast<part_memory*>(opaque);
    const size_t bytes = (size_t{items} * size + 63) & ~size_t{63};
    if (memory->block == nullptr || bytes > PART_MEMORY_SIZE - memory->used) return Z_NULL;
    uint8_t* at = memory->block + memory->used;
    memory->used += bytes;
    return at;
}

void keep_part_memory(voidpf, voidpf) {}

// The rows' Adler-32, the same sum either way: libdeflate's, where the
// build has it, takes a fraction of zlib's time.
uLong rows_adler32(const uint8_t* data, size_t size) {
#if defined(MOXEL_LIBDEFLATE)
    return libdeflate_adler32(1, data, size);
#else
    return adler32(1, data, static_cast<uInt>(size));
#endif
}

// Deflates one part with a stream that is new or reset (a reset stream
// deflates as a new one does). False when zlib failed or the part's room
// was too small.
bool deflate_part(z_stream& stream, deflated_part& part, bool last) {
    stream.next_in = const_cast<Bytef*>(part.in);
    stream.avail_in = static_cast<uInt>(part.in_size);
    stream.next_out = part.out;
    stream.avail_out = static_cast<uInt>(part.out_room);
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    part.out_size = stream.total_out;
    return stream.avail_in == 0 && (last ? result == Z_STREAM_END : result == Z_OK && stream.avail_out != 0);
}

// Gathers and deflates the parts in order, with one stream reset between
// them.
bool deflate_parts(const picture_rows& picture, size_t row_bytes, deflated_picture* d) {
    if (stream_memory.block == nullptr) stream_memory.block = static_cast<uint8_t*>(std::malloc(PART_MEMORY_SIZE));
    if (stream_memory.block == nullptr) return false;
    stream_memory.used = 0;
    z_stream stream{};
    stream.zalloc = take_part_memory;
    stream.zfree = keep_part_memory;
    stream.opaque = &stream_memory;
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -PART_WINDOW_BITS, PART_MEMORY_LEVEL,
                     PICTURE_DEFLATE_STRATEGY) != Z_OK)
        return false;
    bool ok = true;
    for (uint32_t k = 0; ok && k < PICTURE_PARTS; k++) {
        gather_rows(picture, row_bytes, d->parts[k]);
        ok = (k == 0 || deflateReset(&stream) == Z_OK) && deflate_part(stream, d->parts[k], k + 1 == PICTURE_PARTS);
    }
    deflateEnd(&stream);
    return ok;
}

// ---- Where the parts divide.
//
// A row of flat background deflates quickly, as one long run; each change
// of byte along a row starts a new run or a literal and costs more. A row's
// cost is taken as ROW_COST plus CHANGE_COST for every byte of it that
// differs from the byte before, counted on every SAMPLE_STEP-th row for the
// rows around it; the parts end where the running cost passes each equal
// share. So a model drawn anywhere, across the middle or in a band, leaves
// the parts about the same work.
constexpr uint32_t SAMPLE_STEP = 4;
constexpr uint32_t ROW_COST = 8, CHANGE_COST = 1;

// Counted in stretches of at most 255 bytes, each in a byte: the compiler
// then compares 16 bytes at a time.
uint32_t byte_changes(const uint8_t* row, size_t bytes) {
    uint32_t changes = 0;
    for (size_t from = 1; from < bytes; from += 255) {
        const size_t to = std::min(bytes, from + 255);
        uint8_t stretch = 0;
        for (size_t i = from; i < to; i++) stretch += row[i] != row[i - 1];
        changes += stretch;
    }
    return changes;
}

// ends[k]: the row after part k. Every part has at least one row.
void divide_rows(const picture_rows& picture, size_t row_bytes, uint32_t ends[PICTURE_PARTS]) {
    const uint32_t height = picture.height;
    const uint32_t groups = (height + SAMPLE_STEP - 1) / SAMPLE_STEP;
    std::vector<uint64_t> costs(groups);
    uint64_t total = 0;
    for (uint32_t g = 0; g < groups; g++) {
        const uint32_t y = g * SAMPLE_STEP, rows = std::min(SAMPLE_STEP, height - y);
        const uint32_t sample = y + rows / 2;
        const uint32_t changes = byte_changes(picture.held_row(picture, sample), row_bytes);
        costs[g] = uint64_t{rows} * (ROW_COST + CHANGE_COST * changes);
        total += costs[g];
    }
    uint64_t running = 0;
    uint32_t k = 0;
    for (uint32_t g = 0; g < groups && k + 1 < PICTURE_PARTS; g++) {
        running += costs[g];
        while (k + 1 < PICTURE_PARTS && running * PICTURE_PARTS >= total * (k + 1))
            ends[k++] = std::min(height, (g + 1) * SAMPLE_STEP);
    }
    for (; k < PICTURE_PARTS; k++) ends[k] = height;
    // Whole rows for every part: an end at least one past the last, and
    // room left for the parts after it.
    for (k = 0; k < PICTURE_PARTS; k++) {
        const uint32_t least = k == 0 ? 1 : ends[k - 1] + 1, most = height - (PICTURE_PARTS - 1 - k);
        ends[k] = std::clamp(ends[k], least, most);
    }
}

size_t picture_row_bytes(const picture_rows& picture) {
    return (size_t{picture.width} * static_cast<size_t>(picture.bit_depth) + 7) / 8;
}

}  // namespace

bool picture_in_parts(const picture_rows& picture) {
    const size_t row_bytes = picture_row_bytes(picture);
    return picture.bit_depth < 8 && picture.held_row != nullptr && picture.height >= PICTURE_PARTS &&
           picture.height * (row_bytes + 1) <= PICTURE_PARTED_LIMIT;
}

bool deflate_picture(const picture_rows& picture, deflated_picture* d) {
    const size_t row_bytes = picture_row_bytes(picture);
    const size_t line = row_bytes + 1;
    const size_t rows_size = picture.height * line;
    d->rows.reset(new uint8_t[rows_size]);
    // Each part's room: its stored size and a margin for block headers.
    uint32_t ends[PICTURE_PARTS];
    divide_rows(picture, row_bytes, ends);
    size_t room_total = 0;
    size_t rooms[PICTURE_PARTS];
    for (uint32_t k = 0; k < PICTURE_PARTS; k++) {
        const uint32_t from = k == 0 ? 0 : ends[k - 1], to = ends[k];
        const size_t size = (to - from) * line;
        rooms[k] = size + size / 1000 * 5 + 64;
        room_total += rooms[k];
        d->parts[k] = {from, to, d->rows.get() + from * line, size, nullptr, rooms[k], 0};
    }
    d->out.reset(new uint8_t[room_total]);
    size_t at = 0;
    for (uint32_t k = 0; k < PICTURE_PARTS; at += rooms[k], k++) d->parts[k].out = d->out.get() + at;
    if (!deflate_parts(picture, row_bytes, d)) return false;
    // The parts' rows lie one after another: one sum covers them all.
    d->adler = rows_adler32(d->rows.get(), rows_size);
    return true;
}
