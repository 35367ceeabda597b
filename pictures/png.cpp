// Pictures of the visible display as PNG files: 640 x 240, indexed colour at
// 2 bits per pixel, palette index = pixel value.
#include "pictures/png.h"

#include "display/palette.h"
#include "pictures/png_parts.h"
#include "pictures/scale.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>

#include "files/file_output.h"
#include "host/host.h"
#include "host/utf8.h"
#include "host/vram.h"

namespace {

constexpr unsigned PICTURE_WIDTH = 640;

// Pixel values 0..3 run from white to black.
constexpr png_color png_colour(uint32_t rgb) {
    return {static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8), static_cast<png_byte>(rgb)};
}

const png_color display_palette[4] = {png_colour(DISPLAY_GREYS[0]), png_colour(DISPLAY_GREYS[1]),
                                      png_colour(DISPLAY_GREYS[2]), png_colour(DISPLAY_GREYS[3])};

// The names in these messages are shown escaped (host/utf8.h). The shown
// name is gone before libpng's longjmp, which would skip its destructor.
void report_png_error(png_structp png, png_const_charp message) {
    {
        const std::string path = host_shown_name(static_cast<const char*>(png_get_error_ptr(png)));
        std::fprintf(stderr, "%s: %s: %s\n", host_program_name(), path.c_str(), message);
    }
    png_longjmp(png, 1);
}

void report_file_error(const char* verb, const char* path) {
    std::fprintf(stderr, "%s: cannot %s %s: %s\n", host_program_name(), verb, host_shown_name(path).c_str(),
                 std::strerror(errno));
}

void ignore_png_warning(png_structp, png_const_charp) {}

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

// Where a picture goes while it is written: the name the user gave, and
// the reason of the first failure of a write to it.
struct write_target {
    const char* path;
    int failure;  // errno of a failed write, 0 for none
};

void report_write_error(const char* path, const char* reason) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", host_program_name(), host_shown_name(path).c_str(), reason);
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
