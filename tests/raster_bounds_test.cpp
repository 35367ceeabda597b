// Every drawing operation, fed arbitrary 16-bit coordinates, writes only the
// memory of the current surface (the sanitizer builds check the reads).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/vram.h"
#include "raster/gx.h"

namespace {

// A stray write up to 4096 bytes, or 16 rows of 256, off either end lands in a guard area and
// changes its pattern; one farther out leaves the vector, where only a sanitizer build sees it.
constexpr size_t guard = 4096;
constexpr uint16_t rows = 40;
constexpr size_t surface_bytes = static_cast<size_t>(rows) * 256;

int16_t pick(std::mt19937& random)
{
    // The 16-bit extremes, both sides of a byte boundary (3, 4), of the last row here (39, 40) and
    // of the last x in a 256-byte row of four-pixel bytes (1023, 1024).
    static const int16_t edges[] = {-32768, -32767, -1025, -1024, -1, 0, 1, 3, 4, 39, 40, 239, 240, 1023, 1024, 32766, 32767};
    if (random() % 2 == 0) return edges[random() % (sizeof edges / sizeof edges[0])];
    return static_cast<int16_t>(random());
}

TEST(RasterBounds, DrawingStaysInsideTheSurface)
{
    std::vector<uint8_t> memory(guard + surface_bytes + guard, 0x5A);
    gx_surface surface{memory.data() + guard, 256, rows, 1};
    gx_reset_state();
    gx_select(&surface);
    std::mt19937 random(20240613);
    for (int round = 0; round < 3000; ++round) {
        // All nine values are drawn even for gx_pset, and pick takes two numbers on either branch,
        // so a round's values do not depend on which operation runs.
        int16_t v[9];
        for (int16_t& value : v) value = pick(random);
        switch (round % 10) {
        case 0: gx_pset(v[0], v[1], v[2]); break;
        case 1: gx_hline(v[0], v[1], v[2], v[3]); break;
        case 2: gx_box(v[0], v[1], v[2], v[3], v[4]); break;
        case 3: gx_fill_box(v[0], v[1], v[2], v[3], v[4]); break;
        case 4: gx_line(v[0], v[1], v[2], v[3], v[4]); break;
        case 5: gx_quad_lines(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]); break;
        case 6: gx_fill_triangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6]); break;
        case 7: gx_fill_quad(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]); break;
        // The mask keeps the radius in 0..1023: -1 becomes 1023 and -32768 becomes 0. The largest
        // radius is tried once after the loop.
        case 8: gx_fill_disc(v[0], v[1], static_cast<int16_t>(v[2] & 0x3FF), v[3]); break;
        case 9: gx_circle(v[0], v[1], static_cast<int16_t>(v[2] & 0x3FF), v[3]); break;
        }
    }
    gx_fill_disc(0, 0, 32767, 7);
    gx_circle(-32768, 32767, 32767, 7);
    gx_clear(-128);
    gx_reset_state();
    for (size_t k = 0; k < guard; ++k) {
        ASSERT_EQ(memory[k], 0x5A) << "before the surface, byte " << k;
        // The rear guard starts at 4096 + 10240 = 14336.
        ASSERT_EQ(memory[guard + surface_bytes + k], 0x5A) << "after the surface, byte " << k;
    }
}

TEST(RasterBounds, CopyStaysInsideBothSurfaces)
{
    std::vector<uint8_t> memory(guard + surface_bytes + guard, 0x5A);
    gx_surface destination{memory.data() + guard, 256, rows, 1};
    // The source is only read, so it has no guards; its 0x33 differs from 0x5A, so copied bytes
    // that stray show up.
    std::vector<uint8_t> source_memory(static_cast<size_t>(rows) * 128, 0x33);
    gx_surface source{source_memory.data(), 128, rows, 1};
    std::mt19937 random(77);
    for (int round = 0; round < 2000; ++round) {
        uint16_t v[6];
        // Negative picks become large unsigned values, -1 giving 65535.
        for (uint16_t& value : v) value = static_cast<uint16_t>(pick(random));
        gx_copy(v[0], v[1], v[2], v[3], source, v[4], v[5], destination);
    }
    for (size_t k = 0; k < guard; ++k) {
        ASSERT_EQ(memory[k], 0x5A) << "before the surface, byte " << k;
        ASSERT_EQ(memory[guard + surface_bytes + k], 0x5A) << "after the surface, byte " << k;
    }
}

TEST(RasterBounds, DirectDisplayOperationsStayInDisplayMemory)
{
    std::mt19937 random(5);
    for (int round = 0; round < 2000; ++round) {
        int16_t v[5];
        for (int16_t& value : v) value = pick(random);
        switch (round % 4) {
        case 0: vram_pset(v[0], v[1], v[2]); break;
        case 1: vram_put_byte(v[0], v[1], static_cast<uint8_t>(v[2])); break;
        case 2: vram_put_word(v[0], v[1], static_cast<uint16_t>(v[2])); break;
        // The product wraps in 32 bits: 1234h gives 12341234h, while -1, sign-extended first,
        // gives FFFEFFFFh.
        case 3: vram_put_dword(v[0], v[1], static_cast<uint32_t>(v[2]) * 65537u); break;
        }
    }
    // These 601 rows pass every row number modulo 256 at least twice.
    vram_fill_box(-3, -300, 40, 300, 1);
    vram_clear(-128);
    SUCCEED();
}

}  // namespace
