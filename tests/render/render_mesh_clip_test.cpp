// Shapes of the mesh view far beyond the picture: cut to the band round it,
// they must cover the same pixels of the picture as the rasteriser draws for
// them where its arithmetic still holds, and the whole picture when they
// cover it, however far they reach.
#include <gtest/gtest.h>

#include "raster/gx.h"
#include "render/mesh_clip.h"
#include "tests/support/pixels.h"

namespace {

class MeshClipTest : public surface_test {};

TEST_F(MeshClipTest, AShapeCoveringThePictureFillsAllOfIt) {
    // Corners a million pixels out: their edge arithmetic would wrap.
    const clip_point huge[] = {{-1e6, -1e6}, {1e6, -1e6}, {1e6, 1e6}, {-1e6, 1e6}};
    clip_fill_polygon(huge, 4, 48);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 640; ++x) ASSERT_EQ(pixel_value(surface.record, x, y), 3) << x << ", " << y;
    }
}

TEST_F(MeshClipTest, CutShapesCoverWhatTheRasteriserDrawsForThemWhole) {
    // Within a few thousand pixels the rasteriser is exact, so a triangle
    // reaching beyond the band is drawn both ways and compared.
    const struct {
        clip_point a, b, c;
    } cases[] = {
        {{100, 20}, {3000, 120}, {200, 230}},
        {{-2500, -1800}, {600, 200}, {50, 230}},
        {{320, -3000}, {620, 239}, {0, 239}},
    };
    test_surface whole;
    for (const auto& c : cases) {
        clear();
        const clip_point corners[] = {c.a, c.b, c.c};
        EXPECT_FALSE(clip_inside(corners, 3));
        clip_fill_polygon(corners, 3, 48);
        gx_select(&whole.record);
        gx_clear(0);
        gx_fill_triangle(clip_pixel(c.a.x), clip_pixel(c.a.y), clip_pixel(c.b.x), clip_pixel(c.b.y), clip_pixel(c.c.x),
                         clip_pixel(c.c.y), 48);
        gx_select(&surface.record);
        int drawn = 0, different = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 640; ++x) {
                const int want = pixel_value(whole.record, x, y);
                drawn += want != 0;
                different += want != pixel_value(surface.record, x, y);
            }
        }
        ASSERT_GT(drawn, 1000);
        // The cut corners are whole pixels: the edges may move by one.
        EXPECT_LT(different, drawn / 50) << c.b.x;
    }
}

TEST_F(MeshClipTest, LinesAreCutToTheBand) {
    clip_line({-1e6, 120}, {1e6, 120}, 48);
    for (int x = 0; x < 640; ++x) ASSERT_EQ(pixel_value(surface.record, x, 120), 3) << x;
    clear();
    // Wholly beyond one side: nothing.
    clip_line({-5000, -5000}, {5000, -4000}, 48);
    EXPECT_TRUE(drawn_pixels(surface.record).empty());
}

}  // namespace
