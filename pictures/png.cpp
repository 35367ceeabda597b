// Pictures of the visible display as PNG files: 640 x 240, indexed colour at
// 2 bits per pixel, palette index = pixel value.
#include "pictures/png.h"

#include "display/palette.h"
#include "pictures/png_parts.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/host.h"
#include "host/vram.h"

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
    std::fprintf(stderr, "%s: cannot write %s: %s\n", host_program_name(), path, reason);
}

void report_png_write_error(png_structp png, png_const_charp message) {
    const auto* target = static_cast<const write_target*>(png_get_error_ptr(png));
    report_write_error(target->path, target->failure != 0 ? std::strerror(target->failure) : message);
    png_longjmp(png, 1);
}

// The bytes libpng hands over go to the scratch file; a short write keeps
// its reason for the message.
void write_bytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, out) == length) return;
    static_cast<write_target*>(png_get_error_ptr(png))->failure = errno != 0 ? errno : EIO;
    png_error(png, "write error");
}

void flush_bytes(png_structp png) {
    auto* out = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fflush(out) == 0) return;
    static_cast<write_target*>(png_get_error_ptr(png))->failure = errno != 0 ? errno : EIO;
    png_error(png, "write error");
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
bool write_png(std::FILE* out, write_target* target, const picture_rows& picture, const deflated_picture* deflated) {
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
// A picture is written to a scratch file of its own, made exclusively in
// the folder of the picture, and renamed over the picture's name only once
// it is complete and closed. So a file of that name is never truncated, and
// never replaced by a partial picture: a failure (a full disk, a folder that
// is not there or not writable) removes the scratch file, names the reason
// on standard error and leaves whatever was there before.

// What a name that is there but no regular file is.
const char* not_regular(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISCHR(mode)) return "it is a character device, not a regular file";
    if (S_ISBLK(mode)) return "it is a block device, not a regular file";
    if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

// The file a picture replaces: the name itself, or the file a symbolic link
// of that name leads to (the link stays). *mode is the replaced file's
// mode, or 0 for a new file. False, after the reason, for a name that is no
// regular file (a folder, a device) or cannot be looked at.
bool picture_target(const char* path, std::string* target, mode_t* mode) {
    *target = path;
    *mode = 0;
    struct stat info;
    if (lstat(path, &info) != 0) {
        if (errno == ENOENT) return true;
        report_write_error(path, std::strerror(errno));
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        if (stat(path, &info) != 0) return true;  // a link to nothing is replaced
        char* real = realpath(path, nullptr);
        if (real != nullptr) *target = real;
        std::free(real);
    }
    if (!S_ISREG(info.st_mode)) {
        report_write_error(path, not_regular(info.st_mode));
        return false;
    }
    *mode = info.st_mode & 07777;
    return true;
}

// A scratch file next to target: "FOLDER/.NAME.PID-N.tmp", made with
// O_EXCL so that it is ours alone. Returns its descriptor, or -1 after the
// reason (for the name the user gave).
int open_scratch(const char* path, const std::string& target, std::string* scratch) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    for (unsigned n = 0;; n++) {
        *scratch = folder + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
        const int fd = open(scratch->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno == EEXIST && n < 1000) continue;
        report_write_error(path, std::strerror(errno));
        return -1;
    }
}

// Writes the picture into a fresh scratch file for target and closes it.
// False after the reason, with the scratch file removed.
bool write_scratch(const char* path, const std::string& target, mode_t mode, const picture_rows& picture,
                   std::string* scratch) {
    const int fd = open_scratch(path, target, scratch);
    if (fd < 0) return false;
    // A picture that replaces a file keeps that file's permissions.
    if (mode != 0) fchmod(fd, mode);
    std::FILE* out = fdopen(fd, "wb");
    if (out == nullptr) {
        report_write_error(path, std::strerror(errno));
        close(fd);
        unlink(scratch->c_str());
        return false;
    }
    write_target context = {path, 0};
    deflated_picture deflated;
    const bool parted = picture_in_parts(picture) && deflate_picture(picture, &deflated);
    bool ok = write_png(out, &context, picture, parted ? &deflated : nullptr);
    if (std::fclose(out) != 0 && ok) {
        report_write_error(path, std::strerror(errno));
        ok = false;
    }
    if (!ok) unlink(scratch->c_str());
    return ok;
}

// Writes the picture and puts it in place of path.
bool write_png_file(const char* path, const picture_rows& picture) {
    std::string target, scratch;
    mode_t mode = 0;
    if (!picture_target(path, &target, &mode)) return false;
    if (!write_scratch(path, target, mode, picture, &scratch)) return false;
    if (std::rename(scratch.c_str(), target.c_str()) != 0) {
        report_write_error(path, std::strerror(errno));
        unlink(scratch.c_str());
        return false;
    }
    return true;
}

// Moves a finished scratch file to name unless a file of that name is
// there: 1 when moved, 0 when the name is taken, -1 after another failure
// (errno). Where the file system cannot rename without replacing, a hard
// link does the same.
int move_if_free(const std::string& scratch, const std::string& name) {
    if (renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return 1;
    if (errno == EEXIST) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (link(scratch.c_str(), name.c_str()) != 0) return errno == EEXIST ? 0 : -1;
    unlink(scratch.c_str());
    return 1;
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

// ---- Scaled grey pictures.

// The shown picture is 640 x 480: every display row twice.
constexpr uint32_t SHOWN_WIDTH = PICTURE_WIDTH;
constexpr uint32_t SHOWN_HEIGHT = 2 * VRAM_ROWS;

struct scaled_size {
    uint32_t width, height;
};

// The largest size of the shown picture's shape within the given one.
scaled_size fit_shown_picture(uint32_t max_width, uint32_t max_height) {
    const uint64_t w = std::max<uint32_t>(max_width, 1), h = std::max<uint32_t>(max_height, 1);
    scaled_size size{};
    if (w * SHOWN_HEIGHT <= h * SHOWN_WIDTH) {
        size = {static_cast<uint32_t>(w), static_cast<uint32_t>((w * SHOWN_HEIGHT + SHOWN_WIDTH / 2) / SHOWN_WIDTH)};
    } else {
        size = {static_cast<uint32_t>((h * SHOWN_WIDTH + SHOWN_HEIGHT / 2) / SHOWN_HEIGHT), static_cast<uint32_t>(h)};
    }
    return {std::max<uint32_t>(size.width, 1), std::max<uint32_t>(size.height, 1)};
}

// How much of each source cell (column or row) one output cell covers: the
// output cell o spans [o * source / out, (o + 1) * source / out).
struct cover {
    uint32_t first;
    std::vector<double> weights;  // for first, first + 1, ...
};

std::vector<cover> covers(uint32_t source, uint32_t out) {
    std::vector<cover> all(out);
    const double step = static_cast<double>(source) / out;
    for (uint32_t o = 0; o < out; o++) {
        const double from = o * step, to = (o + 1) * step;
        const uint32_t first = static_cast<uint32_t>(from);
        all[o].first = first;
        for (uint32_t s = first; s < source && s < to; s++) {
            all[o].weights.push_back(std::min<double>(to, s + 1) - std::max<double>(from, s));
        }
    }
    return all;
}

// The grey of a display pixel: value 0 is white, 3 black.
double pixel_grey(const uint8_t* vram, uint32_t x, uint32_t y) {
    const unsigned value = (vram[y * VRAM_STRIDE + x / 4] >> ((x % 4) * 2)) & 3u;
    return static_cast<double>(DISPLAY_GREYS[value] & 0xFFu);
}

// Rows of 8-bit greys: the display's rows averaged over the covers, which
// map the 240 display rows straight onto the output height (the doubling
// of rows changes nothing in a mean).
std::vector<uint8_t> scale_picture(const uint8_t* vram, scaled_size size) {
    const std::vector<cover> columns = covers(PICTURE_WIDTH, size.width);
    const std::vector<cover> rows = covers(VRAM_ROWS, size.height);
    std::vector<uint8_t> out(static_cast<size_t>(size.width) * size.height);
    for (uint32_t oy = 0; oy < size.height; oy++) {
        for (uint32_t ox = 0; ox < size.width; ox++) {
            double sum = 0, area = 0;
            for (size_t j = 0; j < rows[oy].weights.size(); j++) {
                for (size_t i = 0; i < columns[ox].weights.size(); i++) {
                    const double w = rows[oy].weights[j] * columns[ox].weights[i];
                    sum += w * pixel_grey(vram, columns[ox].first + static_cast<uint32_t>(i),
                                          rows[oy].first + static_cast<uint32_t>(j));
                    area += w;
                }
            }
            out[static_cast<size_t>(oy) * size.width + ox] = static_cast<uint8_t>(sum / area + 0.5);
        }
    }
    return out;
}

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
    std::string scratch;
    if (!write_scratch(first.c_str(), first, 0, picture, &scratch)) return false;
    for (unsigned number = 1; number <= 9999; number++) {
        char name[32];
        std::snprintf(name, sizeof name, "-%04u.png", number);
        *saved = stem + std::string(name);
        const int moved = move_if_free(scratch, *saved);
        if (moved == 1) return true;
        if (moved < 0) {
            report_write_error(saved->c_str(), std::strerror(errno));
            unlink(scratch.c_str());
            return false;
        }
    }
    unlink(scratch.c_str());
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
