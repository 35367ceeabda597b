// The window and the terminal are modules loaded on demand: a run that shows
// nothing loads no display library at all, a run on the window does, and a
// module that is missing or broken is a display that cannot run here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_path.h"

namespace fs = std::filesystem;

namespace {

// The libraries the dynamic loader opened for a run, as LD_DEBUG=files
// reports them ("file=libpng16.so.16 [0];  needed by ..."), dlopen included.
std::vector<std::string> loaded_libraries(const std::string& program, const std::vector<std::string>& args,
                                          std::vector<std::string> env, run_result* result) {
    run_options options;
    env.insert(env.end(), {"LD_DEBUG=files", "DISPLAY=", "WAYLAND_DISPLAY=", "TERM=dumb"});
    options.env = env;
    *result = run_program(program, args, options);
    std::vector<std::string> names;
    for (size_t at = result->err.find("file="); at != std::string::npos; at = result->err.find("file=", at + 1)) {
        const size_t end = result->err.find_first_of(" \n", at);
        names.push_back(result->err.substr(at + 5, end - at - 5));
    }
    return names;
}

bool is_display_library(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* part : {"sdl", "chafa", "glib", "gobject", "x11", "xcb", "wayland", "moxel-display"}) {
        if (name.find(part) != std::string::npos) return true;
    }
    return false;
}

std::string example(const char* name) {
    return fs::relative(fs::path(EXAMPLES_DIR) / name, fs::current_path()).string();
}

TEST(CliDisplayModules, RunsThatShowNothingLoadNoDisplayLibrary) {
    const std::string obj = temp_path("modules_cube.obj");
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
    } runs[] = {
        {"viewer headless", MOXELFX_PATH, {"--display=none", "--keys=Up,w", example("cube.rok")}},
        {"viewer, display chosen with no desktop and no terminal", MOXELFX_PATH, {example("cube.rok")}},
        {"viewer with its pictures",
         MOXELFX_PATH,
         {"--display=none", "--output=" + temp_path("modules_cube.png"), example("cube.rok")}},
        {"demo headless", DITHDEMO_PATH, {"--display=none", "--keys=a,b,c,d,e,f,g,h"}},
        {"converter", ROKCONV_PATH, {example("cube.rok"), obj}},
    };
    for (const auto& run : runs) {
        run_result r;
        const std::vector<std::string> libraries = loaded_libraries(run.program, run.args, {}, &r);
        EXPECT_EQ(r.exit_status, 0) << run.what << "\n" << r.err.substr(0, 2000);
        EXPECT_FALSE(libraries.empty()) << run.what << ": LD_DEBUG reported nothing";
        for (const std::string& library : libraries)
            EXPECT_FALSE(is_display_library(library)) << run.what << ": " << library;
    }
    fs::remove(obj);
    fs::remove(fs::path(obj).replace_extension(".mtl"));
    fs::remove(temp_path("modules_cube.png"));
}

TEST(CliDisplayModules, TheWindowLoadsItsModuleAndSdl) {
    run_result r;
    const std::vector<std::string> libraries = loaded_libraries(
        MOXELFX_PATH, {"--display=window", "--keys=Esc", example("cube.rok")}, {"SDL_VIDEODRIVER=dummy"}, &r);
    EXPECT_EQ(r.exit_status, 0);
    bool module = false, sdl = false;
    for (const std::string& library : libraries) {
        module = module || library.find("moxel-display-window.so") != std::string::npos;
        sdl = sdl || library.find("libSDL2") != std::string::npos;
    }
    EXPECT_TRUE(module);
    EXPECT_TRUE(sdl);
}

// The viewer copied into a folder of its own finds no module beside it nor in
// ../lib/moxel; a module file that is no shared object cannot be loaded.
TEST(CliDisplayModules, MissingOrBrokenModuleIsADisplayThatCannotRun) {
    const fs::path dir = temp_path("modules_alone");
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    const fs::path viewer = dir / "bin" / "moxelfx";
    fs::copy_file(MOXELFX_PATH, viewer);
    const std::string model = fs::absolute(fs::path(EXAMPLES_DIR) / "cube.rok").string();
    run_options options;
    options.env = {"SDL_VIDEODRIVER=dummy", "WAYLAND_DISPLAY="};
    const struct {
        const char* display;
        const char* message;
    } displays[] = {
        {"window", "moxelfx: cannot open a window: its module moxel-display-window.so is not in "},
        {"terminal", "moxelfx: cannot draw in the terminal: its module moxel-display-terminal.so is not in "}};
    for (const auto& d : displays) {
        const run_result r = run_program(viewer, {std::string("--display=") + d.display, "--open=" + model}, options);
        EXPECT_EQ(r.exit_status, 2) << d.display;
        EXPECT_EQ(r.err.rfind(d.message, 0), 0u) << r.err;
        EXPECT_NE(r.err.find((dir / "bin").string() + " nor in " + (dir / "lib/moxel").string()), std::string::npos)
            << r.err;
    }
    // Chosen automatically, the missing window gives way to headless.
    options.env.push_back("DISPLAY=:0");
    const run_result automatic = run_program(viewer, {"--open=" + model}, options);
    EXPECT_EQ(automatic.exit_status, 0) << automatic.err;
    EXPECT_EQ(automatic.err, "");

    fs::create_directories(dir / "lib/moxel");
    std::ofstream(dir / "lib/moxel/moxel-display-window.so") << "not a shared object\n";
    const run_result broken = run_program(viewer, {"--display=window", "--open=" + model}, options);
    EXPECT_EQ(broken.exit_status, 2);
    EXPECT_EQ(
        broken.err.rfind("moxelfx: cannot open a window: " + (dir / "lib/moxel/moxel-display-window.so").string(), 0),
        0u)
        << broken.err;
    fs::remove_all(dir);
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

fs::path real_module(const char* display) {
    return fs::path(MOXELFX_PATH).parent_path() / (std::string("moxel-display-") + display + ".so");
}

// The sanitizers' runtime reads its options and, for its leak check, the
// program's threads from /proc.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

std::string lines_starting(const std::string& text, const std::string& start) {
    std::string kept;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        if (text.compare(at, start.size(), start) == 0) kept += text.substr(at, end - at);
        at = end;
    }
    return kept;
}

// A module with the section table dropped from its header and the file cut
// in the middle of its last loaded segment: nothing but the loaded parts
// themselves shows that it is short.
std::string cut_in_last_segment(std::string bytes) {
    ElfW(Ehdr) header;
    std::memcpy(&header, bytes.data(), sizeof header);
    ElfW(Phdr) last{};
    for (unsigned i = 0; i < header.e_phnum; i++) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_LOAD) last = segment;
    }
    header.e_shoff = 0;
    header.e_shnum = 0;
    header.e_shstrndx = 0;
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes.substr(0, last.p_offset + last.p_filesz / 2);
}

// A terminal for a child's standard input and output; the child opens it by
// name, this side stays open until the run is over.
struct pseudo_terminal {
    int side = posix_openpt(O_RDWR | O_NOCTTY);
    std::string name() const { return side >= 0 && grantpt(side) == 0 && unlockpt(side) == 0 ? ptsname(side) : ""; }
    ~pseudo_terminal() {
        if (side >= 0) close(side);
    }
};

// How the viewer is started: from a folder, by a name, on the terminal or
// not, with /proc or in a mount namespace where an empty folder hides it.
struct viewer_start {
    fs::path folder;
    std::string program;
    bool on_terminal = false;
    bool without_proc = false;
};

const char hide_proc[] = "exec unshare -rm /bin/sh -c 'mount -t tmpfs none /proc && exec \"$0\" \"$@\"' \"$0\" \"$@\"";

bool proc_can_be_hidden() {
    const run_result r = run_program("/bin/sh", {"-c", hide_proc, "/bin/sh", "-c", "! test -e /proc/self/exe"});
    return r.exit_status == 0;
}

run_result start_viewer(const viewer_start& start, const std::vector<std::string>& args, run_options options) {
    pseudo_terminal terminal;
    std::string script = start.without_proc ? hide_proc : "exec \"$0\" \"$@\"";
    if (start.on_terminal) {
        options.env.push_back("MOXEL_TTY=" + terminal.name());
        script += " <\"$MOXEL_TTY\" >\"$MOXEL_TTY\"";
    }
    std::vector<std::string> shell_args = {"-c", script, start.program};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    options.cwd = start.folder.string();
    options.timeout_seconds = 30;  // a module in a FIFO's place would hang the run
    return run_program("/bin/sh", shell_args, options);
}

// Whatever is in a module's place, the viewer never dies of it nor waits on
// it: a display asked for by name ends with status 2 and says which module
// and why; chosen automatically, it gives way to the next display without a
// word. Modules come only from the program's own folders, never from the
// current folder, also when /proc cannot tell the program's folder.
TEST(CliDisplayModules, HostileModulesEndWithAReason) {
    const fs::path dir = temp_path("modules_hostile");
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::copy_file(MOXELFX_PATH, dir / "bin" / "moxelfx");
    const fs::path lib = dir / "lib" / "moxel";
    const fs::path here = dir / "here";
    const fs::path window = lib / "moxel-display-window.so";
    const fs::path terminal = lib / "moxel-display-terminal.so";
    const std::string terminal_bytes = contents(real_module("terminal"));
    const std::string third = terminal_bytes.substr(0, terminal_bytes.size() / 3);
    const std::string cut = cut_in_last_segment(contents(real_module("window")));
    const std::string no_window = "moxelfx: cannot open a window: ";
    const std::string no_terminal = "moxelfx: cannot draw in the terminal: ";
    const std::string not_here = no_window + "its module moxel-display-window.so is not in " + (dir / "bin").string() +
                                 " nor in " + lib.string() + "\n";
    const viewer_start installed = {dir, (dir / "bin" / "moxelfx").string()};
    const viewer_start elsewhere = {here, installed.program};
    const struct {
        const char* what;
        std::function<void()> plant;
        const char* display;  // empty: chosen automatically
        viewer_start start;
        int status;
        std::string err;  // what the message starts with; none at all when empty
    } cases[] = {
        {"terminal module cut to a third", [&] { write_file(terminal, third); }, "--display=terminal", installed, 2,
         no_terminal + terminal.string() + ": it is truncated (" + std::to_string(third.size()) + " of "},
        {"terminal module cut inside its last loaded segment, chosen on a terminal",
         [&] { write_file(terminal, cut_in_last_segment(terminal_bytes)); },
         "",
         {dir, installed.program, true},
         0,
         ""},
        {"window module cut inside its last loaded segment", [&] { write_file(window, cut); }, "--display=window",
         installed, 2, no_window + window.string() + ": it is truncated (" + std::to_string(cut.size()) + " of "},
        {"a FIFO in the window module's place", [&] { mkfifo(window.c_str(), 0644); }, "--display=window", installed, 2,
         no_window + window.string() + ": it is a FIFO, not a regular file\n"},
        {"a folder in the terminal module's place", [&] { fs::create_directory(terminal); }, "--display=terminal",
         installed, 2, no_terminal + terminal.string() + ": it is a folder\n"},
        {"a window module in the current folder only",
         [&] { fs::copy_file(real_module("window"), here / window.filename()); }, "--display=window", elsewhere, 2,
         not_here},
        {"a window module in the current folder only, without /proc",
         [&] { fs::copy_file(real_module("window"), here / window.filename()); },
         "--display=window",
         {here, installed.program, false, true},
         2,
         not_here},
        {"started by a relative name without /proc, the module installed",
         [&] { fs::copy_file(real_module("window"), window); },
         "--display=window",
         {dir, "bin/moxelfx", false, true},
         0,
         ""},
    };
    const bool hidden_proc_works = proc_can_be_hidden();
    run_options options;
    options.env = {"SDL_VIDEODRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY=", "TERM=xterm"};
    const std::string model = fs::absolute(fs::path(EXAMPLES_DIR) / "cube.rok").string();
    for (const auto& c : cases) {
        if (c.start.without_proc && !hidden_proc_works) {
            std::printf("skipped, no mount namespace to hide /proc in: %s\n", c.what);
            continue;
        }
        fs::remove_all(lib);
        fs::remove_all(here);
        fs::create_directories(lib);
        fs::create_directories(here);
        c.plant();
        std::vector<std::string> args = {"--keys=Esc", "--open=" + model};
        if (*c.display != '\0') args.insert(args.begin(), c.display);
        // Without /proc the sanitizers' runtime cannot read its options, and
        // its leak check at the end fails with a status of its own; their
        // builds look at the viewer's own lines only.
        const bool runtime_fails = SANITIZED && c.start.without_proc;
        const run_result r = start_viewer(c.start, args, options);
        const std::string said = runtime_fails ? lines_starting(r.err, "moxelfx: ") : r.err;
        EXPECT_FALSE(r.timed_out) << c.what;
        EXPECT_EQ(r.signal, 0) << c.what;
        if (!runtime_fails) {
            EXPECT_EQ(r.exit_status, c.status) << c.what << "\n" << r.err;
        }
        if (c.err.empty()) {
            EXPECT_EQ(said, "") << c.what << "\n" << r.err;
        } else {
            EXPECT_EQ(said.rfind(c.err, 0), 0u) << c.what << "\n" << r.err;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
