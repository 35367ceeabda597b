// The host's side of the display modules: the window and the terminal as the
// host's display table names them, each a stand-in that loads its module at
// its first open and from then on passes every call to the module's display.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "display/display.h"
#include "display/module.h"
#include "files/file_kind.h"
#include "host/names.h"
#include "files/file_output.h"
#include "pictures/png.h"
#include "host/host.h"
#include "host/keyboard.h"
#include "host/pointer.h"
#include "host/utf8.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void end_without_display(int status) { host_end_without_display(status); }

const display_module_host host_calls = {host_program_name,
                                        host_display_palette,
                                        kbd_type,
                                        kbd_empty,
                                        host_pointer_press,
                                        host_pointer_drag,
                                        host_pointer_wheel,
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
// installed module folder relative to the program's; when the program's
// folder cannot be found, only in the module folder of the prefix the
// program was built to be installed in.
std::vector<fs::path> places(const char* file) {
    const fs::path folder = host_program_folder();
    if (!folder.empty()) return {folder / file, (folder / DISPLAY_MODULE_DIR / file).lexically_normal()};
    const fs::path installed = DISPLAY_MODULE_INSTALLED_DIR;
    if (installed.is_absolute()) return {installed / file};
    return {};
}

// Why a module cannot be found in any of its places.
std::string not_found(const char* file, const std::vector<fs::path>& candidates) {
    if (candidates.empty()) return "the program's own folder, where its modules are, cannot be found";
    std::string why = std::string("its module ") + file + " is not in " + candidates[0].parent_path().string();
    for (size_t i = 1; i < candidates.size(); i++) why += " nor in " + candidates[i].parent_path().string();
    return why;
}

// Where a piece of the file ends; the largest value when that is past any
// file's end.
uint64_t end_of(uint64_t offset, uint64_t length) {
    uint64_t end = 0;
    return __builtin_add_overflow(offset, length, &end) ? UINT64_MAX : end;
}

// Whether the parts of a shared object that the loader maps, and the tables
// its header names, lie within the file. The loader maps a file cut short
// past its end, and the first touch of the missing part ends the program
// with SIGBUS. A file that is not a shared object of this machine's kind
// (not ELF, another class or byte order, headers of another size) is left to
// the loader, which refuses it from what it reads.
bool fits_its_size(int fd, uint64_t size, std::string* why) {
    ElfW(Ehdr) header{};
    const ssize_t got = pread(fd, &header, sizeof header, 0);
    if (got < EI_NIDENT || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_ident[EI_DATA] != (std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB)) {
        return true;
    }
    uint64_t needed = sizeof header;
    if (static_cast<uint64_t>(got) == sizeof header) {
        needed = std::max(needed, end_of(header.e_shoff, uint64_t{header.e_shnum} * header.e_shentsize));
        needed = std::max(needed, end_of(header.e_phoff, uint64_t{header.e_phnum} * header.e_phentsize));
    }
    if (needed <= size && header.e_phentsize == sizeof(ElfW(Phdr))) {
        std::vector<ElfW(Phdr)> segments(header.e_phnum);
        const size_t bytes = segments.size() * sizeof(ElfW(Phdr));
        if (pread(fd, segments.data(), bytes, static_cast<off_t>(header.e_phoff)) != static_cast<ssize_t>(bytes)) {
            *why = "it cannot be read";
            return false;
        }
        for (const ElfW(Phdr) & segment : segments) {
            if (segment.p_type == PT_LOAD) needed = std::max(needed, end_of(segment.p_offset, segment.p_filesz));
        }
    }
    if (needed <= size) return true;
    *why = needed == UINT64_MAX
               ? "it is damaged: its headers point past the end of any file"
               : "it is truncated (" + std::to_string(size) + " of " + std::to_string(needed) + " bytes)";
    return false;
}

// Why a file that must be a module is refused, or empty when it will do:
// a regular file whose parts all lie within it.
std::string refusal(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return std::strerror(errno);
    if (file_kind_of(status.st_mode) != file_kind::regular) return file_kind_refusal(file_kind_of(status.st_mode));
    std::string why;
    fits_its_size(fd, static_cast<uint64_t>(status.st_size), &why);
    return why;
}

// Opens what is at a module's place without waiting on it, for reading
// only, and checks it: false with *fd -1 and no why when nothing is there,
// false with why when what is there cannot be a module.
bool open_checked(const fs::path& place, int* fd, std::string* why) {
    *fd = open(place.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::string reason;
    if (*fd >= 0) {
        reason = refusal(*fd);
    } else if (errno == ENOENT || errno == ENOTDIR) {
        return false;
    } else {
        // A socket cannot be opened at all; say what it is.
        const int error = errno;
        struct stat status {};
        const bool named = stat(place.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
        reason = named ? file_kind_refusal(file_kind_of(status.st_mode))
                       : std::string("cannot open shared object file: ") + std::strerror(error);
    }
    if (reason.empty()) return true;
    *why = place.string() + ": " + reason;
    return false;
}

// Loads a checked module: its display, or null with why.
const host_display* load_from(const fs::path& place, std::string* why) {
    void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlopen names the module when the module itself is at fault,
        // and only the library when one it needs is missing.
        const char* reported = dlerror();
        const std::string error = reported != nullptr ? reported : "cannot be loaded";
        *why = error.rfind(place.string(), 0) == 0 ? error : place.string() + ": " + error;
        return nullptr;
    }
    auto entry = reinterpret_cast<display_module_entry>(dlsym(handle, DISPLAY_MODULE_ENTRY));
    const host_display* display = entry != nullptr ? entry(DISPLAY_MODULE_INTERFACE, &host_calls) : nullptr;
    if (display == nullptr) {
        *why = place.string() + " is not a display module of this version of the program";
        dlclose(handle);
    }
    return display;  // stays loaded for the rest of the run
}

// Loads the module once, from the first of its places where there is a
// file; on failure, why. The checked file stays open while the loader
// opens it again by its name: the loader keeps the name it is given for
// the rest of the run, and what it reports and debuggers read is that name
// (that of a descriptor in /proc would lead nowhere once it is closed).
bool load(display_module* module, std::string* why) {
    if (module->display != nullptr) return true;
    const std::vector<fs::path> candidates = places(module->file);
    for (const fs::path& place : candidates) {
        int fd = -1;
        const bool checked = open_checked(place, &fd, why);
        if (fd < 0 && why->empty()) continue;  // nothing there
        if (checked) module->display = load_from(place, why);
        if (fd >= 0) close(fd);
        return module->display != nullptr;
    }
    *why = not_found(module->file, candidates);
    return false;
}

bool open_module(display_module* module, const char* program, const char* title_file, bool quiet) {
    std::string why;
    if (!load(module, &why)) {
        // why holds file names and the loader's words, which may show them.
        if (!quiet) {
            std::fprintf(stderr, "%s: %s: %s\n", host_program_name(), module->cannot_open,
                         host_shown_name(why).c_str());
        }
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
