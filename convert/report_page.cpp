// The converter's messages on the web page: warnings on the error stream,
// which the page shows in its message panel, and each progress line handed
// to the page at once (moxel_page_progress, web/rokconv_page.js), which
// shows it once a conversion has taken half a second.
#include <cstdio>

#include "convert/report.h"
#include "host/host.h"

extern "C" void moxel_page_progress(const char* what);

void convert_progress(const std::string& what) { moxel_page_progress(what.c_str()); }

void convert_progress_done() {}

void convert_warning(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", host_program_name(), message.c_str());
}
