// The interactive loop of the viewer: draw a frame, show it, wait for one key,
// act on it. Frames are drawn only in answer to keys; Escape ends the program.
#include "host/host.h"
#include "host/keyboard.h"
#include "raster/gx.h"
#include "render/mesh_view.h"
#include "render/render.h"
#include "render/transform.h"
#include "viewer/key_table.h"
#include "viewer/settings.h"
#include "viewer/viewer.h"

uint16_t zoom_halved(uint16_t zoom_value) {
    const uint16_t half = static_cast<uint16_t>(zoom_value / 2);
    return half == 0 ? 1 : half;
}

uint16_t zoom_doubled(uint16_t zoom_value) {
    const uint16_t twice = static_cast<uint16_t>(zoom_value * 2u);
    return twice > 30000 ? 1 : twice;
}

// Key actions. Each changes the view settings or sets one rotation on top of
// the identity that the loop leaves in view_matrix before the wait.
static void act_wire() { wire_mode = 1; }
static void act_faces() { wire_mode = 0; }
static void act_zoom_out() {
    zoom = zoom_halved(zoom);
    skip_sort = 1;
}
static void act_zoom_in() {
    zoom = zoom_doubled(zoom);
    skip_sort = 1;
}
static void act_bg_49() { background_shade = 49; }
static void act_bg_0() { background_shade = 0; }
static void act_bg_5() { background_shade = 5; }
static void act_bg_10() { background_shade = 10; }
static void act_bg_15() { background_shade = 15; }
static void act_bg_20() { background_shade = 20; }
static void act_bg_25() { background_shade = 25; }
static void act_bg_30() { background_shade = 30; }
static void act_bg_35() { background_shade = 35; }
static void act_bg_40() { background_shade = 40; }
static void act_bg_45() { background_shade = 45; }
// Ctrl+F9 and Ctrl+F10 call a device service that this machine does not
// have; the viewer never relied on its result, so they do nothing.
static void act_device() {}
static void act_up() { mat_rot_x(-30); }
static void act_down() { mat_rot_x(30); }
static void act_page_up() {
    mat_rot_z(-30);
    skip_sort = 1;
}
static void act_page_down() {
    mat_rot_z(30);
    skip_sort = 1;
}
static void act_left() { mat_rot_y(-30); }
static void act_right() { mat_rot_y(30); }

// Tried in this order; at most one entry can match a key value.
static const key_entry key_table[] = {
    {MATCH_CHAR, 0x77, act_wire, true},       // w
    {MATCH_CHAR, 0x70, act_faces, true},      // p
    {MATCH_SCAN, 0x53, act_zoom_out, true},   // Delete
    {MATCH_CHAR, 0x08, act_zoom_out, true},   // Backspace
    {MATCH_SCAN, 0x52, act_zoom_in, true},    // Insert
    {MATCH_CHAR, 0x0D, act_zoom_in, true},    // Enter
    {MATCH_CHAR, 0x09, act_bg_49, true},      // Tab
    {MATCH_SCAN, 0x3B, act_bg_0, true},       // F1
    {MATCH_SCAN, 0x3C, act_bg_5, true},       // F2
    {MATCH_SCAN, 0x3D, act_bg_10, true},      // F3
    {MATCH_SCAN, 0x3E, act_bg_15, true},      // F4
    {MATCH_SCAN, 0x3F, act_bg_20, true},      // F5
    {MATCH_SCAN, 0x40, act_bg_25, true},      // F6
    {MATCH_SCAN, 0x41, act_bg_30, true},      // F7
    {MATCH_SCAN, 0x42, act_bg_35, true},      // F8
    {MATCH_SCAN, 0x43, act_bg_40, true},      // F9
    {MATCH_SCAN, 0x44, act_bg_45, true},      // F10
    {MATCH_SCAN, 0x66, act_device, false},    // Ctrl+F9
    {MATCH_SCAN, 0x67, act_device, false},    // Ctrl+F10
    {MATCH_SCAN, 0x48, act_up, true},         // Up
    {MATCH_SCAN, 0x50, act_down, true},       // Down
    {MATCH_SCAN, 0x49, act_page_up, true},    // PgUp
    {MATCH_SCAN, 0x51, act_page_down, true},  // PgDn
    {MATCH_SCAN, 0x4B, act_left, true},       // Left
    {MATCH_SCAN, 0x4D, act_right, true},      // Right
};

key_result handle_key(int16_t key) {
    const uint16_t word = static_cast<uint16_t>(key);
    if (word == 0x001B) {
        return KEY_QUIT;
    }
    if (mesh_view && mesh_view_key(word)) return KEY_REDRAW;
    for (const key_entry& entry : key_table) {
        if (entry_matches(entry, word)) {
            entry.action();
            return entry.redraw ? KEY_REDRAW : KEY_IGNORED;
        }
    }
    return KEY_IGNORED;
}

int16_t poll_key(int16_t function) {
    uint16_t word = 0;
    if (!kbd_check(&word)) {
        return -1;
    }
    const uint8_t character = static_cast<uint8_t>(word & 0xFFu);
    if ((function & 0xFF) != 0) {
        // Take the key out of the buffer; an extended key reads as 0 and
        // then its scan code.
        kbd_read_char();
        if (character == 0) {
            kbd_read_char();
        }
    }
    if (character != 0 && character != 0xE0) {
        return character;
    }
    return static_cast<int16_t>(word);
}

// One key wait: the host shows the frame and blocks until a key is waiting.
static int16_t wait_for_key() {
    for (;;) {
        host_wait_key();
        const int16_t key = poll_key(1);
        if (key != -1) {
            return key;
        }
    }
}

// Waits for keys until one asks for a new frame. Only the first of the keys
// typed meanwhile counts: the rest are flushed.
static void await_redraw_key() {
    for (;;) {
        const int16_t key = wait_for_key();
        kbd_flush();
        const key_result result = handle_key(key);
        if (result == KEY_QUIT) {
            host_exit(0);  // the last frame stays on the display
        }
        if (result == KEY_REDRAW) {
            return;
        }
    }
}

void viewer_draw_frame() {
    if (mesh_view) {
        mesh_view_draw(wire_mode != 0, background_shade);
        return;
    }
    frame_view = {zoom, background_shade};
    if (wire_mode != 0) {
        render_wireframe();
        return;
    }
    // A zoom or a turn about the view axis keeps the depth order: the keys
    // and order of the last shaded frame are used as they are, once.
    const bool sort = skip_sort == 0;
    skip_sort = 0;
    render_shaded(sort);
}

void viewer_loop() {
    for (;;) {
        viewer_draw_frame();
        gx_copy(0, 0, 639, 239, frame_surface, 0, 0, gx_display);
        gx_clear(background_shade);
        mat_identity();
        await_redraw_key();
        // The mesh view turns by a matrix of its own.
        if (!mesh_view) transform_vertices();
    }
}
