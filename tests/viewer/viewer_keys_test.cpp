// The viewer's key commands: the zoom steps, the key table with its matching
// on character codes and scan codes, and poll_key on the keyboard buffer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "model/store.h"
#include "host/keyboard.h"
#include "raster/gx.h"
#include "render/render.h"
#include "render/transform.h"
#include "viewer/settings.h"
#include "viewer/viewer.h"

namespace {

TEST(ZoomSteps, SixDoublingsFromTheDefaultThenOne) {
    const uint16_t expected[] = {600, 1200, 2400, 4800, 9600, 19200, 1};
    uint16_t z = 300;
    for (uint16_t e : expected) {
        z = zoom_doubled(z);
        EXPECT_EQ(z, e);
    }
}

TEST(ZoomSteps, EdgeValues) {
    struct row {
        uint16_t from, halved, doubled;
    };
    const row rows[] = {
        {15000, 7500, 30000},  // 30000 is not above the limit
        {15001, 7500, 1},
        {1, 1, 2},          // halving 1 gives 0, which becomes 1
        {0, 1, 0},          // 0 stays 0 when doubled
        {3, 1, 6},          // halving rounds down
        {65535, 32767, 1},  // 65534 after the 16-bit doubling, above 30000
        {32768, 16384, 0},  // 65536 keeps its low 16 bits: 0, not above 30000
    };
    for (const row& r : rows) {
        EXPECT_EQ(zoom_halved(r.from), r.halved) << "halving " << r.from;
        EXPECT_EQ(zoom_doubled(r.from), r.doubled) << "doubling " << r.from;
    }
}

// What a key may change, and the state to compare after it.
struct view_state {
    uint16_t zoom;
    int16_t wire_mode;
    int16_t background_shade;
    int16_t skip_sort;
    std::array<int32_t, 16> matrix;
};

constexpr std::array<int32_t, 16> identity = {512, 0, 0, 0, 0, 512, 0, 0, 0, 0, 512, 0, 0, 0, 0, 512};

// The identity with some elements replaced: {index, value} pairs.
std::array<int32_t, 16> with(std::initializer_list<std::pair<int, int32_t>> elements) {
    std::array<int32_t, 16> m = identity;
    for (const auto& [i, v] : elements) m[static_cast<size_t>(i)] = v;
    return m;
}

class KeyTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        build_trig_tables();
        settings_reset();
        zoom = 300;
        wire_mode = 0;
        background_shade = 7;  // no key sets 7
        skip_sort = 0;
        mat_identity();
    }
    static view_state now() {
        view_state s{zoom, wire_mode, background_shade, skip_sort, {}};
        for (int i = 0; i < 16; ++i) s.matrix[static_cast<size_t>(i)] = view_matrix[i];
        return s;
    }
};

void expect_state(const view_state& got, const view_state& want, uint16_t key) {
    EXPECT_EQ(got.zoom, want.zoom) << "key " << std::hex << key;
    EXPECT_EQ(got.wire_mode, want.wire_mode) << "key " << std::hex << key;
    EXPECT_EQ(got.background_shade, want.background_shade) << "key " << std::hex << key;
    EXPECT_EQ(got.skip_sort, want.skip_sort) << "key " << std::hex << key;
    EXPECT_EQ(got.matrix, want.matrix) << "key " << std::hex << key;
}

struct key_case {
    uint16_t key;  // key value as poll_key returns it
    key_result result;
    view_state after;  // from zoom 300, shaded, background 7, identity
};

TEST_F(KeyTableTest, EveryKeyOfTheTable) {
    // sin/cos at 30 degrees: 256 and 443; at -30 (index 330): -256 and 443.
    const view_state base{300, 0, 7, 0, identity};
    auto bg = [&](int16_t shade) {
        view_state s = base;
        s.background_shade = shade;
        return s;
    };
    auto zoomed = [&](uint16_t z) {
        view_state s = base;
        s.zoom = z;
        s.skip_sort = 1;
        return s;
    };
    auto turned = [&](std::array<int32_t, 16> m, int16_t skip) {
        view_state s = base;
        s.matrix = m;
        s.skip_sort = skip;
        return s;
    };
    view_state wire = base;
    wire.wire_mode = 1;

    const std::vector<key_case> cases = {
        {0x0077, KEY_REDRAW, wire},         // w
        {0x0070, KEY_REDRAW, base},         // p
        {0x5300, KEY_REDRAW, zoomed(150)},  // Delete
        {0x53E0, KEY_REDRAW, zoomed(150)},  // Delete of the grey block
        {0x0008, KEY_REDRAW, zoomed(150)},  // Backspace, also Ctrl+H
        {0x5200, KEY_REDRAW, zoomed(600)},  // Insert
        {0x000D, KEY_REDRAW, zoomed(600)},  // Enter, also Ctrl+M
        {0x0009, KEY_REDRAW, bg(49)},       // Tab, also Ctrl+I
        {0x3B00, KEY_REDRAW, bg(0)},        // F1
        {0x3C00, KEY_REDRAW, bg(5)},
        {0x3D00, KEY_REDRAW, bg(10)},
        {0x3E00, KEY_REDRAW, bg(15)},
        {0x3F00, KEY_REDRAW, bg(20)},
        {0x4000, KEY_REDRAW, bg(25)},
        {0x4100, KEY_REDRAW, bg(30)},
        {0x4200, KEY_REDRAW, bg(35)},
        {0x4300, KEY_REDRAW, bg(40)},
        {0x4400, KEY_REDRAW, bg(45)},                                                       // F10
        {0x6600, KEY_IGNORED, base},                                                        // Ctrl+F9
        {0x6700, KEY_IGNORED, base},                                                        // Ctrl+F10
        {0x4800, KEY_REDRAW, turned(with({{5, 443}, {6, 256}, {9, -256}, {10, 443}}), 0)},  // Up
        {0x5000, KEY_REDRAW, turned(with({{5, 443}, {6, -256}, {9, 256}, {10, 443}}), 0)},  // Down
        {0x4900, KEY_REDRAW, turned(with({{0, 443}, {1, -256}, {4, 256}, {5, 443}}), 1)},   // PgUp
        {0x5100, KEY_REDRAW, turned(with({{0, 443}, {1, 256}, {4, -256}, {5, 443}}), 1)},   // PgDn
        {0x4B00, KEY_REDRAW, turned(with({{0, 443}, {2, -256}, {8, 256}, {10, 443}}), 0)},  // Left
        {0x4D00, KEY_REDRAW, turned(with({{0, 443}, {2, 256}, {8, -256}, {10, 443}}), 0)},  // Right
        {0x48E0, KEY_REDRAW, turned(with({{5, 443}, {6, 256}, {9, -256}, {10, 443}}), 0)},  // grey Up
    };
    for (const key_case& c : cases) {
        SetUp();
        EXPECT_EQ(handle_key(static_cast<int16_t>(c.key)), c.result) << "key " << std::hex << c.key;
        expect_state(now(), c.after, c.key);
    }
}

TEST_F(KeyTableTest, KeysThatAreNotCommands) {
    const view_state base{300, 0, 7, 0, identity};
    const uint16_t keys[] = {
        0x0057,          0x0050,  // capital W and P
        0x0061,          0x0030,  // a letter, a digit
        0x4700,          0x4F00,  // Home, End
        0x7700,                   // Ctrl+Home: scan code 77h, the character code of w
        0x7000,                   // scan code 70h, the character code of p
        0x0048,          0x0053,  // H and S: character codes equal to the scan codes of Up and Delete
        0x003B,          0x0052,  // ; and R: the scan codes of F1 and Insert as characters
        0x1B00,                   // scan code 1Bh, the character code of Escape
        0x011B & 0xFF00,          // Escape's scan code alone
    };
    for (uint16_t key : keys) {
        SetUp();
        EXPECT_EQ(handle_key(static_cast<int16_t>(key)), KEY_IGNORED) << "key " << std::hex << key;
        expect_state(now(), base, key);
    }
}

TEST_F(KeyTableTest, EscapeEndsWithoutChangingAnything) {
    const view_state base{300, 0, 7, 0, identity};
    EXPECT_EQ(handle_key(0x001B), KEY_QUIT);
    expect_state(now(), base, 0x1B);
}

TEST_F(KeyTableTest, ZoomKeysFromTheLimits) {
    zoom = 0;
    handle_key(0x5200);  // Insert
    EXPECT_EQ(zoom, 0);
    handle_key(0x5300);  // Delete
    EXPECT_EQ(zoom, 1);
    handle_key(0x0008);  // Backspace
    EXPECT_EQ(zoom, 1);
    zoom = 65535;
    handle_key(0x000D);  // Enter
    EXPECT_EQ(zoom, 1);
    zoom = 65535;
    handle_key(0x0008);
    EXPECT_EQ(zoom, 32767);
}

class PollKeyTest : public ::testing::Test {
protected:
    void SetUp() override { kbd_reset(); }
    void TearDown() override { kbd_reset(); }
};

TEST_F(PollKeyTest, NothingWaiting) { EXPECT_EQ(poll_key(1), -1); }

TEST_F(PollKeyTest, OrdinaryKeyGivesItsCharacterAlone) {
    ASSERT_TRUE(kbd_type(0x1E61));  // a, scan code 1Eh
    EXPECT_EQ(poll_key(1), 0x0061);
    EXPECT_TRUE(kbd_empty());
    EXPECT_EQ(poll_key(1), -1);
}

TEST_F(PollKeyTest, ExtendedKeyGivesTheWholeWordAndIsTakenOut) {
    ASSERT_TRUE(kbd_type(0x4800));  // Up
    ASSERT_TRUE(kbd_type(0x1C0D));  // Enter
    EXPECT_EQ(poll_key(1), 0x4800);
    EXPECT_EQ(poll_key(1), 0x000D);
    EXPECT_EQ(poll_key(1), -1);
}

TEST_F(PollKeyTest, PrefixE0KeepsTheWholeWord) {
    ASSERT_TRUE(kbd_type(0x53E0));  // Delete of the grey block
    EXPECT_EQ(poll_key(1), static_cast<int16_t>(0x53E0));
    kbd_flush();
    EXPECT_EQ(poll_key(1), -1);
}

// ---- the frame a key leads to ---------------------------------------------------

// Two flat triangles at depths z0 and z1, wired up as face preparation
// would leave them, drawn into a surface of their own.
class DrawFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_reset();
        gx_reset_state();
        ASSERT_NE(gx_new_surface(240, &frame), nullptr);
        gx_select(&frame);
        store_alloc(6, 1, 2);
        for (uint16_t f = 0; f < 2; ++f) {
            for (int k = 0; k < 3; ++k) face_corners[f].corner[k] = corner_ref(static_cast<uint16_t>(3 * f + k));
            face_ok[f] = 1;
            draw_order[f] = f;
        }
    }
    void TearDown() override {
        gx_select(&gx_display);
        gx_free_surface(&frame);
        store_reset();
        settings_reset();
    }
    static void set_depths(int32_t z0, int32_t z1) {
        for (int v = 0; v < 3; ++v) vertices[v] = {512 * (v == 1), 512 * (v == 2), z0};
        for (int v = 3; v < 6; ++v) vertices[v] = {512 * (v == 4), 512 * (v == 5), z1};
    }
    gx_surface frame{};
};

// A zoom key's skip, pressed while the wire frame shows, waits for the next
// shaded frame, which reuses the keys and order once.
TEST_F(DrawFrameTest, SkipSetDuringWireFramesWaitsForTheNextShadedFrame) {
    set_depths(512, 0);
    viewer_draw_frame();
    ASSERT_EQ(depth_keys[0], 384);
    ASSERT_EQ(draw_order[0], 0);
    set_depths(-512, 0);
    skip_sort = 1;
    wire_mode = 1;
    viewer_draw_frame();
    EXPECT_EQ(skip_sort, 1);
    wire_mode = 0;
    viewer_draw_frame();
    EXPECT_EQ(skip_sort, 0);
    EXPECT_EQ(depth_keys[0], 384);
    EXPECT_EQ(draw_order[0], 0);
    viewer_draw_frame();
    EXPECT_EQ(depth_keys[0], -384);
    EXPECT_EQ(draw_order[0], 1);
}

// The renderers draw with the view settings of the frame.
TEST_F(DrawFrameTest, TheFrameIsDrawnWithTheCurrentZoomAndBackground) {
    zoom = 1024;
    background_shade = 45;
    wire_mode = 1;
    viewer_draw_frame();
    EXPECT_EQ(frame_view.zoom, 1024);
    EXPECT_EQ(frame_view.background_shade, 45);
}

}  // namespace
