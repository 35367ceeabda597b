// Process entry of the demo: the host takes its options, then the program.
#include "demo/demo.h"
#include "host/host.h"

int main(int argc, char** argv) {
    const host_program_info info = {"dithdemo", dithdemo_usage};
    host_init(&argc, &argv, &info);
    dithdemo_main();
    host_exit(0);
}
