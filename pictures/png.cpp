// Pictures of the visible display as PNG files: 640 x 240, indexed colour at
// 2 bits per pixel, palette index = pixel value.
#include "pictures/png.h"

#include "display/palette.h"
#include "pictures/scale.h"

#include <png.h>
#include <zlib.h>
#if defined(MOXEL_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/file_output.h"
#include "host/host.h"
#include "host/vram.h"
#include "host/workers.h"

namespace {

constexpr unsigned PICTURE_WIDTH = 640;

// Pixel values 0..3 run from white to black.
constexpr png_color png_colour(uint32_t rgb) {
    return {static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8), static_cast<png_byte>(rgb)};
}

const png_color display_palette[4] = {png_colour(DISPLAY_GREYS[0]), png_colour(DISPLAY_GREYS[1]),
                                      png_colour(DISPLAY_GREYS[2]), png_colour(DISPLAY_GREYS[3])};

void report_png_error(png_structp png, png_const_charp message) {
    const char* path = static_cast<const char*>(png_get_error_ptr(png));
    std::fprintf(stderr, "%s: %s: %s\n", host_program_name(), path, message);
    png_longjmp(png, 1);
}

void report_file_error(const char* verb, const char* path) {
    std::fprintf(stderr, "%s: cannot %s %s: %s\n", host_program_name(), verb, path, std::strerror(errno));
}

void ignore_png_warning(png_structp, png_const_charp) {}

// Run lengths only: a picture of dither patterns and flat areas compresses
// as well with them as with zlib's default search, at a fraction of its cost.
constexpr int PICTURE_DEFLATE_STRATEGY = Z_RLE;

// Display bytes hold their leftmost pixel in the low bit pair, PNG bytes in
// the high pair; reversing the four pairs converts either way. Eight bytes
// at a time: the pairs of each byte swapped, then its halves.
void repack_row(const uint8_t* from, uint8_t* to) {
    static_assert(VRAM_VISIBLE_BYTES % 8 == 0);
    for (unsigned i = 0; i < VRAM_VISIBLE_BYTES; i += 8) {
        uint64_t x;
        std::memcpy(&x, from + i, 8);
        x = ((x & 0x3333333333333333u) << 2) | ((x >> 2) & 0x3333333333333333u);
        x = ((x & 0x0F0F0F0F0F0F0F0Fu) << 4) | ((x >> 4) & 0x0F0F0F0F0F0F0F0Fu);
        std::memcpy(to + i, &x, 8);
    }
}

// A picture to write: its header, and where its rows come from. row gives
// row y, pointing into the picture's source or into scratch, which holds one
// display row.
struct picture_rows {
    uint32_t width, height;
    int bit_depth, colour_type;
    const png_color* palette;  // null for none
    int palette_size;
    const void* source;
    const uint8_t* (*row)(const picture_rows& picture, uint32_t y, uint8_t* scratch);
    // Row y's bytes as they are held, before any repacking: bytes equal
    // where the row's are. Null where rows are only made by row (such a
    // picture is not deflated in parts).
    const uint8_t* (*held_row)(const picture_rows& picture, uint32_t y);
};

// Where a picture goes while it is written: the name the user gave, and
// the reason of the first failure of a write to it.
struct write_target {
    const char* path;
    int failure;  // errno of a failed write, 0 for none
};

void report_write_error(const char* path, const char* reason) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", host_program_name(), path, reason);
}

void report_png_write_error(png_structp png, png_const_charp message) {
    const auto* target = static_cast<const write_target*>(png_get_error_ptr(png));
    report_write_error(target->path, target->failure != 0 ? std::strerror(target->failure) : message);
    png_longjmp(png, 1);
}

// The bytes libpng hands over go to the picture's file; a failed write
// keeps its reason for the message.
void write_bytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<file_output*>(png_get_io_ptr(png));
    if (file_output_write(out, data, length)) return;
    static_cast<write_target*>(png_get_error_ptr(png))->failure = out->error;
    png_error(png, "write error");
}

// Nothing to do: what the file holds back is written when it is finished.
void flush_bytes(png_structp) {}

// ---- The picture's data deflated in parts.
//
// A picture of fewer than 8 bits a pixel (which libpng writes with no row
// filter) is deflated here rather than row by row in libpng: its rows,
// each after its filter byte 0, in PICTURE_PARTS parts of whole rows, each
// a raw deflate stream of its own that ends on a byte boundary, the last
// one final. Joined behind a zlib header and followed by the Adler-32 of
// all the rows, they are one zlib stream, written as one IDAT chunk. Where
// the parts divide depends on the picture alone, so the picture's bytes are
// the same however many threads deflate them; where the frame's threads are
// running they deflate parts beside the caller, one part each. Run lengths
// only (Z_RLE) look back one byte at most, so a part loses next to nothing
// by starting afresh.
constexpr uint32_t PICTURE_PARTS = 4;
// The memory level sets the hash table, which run lengths never read but
// zlib clears (16 KiB here), and the symbols a block holds (4096). The
// window of 8 KiB keeps a part of up to about 15 KiB in zlib's buffer
// without sliding it, which costs more than the run search of a part.
constexpr int PART_MEMORY_LEVEL = 6;
constexpr int PART_WINDOW_BITS = 13;
constexpr size_t PICTURE_PARTED_LIMIT = size_t{4} << 20;  // larger: libpng's own, row by row

struct deflated_part {
    uint32_t from_row, to_row;
    uint8_t* in;
    size_t in_size;
    uint8_t* out;
    size_t out_room, out_size;
    uLong adler;
    bool ok;
};

struct deflated_picture {
    const picture_rows* picture;
    size_t row_bytes;
    // Written whole before they are read: left uninitialised, so that their
    // fresh pages are first touched by the threads that fill them.
    std::unique_ptr<uint8_t[]> rows, out;
    deflated_part parts[PICTURE_PARTS];
    std::atomic<bool> taken[PICTURE_PARTS] = {};
    uLong adler = 0;
};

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

// zlib's memory for the parts one thread deflates: taken in order from a
// block of its own, which is kept for the next picture (the stream's state
// has the same size every time), and given back whole when the thread's
// stream is made for a new picture.
struct part_memory {
    uint8_t* block;
    size_t used;
};
constexpr size_t PART_MEMORY_SIZE = 96 * 1024;
part_memory part_memories[WORKERS_MAX_PARTS];

voidpf take_part_memory(voidpf opaque, uInt items, uInt size) {
    auto* memory = static_cast<part_memory*>(opaque);
    const size_t bytes = (size_t{items} * size + 63) & ~size_t{63};
    if (memory->block == nullptr || bytes > PART_MEMORY_SIZE - memory->used) return Z_NULL;
    uint8_t* at = memory->block + memory->used;
    memory->used += bytes;
    return at;
}

void keep_part_memory(voidpf, voidpf) {}

// The part's Adler-32, the same sum either way: libdeflate's, where the
// build has it, takes a fraction of zlib's time.
uLong part_adler32(const uint8_t* data, size_t size) {
#if defined(MOXEL_LIBDEFLATE)
    return libdeflate_adler32(1, data, size);
#else
    return adler32(1, data, static_cast<uInt>(size));
#endif
}

// A thread's stream, made at its first part of a picture and reset for each
// further one: a reset stream deflates as a new one does.
struct part_stream {
    z_stream stream;
    bool made;
};

void deflate_part(const deflated_picture& d, deflated_part& part, part_memory& memory, part_stream& s, bool last) {
    gather_rows(*d.picture, d.row_bytes, part);
    part.ok = false;
    if (!s.made) {
        s.stream = {};
        memory.used = 0;
        s.stream.zalloc = take_part_memory;
        s.stream.zfree = keep_part_memory;
        s.stream.opaque = &memory;
        if (deflateInit2(&s.stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -PART_WINDOW_BITS, PART_MEMORY_LEVEL,
                         PICTURE_DEFLATE_STRATEGY) != Z_OK)
            return;
        s.made = true;
    } else if (deflateReset(&s.stream) != Z_OK) {
        return;
    }
    z_stream& stream = s.stream;
    stream.next_in = const_cast<Bytef*>(part.in);
    stream.avail_in = static_cast<uInt>(part.in_size);
    stream.next_out = part.out;
    stream.avail_out = static_cast<uInt>(part.out_room);
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    part.ok = stream.avail_in == 0 && (last ? result == Z_STREAM_END : result == Z_OK && stream.avail_out != 0);
    part.out_size = stream.total_out;
    part.adler = part_adler32(part.in, part.in_size);
}

// A thread's share: its own part first, so that a part's rows and output
// stay with the same thread from picture to picture, then any part not yet
// taken.
void deflate_parts(void* context, uint32_t thread) {
    auto* picture = static_cast<deflated_picture*>(context);
    part_stream stream{};
    for (uint32_t i = 0; i < PICTURE_PARTS; i++) {
        const uint32_t k = (thread + i) % PICTURE_PARTS;
        if (picture->taken[k].exchange(true, std::memory_order_relaxed)) continue;
        deflate_part(*picture, picture->parts[k], part_memories[thread], stream, k + 1 == PICTURE_PARTS);
    }
    if (stream.made) deflateEnd(&stream.stream);
}

// ---- Where the parts divide.
//
// A row of flat background deflates quickly, as one long run; each change
// of byte along a row starts a new run or a literal and costs more. A row's
// cost is taken as ROW_COST plus CHANGE_COST for every byte of it that
// differs from the byte before, counted on every SAMPLE_STEP-th row for the
// rows around it; the parts end where the running cost passes each equal
// share. So a model drawn anywhere, across the middle or in a band, leaves
// the threads about the same work.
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

bool picture_in_parts(const picture_rows& picture) {
    const size_t row_bytes = picture_row_bytes(picture);
    return picture.bit_depth < 8 && picture.held_row != nullptr && picture.height >= PICTURE_PARTS &&
           picture.height * (row_bytes + 1) <= PICTURE_PARTED_LIMIT;
}

// False when zlib failed (the picture is then written row by row).
bool deflate_picture(const picture_rows& picture, deflated_picture* d) {
    const size_t row_bytes = picture_row_bytes(picture);
    const size_t line = row_bytes + 1;
    d->picture = &picture;
    d->row_bytes = row_bytes;
    d->rows.reset(new uint8_t[picture.height * line]);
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
        d->parts[k] = {from, to, d->rows.get() + from * line, size, nullptr, rooms[k], 0, 0, false};
    }
    d->out.reset(new uint8_t[room_total]);
    size_t at = 0;
    for (uint32_t k = 0; k < PICTURE_PARTS; at += rooms[k], k++) d->parts[k].out = d->out.get() + at;
    for (std::atomic<bool>& t : d->taken) t.store(false, std::memory_order_relaxed);
    // The blocks are made here, so that no thread but this one allocates.
    uint32_t threads = std::min(workers_running(), PICTURE_PARTS);
    for (uint32_t t = 0; t < threads; t++) {
        if (part_memories[t].block == nullptr)
            part_memories[t].block = static_cast<uint8_t*>(std::malloc(PART_MEMORY_SIZE));
        if (part_memories[t].block == nullptr) threads = t;
    }
    if (threads == 0) return false;
    workers_run(threads, deflate_parts, d);
    d->adler = d->parts[0].adler;
    for (uint32_t k = 0; k < PICTURE_PARTS; k++) {
        if (!d->parts[k].ok) return false;
        if (k > 0) d->adler = adler32_combine(d->adler, d->parts[k].adler, static_cast<z_off_t>(d->parts[k].in_size));
    }
    return true;
}

// The zlib stream of the parts as one IDAT chunk: the header (a window of
// 32 KiB, more than any part looks back, at the fastest level, as zlib
// writes it for run lengths), the parts, the Adler-32.
void write_deflated(png_structp png, const deflated_picture& d) {
    static const png_byte header[2] = {0x78, 0x01};
    png_byte adler[4];
    png_save_uint_32(adler, static_cast<png_uint_32>(d.adler));
    size_t size = sizeof header + sizeof adler;
    for (const deflated_part& part : d.parts) size += part.out_size;
    png_write_chunk_start(png, reinterpret_cast<png_const_bytep>("IDAT"), static_cast<png_uint_32>(size));
    png_write_chunk_data(png, header, sizeof header);
    for (const deflated_part& part : d.parts) png_write_chunk_data(png, part.out, part.out_size);
    png_write_chunk_data(png, adler, sizeof adler);
    png_write_chunk_end(png);
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
}

// libpng reports errors by longjmp, so the work between setjmp and the end
// keeps no objects with destructors (the deflated data, when there is,
// belongs to the caller).
bool write_png(file_output* out, write_target* target, const picture_rows& picture, const deflated_picture* deflated) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, target, report_png_write_error, ignore_png_warning);
    if (png == nullptr) {
        report_write_error(target->path, "libpng cannot start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, write_bytes, flush_bytes);
    png_set_compression_strategy(png, PICTURE_DEFLATE_STRATEGY);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bit_depth, picture.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.palette != nullptr) png_set_PLTE(png, info, picture.palette, picture.palette_size);
    png_write_info(png, info);
    if (deflated != nullptr) {
        write_deflated(png, *deflated);
    } else {
        uint8_t scratch[VRAM_VISIBLE_BYTES];
        for (uint32_t y = 0; y < picture.height; y++) png_write_row(png, picture.row(picture, y, scratch));
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- Files written whole or not at all.
//
// A picture is written through the whole-file writer (files/file_output.h):
// into a scratch file of its own in the folder of the picture, put in place
// of the picture's name only once it is complete. So a file of that name is
// never truncated, and never replaced by a partial picture: a failure (a
// full disk, a folder that is not there or not writable) removes the
// scratch file, names the reason on standard error and leaves whatever was
// there before.

// Writes the picture into out. False after the reason (for the name the
// user gave), with out abandoned.
bool write_picture(const char* path, file_output* out, const picture_rows& picture) {
    write_target context = {path, 0};
    deflated_picture deflated;
    const bool parted = picture_in_parts(picture) && deflate_picture(picture, &deflated);
    if (write_png(out, &context, picture, parted ? &deflated : nullptr)) return true;
    file_output_abandon(out);
    return false;
}

// Writes the picture and puts it in place of path. A name that is there
// but no regular file (a folder, a device) is refused.
bool write_png_file(const char* path, const picture_rows& picture) {
    file_output out;
    std::string reason;
    if (!file_output_begin(&out, path, &reason)) {
        if (out.refused != file_kind::regular) reason = file_kind_refusal(out.refused);
        report_write_error(path, reason.c_str());
        return false;
    }
    if (!write_picture(path, &out, picture)) return false;
    if (file_output_commit(&out, &reason)) return true;
    report_write_error(path, reason.c_str());
    return false;
}

// A row of the display, repacked into PNG order.
const uint8_t* display_row(const picture_rows& picture, uint32_t y, uint8_t* scratch) {
    repack_row(static_cast<const uint8_t*>(picture.source) + y * VRAM_STRIDE, scratch);
    return scratch;
}

// A row of the picture as it is shown: display row y / 2, repacked.
const uint8_t* doubled_row(const picture_rows& picture, uint32_t y, uint8_t* scratch) {
    return display_row(picture, y / 2, scratch);
}

const uint8_t* held_display_row(const picture_rows& picture, uint32_t y) {
    return static_cast<const uint8_t*>(picture.source) + y * VRAM_STRIDE;
}

const uint8_t* held_doubled_row(const picture_rows& picture, uint32_t y) { return held_display_row(picture, y / 2); }

// A row of 8-bit greys, as scale_picture made them.
const uint8_t* grey_row(const picture_rows& picture, uint32_t y, uint8_t*) {
    return static_cast<const uint8_t*>(picture.source) + static_cast<size_t>(y) * picture.width;
}

bool read_picture(std::FILE* in, const char* path, uint8_t* vram) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(path), report_png_error, ignore_png_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, in);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != PICTURE_WIDTH || png_get_image_height(png, info) != VRAM_ROWS ||
        png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 2 ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_error(png, "not a 640 x 240 picture of 2-bit palette indices");
    }
    uint8_t row[VRAM_VISIBLE_BYTES];
    for (unsigned y = 0; y < VRAM_ROWS; y++) {
        png_read_row(png, row, nullptr);
        uint8_t* line = vram + y * VRAM_STRIDE;
        repack_row(row, line);
        std::memset(line + VRAM_VISIBLE_BYTES, 0, VRAM_STRIDE - VRAM_VISIBLE_BYTES);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool png_write_display(const char* path, const uint8_t* vram) {
    const picture_rows picture = {PICTURE_WIDTH, VRAM_ROWS,       2, PNG_COLOR_TYPE_PALETTE, display_palette, 4, vram,
                                  display_row,   held_display_row};
    return write_png_file(path, picture);
}

bool png_write_display_doubled(const char* path, const uint8_t* vram) {
    const picture_rows picture = {PICTURE_WIDTH, 2 * VRAM_ROWS,   2, PNG_COLOR_TYPE_PALETTE, display_palette, 4, vram,
                                  doubled_row,   held_doubled_row};
    return write_png_file(path, picture);
}

bool png_write_display_numbered(const char* stem, const uint8_t* vram, std::string* saved) {
    const picture_rows picture = {PICTURE_WIDTH, 2 * VRAM_ROWS,   2, PNG_COLOR_TYPE_PALETTE, display_palette, 4, vram,
                                  doubled_row,   held_doubled_row};
    const std::string first = std::string(stem) + "-0001.png";
    file_output out;
    std::string reason;
    if (!file_output_begin_new(&out, first, &reason)) {
        report_write_error(first.c_str(), reason.c_str());
        return false;
    }
    if (!write_picture(first.c_str(), &out, picture)) return false;
    if (!file_output_finish(&out, &reason)) {
        report_write_error(first.c_str(), reason.c_str());
        return false;
    }
    for (unsigned number = 1; number <= 9999; number++) {
        char name[32];
        std::snprintf(name, sizeof name, "-%04u.png", number);
        *saved = stem + std::string(name);
        const int placed = file_output_commit_free(&out, *saved, &reason);
        if (placed == 1) return true;
        if (placed < 0) {
            report_write_error(saved->c_str(), reason.c_str());
            return false;
        }
    }
    file_output_abandon(&out);
    std::fprintf(stderr, "%s: no free picture name left in this folder\n", host_program_name());
    return false;
}

bool png_write_display_scaled(const char* path, const uint8_t* vram, uint32_t max_width, uint32_t max_height) {
    const scaled_size size = fit_shown_picture(max_width, max_height);
    const std::vector<uint8_t> greys = scale_picture(vram, size);
    const picture_rows picture = {size.width,   size.height, 8,      PNG_COLOR_TYPE_GRAY, nullptr, 0,
                                  greys.data(), grey_row,    nullptr};
    return write_png_file(path, picture);
}

bool png_read_display(const char* path, uint8_t* vram) {
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        report_file_error("read", path);
        return false;
    }
    const bool ok = read_picture(in, path, vram);
    std::fclose(in);
    return ok;
}

bool png_inspect(const char* path, png_file_info* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->bit_depth = png_get_bit_depth(png, info);
    out->paletted = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    png_colorp colors = nullptr;
    int count = 0;
    out->palette.clear();
    if (png_get_PLTE(png, info, &colors, &count) != 0) {
        for (int i = 0; i < count; i++) out->palette.push_back({colors[i].red, colors[i].green, colors[i].blue});
    }
    const size_t row_bytes = png_get_rowbytes(png, info);
    out->rows.assign(out->height, std::vector<uint8_t>(row_bytes));
    for (auto& row : out->rows) png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

size_t png_deflate_display(const uint8_t* vram) {
    const picture_rows picture = {PICTURE_WIDTH, VRAM_ROWS,       2, PNG_COLOR_TYPE_PALETTE, display_palette, 4, vram,
                                  display_row,   held_display_row};
    deflated_picture deflated;
    if (!deflate_picture(picture, &deflated)) return 0;
    size_t size = 2 + 4;
    for (const deflated_part& part : deflated.parts) size += part.out_size;
    return size;
}
