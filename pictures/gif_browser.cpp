// GIF recordings in the browser build: a page has no folder to write to (it
// makes its GIF from the pictures it shows), so --record=FILE.gif says so
// and fails.
#include <cstdio>

#include "pictures/gif.h"
#include "host/host.h"
#include "host/utf8.h"

gif_recording* gif_begin(const char* path, const uint32_t*) {
    std::fprintf(stderr, "%s: %s: GIF recordings are not available in the browser\n", host_program_name(),
                 host_shown_name(path).c_str());
    return nullptr;
}

bool gif_add_frame(gif_recording*, const uint8_t*) { return false; }

bool gif_finish(gif_recording*) { return true; }

void gif_abandon(gif_recording*) {}

bool gif_inspect(const char*, gif_file_info*) { return false; }
