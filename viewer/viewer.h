// The viewer program: entry, option scan, start-up and the interactive loop.
#pragma once
#include <cstdint>

struct gx_surface;

extern const char* const moxelfx_usage;  // the program's part of --help

// Ends the process: Escape, the end of the key script and every failure
// leave through host_exit.
[[noreturn]] void moxelfx_main(int argc, char** argv);

int parse_option(const char* text);
// The viewer's own long options (--mesh-view, --up=AXIS), for the host.
bool moxelfx_own_option(const char* arg, const char** error);
void option_value(char* buffer, const char* text);
int16_t parse_int(const char* text);

[[noreturn]] void viewer_startup(int argc, char** argv);
[[noreturn]] void viewer_loop();
// One frame of the current view into the current surface: the wire frame,
// or the shaded frame, sorted unless a key left the depth order as it was.
void viewer_draw_frame();
int16_t poll_key(int16_t function);

// The off-screen surface every frame is drawn into; made by the start-up.
extern gx_surface frame_surface;

// What a key does in the interactive loop. handle_key carries out the key's
// action on the view settings and view_matrix but leaves the vertices and
// the program alone: the loop transforms and redraws, or ends on Escape.
enum key_result { KEY_IGNORED, KEY_REDRAW, KEY_QUIT };
key_result handle_key(int16_t key);

// The keys that act otherwise in the mesh view: the turns, the zoom, Home
// and the pointer. True when the key was one of them (its action done).
bool mesh_view_key(uint16_t word);

// The zoom steps of Delete/Backspace and Insert/Enter.
uint16_t zoom_halved(uint16_t zoom_value);
uint16_t zoom_doubled(uint16_t zoom_value);

// Back to the state of program start, with the frame surface released: for
// harnesses that run the viewer more than once in one process.
void viewer_reset();
