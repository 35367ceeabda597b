// The keys of the mesh view that differ from the original view's: the
// arrows and PgUp/PgDn turn by the same 30 degrees about the picture's
// axes, the zoom keys halve and double the zoom, and Home goes back to the
// first view. The pointer turns it smoothly: a drag across turns about the
// picture's vertical axis, up and down about its horizontal one, and with
// Shift about the axis toward the viewer, in the senses of the keys the
// original view's mouse types; the wheel zooms by a quarter a notch. Every
// other key acts as in the original view.
#include <cmath>

#include "host/pointer.h"
#include "render/mesh_view.h"
#include "viewer/key_table.h"
#include "viewer/viewer.h"

namespace {

constexpr double KEY_TURN = 30.0;    // degrees
constexpr double DRAG_TURN = 0.35;   // degrees for each pixel of the 640 x 480 shown picture
constexpr double WHEEL_ZOOM = 1.25;  // for each notch

void turn_up() { mesh_view_turn_x(-KEY_TURN); }
void turn_down() { mesh_view_turn_x(KEY_TURN); }
void turn_page_up() { mesh_view_turn_z(-KEY_TURN); }
void turn_page_down() { mesh_view_turn_z(KEY_TURN); }
void turn_left() { mesh_view_turn_y(-KEY_TURN); }
void turn_right() { mesh_view_turn_y(KEY_TURN); }
void zoom_out() { mesh_view_zoom_by(0.5); }
void zoom_in() { mesh_view_zoom_by(2.0); }

// A drag right types Right in the original view, down Down, and with Shift
// right or down PgDn.
void take_pointer() {
    const host_pointer_motion m = host_pointer_take();
    if (m.dx != 0) mesh_view_turn_y(DRAG_TURN * m.dx);
    if (m.dy != 0) mesh_view_turn_x(DRAG_TURN * m.dy);
    if (m.shift_dx + m.shift_dy != 0) mesh_view_turn_z(DRAG_TURN * (m.shift_dx + m.shift_dy));
    if (m.notches != 0) mesh_view_zoom_by(std::pow(WHEEL_ZOOM, m.notches));
}

const key_entry mesh_keys[] = {
    {MATCH_SCAN, 0x53, zoom_out, true},        // Delete
    {MATCH_CHAR, 0x08, zoom_out, true},        // Backspace
    {MATCH_SCAN, 0x52, zoom_in, true},         // Insert
    {MATCH_CHAR, 0x0D, zoom_in, true},         // Enter
    {MATCH_SCAN, 0x48, turn_up, true},         // Up
    {MATCH_SCAN, 0x50, turn_down, true},       // Down
    {MATCH_SCAN, 0x49, turn_page_up, true},    // PgUp
    {MATCH_SCAN, 0x51, turn_page_down, true},  // PgDn
    {MATCH_SCAN, 0x4B, turn_left, true},       // Left
    {MATCH_SCAN, 0x4D, turn_right, true},      // Right
    {MATCH_SCAN, 0x47, mesh_view_home, true},  // Home
    {MATCH_SCAN, HOST_POINTER_WORD >> 8, take_pointer, true},
};

}  // namespace

bool mesh_view_key(uint16_t word) {
    for (const key_entry& entry : mesh_keys) {
        if (entry_matches(entry, word)) {
            entry.action();
            return true;
        }
    }
    return false;
}
