// The host's core: it takes its options out of the command line, types the
// key script, records pictures at key waits, runs the chosen display and owns
// every way out of a program.
#include "host/host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "display/display.h"
#include "display/palette.h"
#include "pictures/png.h"
#include "pictures/gif.h"
#include "host/keyboard.h"
#include "host/names.h"
#include "host/options.h"
#include "host/pointer.h"
#include "host/text.h"
#include "host/trial_run.h"
#include "host/utf8.h"
#include "host/vram.h"
#include "host/watch.h"
#include "manual/host_help.h"

namespace {

struct host_run {
    const host_program_info* program = nullptr;
    host_options options;
    std::vector<std::string> host_args;     // the host options as given, for a restart
    std::vector<std::string> program_args;  // argv after them, argv[0] first
    const host_display* display = nullptr;  // the display in use once open
    size_t next_key = 0;                    // index into options.keys
    unsigned frames = 0;                    // pictures recorded so far
    gif_recording* gif = nullptr;           // the GIF of --record=NAME.gif while it is written
    std::string title_file;
    bool has_title = false;
    std::string stand_in, stand_in_file;  // host_set_stand_in
    bool display_open = false;
    bool waited = false;        // the program has reached a key wait
    bool write_failed = false;  // a picture could not be written
    bool finished = false;      // the --output picture and the display are done
    std::string exit_reason;    // printed when the program ends with a status other than 0
};

constinit host_run run{};
host_exit_hook exit_hook = nullptr;
bool at_exit_registered = false;

// Ends the process, or hands the status to the exit hook.
[[noreturn]] void end_process(int status) {
    std::fflush(stdout);
    if (exit_hook != nullptr) exit_hook(status);
    std::exit(status);
}

// A bad host option: nothing of the program has run yet.
[[noreturn]] void refuse(const std::string& message) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", host_program_name(), message.c_str(), host_program_name());
    end_process(2);
}

void make_record_dir() {
    std::error_code failure;
    std::filesystem::create_directories(run.options.record_dir, failure);
    if (failure) {
        refuse("cannot make the --record folder " + host_shown_name(run.options.record_dir) + ": " + failure.message());
    }
}

// A frame that cannot be written ends the run: recording goes no further,
// and the status tells that a picture is missing.
void record_frame() {
    if (run.gif != nullptr && !gif_add_frame(run.gif, vram_memory)) {
        run.gif = nullptr;
        run.write_failed = true;
        host_exit(HOST_STATUS_WRITE_FAILED);
    }
    if (run.options.record_dir.empty()) return;
    run.frames++;
    char name[32];
    std::snprintf(name, sizeof name, "/%04u.png", run.frames);
    if (png_write_display((run.options.record_dir + name).c_str(), vram_memory)) return;
    run.write_failed = true;
    run.options.record_dir.clear();
    host_exit(HOST_STATUS_WRITE_FAILED);
}

#ifdef __EMSCRIPTEN__
// In a web page: its canvas, else headless.
const host_display* open_best_display(const char* program, const char* title) {
    if (display_browser.open(program, title, true)) return &display_browser;
    display_none.open(program, title, true);
    return &display_none;
}
#else
bool variable_set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Without --display: a window on a graphical desktop, else the terminal when
// the program runs in one, else headless. A display that does not open here
// gives way to the next one without a word.
const host_display* open_best_display(const char* program, const char* title) {
    if ((variable_set("DISPLAY") || variable_set("WAYLAND_DISPLAY")) && display_window.open(program, title, true)) {
        return &display_window;
    }
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && display_terminal.open(program, title, true)) {
        return &display_terminal;
    }
    display_none.open(program, title, true);
    return &display_none;
}
#endif

// --watch, for a program that shows a file, on a display that shows it to
// someone; a file that cannot be watched is only named. The watch starts
// before the display opens, so that a change made once the picture is
// there is always seen.
void start_watch() {
#ifndef __EMSCRIPTEN__
    if (!run.options.watch || !run.has_title || run.options.display == &display_none) return;
    std::string error;
    if (!watch_start(run.title_file, &error)) {
        std::fprintf(stderr, "%s: cannot watch %s: %s\n", host_program_name(), host_shown_name(run.title_file).c_str(),
                     error.c_str());
    }
#endif
}

void open_display_once() {
    if (run.display_open) return;
    start_watch();
    const char* program = run.program != nullptr ? run.program->name : "host";
    const char* title = run.has_title ? run.title_file.c_str() : nullptr;
    if (run.options.display == nullptr) {
        run.display = open_best_display(program, title);
    } else if (run.options.display->open(program, title, false)) {
        run.display = run.options.display;
    } else {
        host_exit(2);  // the display asked for by name cannot run here
    }
    run.display_open = true;
#ifndef __EMSCRIPTEN__
    if (run.display == &display_none) watch_stop();  // no one to show a change to
#endif
}

void close_display() {
    if (!run.display_open) return;
    run.display_open = false;
    run.display->close();
#ifndef __EMSCRIPTEN__
    watch_stop();
#endif
}

// The last picture, the GIF and the display, once, however the program
// ends. A program that refused to run (a status other than 0 before any key
// wait) leaves no picture: a thumbnailer then makes none for a broken model.
void finish_run(int status) {
    if (run.finished) return;
    run.finished = true;
    gif_recording* gif = run.gif;
    run.gif = nullptr;
    if (gif != nullptr && !gif_finish(gif)) run.write_failed = true;
    const host_options& o = run.options;
    const bool wanted = !o.output_file.empty() && (status == 0 || run.waited);
    bool written = true;
    if (wanted && o.output_width != 0) {
        written = png_write_display_scaled(o.output_file.c_str(), vram_memory, o.output_width, o.output_height);
    } else if (wanted) {
        written = png_write_display(o.output_file.c_str(), vram_memory);
    }
    if (!written) run.write_failed = true;
    close_display();
}

// A program that returns from main or calls exit() itself: its status is
// not known here, so the picture is written as for status 0, and one that
// cannot be written still makes the status the host's.
void finish_run_at_exit() {
    if (run.finished) return;
    finish_run(0);
    if (run.write_failed) {
        std::fflush(nullptr);
        _exit(HOST_STATUS_WRITE_FAILED);
    }
}

void print_usage() {
    if (run.program->usage_text != nullptr) {
        std::fputs(run.program->usage_text, stdout);
        std::fputs("\n", stdout);
    }
    std::fputs(host_help_text, stdout);  // made with the manual pages from docs/man/host.txt
}

}  // namespace

void host_init(int* argc, char*** argv, const host_program_info* info) {
    host_reset_for_tests();
    run.program = info;
    std::string error;
    if (!host_take_options(argc, *argv, &run.options, &run.host_args, &error, info->own_option)) refuse(error);
    run.program_args.assign(*argv, *argv + *argc);
    if (run.options.help) {
        print_usage();
        end_process(0);
    }
    if (run.options.version) {
        std::printf("%s %s\n", info->name, MOXEL_VERSION);
        end_process(0);
    }
    if (run.options.encoding_given) host_set_encoding(run.options.encoding);
    if (!run.options.record_dir.empty()) make_record_dir();
    if (!run.options.record_gif.empty()) {
        run.gif = gif_begin(run.options.record_gif.c_str(), run.options.palette);
        if (run.gif == nullptr) end_process(2);
    }
    // A program that returns from main or calls exit() still leaves its
    // --output picture.
    if (!at_exit_registered) {
        at_exit_registered = true;
        std::atexit(finish_run_at_exit);
    }
}

void host_exit(int status) {
    finish_run(status);
    if (status == 0 && run.write_failed) status = HOST_STATUS_WRITE_FAILED;
    if (status != 0 && !run.exit_reason.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", host_program_name(), run.exit_reason.c_str());
        run.exit_reason.clear();
    }
    end_process(status);
}

void host_set_exit_reason(const char* reason) { run.exit_reason = reason != nullptr ? reason : ""; }

void host_note_write_failure() { run.write_failed = true; }

namespace {

// A key of the script, or the pointer acted out as the window would.
void type_script_entry(const kbd_script_entry& entry) {
    switch (entry.kind) {
        case kbd_entry_kind::key: kbd_type(entry.word); break;
        case kbd_entry_kind::drag:
        case kbd_entry_kind::shift_drag:
            host_pointer_press();
            host_pointer_drag(entry.dx, entry.dy, entry.kind == kbd_entry_kind::shift_drag);
            break;
        case kbd_entry_kind::wheel: host_pointer_wheel(entry.dx); break;
    }
}

}  // namespace

void host_wait_key() {
    run.waited = true;
    record_frame();
    open_display_once();
    run.display->present(vram_memory);
    if (!kbd_empty()) return;
    // A pointer entry that types nothing (a drag shorter than a key word's
    // step) gives no wait of its own: the next entry is typed at once.
    while (kbd_empty() && run.next_key < run.options.keys.size()) type_script_entry(run.options.keys[run.next_key++]);
    if (!kbd_empty()) return;
    while (kbd_empty()) {
        if (!run.display->wait_input()) host_exit(0);
    }
}

void host_set_title_file(const char* name) {
    run.has_title = name != nullptr;
    run.title_file = name != nullptr ? name : "";
    if (name != nullptr && !run.stand_in.empty() && run.stand_in == name) run.title_file = run.stand_in_file;
}

void host_set_stand_in(const char* argument, const char* file) {
    run.stand_in = argument;
    run.stand_in_file = file;
}

const char* host_file_label(const char* argument) {
    const host_options& o = run.options;
    if (argument != nullptr && !run.stand_in.empty() && run.stand_in == argument) return run.stand_in_file.c_str();
    if (argument != nullptr && !o.open_file.empty() && o.open_file == argument) return o.open_name.c_str();
    return argument;
}

const char* host_program_name() { return run.program != nullptr ? run.program->name : "host"; }

void host_set_exit_hook(host_exit_hook hook) { exit_hook = hook; }

const uint32_t* host_display_palette() { return run.options.palette; }

// How long a dropped file may take to load in the trial run.
constexpr unsigned DROP_TRIAL_MS = 10000;

namespace {

// The program afresh on path, with the same options, once a trial run
// shows that it takes the file; else the reason, after the child's messages
// on standard error unless quiet.
const char* start_afresh_on(const char* path, bool quiet) {
    const std::string argv0 = run.program_args.empty() ? "" : run.program_args[0];
    std::vector<std::string> program_part = {"--", host_argument_name(path)};
    if (run.program_args.size() > 2) {
        program_part.insert(program_part.end(), run.program_args.begin() + 2, run.program_args.end());
    }
#ifndef __EMSCRIPTEN__
    // The file is shown only if the program, run headless on it, gets as
    // far as its first key wait.
    std::vector<std::string> trial = {argv0, "--display=none"};
    trial.insert(trial.end(), program_part.begin(), program_part.end());
    static trial_result tried;
    tried = trial_run(trial, path, DROP_TRIAL_MS, !quiet);
    if (!tried.accepted) {
        // The child's own line is on standard error already (when it is
        // passed on); the title needs it without the program's name in front.
        const std::string own = std::string(host_program_name()) + ": ";
        const bool shown = tried.reason_shown;
        if (tried.reason.rfind(own, 0) == 0) tried.reason.erase(0, own.size());
        if (!shown && !quiet) {
            std::fprintf(stderr, "%s%s\n", own.c_str(), tried.reason.c_str());
        }
        return tried.reason.c_str();
    }
#endif
    std::vector<std::string> args = {argv0};
    args.insert(args.end(), run.host_args.begin(), run.host_args.end());
    args.insert(args.end(), program_part.begin(), program_part.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    close_display();
    gif_abandon(run.gif);  // the run on the dropped file records afresh
    run.gif = nullptr;
    std::fflush(stdout);
    std::fflush(stderr);
    execv("/proc/self/exe", argv.data());
    std::fprintf(stderr, "%s: cannot start again on %s: %s\n", host_program_name(), host_shown_name(path).c_str(),
                 std::strerror(errno));
    host_exit(2);
}

}  // namespace

const char* host_open_dropped_file(const char* path) {
    if (!run.has_title) return nullptr;
    return start_afresh_on(path, false);
}

unsigned host_display_scale() { return run.options.scale; }

#ifndef __EMSCRIPTEN__
int host_watch_fd() { return watch_fd(); }

bool host_watch_changed() { return watch_file_changed(); }

const char* host_watch_reload(bool quiet) {
    if (!run.has_title) return nullptr;
    return start_afresh_on(run.title_file.c_str(), quiet);
}
#endif

void host_end_without_display(int status) {
    run.display_open = false;  // nothing may touch the dead display again
    finish_run(status);
    std::fflush(stdout);
    std::fflush(stderr);
    if (exit_hook != nullptr) exit_hook(status);
    _exit(status);  // no exit hooks: libraries may still hold the display
}

void host_reset_for_tests() {
    close_display();
    gif_abandon(run.gif);
    run = host_run{};
    kbd_reset();
    host_pointer_reset();
    host_reset_encoding();
}
