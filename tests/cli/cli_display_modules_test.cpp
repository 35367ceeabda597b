// The window and the terminal are modules loaded on demand: a run that shows
// nothing loads no display library at all, a run on the window does, and a
// module that is missing or broken is a display that cannot run here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
