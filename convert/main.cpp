// Process entry of the converter: the host takes its options, then the
// program. The converter shows no picture and never waits for a key.
#include "convert/convert.h"
#include "platform/host.h"

int main(int argc, char** argv) {
    const host_program_info info = {"rokconv", rokconv_usage};
    host_init(&argc, &argv, &info);
    host_exit(rokconv_main(argc, argv));
}
