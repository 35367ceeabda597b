// The viewer from the outside, with things happening around it: a recording
// (--record=DIR) ended by a signal leaves whole pictures and no scratch
// file, and a model saved again and again the way editors save (a new file
// renamed over the name) never fails a run that reads it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "pictures/png.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_path.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder made afresh under the test's scratch folder.
fs::path fresh_folder(const std::string& name) {
    const fs::path dir = temp_path(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// ---- a recording ended by a signal ------------------------------------------

// Whether the folder's file system makes unnamed files, which the scratch
// files then are: only there does SIGKILL, which no program can catch,
// leave no scratch file either.
bool makes_unnamed_files(const fs::path& dir) {
    const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// The viewer recording the cube into dir for thousands of key presses, its
// output thrown away, with the ending signals at their default actions
// (a test run in the background may have been started with some ignored).
pid_t start_recording(const fs::path& dir) {
    const std::string model = fs::relative(fs::path(EXAMPLES_DIR) / "cube.rok").string();
    std::vector<std::string> args = {MOXELFX_PATH, "--display=none", "--keys=Right*10000,Left*10000",
                                     "--record=" + dir.string(), model};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigfillset(&defaults);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, MOXELFX_PATH, &files, &attributes, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Waits until the recording has put picture number frame in place; false
// when the viewer ended (and was waited for) before it did.
bool recorded(pid_t pid, const fs::path& dir, unsigned frame) {
    char name[16];
    std::snprintf(name, sizeof name, "%04u.png", frame);
    while (!fs::exists(dir / name)) {
        if (waitpid(pid, nullptr, WNOHANG) != 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The signal comes at a different point of the recording each time, after
// a given picture is in place, and so mostly while the next one is written.
TEST(CliSignalsAndSaves, ARecordingEndedByASignalLeavesOnlyWholePictures) {
    const struct {
        const char* name;
        int number;
        bool needs_unnamed_files;
    } signals[] = {{"SIGINT", SIGINT, false}, {"SIGTERM", SIGTERM, false}, {"SIGKILL", SIGKILL, true}};
    const unsigned frames[] = {2, 7, 13, 22, 31, 45};
    const fs::path dir = fresh_folder("interrupted-record");
    for (const auto& signal : signals) {
        SCOPED_TRACE(signal.name);
        if (signal.needs_unnamed_files && !makes_unnamed_files(dir)) {
            std::printf("%s skipped: %s makes no unnamed files\n", signal.name, dir.c_str());
            continue;
        }
        for (const unsigned frame : frames) {
            SCOPED_TRACE("after picture " + std::to_string(frame));
            fs::remove_all(dir);
            fs::create_directories(dir);
            const pid_t pid = start_recording(dir);
            ASSERT_GT(pid, 0);
            ASSERT_TRUE(recorded(pid, dir, frame)) << "the viewer ended before its picture " << frame;
            kill(pid, signal.number);
            int wstatus = 0;
            ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(wstatus)) << "status " << WEXITSTATUS(wstatus);
            EXPECT_EQ(WTERMSIG(wstatus), signal.number);
            for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
                const std::string name = entry.path().filename().string();
                EXPECT_NE(name[0], '.') << "scratch file left: " << name;
                png_file_info info;
                EXPECT_TRUE(png_inspect(entry.path().c_str(), &info) && info.width > 0) << name << " is not whole";
            }
        }
    }
    fs::remove_all(dir);
}

// ---- a model saved over and over as editors save ----------------------------

// Saves copies of bytes as name.new and renames them over name, as fast as
// it can, until told to stop.
void keep_saving(const fs::path& name, const std::string& bytes, const std::atomic<bool>* stop,
                 std::atomic<unsigned>* saves) {
    fs::path fresh = name;
    fresh += ".new";
    while (!stop->load()) {
        std::ofstream(fresh, std::ios::binary | std::ios::trunc) << bytes;
        fs::rename(fresh, name);
        saves->fetch_add(1);
    }
}

// Each run opens whichever file has the name at that moment and reads that
// one file whole; a file renamed over the name meanwhile is no change of it.
TEST(CliSignalsAndSaves, ARunReadsAModelSavedOverAndOverWithoutFailing) {
    const fs::path dir = fresh_folder("rename-saves");
    const std::string model = read_bytes(fs::path(EXAMPLES_DIR) / "torus.rok");
    ASSERT_FALSE(model.empty());
    const fs::path name = dir / "L.rok";
    std::ofstream(name, std::ios::binary) << model;
    const run_result first = run_program(MOXELFX_PATH, {"--display=none", fs::relative(name).string()});
    ASSERT_EQ(first.exit_status, 0) << first.err;

    std::atomic<bool> stop{false};
    std::atomic<unsigned> saves{0};
    std::thread saver(keep_saving, name, model, &stop, &saves);
    for (int run = 0; run < 100; run++) {
        const run_result r = run_program(MOXELFX_PATH, {"--display=none", fs::relative(name).string()});
        EXPECT_EQ(r.exit_status, 0) << "run " << run << ": " << r.err;
        EXPECT_EQ(r.out, first.out) << "run " << run;
        EXPECT_EQ(r.err, "") << "run " << run;
    }
    stop = true;
    saver.join();
    EXPECT_GT(saves.load(), 0u);
    fs::remove_all(dir);
}

}  // namespace
