// Process entry of the viewer: the host takes its options, then the program.
#include "platform/host.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
    const host_program_info info = {"moxelfx", moxelfx_usage};
    host_init(&argc, &argv, &info);
    moxelfx_main(argc, argv);
    host_exit(0);
}
