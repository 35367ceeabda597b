// Pictures of the visible display as PNG files: 640 x 240, indexed colour at
// 2 bits per pixel, palette index = pixel value.
#include "platform/png.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <cerrno>
#include <cstring>

#include "platform/host.h"
#include "platform/vram.h"

namespace {

// Moves pictures between display memory and PNG files through libpng, one row at a time. For
// writing and reading alike, an outer function opens and closes the file, an inner one drives
// libpng, and repack_row turns the bit pairs round. A libpng error there prints the path and jumps
// back to the setjmp, which frees the libpng structs and returns false. png_inspect stands apart:
// it takes other sizes and formats and hands out rows without turning the pairs.
constexpr unsigned PICTURE_WIDTH = 640;

// Display bytes hold their leftmost pixel in the low bit pair, PNG bytes in
// the high pair; reversing the four pairs converts either way.
constexpr std::array<uint8_t, 256> make_pair_reversal() {
    std::array<uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; b++) {
        // For example 0x1B, whose pairs from low to high are 3, 2, 1, 0, becomes 0xE4, which holds
        // 3, 2, 1, 0 from high to low.
        table[b] = static_cast<uint8_t>(((b & 0x03u) << 6) | ((b & 0x0Cu) << 2) |
                                        ((b & 0x30u) >> 2) | ((b & 0xC0u) >> 6));
    }
    return table;
}
constexpr std::array<uint8_t, 256> pair_reversal = make_pair_reversal();

// Pixel values 0..3 run from white to black.
const png_color display_palette[4] = {
    {255, 255, 255}, {170, 170, 170}, {85, 85, 85}, {0, 0, 0}};

// The error pointer is the path given when the png struct was created. libpng does not allow an
// error handler to return, hence the jump.
void report_png_error(png_structp png, png_const_charp message) {
    const char* path = static_cast<const char*>(png_get_error_ptr(png));
    std::fprintf(stderr, "%s: %s: %s\n", host_program_name(), path, message);
    png_longjmp(png, 1);
}

// Reads errno, so call it straight after the call that failed, before anything else can change it.
void report_file_error(const char* verb, const char* path) {
    std::fprintf(stderr, "%s: cannot %s %s: %s\n", host_program_name(), verb, path,
                 std::strerror(errno));
}

// Passed to libpng in place of its default handler, which would print warnings on standard error.
void ignore_png_warning(png_structp, png_const_charp) {}

void repack_row(const uint8_t* from, uint8_t* to) {
    for (unsigned i = 0; i < VRAM_VISIBLE_BYTES; i++) to[i] = pair_reversal[from[i]];
}

// libpng reports errors by longjmp, so the work between setjmp and the end
// keeps no objects with destructors.
bool write_picture(std::FILE* out, const char* path, const uint8_t* vram) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(path),
                                              report_png_error, ignore_png_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // An error in a later libpng call comes back here with a nonzero value, so one branch cleans
    // up for both a missing info struct and a failed write. The file stays open; the caller closes
    // it.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    // At 2 bits a pixel, 640 pixels fill exactly 160 bytes, so a PNG row is as long as the visible
    // part of a display row.
    png_set_IHDR(png, info, PICTURE_WIDTH, VRAM_ROWS, 2, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, display_palette, 4);
    png_write_info(png, info);
    uint8_t row[VRAM_VISIBLE_BYTES];
    for (unsigned y = 0; y < VRAM_ROWS; y++) {
        // Steps by 256 bytes but takes 160, so the hidden 96 bytes of a row stay out of the
        // picture.
        repack_row(vram + y * VRAM_STRIDE, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Rows land in vram as they are decoded, so a file that breaks off midway returns false with the
// earlier rows already overwritten.
bool read_picture(std::FILE* in, const char* path, uint8_t* vram) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(path),
                                             report_png_error, ignore_png_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, in);
    png_read_info(png, info);
    // This must come before the first row is read: the row buffer holds 160 bytes, and a wider or
    // deeper picture would run past its end. The palette colours are not compared; the indices
    // alone become pixel values.
    if (png_get_image_width(png, info) != PICTURE_WIDTH ||
        png_get_image_height(png, info) != VRAM_ROWS ||
        png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
        png_get_bit_depth(png, info) != 2 ||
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
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        report_file_error("write", path);
        return false;
    }
    bool ok = write_picture(out, path, vram);
    // Buffered data may reach the disk only at fclose, so a full disk can first show here. The
    // file is closed either way, but a failed close is reported only when the picture itself went
    // through.
    if (std::fclose(out) != 0 && ok) {
        report_file_error("write", path);
        ok = false;
    }
    return ok;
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
    // With null handlers libpng uses its own: it prints the error without the path and jumps to
    // the setjmp below.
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
