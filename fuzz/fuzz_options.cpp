// Fuzz target: command lines. The input is an argument vector, its arguments
// separated by 0 bytes. Each argument goes through the viewer's number and
// option parsing (parse_int, option_value, parse_option, where -? ends the
// program) and the host's key names and pointer entries; then the whole vector goes through
// host_init, as both programs start, and, when the host lets the program
// run, through the viewer's option scan and a key loop that types the
// --keys script into handle_key until the script is used up.
//
// The host's exits come back by an exception thrown from the exit hook
// rather than a jump: host_init still holds its error text when it refuses
// an option, and unwinding releases it where a jump would leak it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/host.h"
#include "host/keyboard.h"
#include "render/transform.h"
#include "viewer/settings.h"
#include "viewer/viewer.h"

namespace {

struct program_ended {
    int status;
};

[[noreturn]] void throw_exit(int status) { throw program_ended{status}; }

const host_program_info program_info = {"moxelfx", moxelfx_usage};
constexpr size_t MAX_ARGUMENTS = 16;
constexpr int MAX_KEYS = 64;

bool starts_with(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Arguments that would touch the disk or open a real display are cut back
// to forms the host refuses or runs headless: "--record=" and "--output="
// lose their value, the window and terminal displays become none.
std::string made_harmless(const std::string& arg) {
    for (const char* prefix : {"--record=", "--output="}) {
        if (starts_with(arg, prefix)) return prefix;
    }
    if (arg == "--display=window" || arg == "--display=terminal") return "--display=none";
    return arg;
}

std::vector<std::string> split_arguments(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (size_t i = 0; i < size && args.size() < MAX_ARGUMENTS; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty() && args.size() < MAX_ARGUMENTS) args.push_back(current);
    return args;
}

bool is_option(const char* arg) { return arg[0] == '-' || arg[0] == '/'; }

void viewer_parsing(const std::vector<std::string>& args) {
    char value[50];
    for (const std::string& arg : args) {
        parse_int(arg.c_str());
        if (!arg.empty()) option_value(value, arg.c_str());
        if (!arg.empty() && is_option(arg.c_str())) {
            try {
                parse_option(arg.c_str());
            } catch (const program_ended&) {}
        }
        kbd_script_entry entry;
        if (!kbd_parse_script_entry(arg.c_str(), &entry)) kbd_pointer_entry_form(arg.c_str());
    }
}

// The start of a program and its key loop, until the host ends it.
void host_and_keys(const std::vector<std::string>& args) {
    // Headless unless an argument asks otherwise (and that is made headless
    // too): without it the host would pick a window or the terminal.
    std::vector<std::string> strings = {"moxelfx", "--display=none"};
    for (const std::string& arg : args) strings.push_back(made_harmless(arg));
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(strings.size());
    char** arguments = argv.data();
    try {
        host_init(&argc, &arguments, &program_info);
        for (int i = 1; i < argc; ++i) {
            if (is_option(arguments[i])) parse_option(arguments[i]);
        }
        mat_identity();
        for (int k = 0; k < MAX_KEYS; ++k) {
            host_wait_key();
            const int16_t key = poll_key(1);
            kbd_flush();
            if (key != -1 && handle_key(key) == KEY_QUIT) break;
        }
    } catch (const program_ended&) {}
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);
    host_set_exit_hook(throw_exit);
    build_trig_tables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> args = split_arguments(data, size);
    settings_reset();
    host_reset_for_tests();
    viewer_parsing(args);
    settings_reset();
    host_and_keys(args);
    host_reset_for_tests();
    settings_reset();
    return 0;
}
