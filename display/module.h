// The window and the terminal are display modules: shared objects loaded
// only when a run chooses them, so that a headless run never loads SDL,
// chafa, GLib, X11 or their libraries. This is the one seam between a module
// and the host that loads it.
#pragma once
#include <cstdint>
#include <string>

#include "display/display.h"

// Raised whenever the seam changes; a module built for another one is refused.
constexpr unsigned DISPLAY_MODULE_INTERFACE = 4;

// What the host lends a module: the few host calls a display makes, as the
// host's own functions of the same names (display.h, host.h, keyboard.h,
// pointer.h, png.h, file_output.h) describe them.
struct display_module_host {
    const char* (*program_name)();
    const uint32_t* (*palette)();
    bool (*type_key)(uint16_t word);
    bool (*keys_empty)();
    void (*pointer_press)();
    void (*pointer_drag)(int dx, int dy, bool shift);
    void (*pointer_wheel)(int notches);
    const char* (*open_dropped_file)(const char* path);
    void (*end_without_display)(int status);  // never returns
    void (*note_write_failure)();
    bool (*write_numbered_picture)(const char* stem, const uint8_t* vram, std::string* saved);
    unsigned (*display_scale)();
    int (*watch_fd)();
    bool (*watch_changed)();
    const char* (*watch_reload)(bool quiet);
    void (*remove_scratch_files)();  // safe in a signal handler
};

// The one symbol a module exports: its display, or null when interface is
// not the one it was built for. host stays valid for the whole run.
#define DISPLAY_MODULE_ENTRY "moxel_display_module"
using display_module_entry = const host_display* (*)(unsigned interface, const display_module_host* host);

// File names of the modules: beside the program in the build folder, in
// DISPLAY_MODULE_DIR (relative to the program's folder) once installed.
#define DISPLAY_MODULE_FILE(name) "moxel-display-" name ".so"
