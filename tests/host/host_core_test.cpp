// The host around a program: options taken out of argv, refusals with status
// 2, help and version, the key script, --record and --output pictures, the
// exit hook. Whole runs use this test binary itself as the program: started
// with PLATFORM_HOST_CHILD set, it becomes a small program on the host before
// the tests' main runs.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "display/display.h"
#include "pictures/png.h"
#include "host/host.h"
#include "host/keyboard.h"
#include "host/text.h"
#include "host/vram.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_path.h"

namespace {

// The tests compare against both texts: the name stands before each refusal as "hostchild: ", and
// the usage must be the very first thing that --help prints.
const host_program_info child_info = {"hostchild", "Usage: hostchild [ARGS]\n  child's own text\n"};

// A picture per key wait: byte 0 of row 0 counts the waits.
void mark_frame(unsigned frame) { vram_memory[0] = static_cast<uint8_t>(frame); }

// Waits like the demo: one character per wait.
[[noreturn]] void child_read_chars() {
    // Nothing in this loop ends it; the run ends inside host_wait_key once the key script is used
    // up.
    for (unsigned frame = 1;; frame++) {
        // The mark must be set before the wait, because the picture belongs to the wait: the
        // record test expects picture 0001.png to hold 1, 0002.png to hold 2 and so on.
        mark_frame(frame);
        host_wait_key();
        std::printf("char %02x\n", kbd_read_char());
    }
}

// Waits like the viewer: check, read the whole key, flush the rest.
[[noreturn]] void child_read_keys() {
    for (unsigned frame = 1;; frame++) {
        mark_frame(frame);
        // As in child_read_chars, a script that runs out ends the run in here; a script with Esc
        // in it ends at the exit below instead.
        host_wait_key();
        uint16_t word = 0;
        if (!kbd_check(&word)) continue;
        // An extended key reads as 0 first and its scan code second, so a second read takes the
        // other half. Up is word 4800 and needs two reads, w is word 0077 and needs one.
        if (kbd_read_char() == 0) kbd_read_char();
        // Flushing here must not touch scripted keys that are still to come;
        // FlushAfterEachKeyDropsNoScriptedKey depends on this call being made after every key.
        kbd_flush();
        std::printf("key %04x\n", word);
        if (word == 0x001B) host_exit(0);
    }
}

// Shows its file like the viewer: refuses one it cannot open, with status 2.
// Unless it already shows the file HOST_DROP names, that file is dropped on
// it once it shows its own.
[[noreturn]] void child_show_file(int argc, char** argv) {
    // With no file argument the first test decides, so argv[1] is not opened; the message below
    // makes the same choice and says "nothing".
    if (argc < 2 || !std::ifstream(argv[1])) {
        std::fprintf(stderr, "hostchild: cannot open %s\n", argc < 2 ? "nothing" : argv[1]);
        host_exit(2);
    }
    host_set_title_file(argv[1]);
    const char* drop = std::getenv("HOST_DROP");
    std::error_code failure;
    // The error_code form returns false for a file that is not there instead of throwing, so a
    // missing HOST_DROP file still goes on to be dropped. A program started afresh on the dropped
    // file finds the two equivalent and shows it, where it would otherwise drop it again and
    // again.
    if (drop != nullptr && !std::filesystem::equivalent(drop, argv[1], failure)) {
        // This comes back when the file was refused, with the reason as text. When the file is
        // taken, the run goes on as a new start of the program and no "kept" line is printed.
        const char* reason = host_open_dropped_file(drop);
        std::printf("kept %s: %s\n", argv[1], reason != nullptr ? reason : "(null)");
        host_exit(0);
    }
    std::printf("showing %s\n", argv[1]);
    host_wait_key();
    host_exit(0);
}

// The child starts before main, so there is no argc or argv to use; Linux gives the arguments in
// /proc/self/cmdline, each ended by a NUL byte.
std::vector<std::string> own_command_line() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\0', start);
        args.push_back(all.substr(start, end - start));
        // For the bytes "a", NUL, "b", NUL, start goes 0, 2, 4 and stops at the size, giving "a"
        // and "b"; two NULs in a row give an empty argument, which is kept. Without a last NUL,
        // substr takes the rest and start jumps to the end.
        start = end == std::string::npos ? all.size() : end + 1;
    }
    return args;
}

// The child program: prints the arguments it gets, then does what
// PLATFORM_HOST_CHILD names.
[[noreturn]] void run_child(const char* mode) {
    // The strings own the characters that argv points to, so this vector must not change once the
    // pointers are taken. It lives to the end of the run, as this function never returns.
    std::vector<std::string> args = own_command_line();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    // host_init needs the address of a pointer it may change, and argv.data() is a temporary
    // value, hence this variable. Arguments are read through it afterwards, not through the
    // vector.
    char** argv_pointer = argv.data();
    // A refused option, --help and --version end the run in here, so no "arg" line is printed;
    // several tests check for exactly that.
    host_init(&argc, &argv_pointer, &child_info);
    for (int i = 1; i < argc; i++) std::printf("arg %d: %s\n", i, argv_pointer[i]);
    // The first three modes do not return. "text" falls through to the host_exit(0) at the end,
    // and so does a name not listed here, such as "plain", which just prints its arguments.
    if (std::strcmp(mode, "chars") == 0) child_read_chars();
    if (std::strcmp(mode, "keys") == 0) child_read_keys();
    if (std::strcmp(mode, "show") == 0) child_show_file(argc, argv_pointer);
    if (std::strcmp(mode, "text") == 0) std::fputs(host_text("メモリが足りません\n"), stdout);
    if (std::strcmp(mode, "exit3") == 0) {
        // A value that OutputIsWrittenAlsoOnAPlainExit looks for in the picture; this mode never
        // waits for a key, so the picture can come from the exit alone.
        mark_frame(0x33);
        std::exit(3);  // not through host_exit
    }
    host_exit(0);
}

// The initializer runs before main, so a child never reaches the tests. It has to stay below
// child_info, since objects in one file are initialized in the order they are defined. Without the
// variable set it does nothing and the tests run as usual.
const bool child_started = [] {
    if (const char* mode = std::getenv("PLATFORM_HOST_CHILD")) run_child(mode);
    return false;
}();

// The link names the running binary whatever argv[0] says and whatever the working directory is.
std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Children run without a graphical desktop, so that the default display is
// headless (their output is a pipe, not a terminal).
run_result run_child_with(const char* mode, const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    run_options options;
    // The first of two entries of one name counts, so the caller's come first.
    env.insert(env.end(), {"DISPLAY=", "WAYLAND_DISPLAY="});
    // Without this entry the started binary would run the whole test suite instead of the small
    // program.
    env.push_back(std::string("PLATFORM_HOST_CHILD=") + mode);
    options.env = env;
    return run_program(self_path(), args, options);
}

// Removes what an earlier run left but does not make the folder; a test that needs it there makes
// it itself. The record test also calls this to clean up.
std::string fresh_dir(const char* name) {
    const std::string dir = temp_path(name);
    std::filesystem::remove_all(dir);
    return dir;
}

// --- Options taken out of the command line, in this process ---------------

struct stripping_case {
    std::vector<std::string> in;  // after argv[0]
    std::vector<std::string> out;
};

// The first "--" is taken out and ends the search for host options; what follows is passed on
// untouched, even a second "--" or something that looks like a host option. Arguments with a
// single dash or a slash belong to the program and stay.
TEST(PlatformHostOptions, HostOptionsLeaveArgv) {
    const stripping_case cases[] = {
        {{}, {}},
        {{"model.rok"}, {"model.rok"}},
        {{"--display=none", "model.rok", "-x30"}, {"model.rok", "-x30"}},
        {{"model.rok", "--keys=Up,Esc", "-w", "--encoding=utf8"}, {"model.rok", "-w"}},
        {{"-", "/b600", "--display=none"}, {"-", "/b600"}},
        {{"--", "--display=none", "x"}, {"--display=none", "x"}},
        {{"a", "--", "--", "b"}, {"a", "--", "b"}},
        {{"--keys=", "--", "-"}, {"-"}},
        {{"--display=none", "--"}, {}},
    };
    for (const stripping_case& c : cases) {
        std::vector<std::string> args = {"prog"};
        args.insert(args.end(), c.in.begin(), c.in.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(args.size());
        // host_init gets its own pointer, so the results are read through p and argc, in case the
        // array is moved or shortened.
        char** p = argv.data();
        host_init(&argc, &p, &child_info);
        std::vector<std::string> got;
        for (int i = 1; i < argc; i++) got.push_back(p[i]);
        EXPECT_EQ(got, c.out) << "first argument: " << (c.in.empty() ? "(none)" : c.in[0]);
        EXPECT_STREQ(p[0], "prog");
        // The list must still end with a null pointer at the new count: for "--display=none", "--"
        // the count falls from 3 to 1 and p[1] has to be null.
        EXPECT_EQ(p[argc], nullptr);
        // host_init is called once per case in this same process, so the host is put back before
        // the next case.
        host_reset_for_tests();
    }
}

struct refusal_case {
    const char* arg;
    const char* message;  // a part of the message on standard error
};

// Each case needs a child, because a refusal ends the process. The count is split off at the last
// star: "Right*3*2" is the name "Right*3" with count 2, and so an unknown name. A star with no
// name before it, as in "*3", is itself taken as the name. Names and options are matched with
// their case.
TEST(PlatformHostOptions, BadHostOptionsEndWithStatusTwoBeforeTheProgram) {
    const refusal_case cases[] = {
        {"--bogus", "unknown host option --bogus"},
        {"--Display=none", "unknown host option"},
        {"--display=sdl", "unknown display 'sdl'"},
        {"--display=Window", "unknown display 'Window'"},
        {"--display", "--display needs a value"},
        {"--palette=green", "unknown palette 'green'"},
        {"--palette", "--palette needs a value"},
        {"--keys=Up,Escape", "unknown key name 'Escape'"},
        {"--keys=a,,b", "empty key name"},
        {"--keys=a,", "empty key name"},
        {"--keys=F11", "unknown key name 'F11'"},
        {"--keys=Right*0", "repeat count '0' of Right in --keys is not a whole number from 1 to 10000"},
        {"--keys=Right*", "repeat count '' of Right"},
        {"--keys=Up,Right*x", "repeat count 'x' of Right"},
        {"--keys=Right*-1", "repeat count '-1' of Right"},
        {"--keys=Right*10001", "repeat count '10001' of Right"},
        {"--keys=Right*99999999999999999999", "repeat count '99999999999999999999' of Right"},
        {"--keys=Right*3*2", "unknown key name 'Right*3'"},
        {"--keys=Escape*2", "unknown key name 'Escape'"},
        {"--keys=*3", "unknown key name '*3'"},
        {"--encoding=latin1", "unknown character set 'latin1'"},
        {"--record=", "--record needs a name"},
        {"--output", "--output needs a value"},
        {"--help=yes", "unknown host option --help=yes"},
    };
    for (const refusal_case& c : cases) {
        // The ordinary argument comes first, so a child that got past host_init would print it as
        // "arg 1" and fail the empty output check below.
        const run_result r = run_child_with("plain", {"model.rok", c.arg});
        EXPECT_EQ(r.exit_status, 2) << c.arg;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arg << ": " << r.err;
        EXPECT_NE(r.err.find("hostchild: "), std::string::npos) << c.arg;
        EXPECT_EQ(r.out, "") << c.arg;  // the program never ran
    }
}

TEST(PlatformHostOptions, HelpShowsProgramAndHostUsageOnStandardOutput) {
    const run_result r = run_child_with("plain", {"model.rok", "--help"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    // rfind with position 0 can match at the start alone, so this checks that the program's own
    // usage comes before the host's.
    EXPECT_EQ(r.out.rfind("Usage: hostchild [ARGS]\n  child's own text\n", 0), 0u) << r.out;
    for (const char* part : {"--display=", "--keys=", "--record=", "--output=", "--encoding=", "--palette=",
                             "--version", "Ctrl+F10", "PgUp", "0xHHHH", "Alt+Enter", "FILE.gif", "Right*12", "F12"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(r.out.find("arg 1"), std::string::npos);
}

TEST(PlatformHostOptions, VersionPrintsProgramAndVersion) {
    const run_result r = run_child_with("plain", {"--version", "model.rok"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, std::string("hostchild ") + MOXEL_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

// --- Whole runs ------------------------------------------------------------

TEST(PlatformHostRun, ScriptedKeysComeOnePerWaitAndTheEndOfTheListEndsTheRun) {
    // An extended key gives two characters and so covers two waits.
    const run_result r = run_child_with("chars", {"--keys=F1,a,0x48E0,W", "x.rok", "--", "--y"});
    EXPECT_EQ(r.exit_status, 0);
    // F1 gives 00 and then 3b, while 0x48E0 gives the single character e0, because its low byte is
    // not 0. That makes five characters; the sixth wait finds the script empty and ends the run
    // with status 0.
    EXPECT_EQ(r.out,
              "arg 1: x.rok\narg 2: --y\n"
              "char 00\nchar 3b\nchar 61\nchar e0\nchar 57\n");
    EXPECT_EQ(r.err, "");
}

TEST(PlatformHostRun, FlushAfterEachKeyDropsNoScriptedKey) {
    const run_result r = run_child_with("keys", {"--keys=Up,w,Ctrl+F10,Esc,p"});
    EXPECT_EQ(r.exit_status, 0);
    // The p after Esc is missing because the child leaves at word 001b, with a key still in the
    // script.
    EXPECT_EQ(r.out, "key 4800\nkey 0077\nkey 6700\nkey 001b\n");
}

TEST(PlatformHostRun, RepeatCountsTypeTheKeyThatManyTimes) {
    std::string rights;
    for (int i = 0; i < 36; i++) rights += "Right,";
    const std::string right = "key 4d00\n";
    std::string thirty_six_rights;
    for (int i = 0; i < 36; i++) thirty_six_rights += right;
    struct repeat_case {
        std::string keys, out;
    };
    // The second case writes out what the first abbreviates, so both must print the same. In the
    // third, "*" types one star and "**2" two more, which makes three lines of 002a.
    const repeat_case cases[] = {
        {"Right*36,Esc", thirty_six_rights + "key 001b\n"},
        {rights + "Esc", thirty_six_rights + "key 001b\n"},
        {"*,**2,a*1,0x4800*2,Esc*1", "key 002a\nkey 002a\nkey 002a\nkey 0061\nkey 4800\nkey 4800\nkey 001b\n"},
    };
    for (const repeat_case& c : cases) {
        const run_result r = run_child_with("keys", {"--keys=" + c.keys});
        EXPECT_EQ(r.exit_status, 0) << c.keys << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.keys;
    }
    // The largest count, all of its keys typed.
    const run_result most = run_child_with("chars", {"--keys=x*10000"});
    EXPECT_EQ(most.exit_status, 0) << most.err;
    // Each line "char 78" with its newline is 8 bytes, so 10000 keys must give 80000 bytes.
    EXPECT_EQ(most.out.size(), 10000 * std::string("char 78\n").size());
}

// An empty list is allowed, unlike an empty name within a list such as "a,". The child prints
// after its wait, so empty output shows that the very first wait ended the run.
TEST(PlatformHostRun, WithoutKeysTheFirstWaitEndsTheRun) {
    for (const char* keys : {"--display=none", "--keys="}) {
        const run_result r = run_child_with("chars", {keys});
        EXPECT_EQ(r.exit_status, 0) << keys;
        EXPECT_EQ(r.out, "") << keys;
    }
}

TEST(PlatformHostRun, RecordWritesOnePicturePerWaitAndOutputTheLast) {
    // Neither "deeper" nor "frames" exists at this point, so the host has to make every missing
    // folder on the way.
    const std::string dir = fresh_dir("platform_host_record") + "/deeper/frames";
    const std::string output = temp_path("platform_host_output.png");
    std::filesystem::remove(output);
    const run_result r = run_child_with("chars", {"--keys=Left,q", "--record=" + dir, "--output=" + output});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // Waits: Left (0), its scan code, q, then the wait that ends the run.
    std::vector<uint8_t> picture(VRAM_SIZE);
    // Two keys make four pictures: Left takes waits 1 and 2, q takes wait 3, and wait 4 ends the
    // run but is still recorded. There must be no fifth.
    for (unsigned frame = 1; frame <= 4; frame++) {
        char name[16];
        std::snprintf(name, sizeof name, "/%04u.png", frame);
        ASSERT_TRUE(png_read_display((dir + name).c_str(), picture.data())) << name;
        EXPECT_EQ(picture[0], frame) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/0005.png"));
    ASSERT_TRUE(png_read_display(output.c_str(), picture.data()));
    // The output picture is the state at the end of the run, the same as the last recorded frame.
    EXPECT_EQ(picture[0], 4);
    std::filesystem::remove_all(fresh_dir("platform_host_record"));
    std::filesystem::remove(output);
}

TEST(PlatformHostRun, OutputIsWrittenAlsoOnAPlainExit) {
    const std::string output = temp_path("platform_host_exit3.png");
    std::filesystem::remove(output);
    const run_result r = run_child_with("exit3", {"--output=" + output});
    // The program's own status has to survive the writing of the picture at exit.
    EXPECT_EQ(r.exit_status, 3);
    std::vector<uint8_t> picture(VRAM_SIZE);
    ASSERT_TRUE(png_read_display(output.c_str(), picture.data()));
    EXPECT_EQ(picture[0], 0x33);
    std::filesystem::remove(output);
}

TEST(PlatformHostRun, DisplayNamedButUnavailableEndsWithStatusTwoAtTheFirstWait) {
    // No X server and no terminal: the window cannot open, nor the terminal.
    const run_result window = run_child_with("chars", {"--display=window", "--keys=a"}, {"SDL_VIDEODRIVER=x11"});
    EXPECT_EQ(window.exit_status, 2);
    EXPECT_NE(window.err.find("hostchild: cannot open a window"), std::string::npos) << window.err;
    EXPECT_EQ(window.out, "");
    const run_result terminal = run_child_with("chars", {"--display=terminal", "--keys=a"});
    EXPECT_EQ(terminal.exit_status, 2);
    EXPECT_NE(terminal.err.find("hostchild: the terminal display needs a terminal"), std::string::npos) << terminal.err;
}

TEST(PlatformHostRun, DefaultDisplayFallsBackQuietlyWhenNoWindowOpens) {
    // A desktop that is named but not there: headless, without a word.
    const run_result r = run_child_with("chars", {"--keys=a"}, {"DISPLAY=:7391", "SDL_VIDEODRIVER=x11"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "char 61\n");
    EXPECT_EQ(r.err, "");
}

// A dropped file is first tried headless: one the program refuses leaves it
// showing its own file, with the refusal's reason on standard error and
// given back for the title; one it takes starts it afresh on that file.
TEST(PlatformHostRun, DroppedFileIsTriedBeforeTheProgramGivesWay) {
    const std::string dir = fresh_dir("platform_host_drop");
    std::filesystem::create_directories(dir);
    const std::string shown = dir + "/shown.rok", other = dir + "/other.rok", missing = dir + "/missing.rok";
    std::ofstream(shown) << "x";
    std::ofstream(other) << "x";
    // HOST_DROP gets the full path, but the messages and the new argument show the file relative
    // to the working directory, so the expected texts are built from these names.
    const std::string shown_name = std::filesystem::relative(shown).string();
    const std::string other_name = std::filesystem::relative(other).string();
    const std::string missing_name = std::filesystem::relative(missing).string();

    const run_result refused = run_child_with("show", {"--display=none", shown_name}, {"HOST_DROP=" + missing});
    EXPECT_EQ(refused.exit_status, 0) << refused.err;
    // The reason given back has no "hostchild: " before it, while the line on standard error has
    // it and appears once.
    EXPECT_EQ(refused.out, "arg 1: " + shown_name + "\nkept " + shown_name + ": cannot open " + missing_name + "\n");
    EXPECT_EQ(refused.err, "hostchild: cannot open " + missing_name + "\n");

    const run_result taken = run_child_with("show", {"--display=none", shown_name}, {"HOST_DROP=" + other});
    EXPECT_EQ(taken.exit_status, 0) << taken.err;
    // The first "arg 1" is from the program showing its own file, the second from its fresh start.
    // The headless try prints the same kind of lines, and they must not show up here: "showing"
    // comes once.
    EXPECT_EQ(taken.out, "arg 1: " + shown_name + "\narg 1: " + other_name + "\nshowing " + other_name + "\n");
    EXPECT_EQ(taken.err, "");
    std::filesystem::remove_all(dir);
}

TEST(PlatformHostRun, RecordFolderThatCannotBeMadeIsRefused) {
    const std::string file = temp_path("platform_host_plain_file");
    std::ofstream(file) << "x";
    // The parent of the wanted folder is a plain file, so it cannot be made, whatever rights the
    // user has.
    const run_result r = run_child_with("chars", {"--record=" + file + "/frames"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("--record"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    std::filesystem::remove(file);
}

TEST(PlatformHostRun, EncodingFollowsTheLocaleUnlessGiven) {
    const std::string sjis = "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n";
    const std::string utf8 = "メモリが足りません\n";
    EXPECT_EQ(run_child_with("text", {}, {"LC_ALL=C"}).out, sjis);
    EXPECT_EQ(run_child_with("text", {}, {"LC_ALL=C.UTF-8"}).out, utf8);
    // Each option is tried under the locale that would choose the other character set, so these
    // two lines show that the option wins over the locale.
    EXPECT_EQ(run_child_with("text", {"--encoding=utf8"}, {"LC_ALL=C"}).out, utf8);
    EXPECT_EQ(run_child_with("text", {"--encoding=sjis"}, {"LC_ALL=C.UTF-8"}).out, sjis);
}

// --- The exit hook, in this process ------------------------------------------

std::jmp_buf hook_return;
// Starts at a value that neither exit below uses, so a hook that was never called shows up as a
// failure.
int hook_status = -1;

// Leaves the host by a jump instead of returning, so that the test process goes on. The jump is
// valid while the function that last called setjmp on hook_return is still running.
void catch_exit(int status) {
    hook_status = status;
    std::longjmp(hook_return, 1);
}

TEST(PlatformHostHook, ExitHookGetsTheStatusAfterTheOutputPicture) {
    const std::string output = temp_path("platform_host_hook.png");
    std::filesystem::remove(output);
    std::string output_arg = "--output=" + output;
    std::string keys_arg = "--keys=z";
    std::string display_arg = "--display=none";  // whatever desktop or terminal this runs on
    std::string name = "prog";
    char* argv[] = {name.data(), keys_arg.data(), output_arg.data(), display_arg.data(), nullptr};
    // Counts the name and the three options, not the null pointer that ends the array.
    int argc = 4;
    char** p = argv;
    host_set_exit_hook(catch_exit);
    host_init(&argc, &p, &child_info);
    vram_memory[0] = 0x5A;
    // Set between setjmp and longjmp: without volatile its value after the jump would be
    // indeterminate.
    volatile int read = 0;
    // setjmp gives 0 on the first pass and 1 when catch_exit jumps back, which skips the block and
    // goes on with the checks. The second wait must not return, as the script holds one key.
    if (setjmp(hook_return) == 0) {
        host_wait_key();
        read = kbd_read_char();
        host_wait_key();  // the script is used up
        ADD_FAILURE() << "the run did not end";
    }
    EXPECT_EQ(read, 'z');
    EXPECT_EQ(hook_status, 0);
    // A new setjmp moves the return point here; with the old one, the second exit would jump back
    // to the checks for status 0. 255 is the largest status an exit can pass on.
    if (setjmp(hook_return) == 0) host_exit(255);
    EXPECT_EQ(hook_status, 255);
    // The hook has to go before this test returns, or a later exit in this process would jump into
    // a function that has ended.
    host_set_exit_hook(nullptr);
    host_reset_for_tests();
    std::vector<uint8_t> picture(VRAM_SIZE);
    ASSERT_TRUE(png_read_display(output.c_str(), picture.data()));
    EXPECT_EQ(picture[0], 0x5A);
    // The video memory is shared by all tests in this process, so the mark is taken out again.
    vram_memory[0] = 0;
    std::filesystem::remove(output);
}

}  // namespace
