// The demo's shade lookup: the low byte itself picks the dither row, shades
// outside 0..50 are held to the nearer end of the table.
#include <gtest/gtest.h>

#include "raster/gx.h"
#include "tests/support/pixels.h"

namespace {

TEST(DemoShade, LowByteIsTheRowAndOutsidersClamp) {
    const struct {
        int16_t shade;
        int row;
    } cases[] = {
        {0, 0},    {1, 1},  {16, 16},  {49, 49},  {50, 50},     {51, 50},
        {127, 50}, {-1, 0}, {-128, 0}, {300, 44}, {0x0132, 50}, {static_cast<int16_t>(0xFFFF), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(gx_pattern_row(c.shade), gx_dither[c.row]) << "shade " << c.shade;
}

TEST(DemoShade, Shade50IsSolid3) {
    gx_reset_state();
    test_surface surface;
    gx_select(&surface.record);
    gx_clear(50);
    for (uint8_t byte : surface.memory) ASSERT_EQ(byte, 0xFF);
    gx_reset_state();
}

}  // namespace
