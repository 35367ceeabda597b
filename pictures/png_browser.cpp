// Pictures in the browser build: a page has no folder to write PNG files
// to, so --record, --output and the picture readers all say so and fail.
#include <cstdio>

#include "host/host.h"
#include "host/utf8.h"
#include "pictures/png.h"

namespace {

bool not_available(const char* path) {
    std::fprintf(stderr, "%s: %s: PNG pictures are not available in the browser\n", host_program_name(),
                 host_shown_name(path).c_str());
    return false;
}

}  // namespace

bool png_write_display(const char* path, const uint8_t*) { return not_available(path); }

bool png_write_display_scaled(const char* path, const uint8_t*, uint32_t, uint32_t) { return not_available(path); }

bool png_read_display(const char* path, uint8_t*) { return not_available(path); }

bool png_inspect(const char*, png_file_info*) { return false; }
