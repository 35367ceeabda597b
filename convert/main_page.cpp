// Entry of the converter on the web page: the page's --scene=FILE first,
// then as the native converter (main.cpp). Each conversion is a fresh
// instance of the module, which ends by exiting.
#include "convert/convert.h"
#include "convert/mesh_page.h"
#include "host/host.h"

int main(int argc, char** argv) {
    mesh_page_take_scene(&argc, argv);
    convert_options options;
    rokconv_take_options(&argc, argv, &options);
    const host_program_info info = {"rokconv", rokconv_usage};
    host_init(&argc, &argv, &info);
    host_exit(rokconv_main(argc, argv, options));
}
