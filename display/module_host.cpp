// Inside a display module: the host calls the display code makes, passed on
// to the host that loaded the module, and the module's entry. Built into each
// module with MOXEL_MODULE_DISPLAY naming its display; every symbol but the
// entry stays inside the module.
#include <cstdlib>

#include "display/module.h"
#include "files/file_output.h"
#include "pictures/png.h"
#include "host/host.h"
#include "host/keyboard.h"
#include "host/pointer.h"

namespace {
const display_module_host* host = nullptr;
}  // namespace

const char* host_program_name() { return host->program_name(); }
const uint32_t* host_display_palette() { return host->palette(); }
bool kbd_type(uint16_t word) { return host->type_key(word); }
bool kbd_empty() { return host->keys_empty(); }
void host_pointer_press() { host->pointer_press(); }
void host_pointer_drag(int dx, int dy, bool shift) { host->pointer_drag(dx, dy, shift); }
void host_pointer_wheel(int notches) { host->pointer_wheel(notches); }
const char* host_open_dropped_file(const char* path) { return host->open_dropped_file(path); }
void host_note_write_failure() { host->note_write_failure(); }
bool png_write_display_numbered(const char* stem, const uint8_t* vram, std::string* saved) {
    return host->write_numbered_picture(stem, vram, saved);
}

unsigned host_display_scale() { return host->display_scale(); }
int host_watch_fd() { return host->watch_fd(); }
bool host_watch_changed() { return host->watch_changed(); }
const char* host_watch_reload(bool quiet) { return host->watch_reload(quiet); }
void file_output_remove_scratch_files() { host->remove_scratch_files(); }

void host_end_without_display(int status) {
    host->end_without_display(status);
    std::abort();  // the host's call does not return
}

extern "C" __attribute__((visibility("default"))) const host_display* moxel_display_module(
    unsigned interface, const display_module_host* calls) {
    if (interface != DISPLAY_MODULE_INTERFACE || calls == nullptr) return nullptr;
    host = calls;
    return &MOXEL_MODULE_DISPLAY;
}
