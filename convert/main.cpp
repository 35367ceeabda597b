// Process entry of the converter: its own long options first, then the
// host takes its options, then the program. The converter shows no picture
// and never waits for a key.
#include "convert/convert.h"
#include "host/host.h"

int main(int argc, char** argv) {
    convert_options options;
    rokconv_take_options(&argc, argv, &options);
    const host_program_info info = {"rokconv", rokconv_usage};
    host_init(&argc, &argv, &info);
    host_exit(rokconv_main(argc, argv, options));
}
