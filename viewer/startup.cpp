// Start-up of the viewer: everything that runs once between the option scan
// and the first frame, in a fixed order, ending in the interactive loop.
#include "model/rok.h"
#include "model/store.h"
#include "host/host.h"
#include "host/pointer.h"
#include "raster/gx.h"
#include "render/mesh_view.h"
#include "render/render.h"
#include "render/transform.h"
#include "viewer/settings.h"
#include "viewer/viewer.h"

gx_surface frame_surface = {nullptr, 0, 0, 0};

void viewer_reset() {
    if (frame_surface.pixels != nullptr) gx_free_surface(&frame_surface);
    frame_surface = {nullptr, 0, 0, 0};
    store_reset();
    mesh_view_reset();
    settings_reset();
    gx_reset_state();
    host_reset_for_tests();
}

// One initial turn: a fresh identity, one rotation, applied to the vertices.
static void initial_turn(void (*set_rotation)(int16_t), int16_t angle) {
    mat_identity();
    set_rotation(angle);
    transform_vertices();
}

void viewer_startup(int argc, char** argv) {
    // Nothing is selected yet, so this clears the display itself.
    gx_clear(0);
    if (argc < 2) {
        host_exit(0);
    }
    host_set_title_file(argv[1]);
    if (mesh_view && !background_chosen) background_shade = MESH_VIEW_BACKGROUND;

    gx_new_surface(240, &frame_surface);
    check_model(argc, argv);
    load_model(argc, argv);
    build_trig_tables();
    prepare_faces();

    // The display shows the background while the first frame is drawn; from
    // here on all drawing goes to the frame surface.
    gx_clear(background_shade);
    gx_select(&frame_surface);
    gx_clear(background_shade);

    if (mesh_view) {
        mesh_view_begin(x_angle, y_angle, z_angle, zoom / 300.0);
        host_pointer_set_smooth(true);
    } else {
        initial_turn(mat_rot_x, x_angle);
        initial_turn(mat_rot_y, y_angle);
        initial_turn(mat_rot_z, z_angle);
    }

    skip_sort = 0;
    viewer_loop();
}
