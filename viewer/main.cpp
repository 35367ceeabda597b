// Process entry of the viewer: the host takes its options, a mesh named as
// the model is converted to a ROK model, then the program.
#include "host/host.h"
#include "viewer/settings.h"
#include "viewer/viewer.h"
#ifdef MOXEL_MESH_OPEN
#include "process/mesh_open.h"
#endif

int main(int argc, char** argv) {
    const host_program_info info = {"moxelfx", moxelfx_usage, moxelfx_own_option};
    host_init(&argc, &argv, &info);
#ifdef MOXEL_MESH_OPEN
    // A mesh is always shown in the mesh view.
    if (process_open_mesh(argc, argv, up_axis)) mesh_view = true;
#endif
    moxelfx_main(argc, argv);
    host_exit(0);
}
