// Every drawing operation, fed arbitrary 16-bit coordinates, writes only the
// memory of the current surface (the sanitizer builds check the reads).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "host/vram.h"
#include "raster/gx.h"

namespace {

// Bytes kept on each side of the surface. A write that strays by up to this much changes the fill
// value and is found.
constexpr size_t guard = 4096;
// Far fewer rows than the display's 240, so that many of the coordinates drawn fall below the
// surface.
constexpr uint16_t rows = 40;
constexpr size_t surface_bytes = static_cast<size_t>(rows) * 256;

// Half of the values come from the table and half from the full 16-bit range. The table holds both
// sides of each limit: rows 39 and 40 here, 239 and 240 on the display, and columns 1023 and 1024,
// as 256 bytes hold 1024 pixels.
int16_t pick(std::mt19937& random) {
    static const int16_t edges[] = {-32768, -32767, -1025, -1024, -1,   0,    1,     3,    4,
                                    39,     40,     239,   240,   1023, 1024, 32766, 32767};
    if (random() % 2 == 0) return edges[random() % (sizeof edges / sizeof edges[0])];
    return static_cast<int16_t>(random());
}

TEST(RasterBounds, DrawingStaysInsideTheSurface) {
    std::vector<uint8_t> memory(guard + surface_bytes + guard, 0x5A);
    gx_surface surface{memory.data() + guard, 256, rows, 1};
    gx_reset_state();
    gx_select(&surface);
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(20240613);
    for (int round = 0; round < 3000; ++round) {
        int16_t v[9];
        // Nine values are drawn each round, even for operations that take fewer.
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
            // The mask keeps the radius in 0..1023, so -1 becomes 1023. The largest radius is
            // tried once for each shape after the loop.
            case 8: gx_fill_disc(v[0], v[1], static_cast<int16_t>(v[2] & 0x3FF), v[3]); break;
            case 9: gx_circle(v[0], v[1], static_cast<int16_t>(v[2] & 0x3FF), v[3]); break;
        }
    }
    gx_fill_disc(0, 0, 32767, 7);
    gx_circle(-32768, 32767, 32767, 7);
    gx_clear(-128);
    // The reset comes before the checks because a failed ASSERT leaves the test at once, and the
    // selected surface is a local.
    gx_reset_state();
    for (size_t k = 0; k < guard; ++k) {
        ASSERT_EQ(memory[k], 0x5A) << "before the surface, byte " << k;
        ASSERT_EQ(memory[guard + surface_bytes + k], 0x5A) << "after the surface, byte " << k;
    }
}

TEST(RasterBounds, CopyStaysInsideBothSurfaces) {
    std::vector<uint8_t> memory(guard + surface_bytes + guard, 0x5A);
    gx_surface destination{memory.data() + guard, 256, rows, 1};
    std::vector<uint8_t> source_memory(static_cast<size_t>(rows) * 128, 0x33);
    gx_surface source{source_memory.data(), 128, rows, 1};
    std::mt19937 random(77);
    for (int round = 0; round < 2000; ++round) {
        uint16_t v[6];
        // The copy takes unsigned coordinates, so a picked -1 arrives as 65535.
        for (uint16_t& value : v) value = static_cast<uint16_t>(pick(random));
        gx_copy(v[0], v[1], v[2], v[3], source, v[4], v[5], destination);
    }
    for (size_t k = 0; k < guard; ++k) {
        ASSERT_EQ(memory[k], 0x5A) << "before the surface, byte " << k;
        ASSERT_EQ(memory[guard + surface_bytes + k], 0x5A) << "after the surface, byte " << k;
    }
}

// The byte of pixel (x, y) in display memory: 256 y + x / 4 (toward zero),
// taken modulo 65536.
uint16_t display_offset(int16_t x, int16_t y) {
    // Computed in 32 bits so that no 16-bit input overflows. For (-5, 1) it is 256 - 1 = 255, and
    // for (0, -1) it is -256, which the mask turns into 65280.
    const int32_t byte = 256 * static_cast<int32_t>(y) + static_cast<int32_t>(x) / 4;
    return static_cast<uint16_t>(static_cast<uint32_t>(byte) & 0xFFFFu);
}

TEST(RasterBounds, DirectDisplayOperationsStayInDisplayMemory) {
    std::mt19937 random(5);
    std::vector<uint8_t> before(VRAM_SIZE);
    for (int round = 0; round < 2000; ++round) {
        int16_t v[5];
        for (int16_t& value : v) value = pick(random);
        // Display memory is not cleared between rounds, so each one is compared with its own
        // snapshot.
        std::memcpy(before.data(), vram_memory, VRAM_SIZE);
        const uint16_t at = display_offset(v[0], v[1]);
        // Repeats the 16 bits in both halves: 1234h becomes 12341234h. The largest product is
        // FFFFFFFFh, which still fits.
        const uint32_t word = static_cast<uint32_t>(static_cast<uint16_t>(v[2])) * 65537u;
        unsigned width = 1;
        switch (round % 4) {
            case 0: vram_pset(v[0], v[1], v[2]); break;
            case 1: vram_put_byte(v[0], v[1], static_cast<uint8_t>(v[2])); break;
            case 2:
                vram_put_word(v[0], v[1], static_cast<uint16_t>(v[2]));
                width = 2;
                break;
            case 3:
                vram_put_dword(v[0], v[1], word);
                width = 4;
                break;
        }
        // Only the bytes at the pixel's offset change, wrapping at 64 KiB.
        for (unsigned k = 0; k < VRAM_SIZE; ++k) {
            // Distance forward from the written offset, modulo 64 KiB. With at = 65535 and width
            // 2, bytes 65535 and 0 have distances 0 and 1, and both are skipped.
            const unsigned distance = (k - at) & 0xFFFFu;
            if (distance < width) continue;
            ASSERT_EQ(vram_memory[k], before[k]) << "round " << round << ", byte " << k;
        }
        if (round % 4 == 0) {
            // The pixel within the byte comes from the low two bits of x even when x is negative.
            // At y = 0, x = -1 means byte 0 with shift 6, since the division rounds toward zero.
            const int shift = 2 * static_cast<int>(static_cast<uint16_t>(v[0]) & 3u);
            EXPECT_EQ((vram_memory[at] >> shift) & 3, v[2] & 3) << "round " << round;
            // The other three pixels of the byte must keep their values.
            EXPECT_EQ(vram_memory[at] & ~(3 << shift) & 0xFF, before[at] & ~(3 << shift) & 0xFF);
        } else {
            for (unsigned k = 0; k < width; ++k) {
                const uint32_t stored = (round % 4 == 3) ? word : static_cast<uint16_t>(v[2]);
                // Low byte first. For the single-byte write only k = 0 is compared, so the upper
                // half of v[2] plays no part.
                EXPECT_EQ(vram_memory[(at + k) & 0xFFFFu], static_cast<uint8_t>(stored >> (8 * k)))
                    << "round " << round << ", byte " << k;
            }
        }
    }
    vram_fill_box(-3, -300, 40, 300, 1);

    // A clear with -128 stores -128 x 55555555h = 55555580h in each double
    // word of the 160 visible bytes of rows 0..239, and nothing else.
    std::memcpy(before.data(), vram_memory, VRAM_SIZE);
    vram_clear(-128);
    // 55555580h as it lies in memory, low byte first.
    const uint8_t pattern[4] = {0x80, 0x55, 0x55, 0x55};
    for (unsigned k = 0; k < VRAM_SIZE; ++k) {
        const unsigned row = k / VRAM_STRIDE, column = k % VRAM_STRIDE;
        if (row < VRAM_ROWS && column < VRAM_VISIBLE_BYTES) {
            ASSERT_EQ(vram_memory[k], pattern[column % 4]) << "row " << row << ", byte " << column;
        } else {
            ASSERT_EQ(vram_memory[k], before[k]) << "row " << row << ", byte " << column;
        }
    }
}

}  // namespace
