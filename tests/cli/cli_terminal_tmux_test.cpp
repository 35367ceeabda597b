// The terminal display from the outside, in a tmux pane: the viewer draws its
// picture in block symbols below its messages, Escape ends it with status 0,
// the picture stays, and the terminal is back in its usual modes; so it is
// after a signal that ends the viewer, and while Ctrl+Z has it stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

std::string find_in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t colon = dirs.find(':', start);
        const std::string dir = dirs.substr(start, colon == std::string::npos ? colon : colon - start);
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return "";
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Characters of the Unicode block elements (U+2580 to U+259F) in UTF-8 text.
size_t block_characters(const std::string& text) {
    size_t count = 0;
    for (size_t i = 0; i + 2 < text.size(); i++) {
        if (text[i] == '\xE2' && text[i + 1] == '\x96' && static_cast<unsigned char>(text[i + 2]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 2]) <= 0x9F) {
            count++;
        }
    }
    return count;
}

// A tmux server of our own, on its own socket, gone with the test.
struct tmux_server {
    std::string tmux;
    std::string socket;

    run_result command(std::vector<std::string> args) const {
        args.insert(args.begin(), {"-L", socket, "-f", "/dev/null"});
        run_options options;
        options.env = {"LC_ALL=C.UTF-8"};
        options.timeout_seconds = 30;
        return run_program(tmux, args, options);
    }
    std::string screen() const { return command({"capture-pane", "-p", "-t", "moxel"}).out; }
    ~tmux_server() { command({"kill-server"}); }
};

// Looks again and again, a tenth of a second apart, until the condition
// holds; gives up after a minute, which only a broken run takes.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 600; i++) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

TEST(CliTerminal, ViewerDrawsInTmuxAndPutsTheTerminalBack) {
    const std::string tmux = find_in_path("tmux");
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    const fs::path dir = fs::temp_directory_path() / ("moxel-tmux-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string model = fs::relative(fs::path(EXAMPLES_DIR) / "cube.rok", dir).string();
    const std::string script = "cd " + quoted(dir.string()) + " && " + quoted(MOXELFX_PATH) + " --display=terminal " +
                               quoted(model) +
                               "; echo $? > status.tmp; stty -a > stty.txt; mv status.tmp status.txt;"
                               " exec sleep 600";
    const tmux_server server{tmux, "moxel-" + std::to_string(::getpid())};
    const run_result started = server.command({"new-session", "-d", "-s", "moxel", "-x", "100", "-y", "40", script});
    ASSERT_EQ(started.exit_status, 0) << started.err;

    std::string screen;
    ASSERT_TRUE(eventually([&] { return block_characters(screen = server.screen()) > 100; })) << screen;
    EXPECT_NE(screen.find("Data Read....done"), std::string::npos) << screen;
    // The messages stay above the picture.
    EXPECT_LT(screen.find("Data Read....done"), screen.find("\xE2\x96")) << screen;

    server.command({"send-keys", "-t", "moxel", "Escape"});
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "status.txt"); })) << server.screen();
    EXPECT_EQ(contents(dir / "status.txt"), "0\n");
    const std::string modes = contents(dir / "stty.txt");
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
    EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
    // The last picture is still there.
    EXPECT_GT(block_characters(server.screen()), 100u);
    fs::remove_all(dir);
}

// A pane that runs the viewer on the cube under sh, which writes the viewer's
// process id first; when the viewer ends the pane records its status (as
// the shell gives it: 128 plus the signal for a signal) and the terminal's
// modes.
struct viewer_pane {
    fs::path dir;
    tmux_server server;

    viewer_pane(const std::string& tmux, const std::string& name)
        : dir(fs::temp_directory_path() / ("moxel-tmux-" + name + "-" + std::to_string(::getpid()))),
          server{tmux, "moxel-" + name + "-" + std::to_string(::getpid())} {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~viewer_pane() { fs::remove_all(dir); }

    void start_script(const std::string& script) const {
        const run_result started =
            server.command({"new-session", "-d", "-s", "moxel", "-x", "100", "-y", "40", script});
        ASSERT_EQ(started.exit_status, 0) << started.err;
    }
    bool cursor_shown() const {
        return server.command({"display", "-p", "-t", "moxel", "#{cursor_flag}"}).out == "1\n";
    }
    bool picture_drawn() const { return block_characters(server.screen()) > 100; }
};

std::string viewer_command(const fs::path& dir) {
    const std::string model = fs::relative(fs::path(EXAMPLES_DIR) / "cube.rok", dir).string();
    return quoted(MOXELFX_PATH) + " --display=terminal " + quoted(model);
}

// The viewer ended by a signal that ends a program: the terminal is put back
// (line mode, echo, the cursor shown) before it ends, by that same signal.
TEST(CliTerminal, FatalSignalsPutTheTerminalBackAndStillEndTheViewer) {
    const std::string tmux = find_in_path("tmux");
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    const struct {
        const char* name;
        int number;
    } signals[] = {{"SEGV", 11}, {"ABRT", 6}, {"PIPE", 13}, {"USR1", 10}, {"ALRM", 14}, {"TERM", 15}};
    for (const auto& signal : signals) {
        SCOPED_TRACE(signal.name);
        const viewer_pane pane(tmux, signal.name);
        const std::string script = "cd " + quoted(pane.dir.string()) +
                                   " && ulimit -c 0; sh -c 'echo $$ > pid.txt; exec \"$0\" \"$@\"' " +
                                   viewer_command(pane.dir) +
                                   "; echo $? > status.tmp; stty -a > stty.txt; mv status.tmp status.txt;"
                                   " exec sleep 600";
        pane.start_script(script);
        ASSERT_TRUE(eventually([&] { return pane.picture_drawn(); })) << pane.server.screen();
        EXPECT_FALSE(pane.cursor_shown());
        const std::string pid = contents(pane.dir / "pid.txt");
        ASSERT_FALSE(pid.empty());
        run_program("/bin/kill", {std::string("-") + signal.name, pid.substr(0, pid.find('\n'))});
        ASSERT_TRUE(eventually([&] { return fs::exists(pane.dir / "status.txt"); })) << pane.server.screen();
        EXPECT_EQ(contents(pane.dir / "status.txt"), std::to_string(128 + signal.number) + "\n");
        const std::string modes = contents(pane.dir / "stty.txt");
        EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
        EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
        EXPECT_TRUE(pane.cursor_shown());
    }
}

// Ctrl+Z gives the terminal back to the shell with its cursor; fg puts the
// viewer back in raw mode with its picture drawn again, so Escape (which in
// line mode would wait for a newline) ends it with status 0.
TEST(CliTerminal, CtrlZAndFgSuspendAndResumeTheViewer) {
    const std::string tmux = find_in_path("tmux");
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    const viewer_pane pane(tmux, "suspend");
    pane.start_script("cd " + quoted(pane.dir.string()) + " && PS1='$ ' exec bash --norc --noprofile -i");
    pane.server.command({"send-keys", "-t", "moxel", viewer_command(pane.dir), "Enter"});
    ASSERT_TRUE(eventually([&] { return pane.picture_drawn(); })) << pane.server.screen();

    pane.server.command({"send-keys", "-t", "moxel", "C-z"});
    std::string screen;
    ASSERT_TRUE(eventually([&] { return (screen = pane.server.screen()).find("Stopped") != std::string::npos; }))
        << screen;
    EXPECT_TRUE(pane.cursor_shown());

    pane.server.command({"send-keys", "-t", "moxel", "fg", "Enter"});
    // A fresh picture below the shell's lines: after the "Stopped" line, or,
    // once the picture has scrolled that line away, on the whole screen.
    ASSERT_TRUE(eventually([&] {
        screen = pane.server.screen();
        const size_t stopped = screen.rfind("Stopped");
        return block_characters(stopped == std::string::npos ? screen : screen.substr(stopped)) > 100;
    })) << screen;
    EXPECT_FALSE(pane.cursor_shown());
    // Ended, the viewer shows the cursor again; the shell then reads the line.
    pane.server.command({"send-keys", "-t", "moxel", "Escape"});
    ASSERT_TRUE(eventually([&] { return pane.cursor_shown(); })) << pane.server.screen();
    pane.server.command({"send-keys", "-t", "moxel", "echo $? > status.tmp; mv status.tmp status.txt", "Enter"});
    ASSERT_TRUE(eventually([&] { return fs::exists(pane.dir / "status.txt"); })) << pane.server.screen();
    EXPECT_EQ(contents(pane.dir / "status.txt"), "0\n");
}

}  // namespace

namespace {

void write_file(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// --watch in the terminal: a change the viewer refuses leaves the picture
// with the reason on the row below it; a model saved by writing a new file
// and renaming it over the name is shown afresh, in the same place, and
// Escape ends it with that model's picture.
TEST(CliTerminal, WatchShowsTheChangedModelAndKeepsThePictureOfARefusedOne) {
    const std::string tmux = find_in_path("tmux");
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    const viewer_pane pane(tmux, "watch");
    fs::copy_file(fs::path(EXAMPLES_DIR) / "cube.rok", pane.dir / "m.rok");
    pane.start_script("cd " + quoted(pane.dir.string()) + " && " + quoted(MOXELFX_PATH) +
                      " --display=terminal --watch --output=out.png m.rok -x30" +
                      "; echo $? > status.tmp; mv status.tmp status.txt; exec sleep 600");
    ASSERT_TRUE(eventually([&] { return pane.picture_drawn(); })) << pane.server.screen();

    write_file(pane.dir / "m.rok", "not a model\n");
    const std::string reason = "moxelfx: m.rok is not a ROK model: no ROKU4 header line";
    std::string screen;
    ASSERT_TRUE(eventually([&] { return (screen = pane.server.screen()).find(reason) != std::string::npos; }))
        << screen;
    EXPECT_GT(block_characters(screen), 100u) << screen;
    EXPECT_LT(screen.find("\xE2\x96"), screen.find(reason)) << "the reason is below the picture";

    fs::copy_file(fs::path(EXAMPLES_DIR) / "torus.rok", pane.dir / "m.rok.new");
    fs::rename(pane.dir / "m.rok.new", pane.dir / "m.rok");
    // The new run clears the old picture and its reason, and draws its own.
    ASSERT_TRUE(eventually([&] {
        screen = pane.server.screen();
        return screen.find(reason) == std::string::npos && block_characters(screen) > 100;
    })) << screen;
    EXPECT_NE(screen.find("Data Read....done"), std::string::npos) << screen;
    pane.server.command({"send-keys", "-t", "moxel", "Escape"});
    ASSERT_TRUE(eventually([&] { return fs::exists(pane.dir / "status.txt"); })) << pane.server.screen();
    EXPECT_EQ(contents(pane.dir / "status.txt"), "0\n");
    const run_result headless =
        run_program(MOXELFX_PATH, {"--display=none", "--output=" + (pane.dir / "torus.png").string(),
                                   fs::relative(fs::path(EXAMPLES_DIR) / "torus.rok").string(), "-x30"});
    ASSERT_EQ(headless.exit_status, 0) << headless.err;
    EXPECT_EQ(contents(pane.dir / "out.png"), contents(pane.dir / "torus.png"));
}

// --watch while the model is saved again and again with the same bytes, as
// editors save (a new file renamed over the name), in bursts, so that the
// viewer reads it again while the next saves come: it never ends because of
// a save, and Escape still ends it with status 0. A few seconds.
TEST(CliTerminal, WatchKeepsGoingWhileTheModelIsSavedOverAndOver) {
    const std::string tmux = find_in_path("tmux");
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    const viewer_pane pane(tmux, "saves");
    const std::string model = contents(fs::path(EXAMPLES_DIR) / "torus.rok");
    write_file(pane.dir / "m.rok", model);
    pane.start_script("cd " + quoted(pane.dir.string()) + " && " + quoted(MOXELFX_PATH) +
                      " --display=terminal --watch m.rok" +
                      "; echo $? > status.tmp; mv status.tmp status.txt; exec sleep 600");
    ASSERT_TRUE(eventually([&] { return pane.picture_drawn(); })) << pane.server.screen();

    // The watch reads the file again once the folder has been quiet for a
    // tenth of a second; pauses around that make the next burst come while
    // the file is read again, at a different point of it each time.
    for (int pause_ms = 90; pause_ms <= 200; pause_ms += 5) {
        for (int save = 0; save < 20; save++) {
            write_file(pane.dir / "m.rok.new", model);
            fs::rename(pane.dir / "m.rok.new", pane.dir / "m.rok");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        ASSERT_FALSE(fs::exists(pane.dir / "status.txt"))
            << "ended with status " << contents(pane.dir / "status.txt") << pane.server.screen();
    }
    ASSERT_TRUE(eventually([&] { return pane.picture_drawn(); })) << pane.server.screen();
    pane.server.command({"send-keys", "-t", "moxel", "Escape"});
    ASSERT_TRUE(eventually([&] { return fs::exists(pane.dir / "status.txt"); })) << pane.server.screen();
    EXPECT_EQ(contents(pane.dir / "status.txt"), "0\n");
}

}  // namespace
