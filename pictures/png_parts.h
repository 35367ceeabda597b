// The rows of a PNG picture to write, and their deflate in parts.
//
// A picture of fewer than 8 bits a pixel (which libpng writes with no row
// filter) is deflated here rather than row by row in libpng: its rows, each
// after its filter byte 0, in PICTURE_PARTS parts of whole rows, each a raw
// deflate stream of its own that ends on a byte boundary, the last one
// final. Joined behind a zlib header and followed by the Adler-32 of all
// the rows, they are one zlib stream, which png.cpp writes as one IDAT
// chunk. Where the parts divide depends on the picture alone
// (png_parts.cpp), and the file's bytes depend on where they divide. Run
// lengths only (Z_RLE) look back one byte at most, so a part loses next to
// nothing by starting afresh.
#pragma once
#include <png.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// Run lengths only: a picture of dither patterns and flat areas compresses
// as well with them as with zlib's default search, at a fraction of its cost.
constexpr int PICTURE_DEFLATE_STRATEGY = Z_RLE;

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

constexpr uint32_t PICTURE_PARTS = 4;

struct deflated_part {
    uint32_t from_row, to_row;
    uint8_t* in;
    size_t in_size;
    uint8_t* out;
    size_t out_room, out_size;
};

struct deflated_picture {
    // Written whole before they are read: left uninitialised.
    std::unique_ptr<uint8_t[]> rows, out;
    deflated_part parts[PICTURE_PARTS];
    uLong adler = 0;
};

// Whether the picture is deflated in parts: fewer than 8 bits a pixel, its
// rows as they are held at hand, at least a row a part, and not too large.
bool picture_in_parts(const picture_rows& picture);

// Deflates the picture's rows in parts into d, on the calling thread; false
// when zlib failed (the picture is then written row by row).
bool deflate_picture(const picture_rows& picture, deflated_picture* d);
