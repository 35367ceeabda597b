// The host's side of the display modules: the window and the terminal as the
// host's display table names them, each a stand-in that loads its module at
// its first open and from then on passes every call to the module's display.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "display/display.h"
#include "display/module.h"
#include "files/file_output.h"
#include "pictures/png.h"
#include "host/host.h"
#include "host/keyboard.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void end_without_display(int status) { host_end_without_display(status); }

const display_module_host host_calls = {host_program_name,
                                        host_display_palette,
                                        kbd_type,
                                        kbd_empty,
                                        host_open_dropped_file,
                                        end_without_display,
                                        host_note_write_failure,
                                        png_write_display_numbered,
                                        host_display_scale,
                                        host_watch_fd,
                                        host_watch_changed,
                                        host_watch_reload,
                                        file_output_remove_scratch_files};

struct display_module {
    const char* file;                       // the module's file name
    const char* cannot_open;                // the start of the message when it cannot be used
    const host_display* display = nullptr;  // once loaded
};

display_module window_module = {DISPLAY_MODULE_FILE("window"), "cannot open a window"};
display_module terminal_module = {DISPLAY_MODULE_FILE("terminal"), "cannot draw in the terminal"};

// Where a module may be: beside the program (the build folder), then in the
// installed module folder relative to the program's.
std::vector<fs::path> places(const char* file) {
    std::error_code failure;
    const fs::path program = fs::read_symlink("/proc/self/exe", failure);
    const fs::path folder = failure ? fs::path(".") : program.parent_path();
    return {folder / file, (folder / DISPLAY_MODULE_DIR / file).lexically_normal()};
}

// Loads the module once; on failure, why.
bool load(display_module* module, std::string* why) {
    if (module->display != nullptr) return true;
    const std::vector<fs::path> candidates = places(module->file);
    for (const fs::path& place : candidates) {
        std::error_code failure;
        if (!fs::exists(place, failure)) continue;
        void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // dlopen names the module when the module itself is at fault,
            // and only the library when one it needs is missing.
            const char* reported = dlerror();
            const std::string error = reported != nullptr ? reported : "cannot be loaded";
            *why = error.rfind(place.string(), 0) == 0 ? error : place.string() + ": " + error;
            return false;
        }
        auto entry = reinterpret_cast<display_module_entry>(dlsym(handle, DISPLAY_MODULE_ENTRY));
        module->display = entry != nullptr ? entry(DISPLAY_MODULE_INTERFACE, &host_calls) : nullptr;
        if (module->display == nullptr) {
            *why = place.string() + " is not a display module of this version of the program";
            dlclose(handle);
            return false;
        }
        return true;  // stays loaded for the rest of the run
    }
    *why = std::string("its module ") + module->file + " is not in " + candidates[0].parent_path().string() +
           " nor in " + candidates[1].parent_path().string();
    return false;
}

bool open_module(display_module* module, const char* program, const char* title_file, bool quiet) {
    std::string why;
    if (!load(module, &why)) {
        if (!quiet) std::fprintf(stderr, "%s: %s: %s\n", host_program_name(), module->cannot_open, why.c_str());
        return false;
    }
    return module->display->open(program, title_file, quiet);
}

bool window_open(const char* program, const char* title_file, bool quiet) {
    return open_module(&window_module, program, title_file, quiet);
}
void window_present(const uint8_t* vram) { window_module.display->present(vram); }
bool window_wait_input() { return window_module.display->wait_input(); }
void window_close() { window_module.display->close(); }

bool terminal_open(const char* program, const char* title_file, bool quiet) {
    return open_module(&terminal_module, program, title_file, quiet);
}
void terminal_present(const uint8_t* vram) { terminal_module.display->present(vram); }
bool terminal_wait_input() { return terminal_module.display->wait_input(); }
void terminal_close() { terminal_module.display->close(); }

}  // namespace

const host_display display_window = {"window", window_open, window_present, window_wait_input, window_close};
const host_display display_terminal = {"terminal", terminal_open, terminal_present, terminal_wait_input,
                                       terminal_close};
