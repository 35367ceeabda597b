// The pointer (host/pointer.h): in key-word mode a drag types an arrow key
// for each 32 pixels of the picture (across first, PgUp/PgDn with Shift) and
// a wheel notch Insert or Delete, exactly as the window always has; in
// smooth mode the motion gathers for the program with one wake-up word in
// the key buffer. The key script's pointer entries, parsed and acted out in
// whole runs, and a real window under Xvfb handing its mouse to the host.
// Whole runs use this test binary itself as the program: started with
// HOST_POINTER_CHILD set, it becomes a small program on the host before the
// tests' main runs.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "display/pointer_keys.h"
#include "host/host.h"
#include "host/keyboard.h"
#include "host/pointer.h"
#include "tests/support/run_program.h"
#include "tests/support/xvfb_run.h"

namespace fs = std::filesystem;

namespace {

uint16_t key(const char* name) {
    uint16_t word = 0;
    EXPECT_TRUE(kbd_parse_key_name(name, &word)) << name;
    return word;
}

std::vector<uint16_t> keys(std::initializer_list<const char*> names) {
    std::vector<uint16_t> words;
    for (const char* name : names) words.push_back(key(name));
    return words;
}

// Every word waiting in the key buffer, read as a program reads them.
std::vector<uint16_t> typed_words() {
    std::vector<uint16_t> words;
    uint16_t word = 0;
    while (kbd_check(&word)) {
        words.push_back(word);
        if (kbd_read_char() == 0) kbd_read_char();
    }
    return words;
}

bool same_motion(const host_pointer_motion& a, const host_pointer_motion& b) {
    return a.dx == b.dx && a.dy == b.dy && a.shift_dx == b.shift_dx && a.shift_dy == b.shift_dy &&
           a.notches == b.notches;
}

std::string shown(const host_pointer_motion& m) {
    return std::to_string(m.dx) + "," + std::to_string(m.dy) + " shift " + std::to_string(m.shift_dx) + "," +
           std::to_string(m.shift_dy) + " notches " + std::to_string(m.notches);
}

class HostPointer : public ::testing::Test {
protected:
    void SetUp() override {
        kbd_reset();
        host_pointer_reset();
    }
    void TearDown() override {
        kbd_reset();
        host_pointer_reset();
    }
};

// --- Key-word mode ---------------------------------------------------------

TEST_F(HostPointer, KeyWordDragsTypeTheWindowsKeyWords) {
    // One drag from 200,100, the pointer at each point in turn; the words
    // are those of the 32-pixel steps since the last step.
    const struct {
        int x, y;
        bool shift;
        std::vector<uint16_t> words;
    } moves[] = {
        {231, 131, false, {}},               // less than a step each way
        {232, 100, false, keys({"Right"})},  // exactly one step across
        {200, 100, false, keys({"Left"})},   // and back
        {200, 164, false, keys({"Down", "Down"})},
        {264, 100, false, keys({"Right", "Right", "Up", "Up"})},  // across first
        {296, 68, true, keys({"PgDn", "PgUp"})},                  // Shift: right and up
        {280, 80, true, {}},                                      // half steps back
        {264, 100, true, keys({"PgUp", "PgDn"})},                 // left and down, from 296,68
        {263, 131, false, {}},                                    // one pixel short each way
        {100, 300, false,
         keys({"Left", "Left", "Left", "Left", "Left", "Down", "Down", "Down", "Down", "Down", "Down"})},
    };
    // The window's way until now: positions into pointer_keys.
    pointer_drag absolute;
    pointer_press(&absolute, 200, 100);
    host_pointer_press();
    int x = 200, y = 100;
    for (const auto& move : moves) {
        SCOPED_TRACE(std::to_string(move.x) + "," + std::to_string(move.y));
        host_pointer_drag(move.x - x, move.y - y, move.shift);
        x = move.x;
        y = move.y;
        EXPECT_EQ(typed_words(), move.words);
        EXPECT_EQ(pointer_move(&absolute, move.x, move.y, move.shift), move.words) << "pointer_keys";
    }
    EXPECT_TRUE(same_motion(host_pointer_take(), {})) << "key words gather nothing";

    // A press starts the steps afresh: 4 pixels left over, then 30 more.
    host_pointer_press();
    host_pointer_drag(36, 0, false);
    EXPECT_EQ(typed_words(), keys({"Right"}));
    host_pointer_press();
    host_pointer_drag(30, 0, false);
    EXPECT_TRUE(typed_words().empty()) << "the 4 pixels of the last drag counted";
}

TEST_F(HostPointer, KeyWordWheelTypesInsertAwayAndDeleteTowards) {
    const struct {
        int notches;
        std::vector<uint16_t> words;
    } turns[] = {
        {1, keys({"Insert"})},
        {-2, keys({"Delete", "Delete"})},
        {0, {}},
    };
    for (const auto& turn : turns) {
        host_pointer_wheel(turn.notches);
        EXPECT_EQ(typed_words(), turn.words) << turn.notches;
    }
}

TEST_F(HostPointer, KeyWordsBeyondAFullBufferAreLostAndWildDragsStayInReason) {
    host_pointer_press();
    host_pointer_drag(40 * 32, 0, false);
    EXPECT_EQ(typed_words(), std::vector<uint16_t>(KBD_BUFFER_SIZE, key("Right")));
    host_pointer_drag(INT_MAX, INT_MIN, true);
    host_pointer_drag(INT_MIN, INT_MAX, false);
    host_pointer_wheel(INT_MIN);
    EXPECT_EQ(typed_words().size(), KBD_BUFFER_SIZE);
}

// --- Smooth mode -----------------------------------------------------------

TEST_F(HostPointer, SmoothMotionGathersUntilTakenWithOneWakeWord) {
    host_pointer_set_smooth(true);
    EXPECT_TRUE(host_pointer_smooth());
    host_pointer_press();
    host_pointer_drag(3, -1, false);
    host_pointer_drag(5, 2, false);
    host_pointer_drag(-7, 4, true);
    host_pointer_drag(0, 0, false);
    host_pointer_wheel(2);
    host_pointer_wheel(-3);
    EXPECT_EQ(typed_words(), std::vector<uint16_t>{HOST_POINTER_WORD}) << "one word wakes the program";
    const host_pointer_motion taken = host_pointer_take();
    EXPECT_TRUE(same_motion(taken, {8, 1, -7, 4, -1})) << shown(taken);
    EXPECT_TRUE(same_motion(host_pointer_take(), {})) << "taken once";

    // Nothing to take, nothing to wake for.
    host_pointer_drag(0, 0, true);
    host_pointer_wheel(0);
    EXPECT_TRUE(kbd_empty());

    // Once the program has read the word, the next motion types another; so
    // does motion after the program flushed its keys.
    host_pointer_drag(1, 0, false);
    EXPECT_EQ(typed_words(), std::vector<uint16_t>{HOST_POINTER_WORD});
    host_pointer_wheel(1);
    kbd_flush();
    host_pointer_drag(0, 1, false);
    EXPECT_EQ(typed_words(), std::vector<uint16_t>{HOST_POINTER_WORD});
    EXPECT_TRUE(same_motion(host_pointer_take(), {1, 1, 0, 0, 1}));
}

TEST_F(HostPointer, SmoothMotionIsKeptWhenTheBufferIsFull) {
    host_pointer_set_smooth(true);
    kbd_type(key("a"));
    host_pointer_drag(2, 2, false);
    for (unsigned i = 2; i < KBD_BUFFER_SIZE; i++) kbd_type(key("a"));
    EXPECT_FALSE(kbd_type(key("a"))) << "the buffer is full";
    host_pointer_drag(4, 0, true);
    host_pointer_wheel(-1);
    const host_pointer_motion taken = host_pointer_take();
    EXPECT_TRUE(same_motion(taken, {2, 2, 4, 0, -1})) << shown(taken);
    std::vector<uint16_t> expected(KBD_BUFFER_SIZE, key("a"));
    expected[1] = HOST_POINTER_WORD;
    EXPECT_EQ(typed_words(), expected);
}

TEST_F(HostPointer, SmoothSumsStayWithinBoundsAndAModeChangeDropsThem) {
    host_pointer_set_smooth(true);
    for (int i = 0; i < 3; i++) {
        host_pointer_drag(INT_MAX, INT_MIN, false);
        host_pointer_drag(INT_MIN, INT_MAX, true);
        host_pointer_wheel(INT_MAX);
    }
    const host_pointer_motion taken = host_pointer_take();
    EXPECT_TRUE(same_motion(
        taken, {HOST_POINTER_MOST, -HOST_POINTER_MOST, -HOST_POINTER_MOST, HOST_POINTER_MOST, HOST_POINTER_MOST}))
        << shown(taken);

    host_pointer_drag(9, 9, false);
    host_pointer_set_smooth(true);
    EXPECT_TRUE(same_motion(host_pointer_take(), {9, 9, 0, 0, 0})) << "the same mode keeps the motion";
    host_pointer_drag(9, 9, false);
    host_pointer_set_smooth(false);
    EXPECT_FALSE(host_pointer_smooth());
    EXPECT_TRUE(same_motion(host_pointer_take(), {}));
    host_pointer_drag(31, 0, false);
    EXPECT_EQ(typed_words(), std::vector<uint16_t>{HOST_POINTER_WORD}) << "only the word typed before";
}

// --- Script entries --------------------------------------------------------

TEST(HostPointerScript, PointerEntriesParse) {
    const struct {
        const char* name;
        kbd_entry_kind kind;
        int dx, dy;
    } good[] = {
        {"Drag:40:0", kbd_entry_kind::drag, 40, 0},
        {"Drag:-5:+7", kbd_entry_kind::drag, -5, 7},
        {"drag:10000:-10000", kbd_entry_kind::drag, 10000, -10000},
        {"Drag:0:0", kbd_entry_kind::drag, 0, 0},
        {"Drag:007:-0", kbd_entry_kind::drag, 7, 0},
        {"ShiftDrag:-33:40", kbd_entry_kind::shift_drag, -33, 40},
        {"SHIFTDRAG:1:1", kbd_entry_kind::shift_drag, 1, 1},
        {"Wheel:1", kbd_entry_kind::wheel, 1, 0},
        {"wheel:-64", kbd_entry_kind::wheel, -64, 0},
        {"Wheel:64", kbd_entry_kind::wheel, 64, 0},
    };
    for (const auto& c : good) {
        kbd_script_entry entry;
        ASSERT_TRUE(kbd_parse_script_entry(c.name, &entry)) << c.name;
        EXPECT_EQ(entry.kind, c.kind) << c.name;
        EXPECT_EQ(entry.dx, c.dx) << c.name;
        EXPECT_EQ(entry.dy, c.dy) << c.name;
        EXPECT_FALSE(kbd_pointer_entry_form(c.name).empty()) << c.name;
    }
    // Key names stay keys, ':' among them.
    for (const char* name : {"Up", ":", "d", "0x4800"}) {
        kbd_script_entry entry;
        ASSERT_TRUE(kbd_parse_script_entry(name, &entry)) << name;
        EXPECT_EQ(entry.kind, kbd_entry_kind::key) << name;
        EXPECT_EQ(entry.word, key(name)) << name;
        EXPECT_TRUE(kbd_pointer_entry_form(name).empty()) << name;
    }
    const char* const bad[] = {
        "Drag:",      "Drag:1",   "Drag:1:",   "Drag::1",    "Drag:1:2:3", "Drag:10001:0", "Drag:0:-10001",
        "Drag:1.5:0", "Drag:x:1", "Drag: 1:2", "Drag:--1:2", "Drag:+:1",   "Drag:1:2 ",    "ShiftDrag:1",
        "Wheel:",     "Wheel:65", "Wheel:-65", "Wheel:1:2",  "Wheel:0x10", "Wheel:-",      "Wheel:99999999999999999999",
    };
    for (const char* name : bad) {
        kbd_script_entry entry;
        EXPECT_FALSE(kbd_parse_script_entry(name, &entry)) << name;
        EXPECT_FALSE(kbd_pointer_entry_form(name).empty()) << name << ": the message says what it takes";
    }
    for (const char* name : {"Drag", "Wheel", "ShiftDrag", "Dragon:1:1"}) {
        kbd_script_entry entry;
        EXPECT_FALSE(kbd_parse_script_entry(name, &entry)) << name;
        EXPECT_TRUE(kbd_pointer_entry_form(name).empty()) << name << ": an unknown key name";
    }
}

// --- Whole runs ------------------------------------------------------------

const host_program_info child_info = {"hostpointer", "Usage: hostpointer\n"};

std::vector<std::string> own_command_line() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\0', start);
        args.push_back(all.substr(start, end - start));
        start = end == std::string::npos ? all.size() : end + 1;
    }
    return args;
}

// The child program: reads every key word, one per key wait, and prints it;
// for the wake-up word, what it takes of the pointer; Escape prints the sum
// of all it took and ends the run. "smooth" takes the pointer smoothly.
[[noreturn]] void run_child(const char* mode) {
    std::vector<std::string> args = own_command_line();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    char** argv_pointer = argv.data();
    host_init(&argc, &argv_pointer, &child_info);
    host_pointer_set_smooth(std::strcmp(mode, "smooth") == 0);
    host_pointer_motion sum = {};
    for (;;) {
        host_wait_key();
        const uint8_t character = kbd_read_char();
        const uint16_t word = character != 0 ? character : static_cast<uint16_t>(kbd_read_char() << 8);
        if (word == 0x001B) {
            std::printf("sum %s\n", shown(sum).c_str());
            host_exit(0);
        }
        if (word != HOST_POINTER_WORD) {
            std::printf("key %04x\n", word);
            continue;
        }
        const host_pointer_motion m = host_pointer_take();
        std::printf("motion %s\n", shown(m).c_str());
        sum = {sum.dx + m.dx, sum.dy + m.dy, sum.shift_dx + m.shift_dx, sum.shift_dy + m.shift_dy,
               sum.notches + m.notches};
    }
}

const bool child_started = [] {
    if (const char* mode = std::getenv("HOST_POINTER_CHILD")) run_child(mode);
    return false;
}();

std::string self_path() { return fs::read_symlink("/proc/self/exe").string(); }

run_result run_child_with(const char* mode, const std::vector<std::string>& args) {
    run_options options;
    options.env = {"DISPLAY=", "WAYLAND_DISPLAY=", std::string("HOST_POINTER_CHILD=") + mode};
    return run_program(self_path(), args, options);
}

// Each entry is acted out when a wait finds no key waiting, as a drag from
// where the button goes down or as wheel notches; an entry that types
// nothing is passed over.
const char* const script =
    "--keys=Drag:40:0,Drag:24:0,Drag:64:-32,Drag:10:0,Up,ShiftDrag:-33:40,Drag:0:0,Wheel:-2,Wheel:1*2,Esc";

TEST(HostPointerRun, ScriptEntriesTypeKeyWordsAsTheWindowDoes) {
    const run_result r = run_child_with("keys", {"--display=none", script});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out,
              "key 4d00\n"                                // Drag:40:0: Right
                                                          // Drag:24:0 afresh: nothing
              "key 4d00\nkey 4d00\nkey 4800\n"            // Drag:64:-32: Right, Right, Up
              "key 4800\n"                                // Up
              "key 4900\nkey 5100\n"                      // ShiftDrag:-33:40: PgUp, PgDn
              "key 5300\nkey 5300\nkey 5200\nkey 5200\n"  // Delete, Delete, Insert, Insert
              "sum 0,0 shift 0,0 notches 0\n");
    EXPECT_EQ(r.err, "");
}

TEST(HostPointerRun, ScriptEntriesGiveSmoothMotionOneWaitEach) {
    const run_result r = run_child_with("smooth", {"--display=none", script});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out,
              "motion 40,0 shift 0,0 notches 0\n"
              "motion 24,0 shift 0,0 notches 0\n"
              "motion 64,-32 shift 0,0 notches 0\n"
              "motion 10,0 shift 0,0 notches 0\n"
              "key 4800\n"
              "motion 0,0 shift -33,40 notches 0\n"
              "motion 0,0 shift 0,0 notches -2\n"
              "motion 0,0 shift 0,0 notches 1\n"
              "motion 0,0 shift 0,0 notches 1\n"
              "sum 138,-32 shift -33,40 notches 0\n");
    EXPECT_EQ(r.err, "");
}

TEST(HostPointerRun, BadPointerEntriesAreRefusedWithWhatTheyTake) {
    const struct {
        const char* keys;
        const char* err;
    } cases[] = {
        {"--keys=Up,Drag:1",
         "hostpointer: bad pointer entry 'Drag:1' in --keys: it takes Drag:DX:DY, whole numbers "
         "from -10000 to 10000 (see hostpointer --help)\n"},
        {"--keys=ShiftDrag:0:10001",
         "hostpointer: bad pointer entry 'ShiftDrag:0:10001' in --keys: it takes "
         "ShiftDrag:DX:DY, whole numbers from -10000 to 10000 (see hostpointer --help)\n"},
        {"--keys=Wheel:-65*2",
         "hostpointer: bad pointer entry 'Wheel:-65' in --keys: it takes Wheel:N, a whole "
         "number from -64 to 64 (see hostpointer --help)\n"},
        {"--keys=Drags:1:1", "hostpointer: unknown key name 'Drags:1:1' in --keys (see hostpointer --help)\n"},
    };
    for (const auto& c : cases) {
        const run_result r = run_child_with("keys", {"--display=none", c.keys});
        EXPECT_EQ(r.exit_status, 2) << c.keys;
        EXPECT_EQ(r.out, "") << c.keys;
        EXPECT_EQ(r.err, c.err) << c.keys;
    }
}

// A real window at --scale=2 (1280 x 960) in smooth mode: a drag, a drag
// with Shift and the wheel reach the program as motion in pixels of the
// 640 x 480 picture (half the screen's) and whole notches; moving without a
// button held gives nothing.
TEST(HostPointerRun, WindowHandsItsMouseToTheProgramSmoothly) {
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    const std::string scratch = (fs::temp_directory_path() / ("moxel-pointer-" + std::to_string(getpid()))).string();
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const std::string run = R"(
HOST_POINTER_CHILD=smooth "$2" --display=window --scale=2 >out.txt 2>err.txt &
m=$!
wait_window '^hostpointer' || { kill $m; exit 7; }
sleep 0.5
step() { xdotool "$@"; sleep 0.3; }
step mousemove --window "$w" 400 400 mousedown 1
step mousemove --window "$w" 430 390
step mousemove --window "$w" 480 420
step keydown shift
step mousemove --window "$w" 500 380
step keyup shift
step mouseup 1
step mousemove --window "$w" 600 600
step click 4
step click 4
step click 5
step click 4
xdotool key --window "$w" Escape
wait $m; echo $? > status.txt
)";
    const run_result r = run_in_xvfb(scratch, run, {self_path()});
    auto contents = [&](const char* name) {
        std::ifstream in(fs::path(scratch) / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string out = contents("out.txt"), err = contents("err.txt"), status = contents("status.txt");
    fs::remove_all(scratch);
    if (r.exit_status == 8) GTEST_SKIP() << "Xvfb did not start";
    ASSERT_EQ(r.exit_status, 0) << r.err << err;
    EXPECT_EQ(status, "0\n") << err;
    // Across 80, down 20 screen pixels; then 20 across and 40 up with Shift;
    // three notches away and one towards.
    EXPECT_NE(out.find("\nsum 40,10 shift 10,-20 notches 2\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("key "), std::string::npos) << "no key word but the wake-up word: " << out;
}

}  // namespace
